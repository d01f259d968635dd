// The starter project played headless: the starter scripts on the starter
// levels, with the play runtime and the script host as the game runs them.
// The player is moved by hand, the way a test can walk straight into things.
#include "content/ProjectScaffold.h"

#include "gameplay/ConsoleLog.h"
#include "gameplay/PlayRuntime.h"
#include "scripting/ScriptRuntime.h"
#include "world/Prefabs.h"
#include "world/SceneFile.h"
#include "world/World.h"

#include "GuideBlocks.h"
#include "PlatformRideGame.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;

using qel::Entity;

constexpr float kFrame = 1.0f / 60.0f;

class StarterGame : public testing::Test
{
protected:
    void SetUp() override
    {
        qel::EnsureProjectScaffold(m_Dir.Path().string());
        qel::ClearConsole();
        std::string error;
        ASSERT_TRUE(qel::LoadSceneFile(m_World, (m_Dir / "Levels/Main.qel").string(), error)) << error;
    }
    void TearDown() override { m_Scripts.Stop(); }

    void Begin()
    {
        m_Play.Begin(m_World, qel::Camera());
        m_Scripts.Start(&m_World, &m_Play, m_Dir.Path().string(), "Main");
    }

    // One frame as the game's scene plays it, level switches included.
    void Step(float dt = kFrame)
    {
        m_Play.Update(m_World, dt, qel::PlayInput());
        m_Scripts.Update(dt);
        m_Play.FollowMovedSolids(m_World);
        if (std::optional<std::string> level = m_Scripts.TakePendingLevel()) {
            m_Switches.push_back(*level);
            qel::World next;
            std::string error;
            ASSERT_TRUE(qel::LoadSceneFile(next, (m_Dir.Path() / *level).string(), error)) << error;
            m_World = std::move(next);
            m_Play.Begin(m_World, m_Play.camera);
            m_Scripts.OnLevelLoaded(&m_World, fs::path(*level).stem().string());
        }
    }
    void Run(float seconds)
    {
        for (float t = 0.0f; t < seconds; t += kFrame) Step();
    }

    Entity& Named(const std::string& name)
    {
        for (Entity& e : m_World.EditEntities())
            if (e.name == name) return e;
        ADD_FAILURE() << "no " << name;
        return m_World.EditEntityAt(0);
    }
    // Puts the player's body centre on the object and plays a frame.
    void Touch(const std::string& name)
    {
        const glm::vec3 p = Named(name).position;
        m_Play.feet = p - glm::vec3(0.0f, 0.9f, 0.0f);
        m_Play.verticalSpeed = 0.0f;
        Step();
    }
    // Back at the start, far from everything; one frame to leave what was touched.
    void StepAway()
    {
        m_Play.Respawn();
        Step();
    }
    std::string Hud(const std::string& id) const
    {
        for (const qel::HudLine& line : m_Play.hud)
            if (line.id == id) return line.text;
        return "";
    }
    bool Logged(const std::string& text) const
    {
        for (const qel::ConsoleEntry& e : qel::ConsoleEntries())
            if (e.text == text) return true;
        return false;
    }
    std::string Errors() const
    {
        std::string errors;
        for (const qel::ConsoleEntry& e : qel::ConsoleEntries())
            if (e.level == qel::kConsoleError) errors += e.text + "\n";
        return errors;
    }

    qel::test::TempDir m_Dir;
    qel::World m_World;
    qel::PlayRuntime m_Play;
    qel::ScriptRuntime m_Scripts;
    std::vector<std::string> m_Switches;
};

TEST_F(StarterGame, StartsWithCoinsLivesAndWelcome)
{
    Begin();
    Step();
    EXPECT_TRUE(Logged("Level started with 5 coins"));
    EXPECT_EQ(Hud("coins"), "Coins  0 / 5");
    EXPECT_EQ(Hud("lives"), "Lives  3");
    EXPECT_EQ(m_Play.message, "Welcome to Main");
    EXPECT_EQ(Errors(), "");
}

