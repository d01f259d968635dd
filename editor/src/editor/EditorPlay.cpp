// Play mode inside the editor: the level is kept as scene text when Play
// starts and rebuilt from it on Stop; a level switch a script asks for;
// Play's saved data.
#include "editor/EditorScene.h"

#include "app/Application.h"
#include "services/Audio.h"
#include "core/Input.h"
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

} // namespace

// ---- Play and Stop ---------------------------------------------------------

void EditorScene::StartPlay()
{
    if (playing) return;
    playSnapshot = PrintLevel();
    CopyBeforePlay();
    playing = true;
    viewportPanel.flying = false;
    play.Begin(world, camera);
    ConsoleLog(0, "---- Play ----");
    const std::string level =
        scenePath.empty() ? "Untitled" : std::filesystem::u8path(scenePath).stem().u8string();
    play.session.savedData.SetPlace(PlaySavePlace());
    scripts.Start(&world, &play, projectFolder, level);
    // A game whose scripts freed the cursor as they started keeps it free.
    if (!play.cursorFree) Input::SetMouseCaptured(true);
    ImGui::SetWindowFocus("Viewport");
}

void EditorScene::StopPlay()
{
    if (!playing) return;
    playing = false;
    scripts.Stop();
    Audio::StopAll();
    Input::SetMouseCaptured(false);
    // The text came from this program: a parse error cannot happen.
    SceneFromJson(world, playSnapshot, nullptr);
    for (Entity& e : world.EditEntities()) e.collected = false;
    // An object spawned during Play is gone now, and a point may be too.
    const Entity* selected = world.FindEntity(selectedId);
    if (!selected) selectedId = 0;
    if (!selected || !selected->water || water.selectedPoint >= static_cast<int>(selected->water->points.size()))
        water.selectedPoint = -1;
}

std::string EditorScene::EditedLevelText() const
{
    return playing ? playSnapshot : PrintLevel();
}

const std::string& EditorScene::PrintLevel() const
{
    ++levelPrints;
    return levelPrinter.Print(world);
}

void EditorScene::HandleLoadLevelRequest()
{
    const std::optional<std::string> requested = scripts.TakePendingLevel();
    if (!requested) return;
    World loaded;
    std::string error;
    if (!LoadSceneFile(loaded, ResolveProjectPath(projectFolder, *requested), error)) {
        ConsoleScriptError("Qel.LoadLevel(\"" + *requested + "\"): " + error);
        return;
    }
    // Stop still returns to the level being edited: playSnapshot stays.
    world = std::move(loaded);
    world.UpdateRuntime(app->settings.quality);
    play.Begin(world, camera);
    ConsoleLog(0, "Loaded level " + *requested + " (Stop returns to the level you are editing)");
    scripts.OnLevelLoaded(&world, std::filesystem::u8path(*requested).stem().u8string());
    selectedId = 0;
}

SavePlace EditorScene::PlaySavePlace() const
{
    return FolderSavePlace((std::filesystem::u8path(projectFolder) / kPlaySavedDataFolderName).u8string());
}

void EditorScene::ClearPlaySavedData()
{
    play.session.savedData.SetPlace(PlaySavePlace());
    if (play.session.savedData.Clear()) ConsoleLog(kConsoleInfo, "Cleared the saved data of Play");
}

} // namespace qel
