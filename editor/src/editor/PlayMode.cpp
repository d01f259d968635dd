// Play mode inside the editor: the level is kept as scene text when Play
// starts and rebuilt from it on Stop; a level switch a script asks for;
// Play's saved data.
#include "editor/PlayMode.h"

#include "app/Application.h"
#include "services/Audio.h"
#include "core/Input.h"
#include "editor/EditorScene.h"
#include "world/ProjectFiles.h"
#include "gameplay/ConsoleLog.h"
#include "gameplay/SaveStorage.h"
#include "world/SceneFile.h"

#include <imgui.h>

#include <filesystem>
#include <string>

namespace qel {

namespace {

// In the project root beside the content folders, so no export carries it.
constexpr const char* kPlaySavedDataFolderName = ".qel-play-data";

}  // namespace

// ---- Play and Stop ---------------------------------------------------------

void PlayMode::StartPlay()
{
    if (playing) return;
    EditorScene& editor = ctx.editor;
    playSnapshot = editor.document.PrintLevel();
    editor.recovery.CopyBeforePlay();
    playing = true;
    editor.panels.viewportPanel.flying = false;
    play.Begin(ctx.world, editor.camera);
    ConsoleLog(0, "---- Play ----");
    const std::string& scenePath = editor.document.scenePath;
    const std::string level = scenePath.empty() ? "Untitled" : std::filesystem::u8path(scenePath).stem().u8string();
    play.session.savedData.SetPlace(PlaySavePlace());
    scripts.Start(&ctx.world, &play, editor.project.projectFolder, level);
    // A game whose scripts freed the cursor as they started keeps it free.
    if (!play.cursorFree) Input::SetMouseCaptured(true);
    ImGui::SetWindowFocus("Viewport");
}

void PlayMode::StopPlay()
{
    if (!playing) return;
    playing = false;
    scripts.Stop();
    Audio::StopAll();
    Input::SetMouseCaptured(false);
    // The text came from this program: a parse error cannot happen.
    SceneFromJson(ctx.world, playSnapshot, nullptr);
    for (Entity& e : ctx.world.EditEntities()) e.collected = false;
    // An object spawned during Play is gone now, and a point may be too.
    const Entity* selected = ctx.world.FindEntity(ctx.selectedId);
    if (!selected) ctx.selectedId = 0;
    int& point = ctx.editor.panels.water.selectedPoint;
    if (!selected || !selected->water || point >= static_cast<int>(selected->water->points.size())) point = -1;
}

void PlayMode::HandleLoadLevelRequest()
{
    const std::optional<std::string> requested = scripts.TakePendingLevel();
    if (!requested) return;
    World loaded;
    std::string error;
    if (!LoadSceneFile(loaded, ResolveProjectPath(ctx.editor.project.projectFolder, *requested), error)) {
        ConsoleScriptError("Qel.LoadLevel(\"" + *requested + "\"): " + error);
        return;
    }
    // Stop still returns to the level being edited: playSnapshot stays.
    ctx.world = std::move(loaded);
    ctx.world.UpdateRuntime(ctx.editor.app->settings.quality);
    play.Begin(ctx.world, ctx.editor.camera);
    ConsoleLog(0, "Loaded level " + *requested + " (Stop returns to the level you are editing)");
    scripts.OnLevelLoaded(&ctx.world, std::filesystem::u8path(*requested).stem().u8string());
    ctx.selectedId = 0;
}

SavePlace PlayMode::PlaySavePlace() const
{
    return FolderSavePlace(
        (std::filesystem::u8path(ctx.editor.project.projectFolder) / kPlaySavedDataFolderName).u8string());
}

void PlayMode::ClearPlaySavedData()
{
    play.session.savedData.SetPlace(PlaySavePlace());
    if (play.session.savedData.Clear()) ConsoleLog(kConsoleInfo, "Cleared the saved data of Play");
}

}  // namespace qel
