// What each starter script does, driven against a stand-in for the engine
// (fixtures/FakeQel.lua): the door, the lives and their grace time, the
// coin count and its HUD, the hazard, the jump pad, the level exit, the
// chaser and the spinner.
#include "core/Assets.h"

#include "TestSupport.h"

#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

namespace {

using LuaState = std::unique_ptr<lua_State, decltype(&lua_close)>;

// Runs a scenario: the stand-in is the global "fake", each starter script's
// class is starter.<name>, and check(cond, what) records failures.
// The result is the failures, one per line, or Lua's error.
std::string RunScenario(const std::string& scenario)
{
    // The unique_ptr closes the state on every return, including the early error returns.
    LuaState state(luaL_newstate(), &lua_close);
    lua_State* L = state.get();
    luaL_openlibs(L);
    // The fixture is read from the source tree, while the starter scripts come from the embedded
    // assets.
    const std::string fake = qel::test::ReadFile(std::filesystem::path(QEL_SOURCE_DIR) /
                                                 "tests/editor/content/fixtures/FakeQel.lua");
    // Mode "t" accepts only text chunks. On a load or run error, the message on top of the stack
    // becomes the result, so the test's comparison with "" fails and prints Lua's text.
    if (luaL_loadbufferx(L, fake.data(), fake.size(), "FakeQel", "t") != LUA_OK || lua_pcall(L, 0, 1, 0) != LUA_OK)
        return lua_tostring(L, -1);
    // The fixture chunk's single return value becomes the global table fake.
    lua_setglobal(L, "fake");
    // The starter table stays on the stack while the scripts load, so each result is stored into
    // it at index -2.
    lua_newtable(L);
    for (const std::string& path : qel::ListEmbeddedAssets("starter/Scripts/")) {
        const std::string stem = std::filesystem::path(path).stem().string();
        if (stem == "NewScript") continue;  // the template, not a script
        const std::string text = qel::GetEmbeddedAsset(path.c_str());
        if (luaL_loadbufferx(L, text.data(), text.size(), path.c_str(), "t") != LUA_OK ||
            lua_pcall(L, 0, 1, 0) != LUA_OK)
            return lua_tostring(L, -1);
        // The key is the file stem, so Door.lua becomes starter.Door, holding whatever that script
        // returns.
        lua_setfield(L, -2, stem.c_str());
    }
    lua_setglobal(L, "starter");
    // The scenario becomes the body of one chunk with a local failures list. check records a
    // message instead of stopping, so a single run reports every failed check.
    const std::string body = "local failures = {}\n"
                             "local function check(ok, what) if not ok then failures[#failures + 1] = what end end\n" +
                             scenario + "\nreturn table.concat(failures, '\\n')";
    if (luaL_loadbufferx(L, body.data(), body.size(), "scenario", "t") != LUA_OK || lua_pcall(L, 0, 1, 0) != LUA_OK)
        return lua_tostring(L, -1);
    // An empty string means every check held.
    return lua_tostring(L, -1);
}

// The door opens only after Open. The locked message lasts 2 seconds, and Open is called twice,
// yet the door still ends at 2 + openHeight 4.5 = 6.5. After 0.1 s it must lie strictly between 2
// and 6.5, which rules out an instant jump.
TEST(StarterScriptLogic, DoorOpensOnceAndEasesUp)
{
    EXPECT_EQ(RunScenario(R"lua(
        local w = fake.world
        local e = fake.object("Door", 0, 2, -16)
        local door = fake.instance(starter.Door, e)
        fake.call(door, "Start")
        fake.call(door, "OnPlayerEnter")
        check(w.message and w.message[1] == "Locked! Collect all the coins first." and w.message[2] == 2, "locked message")
        fake.run(1, {door})
        check(e.pos[2] == 2, "a closed door stays")
        w.message = nil
        door:Open()
        door:Open()
        check(e.color and e.color[1] == 0.3 and e.color[2] == 0.8 and e.color[3] == 0.4, "green when open")
        fake.run(0.1, {door})
        check(e.pos[2] > 2 and e.pos[2] < 6.5, "eases, no jump: " .. e.pos[2])
        fake.run(5, {door})
        check(math.abs(e.pos[2] - 6.5) < 0.01, "risen by openHeight: " .. e.pos[2])
        fake.call(door, "OnPlayerEnter")
        check(w.message == nil, "an open door shows no message")
    )lua"), "");
}

TEST(StarterScriptLogic, LivesWithGraceTimeAndGameOver)
{
    // Each scenario runs in a fresh state, so this global GameInstance exists only here. The hits
    // at times 5, 6.4 and 6.6 show the grace window: 1.4 s after a hit is ignored, 1.6 s is not,
    // so the window lies between the two. The third life lost ends the game without a further
    // respawn.
    EXPECT_EQ(RunScenario(R"lua(
        local w = fake.world
        local gi = fake.instance(starter.GameInstance, nil)
        GameInstance = gi
        fake.call(gi, "Start")
        check(gi.lives == 3 and gi.totalCoins == 0, "three lives, no coins")
        check(w.message[1] == "Welcome to Main" and w.message[2] == 2.5, "welcome")
        local trap = fake.instance(starter.Hazard, fake.object("SpikeTrap", 2, 0.7, -4))
        w.time = 5
        fake.call(trap, "OnPlayerEnter")
        check(gi.lives == 2 and w.respawns == 1, "a hit costs a life and respawns")
        check(w.message[1] == "Ouch! Lives left: 2" and w.message[2] == 2, "ouch")
        check(w.sounds[1] == "hit", "hit sound")
        w.time = 6.4
        fake.call(trap, "OnPlayerEnter")
        check(gi.lives == 2, "no hit within the grace time")
        w.time = 6.6
        fake.call(trap, "OnPlayerEnter")
        check(gi.lives == 1, "hit after the grace time")
        w.time = 9
        gi.totalCoins = 4
        fake.call(trap, "OnPlayerEnter")
        check(gi.lives == 0 and w.ended and w.ended[1] == "lost", "game over")
        check(w.ended[2] == "Game over! You collected 4 coins.", "game over text")
        check(w.respawns == 2, "no respawn at game over")
        fake.call(gi, "OnLevelLoaded", "Level2")
        check(w.message[1] == "Welcome to Level2", "welcome to the next level")
    )lua"), "");
}

TEST(StarterScriptLogic, HazardWithoutGameInstanceRespawns)
{
    // No GameInstance global exists here, so the hazard only respawns the player. One second of
    // spin at the Properties value 120 turns it 120 degrees.
    EXPECT_EQ(RunScenario(R"lua(
        local w = fake.world
        local e = fake.object("SpikeTrap", 0, 0, 0)
        local trap = fake.instance(starter.Hazard, e)
        fake.call(trap, "OnPlayerEnter")
        check(w.respawns == 1, "respawned")
        fake.run(1, {trap})
        check(math.abs(e.rot[2] - 120) < 0.01, "spins 120 degrees a second: " .. e.rot[2])
    )lua"), "");
}

TEST(StarterScriptLogic, GameModeCountsOpensTheDoorOrWins)
{
    // GameMode counts the three collectible coins at Start. Collecting all of them with a door
    // present opens the door and does not end the level. The second GameMode finds no door,
    // because it was renamed "Gone", so its third coin wins. The totals add up on the shared
    // GameInstance: 3 + 3 = 6.
    EXPECT_EQ(RunScenario(R"lua(
        local w = fake.world
        GameInstance = fake.instance(starter.GameInstance, nil)
        fake.call(GameInstance, "Start")
        local coins = {}
        for i = 1, 3 do
            coins[i] = fake.object("Coin", i, 1, 0)
            coins[i].collectible = true
        end
        local doorEntity = fake.object("Door", 0, 2, -16)
        local door = fake.instance(starter.Door, doorEntity)
        fake.call(door, "Start")
        local mode = fake.instance(starter.GameMode, nil)
        fake.call(mode, "Start")
        check(w.log[1] == "Level started with 3 coins", "start line: " .. tostring(w.log[1]))
        fake.run(0.02, {mode})
        check(w.hud.coins == "Coins  0 / 3", "coins HUD: " .. tostring(w.hud.coins))
        check(w.hud.lives == "Lives  3", "lives HUD: " .. tostring(w.hud.lives))
        for i = 1, 3 do fake.call(mode, "OnCollected", coins[i]) end
        fake.run(0.02, {mode})
        check(w.hud.coins == "Coins  3 / 3", "all coins")
        check(GameInstance.totalCoins == 3, "total on the game instance")
        check(door.isOpen, "door opened")
        check(w.message[1] == "You hear a door opening..." and w.message[2] == 3, "door message")
        check(w.ended == nil, "no win with a door")

        -- The next level has no door: the last coin wins with the total.
        doorEntity.name = "Gone"
        local next = fake.instance(starter.GameMode, nil)
        fake.call(next, "Start")
        fake.call(next, "OnCollected", coins[1])
        fake.call(next, "OnCollected", coins[2])
        check(w.ended == nil, "not yet")
        fake.call(next, "OnCollected", coins[3])
        check(w.ended and w.ended[1] == "won" and w.ended[2] == "Level complete! Total coins: 6", "win text")
    )lua"), "");
}

TEST(StarterScriptLogic, GameModeWithoutGameInstanceShowsNoLives)
{
    // Without a GameInstance, no lives line is drawn and the total is kept on an empty table. One
    // coin collected, even with a nil argument, ends the level with a total of 1.
    EXPECT_EQ(RunScenario(R"lua(
        local w = fake.world
        fake.object("Coin", 0, 0, 0).collectible = true
        local mode = fake.instance(starter.GameMode, nil)
        fake.call(mode, "Start")
        fake.run(0.02, {mode})
        check(w.hud.lives == nil, "no lives line")
        fake.call(mode, "OnCollected", nil)
        check(w.ended and w.ended[2] == "Level complete! Total coins: 1", "total counted on the empty table")
    )lua"), "");
}

TEST(StarterScriptLogic, JumpPadLevelExitAndSpinner)
{
    // The launch equals the pad's power property, 13. The exit turns 60 degrees per second, and
    // setting exit.level replaces the default target. The spinner's (0, 90, 0) over 2 s gives 180
    // about y only.
    EXPECT_EQ(RunScenario(R"lua(
        local w = fake.world
        local padEntity = fake.object("JumpPad", 9, 0.6, -2)
        local pad = fake.instance(starter.JumpPad, padEntity)
        fake.call(pad, "OnPlayerEnter")
        check(w.launches[1] == 13 and w.sounds[1] == "jump", "launch with power and sound")
        fake.run(0.5, {pad})
        check(padEntity.glow >= 0.2 and padEntity.glow <= 1.0, "glow pulses around 0.6")

        local exitEntity = fake.object("LevelExit", 0, 1.7, -20)
        local exit = fake.instance(starter.LevelExit, exitEntity)
        fake.run(1, {exit})
        check(math.abs(exitEntity.rot[2] - 60) < 0.01, "turns 60 degrees a second")
        fake.call(exit, "OnPlayerEnter")
        check(w.level == "Levels/Level2.qel", "loads its level")
        exit.level = "Levels/Other.qel"
        fake.call(exit, "OnPlayerEnter")
        check(w.level == "Levels/Other.qel", "the override wins")

        local box = fake.object("Box", 0, 0, 0)
        local spinner = fake.instance(starter.Spinner, box)
        fake.run(2, {spinner})
        check(box.rot[1] == 0 and math.abs(box.rot[2] - 180) < 0.01 and box.rot[3] == 0, "turns (0, 90, 0) a second")
    )lua"), "");
}

TEST(StarterScriptLogic, ChaserChasesReturnsHomeOrStays)
{
    // The player is 6 m away, inside sightRange 12, so 1 s at speed 2.5 moves the chaser from -13
    // to -10.5 along x only. At x 40 the player is 53 m away, out of sight, so the chaser returns
    // to -13. With returnHome false it holds its place instead.
    EXPECT_EQ(RunScenario(R"lua(
        local w = fake.world
        local e = fake.object("Chaser", -13, 1.1, -9)
        local chaser = fake.instance(starter.Chaser, e)
        fake.call(chaser, "Start")
        w.player = {-7, 0.5, -9}     -- 6 m away: in sight
        fake.run(1, {chaser})
        check(math.abs(e.pos[1] - (-10.5)) < 0.05 and math.abs(e.pos[3] + 9) < 1e-6, "2.5 m towards the player: " .. e.pos[1])
        check(e.pos[2] == 1.1, "hovers 0.6 over the ground")
        fake.run(10, {chaser})
        check(math.abs(e.pos[1] + 7) <= 0.05, "stops within 0.05 m: " .. e.pos[1])
        w.player = {40, 0.5, -9}     -- out of sight: home again
        fake.run(10, {chaser})
        check(math.abs(e.pos[1] + 13) <= 0.05, "back home: " .. e.pos[1])

        chaser.returnHome = false
        w.player = {-7, 0.5, -9}
        fake.run(1, {chaser})
        w.player = {40, 0.5, -9}
        local x = e.pos[1]
        fake.run(1, {chaser})
        check(e.pos[1] == x, "stays where it is without returnHome")
        fake.call(chaser, "OnPlayerEnter")
        check(w.respawns == 1, "touching it costs a life (respawn without a game instance)")
    )lua"), "");
}

} // namespace
