// Opening a level in the editor: the level read from its file takes the
// open one's place at once when the caches hold its models and textures,
// else once a job has loaded them behind a progress popup (the load, its
// pacing and the dropped loads are kept by LevelOpen.h).
#pragma once

#include "content/RecoveryFile.h"
#include "editor/EditorContext.h"
#include "editor/LevelOpen.h"
#include "world/World.h"

#include <string>

namespace qel {

class LevelOpener
{
public:
    explicit LevelOpener(const EditorContext& context) : ctx(context) {}

    // The level read from path takes the open one's place: at once when the
    // caches hold its models and textures, else once a job has loaded them
    // behind a progress popup, the frames going on meanwhile. A second open
    // replaces a load still running.
    void OpenLoadedLevel(World loaded, const std::string& path, const LevelFileStamp& stamp);
    // A level's assets are loading: its popup owns the input until it ends.
    bool LevelOpening() const;
    // Drops the load: the level open before stays as it was.
    void CancelLevelOpen();
    // Drops the open under way, if any, without waiting for its load.
    void DropLevelOpen();
    // Each frame: uploads what the level's load read and, once all is in,
    // lets the level take its place.
    void PollLevelOpen();
    void DrawLevelOpenPopup();

    // A level waiting for its assets, the loads of dropped opens, and the
    // level opened but not drawn yet.
    LevelOpen levelOpen;

private:
    void ApplyOpenedLevel(World loaded, const std::string& path, const LevelFileStamp& stamp);

    EditorContext ctx;
};

}  // namespace qel