TEST_F(StarterGame, CollectingEveryCoinOpensTheDoor)
{
    Begin();
    Step();
    const float closedY = Named("Door").position.y;
    Touch("Door");
    EXPECT_EQ(m_Play.message, "Locked! Collect all the coins first.");
    StepAway();

    for (const char* coin : {"Coin", "Coin 2", "Coin 3", "Coin 4", "Coin 5"}) {
        Touch(coin);
        EXPECT_TRUE(Named(coin).collected) << coin;
        StepAway();
    }
    EXPECT_EQ(Hud("coins"), "Coins  5 / 5");
    EXPECT_EQ(m_Play.message, "You hear a door opening...");
    EXPECT_FALSE(m_Play.won);
    Run(4.0f);
    const Entity& door = Named("Door");
    EXPECT_NEAR(door.position.y, closedY + 4.5f, 0.05f);
    ASSERT_TRUE(door.mesh);
    EXPECT_EQ(door.mesh->color, glm::vec3(0.3f, 0.8f, 0.4f));
    EXPECT_EQ(Errors(), "");
}

TEST_F(StarterGame, HazardCostsALifeWithGraceTime)
{
    Begin();
    Step();
    const glm::vec3 start = m_Play.checkpoint;
    Touch("SpikeTrap");
    // The touch reaches the scripts before the Game Mode's update writes the HUD.
    EXPECT_EQ(Hud("lives"), "Lives  2");
    EXPECT_EQ(m_Play.message, "Ouch! Lives left: 2");
    EXPECT_LT(glm::distance(m_Play.feet, start), 1.0f);  // respawned

    // A second touch within 1.5 s is ignored.
    Touch("SpikeTrap");
    StepAway();
    EXPECT_EQ(Hud("lives"), "Lives  2");

    Run(1.6f);
    Touch("SpikeTrap");
    StepAway();
    EXPECT_EQ(Hud("lives"), "Lives  1");
    Run(1.6f);
    Touch("SpikeTrap");
    EXPECT_TRUE(m_Play.lost);
    EXPECT_EQ(m_Play.endText, "Game over! You collected 0 coins.");
    EXPECT_EQ(Errors(), "");
}

TEST_F(StarterGame, LevelExitLoadsTheNightLevel)
{
    Begin();
    Step();
    Touch("Coin");
    StepAway();
    Touch("LevelExit");
    ASSERT_EQ(m_Switches, std::vector<std::string>{"Levels/Level2.qel"});
    EXPECT_EQ(m_World.settings.goalText, "Night level - grab the last coins");
    Step();
    EXPECT_TRUE(Logged("Level started with 3 coins"));
    EXPECT_EQ(m_Play.message, "Welcome to Level2");
    EXPECT_EQ(Hud("coins"), "Coins  0 / 3");
    EXPECT_EQ(Hud("lives"), "Lives  3");

    // Without a door the last coin wins, with the total of both levels.
    for (const char* coin : {"Coin", "Coin 2", "Coin 3"}) {
        Touch(coin);
        StepAway();
    }
    EXPECT_TRUE(m_Play.won);
    EXPECT_EQ(m_Play.endText, "Level complete! Total coins: 4");
    EXPECT_EQ(Errors(), "");
}

TEST_F(StarterGame, SpinnerJumpPadAndChaser)
{
    Named("Crate").script = "Scripts/Spinner.lua";
    const float crateYaw = Named("Crate").rotation.y;
    Begin();
    Run(1.0f);
    EXPECT_NEAR(Named("Crate").rotation.y, std::fmod(crateYaw + 90.0f, 360.0f), 2.0f);

    const float padTop = Named("JumpPad").position.y;
    m_Play.feet = Named("JumpPad").position + glm::vec3(0.0f, 0.2f, 0.0f);
    Step();
    Step();
    EXPECT_GT(m_Play.verticalSpeed, 8.0f);
    Run(0.5f);
    EXPECT_GT(m_Play.feet.y, padTop + 3.0f);

    // The chaser comes for a player within its sight, on the ground.
    const glm::vec3 home = Named("Chaser").position;
    m_Play.Respawn();
    m_Play.feet = home + glm::vec3(6.0f, -0.6f, 0.0f);
    const float before = glm::distance(glm::vec2(home.x, home.z), glm::vec2(m_Play.feet.x, m_Play.feet.z));
    Run(1.0f);
    const Entity& chaser = Named("Chaser");
    const float after = glm::distance(glm::vec2(chaser.position.x, chaser.position.z), glm::vec2(m_Play.feet.x, m_Play.feet.z));
    EXPECT_LT(after, before - 1.5f);
    const qel::HeightQuery ground = m_World.TerrainHeightAt(chaser.position.x, chaser.position.z);
    EXPECT_NEAR(chaser.position.y, ground.height + 0.6f, 0.01f);
    EXPECT_EQ(Errors(), "");
}

