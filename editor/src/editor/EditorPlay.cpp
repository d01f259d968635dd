// Play mode inside the editor: the level is kept as scene text when Play
// starts and rebuilt from it on Stop. Also the editor's per-frame update
// (runtime rebuild, the play frame, the fly camera) and its drawing of the
// level into the viewport's render target, when the redraw rule
// (EditorLoop.h) asks for a picture.
#include "editor/EditorScene.h"

#include "app/Application.h"
#include "services/Audio.h"
#include "core/Input.h"
#include "world/ProjectFiles.h"
#include "editor/ViewportNavigation.h"
#include "gameplay/ConsoleLog.h"
#include "gameplay/SaveStorage.h"
#include "services/Framebuffer.h"
#include "world/SceneFile.h"
#include "world/WorldRender.h"

#include <glad/gl.h>
#include <imgui.h>

#include <filesystem>
#include <string>

namespace qel {

namespace {

constexpr float kShadowDistance = 45.0f;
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
    flying = false;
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
    if (!selected || !selected->water || selectedPoint >= static_cast<int>(selected->water->points.size()))
        selectedPoint = -1;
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

// ---- Per-frame update ------------------------------------------------------

void EditorScene::OnUpdate(float dt)
{
    if (testPlayPending && viewportSize.x > kMinViewportSide) {
        testPlayPending = false;
        StartPlay();
    }
    // Terrain, grass and water rebuild once a slider, field or handle is let go.
    if (!dragging && !ImGui::IsAnyItemActive()) world.UpdateRuntime(app->settings.quality);
    if (playing) {
        play.hudArea = {viewportPos, viewportSize, HudScale(), viewportHovered};
        play.Update(world, dt);
        scripts.Update(dt);
        play.FollowMovedSolids(world);
        HandleLoadLevelRequest();
        return;
    }
    if (flying && !FlyEditorCamera(camera, flySpeed, ReadFlyCameraInput(), dt)) {
        flying = false;
        Input::SetMouseCaptured(false);
    }
}

// ---- Drawing ---------------------------------------------------------------

void EditorScene::OnRender()
{
    if (!viewport || viewportSize.x < kMinViewportSide || viewportSize.y < kMinViewportSide) return;
    const int width = static_cast<int>(viewportSize.x);
    const int height = static_cast<int>(viewportSize.y);
    const bool pictured = viewport->ResolveTexture() != 0 && viewport->Width() == width && viewport->Height() == height;
    const ViewportPictureKey key{camera, viewportSize, selectedId, showGrid, app->settings.quality,
                                 world.entities.size(), world.nextId};
    if (!picture.TakeFrame(key, pictured, JobPopupOpen(), playing)) return;
    viewport->Resize(width, height);
    viewport->Bind();
    glClearColor(0.1f, 0.1f, 0.12f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

    WorldRenderOptions options;
    options.editor = true;
    options.showGrid = showGrid;
    options.playing = playing;
    options.selectedId = playing ? 0 : selectedId;
    if (playing) options.grassInteractors.push_back(play.feet);
    options.quality = app->settings.quality;
    options.shadows = true;
    options.postFX = true;
    options.shadowDistance = kShadowDistance;
    Camera view = playing ? play.camera : camera;
    view.aspect = viewportSize.x / viewportSize.y;
    world.Render(view, options, app->time);

    viewport->Resolve();
    Framebuffer::Unbind(app->window->GetFramebufferWidth(), app->window->GetFramebufferHeight());
}

} // namespace qel
