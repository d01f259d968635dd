// The play runtime's events reaching the scripts, and objects spawned from
// prefabs by scripts: one instance and one Start each, started before the
// spawn returns.
#include "ScriptHostFixture.h"

#include "world/Prefabs.h"
#include "world/ProjectFiles.h"

namespace qel::test {
namespace {

using Lines = std::vector<std::string>;

// The collected event reaches the object, then the game mode, then the game instance; enter and
// exit show only the Door's lines. All events run before the Update pass, where the collected Gem
// logs nothing.
TEST_F(ScriptHostTest, EventsCallTheObjectThenModeThenInstanceBeforeTheUpdates)
{
    world.settings.gameInstanceScript = "Scripts/GameInstance.lua";
    world.settings.gameModeScript = "Scripts/GameMode.lua";
    const std::uint32_t gem = Add("Gem", "Scripts/Logger.lua");
    const std::uint32_t door = Add("Door", "Scripts/Logger.lua");
    Start();
    ClearLines();
    // Marking Gem collected is what keeps it out of the expected update lines below.
    world.EditEntity(gem)->collected = true;
    play.events = {{kEventCollected, gem}, {kEventPlayerEnter, door}, {kEventPlayerExit, door}};
    host.Update(0.5f);
    EXPECT_EQ(Console(), (Lines{"collected  Entity(Gem)", "mode collected  Entity(Gem)",
                                "instance collected  Entity(Gem)", "enter  Entity(Door)", "exit  Entity(Door)",
                                "instance update 0.5", "mode update", "update  Entity(Door)"}));
}

// Three targets that cannot take an event: a paused script, an unscripted object and an id no
// object has; none may log anything, not even an error.
TEST_F(ScriptHostTest, EventsForPausedOrUnscriptedObjectsAreSkippedSilently)
{
    const std::uint32_t faulty = Add("A", "Scripts/Faulty.lua");
    const std::uint32_t plain = Add("Plain", "");
    Start();
    host.paused.insert(faulty);
    ClearLines();
    play.events = {{kEventPlayerEnter, faulty}, {kEventCollected, plain}, {kEventPlayerEnter, 999}};
    host.Update(0.1f);
    EXPECT_TRUE(Console().empty());
}

// Saves two prefabs into the project before each test: a Walker running Logger.lua and an
// unscripted collectible Coin.
class ScriptSpawnTest : public ScriptHostTest
{
protected:
    void SetUp() override
    {
        ScriptHostTest::SetUp();
        Entity walker;
        walker.name = "Walker";
        walker.script = "Scripts/Logger.lua";
        ASSERT_TRUE(SavePrefabFile(walker, (project / "Prefabs/Walker.qelprefab").u8string()));
        Entity coin;
        coin.name = "Coin";
        coin.behaviour = BehaviourComponent{};
        // Collectible, so spawning it raises play.total, as checked after the level load.
        coin.behaviour->collectible = true;
        ASSERT_TRUE(SavePrefabFile(coin, (project / "Prefabs/Coin.qelprefab").u8string()));
    }
};

TEST_F(ScriptSpawnTest, SpawnedObjectsGetOneInstanceAndOneStartBeforeTheSpawnReturns)
{
    Start();
    RegisterTestFunctions();
    World second;
    second.settings.gameModeScript = "Scripts/Spawner.lua";
    second.CreateEntity("Walker")->script = "Scripts/Logger.lua";
    second.CreateEntity("Maker")->script = "Scripts/Maker.lua";
    ClearLines();
    host.OnLevelLoaded(&second, "Second");
    // The not-found error names the resolved path, so the expected line is built through the same
    // function.
    const std::string missing = ResolveProjectPath(project.Path().u8string(), "Prefabs/Nothing.qelprefab");
    // Walker 2 is spawned and started before the level's own Walker starts, and a failed spawn
    // gives its script nil after the error line.
    EXPECT_EQ(Console(), (Lines{"logger top", "start  Entity(Walker 2)", "start  Entity(Walker)", "spawned  Entity(Coin)",
                                "Qel.Spawn: Prefab not found: " + missing, "missing  nil"}));
    // Walker and Maker plus the spawned Walker 2 and Coin; spawned objects are appended after the
    // level's own.
    ASSERT_EQ(second.entities.size(), 4u);
    const Entity& spawned = second.entities[2];
    EXPECT_EQ(spawned.name, "Walker 2");
    EXPECT_EQ(spawned.prefab, "Prefabs/Walker.qelprefab");
    EXPECT_EQ(spawned.position, glm::vec3(1, 0, 0));
    EXPECT_EQ(spawned.basePosition, glm::vec3(1, 0, 0));
    EXPECT_EQ(play.total, 1);  // the coin

    // Spawned during the objects' update pass: started at once, updated next frame.
    ClearLines();
    host.Update(0.1f);
    // Maker spawns Walker 3 during its own Update: Walker 3 starts inside that call, before Maker
    // logs 'made', and is not updated until the next frame.
    EXPECT_EQ(Console(), (Lines{"update  Entity(Walker)", "start  Entity(Walker 3)", "made  Entity(Walker 3)",
                                "update  Entity(Walker 2)"}));
    ClearLines();
    host.Update(0.1f);
    EXPECT_EQ(Console(), (Lines{"update  Entity(Walker)", "update  Entity(Walker 2)", "update  Entity(Walker 3)"}));
}

// Each spawn runs in a call scope of its own; leaving it must give the
// spawning script back its own deadline, not a fresh one.
TEST_F(ScriptSpawnTest, AScriptSpawningInAnEndlessLoopIsStopped)
{
    Add("Flood", Script("Flood.lua", "return { Update = function() "
                                     "while true do TestSpawn('Prefabs/Coin.qelprefab') end end }"));
    Start();
    RegisterTestFunctions();
    host.Update(0.1f);
    const Lines errors = Console(kConsoleError);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("Flood (Scripts/Flood.lua) in Update: "), std::string::npos) << errors[0];
    EXPECT_NE(errors[0].find("script stopped"), std::string::npos) << errors[0];
    // More than the Flood object exists, so spawns did run inside the loop before the stop.
    EXPECT_GT(world.entities.size(), 1u);
}

} // namespace
} // namespace qel::test
