// A small level played in a real window: the world drawn through the
// player's camera and the HUD drawn over it, checked by screen region.
#include "AppHarness.h"
#include "gameplay/PlayRuntime.h"
#include "world/PrimitiveMeshes.h"
#include "world/World.h"
#include "world/WorldRender.h"

#include <gtest/gtest.h>
#include <imgui.h>

#include <memory>

namespace {

using namespace qel;
using qel::test::CountPixels;
using qel::test::Image;

constexpr int kWidth = 800;
constexpr int kHeight = 600;

// Sunlight, a grey floor, a red block ahead of the player start and one gem to collect.
World SmallLevel()
{
    World world;
    world.settings.bloom = false;
    Entity* sun = world.CreateEntity("Sun");
    sun->rotation = {-50.0f, 20.0f, 0.0f};
    sun->light.emplace().type = kLightSun;
    Entity* floor = world.CreateEntity("Floor");
    floor->position = {0, -0.5f, 0};
    floor->scale = {60, 1, 60};
    floor->mesh.emplace().color = {0.4f, 0.4f, 0.4f};
    Entity* start = world.CreateEntity("Player Start");
    start->playerStart = true;
    start->position = {0, 0, 8};
    Entity* block = world.CreateEntity("Block");
    block->position = {0, 1.5f, 0};
    block->scale = {3, 3, 3};
    block->mesh.emplace().color = {0.9f, 0.05f, 0.05f};
    Entity* gem = world.CreateEntity("Gem");
    gem->position = {6, 1, 0};
    gem->behaviour.emplace().collectible = true;
    gem->mesh.emplace().shape = kShapeSphere;
    return world;
}

// Plays the level the way a playing scene does, HUD over the whole window.
class PlayScene : public Scene
{
public:
    ~PlayScene() override { DestroyPrimitiveMeshes(); }
    const char* GetName() const override { return "Play"; }
    void OnEnter() override
    {
        CreatePrimitiveMeshes();
        world = SmallLevel();
        play.Begin(world, Camera{});
        play.SetHud("score", "Score: 42");
        play.ShowMessage("Welcome!", 60.0f);
    }
    void OnUpdate(float dt) override
    {
        world.UpdateRuntime(1);
        play.Update(world, dt);
    }
    void OnRender() override
    {
        play.camera.SetViewportSize(kWidth, kHeight);
        WorldRenderOptions options;
        options.playing = true;
        world.Render(play.camera, options, 0.0f);
    }
    void OnUI() override { play.DrawHud(world, ImGui::GetForegroundDrawList(), 0, 0, kWidth, kHeight); }

    World world;
    PlayRuntime play;
};

TEST(PlayHudScreen, LevelInPlayWithTheHudDrawn)
{
    qel::test::AppHarness h;
    AppConfig config;
    config.showHome = false;
    config.showMenus = false;
    h.Start(config, {"--size", "800x600"});
    auto owned = std::make_unique<PlayScene>();
    PlayScene* scene = owned.get();
    h.Add(std::move(owned));
    h.Frames(5);
    h.App().RequestScreenshot((h / "play.png").string());
    h.Frames(1);
    const Image img = qel::test::LoadPng(h / "play.png");
    ASSERT_EQ(img.width, kWidth);
    ASSERT_EQ(img.height, kHeight);
    EXPECT_FALSE(scene->play.won);
    EXPECT_EQ(scene->play.total, 1);

    const auto yellow = [](int r, int g, int b) { return r > 200 && g > 170 && b < 150; };
    const auto white = [](int r, int g, int b) { return r > 220 && g > 220 && b > 220; };
    const auto red = [](int r, int g, int b) { return r > 120 && g < 60 && b < 60; };
    const auto cyan = [](int r, int g, int b) { return r > 130 && r < 210 && g > 210 && b > 220; };

    // The goal line at the top centre: yellow text on its dark box, nothing
    // yellow at the sides of the top.
    EXPECT_GT(CountPixels(img, 200, 10, 400, 40, yellow), 100);
    EXPECT_EQ(CountPixels(img, 0, 10, 150, 40, yellow), 0);
    // Inside the box's left padding, and the open sky right of the box.
    const std::vector<double> box = img.Mean(235, 20, 6, 6);
    const std::vector<double> sky = img.Mean(590, 20, 6, 6);
    EXPECT_LT(box[2], sky[2] - 40) << "the goal box darkens the sky";

    // The script line top left, below the goal line: white text.
    EXPECT_GT(CountPixels(img, 12, 50, 120, 30, white), 30);
    // The message in the centre at 0.62 of the height.
    EXPECT_GT(CountPixels(img, 330, 365, 140, 40, white), 50);
    // The click-to-play hint (the mouse is not captured) under the script line.
    EXPECT_GT(CountPixels(img, 100, 85, 600, 40, cyan), 50);

    // The red block straight ahead, drawn through the player's camera.
    EXPECT_GT(CountPixels(img, 350, 200, 100, 100, red), 5000);
}

} // namespace
