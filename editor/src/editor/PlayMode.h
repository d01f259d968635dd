// Play mode inside the editor: whether it runs, the play runtime and the
// script host it runs the level with, and the level kept as scene text
// while it runs, rebuilt from on Stop; a level switch a script asks for;
// Play's saved data; the Play the start-up hook asks for.
#pragma once

#include "editor/EditorContext.h"
#include "gameplay/PlayRuntime.h"
#include "gameplay/SaveStorage.h"
#include "scripting/ScriptRuntime.h"

#include <string>

namespace qel {

class PlayMode
{
public:
    explicit PlayMode(const EditorContext& context) : ctx(context) {}

    void StartPlay();
    void StopPlay();
    // Carries out a level switch a script asked for during Play.
    void HandleLoadLevelRequest();
    // Play's saved data (Qel.SaveData): the project's own store, in a hidden
    // folder that no export carries.
    SavePlace PlaySavePlace() const;
    // Play > Clear Saved Data: the store is emptied, during Play too.
    void ClearPlaySavedData();

    // Declared before the runtime it is started with, so it goes after it.
    ScriptRuntime scripts;
    bool testPlayPending = false;
    bool playing = false;
    PlayRuntime play;
    std::string playSnapshot;

private:
    EditorContext ctx;
};

}  // namespace qel
