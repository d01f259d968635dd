// The exported game's scene: loading the game, the frame's play step,
// level switches, drawing and the HUD.
#include "player/PlayerScene.h"

#include "app/Application.h"
#include "core/Input.h"
#include "core/Log.h"
#include "gameplay/SaveStorage.h"
#include "render/Camera.h"
#include "world/AssetCache.h"
#include "world/DefaultWorld.h"
#include "world/PrimitiveMeshes.h"
#include "world/SceneFile.h"
#include "world/WorldParticles.h"
#include "world/WorldRender.h"

#include <imgui.h>

#include <filesystem>
#include <utility>

namespace fs = std::filesystem;

namespace qel {

PlayerScene::PlayerScene(std::string path, std::string displayName)
    : gamePath(std::move(path)), name(std::move(displayName))
{
}

PlayerScene::~PlayerScene()
{
    scripts.Stop();
    world = World();
    ClearAssetCaches();
    if (primitivesReady) DestroyPrimitiveMeshes();
}

const char* PlayerScene::GetHowToPlayText() const
{
    return "Click to capture the mouse, then:\nW A S D - walk     Shift - run     Space - jump\n"
           "Touch the glowing gems to collect them.";
}

void PlayerScene::OnEnter()
{
    if (!primitivesReady) {
        CreatePrimitiveMeshes();
        primitivesReady = true;
    }
    const std::string folder = GameFolder();
    SetAssetRoot(folder);
    std::string error;
    if (!LoadSceneFile(world, gamePath, error)) {
        // The game still runs, on the built-in level.
        ShowErrorBox("Could not load game", error);
        world = MakeDefaultWorld();
    }
    world.UpdateRuntime(Quality());
    play.Begin(world, Camera());
    play.session.savedData.SetPlace(GameSavePlace(name));
    scripts.Start(&world, &play, folder, "Main");
}

// A restart reads the game again without leaving it first.
void PlayerScene::OnRestart() { OnEnter(); }

void PlayerScene::OnQualityChanged() { world.UpdateRuntime(Quality()); }

void PlayerScene::OnUpdate(float dt)
{
    // A click on a game that freed the cursor stays a click.
    if (Input::MousePressed(0) && !Input::IsVirtualInputActive() && !play.cursorFree) Input::SetMouseCaptured(true);
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    play.hudArea = {{viewport->Pos.x, viewport->Pos.y}, {viewport->Size.x, viewport->Size.y}, HudScale(),
                    !ImGui::GetIO().WantCaptureMouse};
    // Water, terrain and grass that scripts changed or spawned are rebuilt
    // before the frame is played, as in the editor's Play.
    world.UpdateRuntime(Quality());
    play.Update(world, dt);
    scripts.Update(dt);
    play.FollowMovedSolids(world);
    StepParticles(world, dt);
    if (std::optional<std::string> level = scripts.TakePendingLevel()) SwitchLevel(*level);
}

void PlayerScene::OnRender()
{
    Camera camera = play.view.View();
    camera.aspect = app->window->GetAspectRatio();
    WorldRenderOptions options;
    options.editor = false;
    options.showGrid = true;
    options.playing = true;
    options.selectedId = 0;
    options.grassInteractors = {play.feet};
    options.playerBody = play.Body();
    options.quality = Quality();
    options.shadows = true;
    options.postFX = true;
    options.shadowDistance = 45.0f;
    world.Render(camera, options, app->time);
}

void PlayerScene::OnUI()
{
    // Under every window, so the pause menu and overlays cover the HUD.
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    const float x0 = viewport->Pos.x;
    const float y0 = viewport->Pos.y;
    play.DrawHud(world, ImGui::GetBackgroundDrawList(), x0, y0, x0 + viewport->Size.x, y0 + viewport->Size.y);
}

std::string PlayerScene::GameFolder() const { return fs::u8path(gamePath).parent_path().u8string(); }

int PlayerScene::Quality() const { return app->settings.quality; }

void PlayerScene::SwitchLevel(const std::string& path)
{
    const fs::path file = fs::u8path(GameFolder()) / fs::u8path(path);
    World next;
    std::string error;
    if (!LoadSceneFile(next, file.u8string(), error)) {
        LogError("LoadLevel failed: {}", error);
        return;
    }
    world = std::move(next);
    world.UpdateRuntime(Quality());
    play.Begin(world, play.camera);
    scripts.OnLevelLoaded(&world, fs::u8path(path).stem().u8string());
}

} // namespace qel