// Every script example of the guide runs on the starter level: each one on
// an object of its own with a mesh and a light, started, updated, touched
// and updated again, without a single script error. The Lua primer, which
// is no script, runs as a plain chunk.
TEST_F(StarterGame, GuideExamplesRunWithoutErrors)
{
    const std::vector<std::string> blocks = qel::test::FencedBlocks(qel::test::ScriptingGuide(), "lua");
    std::vector<std::string> objects;
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        const std::string& code = blocks[i];
        if (code.rfind("\nreturn ") == std::string::npos) {
            qel::test::WriteFile(m_Dir / "Scripts/Primer.lua", code + "\nreturn {}\n");
            m_World.settings.gameInstanceScript = "Scripts/Primer.lua";
            continue;
        }
        const std::string name = "Guide" + std::to_string(i + 1);
        qel::test::WriteFile(m_Dir / ("Scripts/" + name + ".lua"), code);
        qel::Entity* e = m_World.CreateEntity(name);
        e->position = {2.0f * static_cast<float>(i), 1.0f, 6.0f};
        e->mesh.emplace();
        e->light.emplace();
        e->script = "Scripts/" + name + ".lua";
        objects.push_back(name);
        if (code.find("local Bullet = {}") == std::string::npos) continue;
        // The turret's recipe spawns the bullet prefab its text has the author make.
        qel::Entity bullet;
        bullet.name = "Bullet";
        bullet.scale = glm::vec3(0.2f);
        bullet.mesh.emplace().solid = false;
        bullet.script = e->script;
        ASSERT_TRUE(qel::SavePrefabFile(bullet, (m_Dir / "Prefabs/Bullet.qelprefab").string()));
    }
    ASSERT_GE(objects.size(), 10u);
    Begin();
    Run(0.5f);
    for (const std::string& name : objects) {
        Touch(name);
        StepAway();
    }
    Run(2.5f);
    EXPECT_EQ(Errors(), "");
    EXPECT_TRUE(Logged("Level started with 5 coins"));
    // The coin rain has spawned coins through the starter coin prefab.
    EXPECT_NE(Named("Falling coin").prefab, "");
}

// The guide's platform ride: a ferry and a lift moved by its recipe carry
// the player standing on them at 5 and at 60 frames a second, and he keeps
// his place on them within 1 cm.
TEST_F(StarterGame, GuidePlatformRideKeepsThePlayerInPlace)
{
    const std::string recipe = qel::test::GuidePlatformRecipe();
    ASSERT_NE(recipe.find("\nreturn Platform\n"), std::string::npos) << recipe;
    qel::test::WriteFile(m_Dir / "Scripts/Platform.lua", recipe);
    const std::string level = (m_Dir / "Levels/Main.qel").string();
    for (const bool upDown : {false, true}) {
        for (const float fps : {5.0f, 60.0f}) {
            const std::string name = std::string(upDown ? "lift" : "ferry") + " at " + std::to_string(static_cast<int>(fps));
            m_Scripts.Stop();
            m_World = qel::World();
            std::string error;
            ASSERT_TRUE(qel::LoadSceneFile(m_World, level, error)) << error;
            Entity* platform = m_World.CreateEntity("Platform");
            platform->position = {0.0f, 30.0f, 0.0f};
            platform->scale = {3.0f, 0.4f, 3.0f};
            platform->mesh.emplace();
            platform->script = "Scripts/Platform.lua";
            platform->scriptProps["seconds"].number = 2.0;
            platform->scriptProps["upDown"].type = qel::kPropBoolean;
            platform->scriptProps["upDown"].boolean = upDown;
            const std::uint32_t id = platform->id;
            const float top = Entity::WorldBounds(*platform).max.y;
            Begin();
            m_Play.feet = {0.4f, top, -0.2f};
            Step(1.0f / fps);
            const glm::vec3 place = m_Play.feet - m_World.FindEntity(id)->position;
            float worst = 0.0f;
            float travel = 0.0f;
            for (int frame = 0; frame < static_cast<int>(4.0f * fps); ++frame) {
                Step(1.0f / fps);
                const glm::vec3 at = m_World.FindEntity(id)->position;
                worst = std::max(worst, glm::length(m_Play.feet - at - place));
                travel = std::max(travel, glm::length(at - glm::vec3(0.0f, 30.0f, 0.0f)));
            }
            EXPECT_LT(worst, 0.01f) << name;
            EXPECT_GT(travel, 3.0f) << name;
        }
    }
    EXPECT_EQ(Errors(), "");
}

} // namespace
