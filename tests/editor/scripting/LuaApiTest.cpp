// The Qel table and the entity methods, driven from Lua inside a started
// script host: argument errors, defaults, results read back from the world,
// the play runtime, the audio service and the console.
#include "ScriptHostFixture.h"

#include "../content/GuideBlocks.h"

#include "AudioTestSupport.h"
#include "scripting/LuaSandbox.h"
#include "scripting/RuntimeRandom.h"
#include "services/Audio.h"
#include "world/Prefabs.h"
#include "world/SceneFile.h"

#include <AL/al.h>

#include <cmath>
#include <set>

namespace qel::test {
namespace {

using Lines = std::vector<std::string>;

// A level of named objects; "Crate" is at (1, 2, 3) with a mesh.
class LuaApiTest : public ScriptHostTest
{
protected:
    // Builds the level every test starts from, in a fixed order, so the first nine objects take
    // ids 1 to 9: Crate 1, Lamp 2, Marker 3, Coin 4, Coin 2 5, Coins 6, coin 7, Chaser A 8 and
    // Chaser B 9. Later tests rely on this when they read ids back, index into world.entities or
    // expect spawned ids to go on from 10.
    void SetUp() override
    {
        ScriptHostTest::SetUp();
        Entity* crate = world.CreateEntity("Crate");
        crate->position = {1, 2, 3};
        crate->mesh.emplace();
        crate->mesh->color = {0.25f, 0.5f, 0.75f};
        Entity* lamp = world.CreateEntity("Lamp");
        lamp->light.emplace();
        lamp->light->color = {1.0f, 0.5f, 0.0f};
        Entity* marker = world.CreateEntity("Marker");
        marker->position = {-4, 0, 0};
        // The four coin names differ only by a suffix or by case. The search tests use this to
        // show which of them a name query picks up: FindAll('Coin') returns "Coin", "Coin 2" and
        // "Coins" but not "coin".
        for (const char* name : {"Coin", "Coin 2", "Coins", "coin"}) {
            Entity* coin = world.CreateEntity(name);
            coin->behaviour.emplace().collectible = true;
        }
        world.EditEntityAt(world.entities.size() - 1).visible = false;  // "coin" does not count
        // Both objects point at the same file by different paths. FindWithScript('Chaser') finds
        // both of them, while the full path 'Scripts/Chaser.lua' finds only the one whose stored
        // path is written exactly that way.
        AddScripted("Chaser A", "Scripts/Chaser.lua");
        AddScripted("Chaser B", "Prefabs/../Scripts/Chaser.lua");
        // The script file is written after the objects name it, which works because nothing loads
        // scripts until StartPlay. Its Properties table gives the speed = 2 that GetScript() later
        // reads back.
        Script("Chaser.lua", "return { Properties = { speed = 2 } }");
    }

    // Adds an object that has nothing but a script path, so it has no mesh, light or behaviour.
    void AddScripted(const std::string& name, const std::string& script)
    {
        Entity* e = world.CreateEntity(name);
        e->script = script;
    }

    // Begins the play runtime with a default camera, then starts the host, then clears the
    // console. Clearing last removes any lines printed while starting, so a test's Console() holds
    // only what its own code printed.
    void StartPlay()
    {
        play.Begin(world, Camera{});
        Start();
        ClearLines();
    }

    // Runs code (chunk "test") in the host's state the way the host runs a
    // script: "" or the first line of the error.
    std::string Lua(const std::string& code)
    {
        // The handler is pushed below the chunk, which is why lua_pcall gets -2 as its handler
        // index. Mode "t" accepts only text chunks. The name "=test" makes positions read
        // "test:N:", and the code below strips that prefix. For example, "test:3: bad argument #1
        // to 'Find' ..." becomes "bad argument #1 to 'Find' ...".
        lua_State* L = host.L;
        ScriptCallScope scope(L);
        lua_pushcfunction(L, ScriptErrorHandler);
        int status = luaL_loadbufferx(L, code.data(), code.size(), "=test", "t");
        if (status == LUA_OK) status = lua_pcall(L, 0, 0, -2);
        std::string error;
        if (status != LUA_OK) {
            // Only the first line of the message is kept. Messages raised without a position, such
            // as "no game is running", pass through the prefix check unchanged.
            error = lua_tostring(L, -1);
            error = error.substr(0, error.find('\n'));
            // Without the position of the failing line ("test:3: ").
            if (error.rfind("test:", 0) == 0) error = error.substr(error.find(": ") + 2);
            lua_pop(L, 1);
        }
        // This pop removes the error handler. On success it is the only value left on the stack,
        // and on failure the message was popped just above, so each call leaves the stack as it
        // found it.
        lua_pop(L, 1);
        return error;
    }

    // The lines code prints.
    Lines Printed(const std::string& code)
    {
        // Clearing first makes the result hold only this code's output. If the code fails, the
        // assertion reports the code, and the lines printed before the error are still returned.
        ClearLines();
        const std::string error = Lua(code);
        EXPECT_EQ(error, "") << code;
        return Console();
    }

    Entity& Named(const std::string& name) { return *FindNamed(name); }
    // Takes the first object in world order whose name matches exactly, or returns nullptr. Named
    // dereferences the result without a check, so it is only used for names the test knows are
    // present.
    Entity* FindNamed(const std::string& name)
    {
        for (Entity& e : world.EditEntities())
            if (e.name == name) return &e;
        return nullptr;
    }
};

// Label takes an id, a text, two numbers and an optional options table. Bar takes an id, five
// numbers and an optional colour. Numbers must be finite as floats, so 1e39, which is beyond float
// range, is refused like NaN and infinity.
TEST_F(LuaApiTest, HudLabelsAndBarsRefuseBadArgumentsWithErrorsThatSayWhy)
{
    StartPlay();
    const std::pair<const char*, const char*> cases[] = {
        {"Qel.Label()", "bad argument #1 to 'Label' (string expected, got no value)"},
        {"Qel.Label('a', {})", "bad argument #2 to 'Label' (string expected, got table)"},
        {"Qel.Label('a', 'A', 1)", "bad argument #4 to 'Label' (number expected, got no value)"},
        {"Qel.Label('a', 'A', 0/0, 1)", "bad argument #3 to 'Label' (finite number expected)"},
        {"Qel.Label('a', 'A', 1, 1e39)", "bad argument #4 to 'Label' (finite number expected)"},
        {"Qel.Label('a', 'A', 1, 1, 'big')", "bad argument #5 to 'Label' (table expected, got string)"},
        {"Qel.Label('a', 'A', 1, 1, {size = 'big'})", "bad argument #5 to 'Label' (size: number expected)"},
        {"Qel.Label('a', 'A', 1, 1, {size = 1/0})", "bad argument #5 to 'Label' (size: finite number expected)"},
        {"Qel.Label('a', 'A', 1, 1, {color = 'red'})", "bad argument #5 to 'Label' (color: {r, g, b[, a]} expected)"},
        {"Qel.Label('a', 'A', 1, 1, {color = {1, 0}})", "bad argument #5 to 'Label' (color: {r, g, b[, a]} expected)"},
        {"Qel.Label('a', 'A', 1, 1, {color = {1, 0, 'x'}})", "bad argument #5 to 'Label' (color: number expected)"},
        {"Qel.Label('a', 'A', 1, 1, {color = {1, 0, 0, 0/0}})",
         "bad argument #5 to 'Label' (color: finite number expected)"},
        {"Qel.Label('a', 'A', 1, 1, {align = 'middle'})",
         "bad argument #5 to 'Label' (align: \"left\", \"center\" or \"right\" expected)"},
        {"Qel.Bar()", "bad argument #1 to 'Bar' (string expected, got no value)"},
        {"Qel.Bar('b', 1, 2, 3, 4)", "bad argument #6 to 'Bar' (number expected, got no value)"},
        {"Qel.Bar('b', 1, 2, -1/0, 4, 0.5)", "bad argument #4 to 'Bar' (finite number expected)"},
        {"Qel.Bar('b', 1, 2, 3, 4, 0/0)", "bad argument #6 to 'Bar' (finite number expected)"},
        {"Qel.Bar('b', 1, 2, 3, 4, 0.5, 'green')", "bad argument #7 to 'Bar' ({r, g, b[, a]} expected)"},
        {"Qel.Bar('b', 1, 2, 3, 4, 0.5, {0, 1, 1e39})", "bad argument #7 to 'Bar' (finite number expected)"},
    };
    // Each case raises before anything is placed, so the mark count checked next is still zero
    // after all the refusals.
    for (const auto& [code, error] : cases) EXPECT_EQ(Lua(code), error) << code;
    // Nothing refused was placed; the options and the colour may be left out.
    EXPECT_EQ(play.marks.Count(), 0u);
    // Label('b', 3, ...) passes because Lua's string check accepts a number as the text. An empty
    // options table and a Bar value of 2 are also taken, which gives three marks.
    EXPECT_EQ(Lua("Qel.Label('a', 'A', 1, 2) Qel.Label('b', 3, 1, 2, {}) Qel.Bar('c', 1, 2, 3, 4, 2)"), "");
    EXPECT_EQ(play.marks.Count(), 3u);
    // A second mark with an id already placed this frame takes its place.
    EXPECT_EQ(Lua("Qel.Bar('a', 1, 2, 3, 4, 0.5)"), "");
    EXPECT_EQ(play.marks.Count(), 3u);
}

TEST_F(LuaApiTest, HudSizeIsTheHudAreaInHudUnits)
{
    StartPlay();
    // The second pair is the area's size, not a corner, and the size is divided by the scale. For
    // example, 1200 / 1.5 = 800 and 900 / 1.5 = 600. With scale 2 the results are 600 and 450.
    play.hudArea = {{100, 50}, {1200, 900}, 1.5f, true};
    EXPECT_EQ(Printed("local w, h = Qel.HudSize() print(w .. ' x ' .. h)"), Lines{"800.0 x 600.0"});
    play.hudArea.scale = 2.0f;
    EXPECT_EQ(Printed("local w, h = Qel.HudSize() print(w .. ' x ' .. h)"), Lines{"600.0 x 450.0"});
}

// These errors come from Lua's standard argument checks. In a colon call the argument numbers skip
// self, so e:SetPosition(1, 2) reports #3 for the missing z. In a dot call such as e.Destroy(5),
// argument #1 is the handle, and a non-entity there is reported as a QelEntity error.
TEST_F(LuaApiTest, MissingOrWrongArgumentsRaiseLuasStandardErrors)
{
    StartPlay();
    const std::pair<const char*, const char*> cases[] = {
        {"Qel.Find()", "bad argument #1 to 'Find' (string expected, got no value)"},
        {"Qel.FindAll({})", "bad argument #1 to 'FindAll' (string expected, got table)"},
        {"Qel.FindWithScript()", "bad argument #1 to 'FindWithScript' (string expected, got no value)"},
        {"Qel.Spawn()", "bad argument #1 to 'Spawn' (string expected, got no value)"},
        {"Qel.Spawn('p', 'x')", "bad argument #2 to 'Spawn' (number expected, got string)"},
        {"Qel.SetPlayerPosition(1, 2)", "bad argument #3 to 'SetPlayerPosition' (number expected, got no value)"},
        {"Qel.LaunchPlayer()", "bad argument #1 to 'LaunchPlayer' (number expected, got no value)"},
        {"Qel.SetCheckpoint(1, 2)", "bad argument #3 to 'SetCheckpoint' (number expected, got no value)"},
        {"Qel.SetWalkSpeed('fast')", "bad argument #1 to 'SetWalkSpeed' (number expected, got string)"},
        {"Qel.SetJumpHeight()", "bad argument #1 to 'SetJumpHeight' (number expected, got no value)"},
        {"Qel.GroundHeight(1)", "bad argument #2 to 'GroundHeight' (number expected, got no value)"},
        {"Qel.Random(1, 'x')", "bad argument #2 to 'Random' (number expected, got string)"},
        {"Qel.ShowMessage()", "bad argument #1 to 'ShowMessage' (string expected, got no value)"},
        {"Qel.ShowMessage('m', {})", "bad argument #2 to 'ShowMessage' (number expected, got table)"},
        {"Qel.SetHUD()", "bad argument #1 to 'SetHUD' (string expected, got no value)"},
        {"Qel.Win({})", "bad argument #1 to 'Win' (string expected, got table)"},
        {"Qel.Lose({})", "bad argument #1 to 'Lose' (string expected, got table)"},
        {"Qel.PlaySound()", "bad argument #1 to 'PlaySound' (string expected, got no value)"},
        {"Qel.PlaySoundAt('coin', 1, 2)", "bad argument #4 to 'PlaySoundAt' (number expected, got no value)"},
        {"Qel.PlayMusic()", "bad argument #1 to 'PlayMusic' (string expected, got no value)"},
        {"Qel.SetMusicVolume()", "bad argument #1 to 'SetMusicVolume' (number expected, got no value)"},
        {"Qel.LoadLevel()", "bad argument #1 to 'LoadLevel' (string expected, got no value)"},
        {"Qel.KeyDown()", "bad argument #1 to 'KeyDown' (string expected, got no value)"},
        {"Qel.KeyPressed({})", "bad argument #1 to 'KeyPressed' (string expected, got table)"},
        {"local e = Qel.Find('Crate') e.GetPosition()",
         "bad argument #1 to 'GetPosition' (QelEntity expected, got no value)"},
        {"local e = Qel.Find('Crate') e:SetPosition(1, 2)",
         "bad argument #3 to 'SetPosition' (number expected, got no value)"},
        {"local e = Qel.Find('Crate') e:Move(1)", "bad argument #2 to 'Move' (number expected, got no value)"},
        {"local e = Qel.Find('Crate') e:SetRotation()",
         "bad argument #1 to 'SetRotation' (number expected, got no value)"},
        {"local e = Qel.Find('Crate') e:Rotate(1, 2)", "bad argument #3 to 'Rotate' (number expected, got no value)"},
        {"local e = Qel.Find('Crate') e:SetScale(1, 2)",
         "bad argument #3 to 'SetScale' (number expected, got no value)"},
        {"local e = Qel.Find('Crate') e:SetName()", "bad argument #1 to 'SetName' (string expected, got no value)"},
        {"local e = Qel.Find('Crate') e:SetColor(1)", "bad argument #2 to 'SetColor' (number expected, got no value)"},
        {"local e = Qel.Find('Lamp') e:SetColor(1)", "bad argument #2 to 'SetColor' (number expected, got no value)"},
        {"local e = Qel.Find('Crate') e:SetGlow()", "bad argument #1 to 'SetGlow' (number expected, got no value)"},
        {"local e = Qel.Find('Lamp') e:SetLight()", "bad argument #1 to 'SetLight' (number expected, got no value)"},
        {"local e = Qel.Find('Crate') e:DistanceTo(5)",
         "bad argument #1 to 'DistanceTo' (QelEntity expected, got number)"},
        {"local e = Qel.Find('Crate') e.Destroy(5)", "bad argument #1 to 'Destroy' (QelEntity expected, got number)"},
        {"local e = Qel.Find('Crate') e.GetId({})", "bad argument #1 to 'GetId' (QelEntity expected, got table)"},
    };
    // The Lamp SetColor case errors just as the Crate one does, so the colour check applies both
    // to a mesh object and to a light object.
    for (const auto& [code, error] : cases) EXPECT_EQ(Lua(code), error) << code;
}

TEST_F(LuaApiTest, SearchesWalkTheWorldInOrder)
{
    // The twin is given the name "Crate" again after CreateEntity has renamed it, so two objects
    // share one name. Find('Crate') must then return the earlier one, whose id is 1.
    Entity* twin = world.CreateEntity("Crate");  // a second "Crate" is renamed by CreateEntity
    twin->name = "Crate";
    StartPlay();
    // FindAll with no argument or with '' returns every object, while Find('') returns nil. A
    // query that matches nothing gives an empty table, never nil. 'Scripts', a folder, matches no
    // script at all.
    const std::pair<const char*, Lines> cases[] = {
        {"print(Qel.Find('Crate'):GetId(), Qel.Find('Crate') == Qel.Find('Crate'))", {"1  true"}},
        {"print(Qel.Find('crate'), Qel.Find(''))", {"nil  nil"}},
        {"print(#Qel.FindAll(), #Qel.FindAll(''))", {std::to_string(world.entities.size()) + "  " +
                                                   std::to_string(world.entities.size())}},
        {"for _, e in ipairs(Qel.FindAll('Coin')) do print(e:GetName()) end", {"Coin", "Coin 2", "Coins"}},
        {"print(#Qel.FindAll('Nothing'), type(Qel.FindAll('Nothing')))", {"0  table"}},
        {"for _, e in ipairs(Qel.FindWithScript('Chaser')) do print(e:GetName()) end", {"Chaser A", "Chaser B"}},
        {"for _, e in ipairs(Qel.FindWithScript('Scripts/Chaser.lua')) do print(e:GetName()) end", {"Chaser A"}},
        {"print(#Qel.FindWithScript('Scripts'))", {"0"}},
        {"print(Qel.CountCollectibles())", {"3"}},
    };
    for (const auto& [code, lines] : cases) EXPECT_EQ(Printed(code), lines) << code;
    // Index 3 is "Coin" (Crate, Lamp, Marker, Coin). Marking it collected takes the count of
    // visible, uncollected collectibles from 3 to 2.
    world.EditEntityAt(3).collected = true;
    EXPECT_EQ(Printed("print(Qel.CountCollectibles())"), Lines{"2"});
}

TEST_F(LuaApiTest, PlayerAndWorldRules)
{
    // The terrain object sits at height 1.5, so GroundHeight reads 1.5 over the origin. At x = 500
    // it reads 0.0.
    Entity* ground = world.CreateEntity("Ground");
    ground->position = {0, 1.5f, 0};
    ground->terrain.emplace().height = 0.0f;
    StartPlay();
    EXPECT_EQ(Lua("Qel.SetPlayerPosition(4, 5, 6) Qel.SetCheckpoint(7, 8, 9) Qel.SetWalkSpeed(3) "
                  "Qel.SetJumpHeight(2)"),
              "");
    // Every call here writes straight into the play runtime or into the world settings, and the
    // asserts read those fields back.
    EXPECT_EQ(play.feet, glm::vec3(4, 5, 6));
    EXPECT_EQ(play.checkpoint, glm::vec3(7, 8, 9));
    EXPECT_EQ(world.settings.walkSpeed, 3.0f);
    EXPECT_EQ(world.settings.jumpHeight, 2.0f);
    EXPECT_EQ(Printed("print(Qel.GetPlayerPosition())"), Lines{"4.0  5.0  6.0"});
    EXPECT_EQ(Printed("print(Qel.GroundHeight(0, 0), Qel.GroundHeight(500, 0))"), Lines{"1.5  0.0"});

    EXPECT_EQ(Lua("Qel.LaunchPlayer(6)"), "");
    EXPECT_EQ(play.verticalSpeed, 6.0f);
    EXPECT_FALSE(play.grounded);
    // LaunchPlayer sets the upward speed, clears grounded and lifts the feet a little: 5 becomes
    // 5.05. Respawn moves the feet to the checkpoint with the same lift, so 8 becomes 8.05.
    EXPECT_FLOAT_EQ(play.feet.y, 5.05f);
    EXPECT_EQ(Lua("Qel.Respawn()"), "");
    EXPECT_EQ(play.feet, glm::vec3(7, 8.05f, 9));

    // Time starts at 0 when play begins and advances only through host.Update. After Update(0.5)
    // it reads 0.5. "Test" is the level name the fixture gives.
    EXPECT_EQ(Printed("print(Qel.IsPlayerInWater(), Qel.IsGameOver(), Qel.Time(), Qel.CurrentLevel())"),
              Lines{"false  false  0.0  Test"});
    host.Update(0.5f);
    EXPECT_EQ(Printed("print(Qel.Time())"), Lines{"0.5"});
}

TEST_F(LuaApiTest, MessagesHudAndEndings)
{
    StartPlay();
    // With one argument the message lasts 2.5 s. A number as the message is shown as its text, so
    // 12 shows as "12", and the second argument sets the time.
    EXPECT_EQ(Lua("Qel.ShowMessage('Door open')"), "");
    EXPECT_EQ(play.message, "Door open");
    EXPECT_EQ(play.messageTimer, 2.5f);
    EXPECT_EQ(Lua("Qel.ShowMessage(12, 4)"), "");
    EXPECT_EQ(play.message, "12");
    EXPECT_EQ(play.messageTimer, 4.0f);

    // Each value is turned into text: 5 becomes "5" and true becomes "true". Format characters
    // such as "%s%n" are stored as they are. The entries keep the order of their first SetHUD.
    EXPECT_EQ(Lua("Qel.SetHUD('a', 'one') Qel.SetHUD('b', 5) Qel.SetHUD('c', true) Qel.SetHUD('d', '%s%n')"), "");
    ASSERT_EQ(play.hud.size(), 4u);
    EXPECT_EQ(play.hud[1].text, "5");
    EXPECT_EQ(play.hud[2].text, "true");
    EXPECT_EQ(play.hud[3].text, "%s%n");
    // No value, nil or an empty string each remove the entry with that id. Only 'd' is left.
    EXPECT_EQ(Lua("Qel.SetHUD('a') Qel.SetHUD('b', nil) Qel.SetHUD('c', '')"), "");
    ASSERT_EQ(play.hud.size(), 1u);
    EXPECT_EQ(play.hud[0].id, "d");

    // Once the game has ended, a later Win changes nothing: won stays false and the end text stays
    // the empty text of the Lose that came first.
    EXPECT_EQ(Lua("Qel.Lose() Qel.Win('late')"), "");
    EXPECT_TRUE(play.lost);
    EXPECT_FALSE(play.won);
    EXPECT_EQ(play.endText, "");
    EXPECT_EQ(Printed("print(Qel.IsGameOver())"), Lines{"true"});

    // Beginning play again clears the ending, so Win can take effect.
    play.Begin(world, Camera{});
    EXPECT_EQ(Lua("Qel.Win('Well done')"), "");
    EXPECT_TRUE(play.won);
    EXPECT_EQ(play.endText, "Well done");
}

TEST_F(LuaApiTest, LogWarnAndLevelChange)
{
    StartPlay();
    ClearLines();
    // Log joins its arguments with two spaces and shows nil and booleans by name. Warn writes at
    // warning level. A table shows as "table: " followed by an address, so only that prefix is
    // checked. A bare print() gives one empty line.
    EXPECT_EQ(Lua("Qel.Log('a', 1, nil, true) Qel.Warn('careful', {}) print()"), "");
    ASSERT_EQ(ConsoleEntries().size(), 3u);
    EXPECT_EQ(ConsoleEntries()[0].text, "a  1  nil  true");
    EXPECT_EQ(ConsoleEntries()[1].level, kConsoleWarning);
    EXPECT_EQ(ConsoleEntries()[1].text.rfind("careful  table: ", 0), 0u);
    EXPECT_EQ(ConsoleEntries()[2].text, "");

    // Only the last LoadLevel of the run is kept. Taking it clears it, so the second take returns
    // nullopt.
    EXPECT_EQ(Lua("Qel.LoadLevel('Levels/One.qel') Qel.LoadLevel('Levels/Two.qel')"), "");
    EXPECT_EQ(host.TakePendingLevel(), std::optional<std::string>("Levels/Two.qel"));
    EXPECT_EQ(host.TakePendingLevel(), std::nullopt);
}

TEST_F(LuaApiTest, InputReadsAsIdleWithoutAWindow)
{
    StartPlay();
    // With no window every key reads as up, in either case. An unknown key name also reads false
    // rather than raising.
    EXPECT_EQ(Printed("print(Qel.KeyDown('E'), Qel.KeyDown('e'), Qel.KeyPressed('Space'), "
                      "Qel.KeyDown('NoSuchKey'), Qel.MouseClicked())"),
              Lines{"false  false  false  false  false"});
}

TEST(RuntimeRandom, ReproducesTheClassicSequence)
{
    // Each new generator starts from the same state, so a second instance gives the same first
    // value again.
    RuntimeRandom random;
    const int expected[] = {41, 18467, 6334, 26500, 19169, 15724, 11478, 29358};
    for (int value : expected) EXPECT_EQ(random.Next(), value);
    RuntimeRandom again;
    EXPECT_EQ(again.Next(), 41);
}

TEST_F(LuaApiTest, RandomLiesInItsRange)
{
    StartPlay();
    // The 'whole' check confirms that every Random() result is a whole multiple of 1/32767. The
    // last printed value, Random(5), varies with the sequence, so it is cut off before the
    // comparison.
    const char* code = R"(
        local plain, bounded, whole = true, true, true
        for i = 1, 2000 do
            local r = Qel.Random()
            plain = plain and r >= 0 and r <= 1
            whole = whole and math.abs(r * 32767 - math.floor(r * 32767 + 0.5)) < 1e-6
            local b = Qel.Random(-4, 4)
            bounded = bounded and b >= -4 and b <= 4
        end
        print(plain, bounded, whole, Qel.Random(3, 3), Qel.Random(5))
    )";
    const Lines lines = Printed(code);
    ASSERT_EQ(lines.size(), 1u);
    // rfind finds the last two-space separator, and everything up to it is kept. That drops only
    // the Random(5) field.
    EXPECT_EQ(lines[0].substr(0, lines[0].rfind("  ")), "true  true  true  3.0");
}

TEST_F(LuaApiTest, SpawnAddsPrefabCopies)
{
    Entity prefab;
    prefab.name = "Gem";
    prefab.mesh.emplace();
    prefab.behaviour.emplace().collectible = true;
    ASSERT_TRUE(SavePrefabFile(prefab, (project / "Prefabs/Gem.qelprefab").string()));
    StartPlay();
    // The prefab is collectible, so each spawn adds one to play.total. Two spawns here make it
    // total + 2.
    const int total = play.total;
    EXPECT_EQ(Printed("local g = Qel.Spawn('Prefabs/Gem.qelprefab', 1, 2, 3) print(g:GetName(), g:GetPosition())"),
              Lines{"Gem  1.0  2.0  3.0"});
    // Without coordinates the copy is placed at the origin. Its basePosition is set there too, as
    // the check on "Gem 2" shows.
    EXPECT_EQ(Printed("print(Qel.Spawn('Prefabs/Gem.qelprefab'):GetPosition())"), Lines{"0.0  0.0  0.0"});
    EXPECT_EQ(play.total, total + 2);
    ASSERT_NE(FindNamed("Gem 2"), nullptr);
    EXPECT_EQ(FindNamed("Gem 2")->basePosition, glm::vec3(0.0f));
    // A missing prefab is not raised as an error. Spawn writes a console line starting "Qel.Spawn:
    // " and returns nil, which gives the two lines checked.
    const Lines missing = Printed("print(Qel.Spawn('Prefabs/None.qelprefab'))");
    ASSERT_EQ(missing.size(), 2u);
    EXPECT_EQ(missing[0].rfind("Qel.Spawn: ", 0), 0u);
    EXPECT_EQ(missing[1], "nil");
}

TEST_F(LuaApiTest, SpawnSequencesGiveTheNamesAndIdsOfALookAtEveryName)
{
    // The level holds Coin (id 4) and Coin 2 (id 5), and ids go on from 10.
    // Each step runs in its own frame; every spawned handle is used at once.
    Entity prefab;
    // The prefab is named "Coin", so each spawn takes the lowest free "Coin N". In the first step
    // "Coin" and "Coin 2" are taken, so the spawn becomes "Coin 3" with id 10, and the next two
    // are "Coin 4" (11) and "Coin 5" (12). The lower-case "coin" does not block "Coin".
    prefab.name = "Coin";
    ASSERT_TRUE(SavePrefabFile(prefab, (project / "Prefabs/Coin.qelprefab").string()));
    StartPlay();
    // S is a global, so it stays defined for the later Lua calls. Each call spawns a coin, moves
    // it, prints its name, id and position, and returns the handle.
    ASSERT_EQ(Lua("function S(x) local c = Qel.Spawn('Prefabs/Coin.qelprefab') c:SetPosition(x, 1, 0) "
                  "print(c:GetName(), c:GetId(), c:GetPosition()) return c end"),
              "");
    const struct
    {
        const char* code;
        Lines printed;
    } steps[] = {
        {"First = S(1)", {"Coin 3  10  1.0  1.0  0.0"}},
        {"S(2) S(3)", {"Coin 4  11  2.0  1.0  0.0", "Coin 5  12  3.0  1.0  0.0"}},
        // A rename frees its number, and the new name is taken.
        {"Qel.Find('Coin 2'):SetName('Coin 7') S(4) S(5) S(6)",
         {"Coin 2  13  4.0  1.0  0.0", "Coin 6  14  5.0  1.0  0.0", "Coin 8  15  6.0  1.0  0.0"}},
        // A destroyed object keeps its name until the end of its frame.
        {"Gone = Qel.Find('Coin 4') Gone:Destroy() print(Gone:IsValid()) S(7)",
         {"false", "Coin 9  16  7.0  1.0  0.0"}},
        {"print(Gone:IsValid(), pcall(Gone.GetPosition, Gone)) S(8) print(First:GetName(), First:GetPosition())",
         {"false  false  this object no longer exists (was it destroyed?)", "Coin 4  17  8.0  1.0  0.0",
          "Coin 3  1.0  1.0  0.0"}},
    };
    for (const auto& step : steps) {
        EXPECT_EQ(Printed(step.code), step.printed) << step.code;
        // Destroyed objects are removed during Update. That is why "Coin 4" is still taken in the
        // frame of its Destroy (the spawn there becomes Coin 9) and becomes free again in the next
        // frame (the spawn there becomes Coin 4 with id 17).
        host.Update(0.1f);
    }
    // Every handle resolves to its own object after the spawns and removals.
    for (const Entity& e : world.entities)
        EXPECT_EQ(Printed("print(Qel.Find('" + e.name + "'):GetId())"), Lines{std::to_string(e.id)}) << e.name;

    // In the next level the old handles name nothing, and names start afresh.
    World next;
    // The new level's ids start at 10, so its own Coin takes id 10, the same id First had. First
    // still reads invalid, so a handle does not stay valid just because a new level reuses its id.
    next.ReplaceEntities(next.entities, 10);
    next.CreateEntity("Coin");
    host.OnLevelLoaded(&next, "Next");
    EXPECT_EQ(Printed("print(First:IsValid(), pcall(First.GetName, First)) S(9)"),
              (Lines{"false  false  this object no longer exists (was it destroyed?)", "Coin 2  11  9.0  1.0  0.0"}));
    // The host was given the address of the local World next, so it is stopped before next goes
    // out of scope.
    host.Stop();
}

// A spawn at the end of the id space renumbers as every creator does: no
// object gets the id 0 ("none") or another's id.
TEST_F(LuaApiTest, SpawnAtTheEndOfTheIdSpaceGivesNoZeroOrRepeatedId)
{
    Entity prefab;
    prefab.name = "Gem";
    ASSERT_TRUE(SavePrefabFile(prefab, (project / "Prefabs/Gem.qelprefab").string()));
    StartPlay();
    // Sets the next id to the largest 32-bit value, so the spawns below reach the end of the id
    // space. The expected nextId of before + 3 means the ids end compacted. With the 9 level
    // objects, the spawns take 10 and 11 and the next free id is 12.
    world.ReplaceEntities(world.entities, 4294967295u);
    const std::size_t before = world.entities.size();
    // An empty console confirms that both spawns succeeded without a warning.
    EXPECT_EQ(Printed("Qel.Spawn('Prefabs/Gem.qelprefab') Qel.Spawn('Prefabs/Gem.qelprefab')"), Lines{});
    ASSERT_EQ(world.entities.size(), before + 2);
    std::set<std::uint32_t> ids;
    for (const Entity& e : world.entities) {
        EXPECT_NE(e.id, 0u) << e.name;
        EXPECT_TRUE(ids.insert(e.id).second) << e.name;
    }
    EXPECT_EQ(world.nextId, before + 3);
    host.Stop();
}

TEST_F(LuaApiTest, CoroutinesGetResultsOnTheirOwnStack)
{
    Entity prefab;
    prefab.name = "Gem";
    ASSERT_TRUE(SavePrefabFile(prefab, (project / "Prefabs/Gem.qelprefab").string()));
    StartPlay();
    const char* code = R"(
        local co = coroutine.wrap(function()
            local x, y, z = Qel.Find('Crate'):GetPosition()
            coroutine.yield(x + y + z)
            local g = Qel.Spawn('Prefabs/Gem.qelprefab', 5, 0, 0)
            Qel.SetPlayerPosition(1, 2, 3)
            coroutine.yield(g:GetName(), Qel.GetPlayerPosition())
        end)
        print(co())
        print(co())
    )";
    // Each yield returns values pushed from inside the coroutine. Crate's position 1 + 2 + 3 gives
    // 6.0, and the player position set inside the coroutine reads back as 1, 2, 3.
    EXPECT_EQ(Printed(code), (Lines{"6.0", "Gem  1.0  2.0  3.0"}));
}

TEST_F(LuaApiTest, EmitAndSetEmittingReachTheParticlesAndHostileCountsAreHeld)
{
    Entity* sparks = world.CreateEntity("Sparks");
    sparks->particles.emplace().maxParticles = kMaxParticlesPerEmitter;
    StartPlay();
    // Emit accepts fractional, negative and very large counts without error. On Crate, which has
    // no particles, Emit and SetEmitting do nothing and add no particle component, as the check on
    // Crate below shows.
    EXPECT_EQ(Lua(R"(
        local s = Qel.Find('Sparks')
        s:SetEmitting(false)
        s:Emit(12.9)
        s:Emit(-5)
        s:Emit(1e12)
        local c = Qel.Find('Crate')
        c:Emit(5)
        c:SetEmitting(true)
    )"),
              "");
    EXPECT_EQ(Lua("Qel.Find('Sparks'):Emit(0/0)"), "bad argument #1 to 'Emit' (finite number expected)");
    const Entity& emitter = Named("Sparks");
    EXPECT_FALSE(emitter.particles->emitting);
    ASSERT_TRUE(emitter.particleSystem);
    // The requests come out at the next step, held to the emitter's limit.
    emitter.particleSystem->Step(*emitter.particles, emitter.position, glm::vec3(0, 1, 0), 0.0f);
    EXPECT_EQ(emitter.particleSystem->Particles().size(), static_cast<std::size_t>(kMaxParticlesPerEmitter));
    EXPECT_FALSE(Named("Crate").particles || Named("Crate").particleSystem);
    // Any true value turns emitting on, here the number 1.
    EXPECT_EQ(Lua("Qel.Find('Sparks'):SetEmitting(1)"), "");
    EXPECT_TRUE(Named("Sparks").particles->emitting);
}

TEST_F(LuaApiTest, EntityMethodsChangeTheWorld)
{
    StartPlay();
    Entity* bobber = FindNamed("Marker");
    bobber->behaviour.emplace().bobHeight = 1.0f;
    // Marker has no mesh and no light. SetGlow() and SetLight() with no arguments raise nothing on
    // it, while the same calls on Crate or Lamp raise argument errors in the test above.
    // SetSolid(true) also adds no mesh to Marker.
    EXPECT_EQ(Lua(R"(
        local c = Qel.Find('Crate')
        c:SetPosition(10, 0, 0)
        c:Move(1, 2, 3)
        c:SetRotation(0, 370, 0)
        c:SetScale(2)
        c:SetName('Box')
        c:SetColor(0, 1, 0)
        c:SetGlow(3)
        c:SetSolid(nil)
        local m = Qel.Find('Marker')
        m:SetPosition(0, 7, 0)
        m:Rotate(0, 370, -370)
        m:SetScale(1, 2, 3)
        m:SetVisible(nil)
        m:SetGlow()
        m:SetSolid(true)
        m:SetLight()
        local l = Qel.Find('Lamp')
        l:SetLight(5)
        l:SetColor(0, 0, 1)
    )"),
              "");
    const Entity& crate = Named("Box");
    // SetPosition(10, 0, 0) and then Move(1, 2, 3) give (11, 2, 3). The base position follows, so
    // bobbing and other motion start from the new place.
    EXPECT_EQ(crate.position, glm::vec3(11, 2, 3));
    EXPECT_EQ(crate.basePosition, glm::vec3(11, 2, 3));
    // SetRotation keeps 370 as given. Rotate wraps the sum, so Marker's 0 + 370 and 0 - 370 become
    // 10 and -10.
    EXPECT_EQ(crate.rotation, glm::vec3(0, 370, 0));
    EXPECT_EQ(crate.scale, glm::vec3(2));
    EXPECT_EQ(crate.mesh->color, glm::vec3(0, 1, 0));
    EXPECT_EQ(crate.mesh->emissive, 3.0f);
    EXPECT_FALSE(crate.mesh->solid);
    const Entity& marker = Named("Marker");
    EXPECT_EQ(marker.rotation, glm::vec3(0, 10, -10));
    EXPECT_EQ(marker.scale, glm::vec3(1, 2, 3));
    EXPECT_FALSE(marker.visible);
    EXPECT_FALSE(marker.mesh.has_value());
    const Entity& lamp = Named("Lamp");
    EXPECT_EQ(lamp.light->intensity, 5.0f);
    // SetLight(5) changed only the intensity, and the range reads 10 here. A second argument sets
    // the range, as the call to SetLight(2, 30) does.
    EXPECT_EQ(lamp.light->range, 10.0f);
    EXPECT_EQ(lamp.light->color, glm::vec3(0, 0, 1));
    EXPECT_EQ(Lua("Qel.Find('Lamp'):SetLight(2, 30)"), "");
    EXPECT_EQ(lamp.light->range, 30.0f);

    // A bobbing object bobs around the place SetPosition gave it.
    play.Update(world, 0.1f, PlayInput{});
    // Marker's id is 3, so after 0.1 s the expected height is 7 + sin(0.1 * 2 + 3). The bob is
    // centred on the y of 7 that SetPosition gave.
    EXPECT_NEAR(Named("Marker").position.y, 7.0f + std::sin(0.1f * 2.0f + static_cast<float>(marker.id)), 1e-5f);

    // The feet are placed 0.9 below the origin, so the body centre is exactly at Coin's position
    // and DistanceToPlayer reads 0.
    play.feet = {0.0f, -0.9f, 0.0f};
    // Coin has neither a mesh nor a light, and its colour reads as white. Coin and Lamp both sit
    // at the origin, so their distance is 0. speed prints as "2" because the script defined it as
    // an integer.
    const std::pair<const char*, Lines> reads[] = {
        {"print(Qel.Find('Box'):GetPosition())", {"11.0  2.0  3.0"}},
        {"print(Qel.Find('Box'):GetRotation())", {"0.0  370.0  0.0"}},
        {"print(Qel.Find('Box'):GetScale())", {"2.0  2.0  2.0"}},
        {"print(Qel.Find('Box'):GetColor())", {"0.0  1.0  0.0"}},
        {"print(Qel.Find('Lamp'):GetColor())", {"0.0  0.0  1.0"}},
        {"print(Qel.Find('Coin'):GetColor())", {"1.0  1.0  1.0"}},
        {"print(Qel.Find('Marker'):IsVisible(), Qel.Find('Box'):IsVisible())", {"false  true"}},
        {"print(Qel.Find('Box'), Qel.Find('Box'):GetName())", {"Entity(Box)  Box"}},
        {"print(Qel.Find('Box'):DistanceTo(Qel.Find('Box')))", {"0.0"}},
        {"print(Qel.Find('Coin'):DistanceTo(Qel.Find('Lamp')))", {"0.0"}},
        {"print(Qel.Find('Coin'):DistanceToPlayer())", {"0.0"}},  // the body centre is at the coin
        {"print(Qel.Find('Box'):GetScript(), type(Qel.Find('Chaser A'):GetScript()))", {"nil  table"}},
        {"print(Qel.Find('Chaser A'):GetScript().speed)", {"2"}},
    };
    for (const auto& [code, lines] : reads) EXPECT_EQ(Printed(code), lines) << code;
}

TEST_F(LuaApiTest, DestroyedHandlesKeepTheirIdOnly)
{
    StartPlay();
    const std::uint32_t id = Named("Crate").id;
    // A second Destroy on the same handle raises nothing. The handle keeps its id and prints as
    // "Entity(destroyed)", and only one object waits in pendingDestroy.
    EXPECT_EQ(Printed("local c = Qel.Find('Crate') c:Destroy() c:Destroy() print(c:IsValid(), c:GetId(), c)"),
              Lines{"false  " + std::to_string(id) + "  Entity(destroyed)"});
    // Until the next Update, FindAll still returns the destroyed Crate, but any use of that handle
    // raises.
    EXPECT_EQ(Lua("Qel.FindAll('Crate')[1]:GetPosition()"), "this object no longer exists (was it destroyed?)");
    EXPECT_EQ(Lua("Qel.Find('Marker'):DistanceTo(Qel.FindAll('Crate')[1])"),
              "this object no longer exists (was it destroyed?)");
    EXPECT_EQ(host.pendingDestroy.size(), 1u);
    host.Update(0.1f);
    EXPECT_EQ(FindNamed("Crate"), nullptr);
}

TEST_F(LuaApiTest, WithoutARunningGameFunctionsRaiseInsteadOfCrashing)
{
    StartPlay();
    // The first four calls need the world, and the rest need the runtime or the world through the
    // handle. Every one of them must raise instead of reading a pointer that is no longer there.
    const char* calls[] = {"Qel.Find('Crate')", "Qel.FindAll()", "Qel.GetPlayerPosition()", "Qel.Win()",
                           "Qel.Random()", "Qel.CountCollectibles()", "Qel.PlaySound('coin')",
                           "Qel.Find('Crate'):Destroy()"};
    ScriptRuntime* running = g_Rt;
    World* level = host.world;
    PlayRuntime* player = host.play;
    // Handles made while the game ran, used after it is gone.
    ASSERT_EQ(Lua("crate = Qel.Find('Crate')"), "");
    const struct
    {
        const char* what;
        std::function<void()> breakIt;
    } states[] = {
        {"no host", [] { g_Rt = nullptr; }},
        {"no world", [this] { host.world = nullptr; }},
    };
    // Each state is broken, checked and then restored before the next one, so exactly one piece is
    // missing at a time.
    for (const auto& state : states) {
        state.breakIt();
        for (const char* call : calls) EXPECT_EQ(Lua(call), "no game is running") << state.what << ": " << call;
        // Without a runtime or a world the handle reads as invalid, but its id, 1, is still
        // returned.
        EXPECT_EQ(Printed("print(crate:IsValid(), crate:GetId(), crate)"), Lines{"false  1  Entity(destroyed)"})
            << state.what;
        EXPECT_EQ(Lua("crate:GetName()"), "this object no longer exists (was it destroyed?)") << state.what;
        g_Rt = running;
        host.world = level;
    }
    // With no play runtime only the player calls raise. Reading an object's position still works.
    host.play = nullptr;
    EXPECT_EQ(Lua("Qel.GetPlayerPosition()"), "no game is running");
    EXPECT_EQ(Lua("Qel.Find('Crate'):DistanceToPlayer()"), "no game is running");
    EXPECT_EQ(Lua("Qel.Find('Crate'):GetPosition()"), "");
    host.play = player;
}

// ---- sounds ------------------------------------------------------------------

class LuaApiSoundTest : public LuaApiTest
{
protected:
    void SetUp() override
    {
        // The null driver can only be chosen if no other driver was chosen first, so the test is
        // skipped otherwise. Init's console output is captured and discarded.
        if (!UseAudioDriver(AudioDriver::Null)) GTEST_SKIP() << "another audio driver was chosen first";
        LuaApiTest::SetUp();
        ::testing::internal::CaptureStdout();
        Audio::Init();
        ::testing::internal::GetCapturedStdout();
        ASSERT_TRUE(Audio::IsReady());
        Audio::SetProjectFolder(project.Path().string());
    }
    void TearDown() override
    {
        // The fixture's own teardown runs before the audio service shuts down.
        LuaApiTest::TearDown();
        Audio::Shutdown();
    }
};

TEST_F(LuaApiSoundTest, EffectsAndMusicReachTheAudioService)
{
    ASSERT_TRUE(WriteSoundFile(project / "Sounds/song.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, SineTone(220, 2)));
    StartPlay();
    // The second and third arguments of PlaySound are volume and pitch. The third sound, 'jump',
    // is read back with gain 0.5 and pitch 2.
    EXPECT_EQ(Lua("Qel.PlaySound('coin') Qel.PlaySoundAt('hit', 1, 2, 3) Qel.PlaySound('jump', 0.5, 2)"), "");
    EXPECT_EQ(OneShotSoundNames(), (Lines{"coin", "hit", "jump"}));
    ALfloat gain = 0, pitch = 0;
    alGetSourcef(g_Audio->oneShots[2]->source.Id(), AL_GAIN, &gain);
    alGetSourcef(g_Audio->oneShots[2]->source.Id(), AL_PITCH, &pitch);
    EXPECT_FLOAT_EQ(gain, 0.5f);
    EXPECT_FLOAT_EQ(pitch, 2.0f);

    // Music loops by default, and also when the argument is nil. Only false turns looping off; 0
    // is a true value in Lua and still loops.
    const std::pair<const char*, bool> music[] = {
        {"Qel.PlayMusic('Sounds/song.wav')", true},
        {"Qel.PlayMusic('Sounds/song.wav', 0.3, nil)", true},
        {"Qel.PlayMusic('Sounds/song.wav', 0.3, false)", false},
        {"Qel.PlayMusic('Sounds/song.wav', 0.3, 0)", true},
    };
    for (const auto& [code, loops] : music) {
        EXPECT_EQ(Lua(code), "") << code;
        ASSERT_NE(g_Audio->music, nullptr) << code;
        EXPECT_EQ(g_Audio->music->stream->looping, loops) << code;
    }
    // The last PlayMusic gave a volume of 0.3. SetMusicVolume then changes the gain of the same
    // source.
    alGetSourcef(g_Audio->music->source.Id(), AL_GAIN, &gain);
    EXPECT_FLOAT_EQ(gain, 0.3f);
    EXPECT_EQ(Lua("Qel.SetMusicVolume(0.8)"), "");
    alGetSourcef(g_Audio->music->source.Id(), AL_GAIN, &gain);
    EXPECT_FLOAT_EQ(gain, 0.8f);
    EXPECT_EQ(Lua("Qel.StopMusic()"), "");
    EXPECT_EQ(g_Audio->music, nullptr);
}

// A source's float value (AL_GAIN, AL_PITCH) of the one-shot at index.
float SourceValue(std::size_t index, ALenum param)
{
    ALfloat value = 0;
    alGetSourcef(g_Audio->oneShots.at(index)->source.Id(), param, &value);
    return value;
}

TEST_F(LuaApiSoundTest, ALoopingHandlePlaysOnUntilStopped)
{
    StartPlay();
    // Written as before, a call still plays once; its handle is a sound.
    EXPECT_EQ(Lua("Once = Qel.PlaySound('click') assert(tostring(Once) == 'Sound')"), "");
    EXPECT_EQ(Lua("Hum = Qel.PlaySound('click', 1, 1, {loop = true})"), "");
    // getmetatable returns 'QelSound' instead of the real table, which is how a __metatable field
    // answers in Lua.
    EXPECT_EQ(Lua("assert(getmetatable(Hum) == 'QelSound')"), "");
    // Far longer than the 0.05 s click: the one-shot ends, the loop does not.
    ASSERT_TRUE(UpdateAudioUntil([] { return g_Audio->oneShots.size() == 1; }));
    // After the click one-shot has ended, the test waits a further 0.2 s so the loop has to keep
    // going past its own end.
    SleepSeconds(0.2);
    Audio::Update();
    EXPECT_EQ(Lua("assert(Hum:IsPlaying()) assert(not Once:IsPlaying())"), "");
    ASSERT_EQ(g_Audio->oneShots.size(), 1u);
    // Stopping the loop removes it from the one-shot list straight away.
    EXPECT_EQ(Lua("Hum:Stop()"), "");
    EXPECT_TRUE(g_Audio->oneShots.empty());
    EXPECT_EQ(Lua("assert(not Hum:IsPlaying())"), "");
    EXPECT_EQ(Lua("Qel.PlaySound('click', 1, 1, {loop = 1})"), "");  // any true value loops
    // The options argument must be a table, so a string or a boolean in that position is refused.
    EXPECT_EQ(Lua("Qel.PlaySound('click', 1, 1, 'loop')"),
              "bad argument #4 to 'PlaySound' (table expected, got string)");
    EXPECT_EQ(Lua("Qel.PlaySoundAt('click', 1, 2, 3, 1, 1, true)"),
              "bad argument #7 to 'PlaySoundAt' (table expected, got boolean)");
}

TEST_F(LuaApiSoundTest, VolumeAndPitchReachTheSource)
{
    StartPlay();
    // The gain starts at the given volume of 0.5. SetVolume and SetPitch then change the source
    // that is already playing.
    EXPECT_EQ(Lua("S = Qel.PlaySoundAt('hit', 1, 2, 3, 0.5, 1, {loop = true})"), "");
    EXPECT_FLOAT_EQ(SourceValue(0, AL_GAIN), 0.5f);
    EXPECT_EQ(Lua("S:SetVolume(0.25) S:SetPitch(1.5)"), "");
    EXPECT_FLOAT_EQ(SourceValue(0, AL_GAIN), 0.25f);
    EXPECT_FLOAT_EQ(SourceValue(0, AL_PITCH), 1.5f);
    EXPECT_EQ(Lua("S:SetVolume('loud')"), "bad argument #1 to 'SetVolume' (number expected, got string)");
}

TEST_F(LuaApiSoundTest, GroupVolumesScaleTheirSounds)
{
    ASSERT_TRUE(WriteSoundFile(project / "Sounds/song.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, SineTone(220, 2)));
    StartPlay();
    EXPECT_EQ(Lua("S = Qel.PlaySound('hit', 0.8, 1, {loop = true}) Qel.PlayMusic('Sounds/song.wav', 0.5)"), "");
    ALfloat music = 0;
    const auto musicGain = [&music] {
        alGetSourcef(g_Audio->music->source.Id(), AL_GAIN, &music);
        return music;
    };
    EXPECT_EQ(Lua("Qel.SetVolume('effects', 0.5)"), "");
    // The volumes multiply: sound 0.8 × effects group 0.5 gives 0.4. Music is in its own group, so
    // it stays at 0.5, and its group at 0.5 then halves it to 0.25.
    EXPECT_FLOAT_EQ(SourceValue(0, AL_GAIN), 0.4f);
    EXPECT_FLOAT_EQ(musicGain(), 0.5f);
    EXPECT_EQ(Lua("Qel.SetVolume('music', 0.5)"), "");
    EXPECT_FLOAT_EQ(musicGain(), 0.25f);
    // The player's settings scale the game's volumes again, new sounds too.
    Audio::SetPlayerVolume(SoundGroup::Effects, 0.5f);
    // Player effects 0.5 multiplies in as well: 0.8 × 0.5 × 0.5 = 0.2. The new coin at volume 1
    // gets 1 × 0.5 × 0.5 = 0.25, and S set to 1 gives the same 0.25.
    EXPECT_FLOAT_EQ(SourceValue(0, AL_GAIN), 0.2f);
    EXPECT_EQ(Lua("Qel.PlaySound('coin')"), "");
    EXPECT_FLOAT_EQ(SourceValue(1, AL_GAIN), 0.25f);
    EXPECT_EQ(Lua("S:SetVolume(1)"), "");
    EXPECT_FLOAT_EQ(SourceValue(0, AL_GAIN), 0.25f);
    AppSettings settings;
    settings.musicVolume = 0.0f;
    Audio::ApplySettings(settings);
    EXPECT_FLOAT_EQ(musicGain(), 0.0f);
    // These settings leave the effects volume at a value that gives S 1 × 0.5 = 0.5 and set the
    // music volume to 0, which silences the music.
    EXPECT_FLOAT_EQ(SourceValue(0, AL_GAIN), 0.5f);
    // A group's volume stays within 0 and 1; the next Play starts at full.
    EXPECT_EQ(Lua("Qel.SetVolume('effects', 7)"), "");
    // The group volume 7 is held to 1, so the gain reads 1 × 1 × 1 = 1.
    EXPECT_FLOAT_EQ(SourceValue(0, AL_GAIN), 1.0f);
    EXPECT_EQ(Lua("Qel.SetVolume('voices', 1)"),
              "bad argument #1 to 'SetVolume' (unknown volume group \"voices\" (music, effects))");
    EXPECT_EQ(Lua("Qel.SetVolume('music', 0/0)"), "bad argument #2 to 'SetVolume' (finite number expected)");
    Audio::StopAll();
    EXPECT_EQ(Lua("Qel.PlaySound('coin', 0.5)"), "");
    EXPECT_FLOAT_EQ(SourceValue(0, AL_GAIN), 0.5f);
}

TEST_F(LuaApiSoundTest, AnEndedOrStoppedHandleIsSafe)
{
    // Keeper's Start plays a looping sound through its own object and keeps the handle in the
    // global Kept.
    AddScripted("Keeper", Script("Keeper.lua", "return { Start = function(self) "
                                               "Kept = self.entity:PlaySound('click', 1, 1, {loop = true}) end }"));
    StartPlay();
    EXPECT_EQ(Lua("Done = Qel.PlaySound('click') Stopped = Qel.PlaySound('hit') Stopped:Stop()"), "");
    ASSERT_TRUE(UpdateAudioUntil([] { return g_Audio->oneShots.size() == 1; }));
    // Stopped appears twice, so every method is also run on a handle that has already been
    // stopped.
    const std::string everyMethod = "for _, s in ipairs({Done, Stopped, Stopped, Kept}) do "
                                    "s:SetVolume(0.5) s:SetPitch(2) s:Stop() assert(not s:IsPlaying()) end";
    // The object's loop ends with its level.
    world = World();
    // Loading another level ends the loop that belongs to Keeper's object. The handles remain
    // usable as no-ops.
    host.OnLevelLoaded(&world, "Next");
    EXPECT_TRUE(g_Audio->oneShots.empty());
    EXPECT_EQ(Lua(everyMethod), "");
    // After the game's sounds all ended (Stop of Play), and with no game.
    Audio::StopAll();
    // This runs once after StopAll and once after Shutdown. Even with no service, PlaySound
    // returns a handle whose Stop raises nothing.
    EXPECT_EQ(Lua(everyMethod), "");
    Audio::Shutdown();
    EXPECT_EQ(Lua(everyMethod + " Qel.PlaySound('coin'):Stop()"), "");
    // The service is started again so that the fixture's TearDown shuts down a running service.
    Audio::Init();
}

TEST_F(LuaApiSoundTest, AnObjectsSoundFollowsItAndEndsWithIt)
{
    StartPlay();
    EXPECT_EQ(Lua("Hum = Qel.Find('Crate'):PlaySound('hit', 1, 1, {loop = true})"), "");
    ASSERT_EQ(g_Audio->oneShots.size(), 1u);
    const auto position = [] {
        ALfloat p[3] = {};
        alGetSourcefv(g_Audio->oneShots.at(0)->source.Id(), AL_POSITION, p);
        return glm::vec3(p[0], p[1], p[2]);
    };
    // The sound starts at Crate's position (1, 2, 3). After SetPosition and one Update it is at
    // the new place.
    EXPECT_EQ(position(), glm::vec3(1, 2, 3));
    EXPECT_EQ(Lua("Qel.Find('Crate'):SetPosition(7, 8, 9)"), "");
    host.Update(0.1f);
    EXPECT_EQ(position(), glm::vec3(7, 8, 9));
    EXPECT_EQ(Lua("Qel.Find('Crate'):Destroy()"), "");
    // Two updates are needed: the first removes the destroyed object, and by the second the
    // object's sound has ended.
    host.Update(0.1f);
    host.Update(0.1f);
    EXPECT_TRUE(g_Audio->oneShots.empty());
    EXPECT_EQ(Lua("assert(not Hum:IsPlaying())"), "");
    // Marker has no mesh, but PlaySound on it still checks its arguments.
    EXPECT_EQ(Lua("Qel.Find('Marker'):PlaySound()"), "bad argument #1 to 'PlaySound' (string expected, got no value)");
}

// The guide's machine: its hum loops at it until its time is up, and the
// music's group is softer meanwhile.
TEST_F(LuaApiSoundTest, TheGuidesLoopingSoundRecipePlays)
{
    std::string recipe;
    // The last Lua block in the guide that sets loop = true is used as the recipe.
    for (const std::string& block : FencedBlocks(ScriptingGuide(), "lua"))
        if (block.find("loop = true") != std::string::npos) recipe = block;
    ASSERT_NE(recipe, "");
    // The running host is stopped and the world emptied, so only the Machine object runs the
    // recipe.
    host.Stop();
    world = World();
    ScriptProperty runSeconds;
    runSeconds.number = 0.5;
    Add("Machine", Script("Machine.lua", recipe), {{"runSeconds", runSeconds}});
    play.Begin(world, Camera{});
    Start();
    host.Update(0.1f);
    ASSERT_EQ(OneShotSoundNames(), Lines{"hit"});
    // After 0.1 s the hum "hit" plays and the music group is at 0.4. Five more frames bring the
    // time to 0.6, which is past runSeconds 0.5, and then only "click" is left.
    EXPECT_FLOAT_EQ(g_Audio->gameVolumes[static_cast<std::size_t>(SoundGroup::Music)], 0.4f);
    for (int frame = 0; frame < 5; ++frame) host.Update(0.1f);
    EXPECT_EQ(OneShotSoundNames(), Lines{"click"});
    EXPECT_EQ(Console(kConsoleError), Lines{});
    EXPECT_EQ(Console(kConsoleInfo), (Lines{"Machine on, humming: true", "Machine off, humming: false"}));
}

// A game whose script plays a 25-minute sound every frame, on a call budget
// far shorter than decoding it whole would take: every call returns with
// its sound streaming, no script is stopped, the frames go on, and memory
// stays far below one decoded copy (262 MB).
TEST_F(LuaApiSoundTest, ALongSoundPlayedEveryFrameStopsNoScript)
{
    constexpr int kFrames = 5;
    // 64 MiB is a limit on peak memory growth, well below the size of one decoded copy.
    constexpr std::size_t kMaxGrowth = 64u << 20;
    ASSERT_TRUE(WriteSilentFlac(project / "Sounds/long.flac", 25.0 * 60.0));
    // Each script call gets 0.1 s, which is far too short to decode the whole sound inside
    // PlaySound.
    host.limits.callSeconds = 0.1;
    AddScripted("Player", Script("Player.lua", "return { Update = function() Qel.PlaySound('Sounds/long.flac') "
                                               "Frames = (Frames or 0) + 1 end }"));
    StartPlay();
    ResetPeakMemory();
    const std::size_t before = PeakMemoryBytes();
    for (int frame = 0; frame < kFrames; ++frame) {
        host.Update(0.1f);
        Audio::Update();
    }
    EXPECT_EQ(Console(kConsoleError), Lines{});
    // No script was paused and no error was logged, so each call returned within its budget.
    EXPECT_TRUE(host.paused.empty());
    EXPECT_EQ(Lua("assert(Frames == " + std::to_string(kFrames) + ")"), "");
    ASSERT_EQ(g_Audio->oneShots.size(), static_cast<std::size_t>(kFrames));
    for (const auto& sound : g_Audio->oneShots) EXPECT_NE(sound->stream, nullptr);
    // Each sound streams, and no effect buffer was filled, so none of the five was decoded whole.
    EXPECT_TRUE(g_Audio->effectBuffers.empty());
    EXPECT_LT(PeakMemoryBytes() - before, kMaxGrowth);
}

// A setter given a number a float cannot hold (an infinity, NaN, or beyond
// the float range) raises an argument error and changes nothing: the level
// prints as before, and reads back as it prints.
TEST_F(LuaApiTest, SettersRefuseNumbersNoFloatCanHold)
{
    StartPlay();
    // 1 + 3e38 still fits in a float and is taken. The same Move a second time would add up to
    // about 6e38, which does not fit, so the case below refuses it as argument #1.
    ASSERT_EQ(Lua("local e = Qel.Find('Crate') e:Move(3e38, 0, 0)"), "");  // in range: taken
    // The level's JSON, the feet and the checkpoint are saved before the cases run. Each refused
    // call must leave all three unchanged.
    const std::string level = SceneToJson(world);
    const glm::vec3 feet = play.feet;
    const glm::vec3 checkpoint = play.checkpoint;
    const std::pair<const char*, const char*> cases[] = {
        {"e:SetPosition(1/0, 2, 3)", "bad argument #1 to 'SetPosition' (finite number expected)"},
        {"e:SetPosition(1, 1e39, 3)", "bad argument #2 to 'SetPosition' (finite number expected)"},
        {"e:SetPosition(1, 2, 0/0)", "bad argument #3 to 'SetPosition' (finite number expected)"},
        {"e:Move(0, -1/0, 0)", "bad argument #2 to 'Move' (finite number expected)"},
        {"e:Move(3e38, 0, 0)", "bad argument #1 to 'Move' (finite number expected)"},  // the sum overflows
        {"e:SetRotation(0, 0, -1e39)", "bad argument #3 to 'SetRotation' (finite number expected)"},
        {"e:Rotate(1/0, 0, 0)", "bad argument #1 to 'Rotate' (finite number expected)"},
        {"e:SetScale(1e39)", "bad argument #1 to 'SetScale' (finite number expected)"},
        {"e:SetScale(1, 0/0, 1)", "bad argument #2 to 'SetScale' (finite number expected)"},
        {"e:SetColor(0/0, 0, 0)", "bad argument #1 to 'SetColor' (finite number expected)"},
        {"e:SetGlow(1/0)", "bad argument #1 to 'SetGlow' (finite number expected)"},
        {"lamp:SetLight(1/0)", "bad argument #1 to 'SetLight' (finite number expected)"},
        {"lamp:SetLight(1, 1e300)", "bad argument #2 to 'SetLight' (finite number expected)"},
        {"lamp:SetColor(1, 1/0, 1)", "bad argument #2 to 'SetColor' (finite number expected)"},
        {"Qel.Spawn('Prefabs/None.prefab', 1/0)", "bad argument #2 to 'Spawn' (finite number expected)"},
        {"Qel.SetPlayerPosition(0, 0/0, 0)", "bad argument #2 to 'SetPlayerPosition' (finite number expected)"},
        {"Qel.SetCheckpoint(1e39, 0, 0)", "bad argument #1 to 'SetCheckpoint' (finite number expected)"},
        {"Qel.LaunchPlayer(1/0)", "bad argument #1 to 'LaunchPlayer' (finite number expected)"},
        {"Qel.SetWalkSpeed(-1/0)", "bad argument #1 to 'SetWalkSpeed' (finite number expected)"},
        {"Qel.SetJumpHeight(0/0)", "bad argument #1 to 'SetJumpHeight' (finite number expected)"},
        {"e:MoveTo(1/0, 0, 0, 1)", "bad argument #1 to 'MoveTo' (finite number expected)"},
        {"e:RotateTo(0, 1e39, 0, 1)", "bad argument #2 to 'RotateTo' (finite number expected)"},
        {"e:ScaleTo(0/0, 1)", "bad argument #1 to 'ScaleTo' (finite number expected)"},
        {"e:ScaleTo(1, 1, -1/0, 1)", "bad argument #3 to 'ScaleTo' (finite number expected)"},
    };
    for (const auto& [code, error] : cases) {
        // Each case is its own chunk with new locals for Crate and Lamp, so every case starts from
        // the same handles.
        EXPECT_EQ(Lua(std::string("local e, lamp = Qel.Find('Crate'), Qel.Find('Lamp') ") + code), error) << code;
        EXPECT_EQ(SceneToJson(world), level) << code;
    }
    EXPECT_EQ(play.feet, feet);
    EXPECT_EQ(play.checkpoint, checkpoint);
    World back;
    // Reading the saved JSON back and writing it out again must give the same text, which shows
    // the level still reads back as it prints.
    ASSERT_TRUE(SceneFromJson(back, level, nullptr));
    EXPECT_EQ(SceneToJson(back), level);
}

// ---- the camera --------------------------------------------------------------

// The camera calls reach the play's view; each refusal leaves it as it was.
TEST_F(LuaApiTest, CameraCallsDirectThePlaysViewAndRefuseBadArguments)
{
    StartPlay();
    // x is compared against a small tolerance rather than printed, so rounding cannot give a
    // "-0.0" or a tiny value. The initial view looks along -z.
    EXPECT_EQ(Printed("local x, y, z = Qel.GetLookDirection() print(math.abs(x) < 1e-6, y, string.format('%.6f', z))"),
              Lines{"true  0.0  -1.000000"});
    // At the eye: 1.65 m over the feet, which start a little above the ground under the fallback camera.
    EXPECT_EQ(Printed("print(string.format('%.2f %.2f %.2f', Qel.GetCamera()))"), Lines{"0.00 1.70 6.00"});

    const std::pair<const char*, const char*> refused[] = {
        {"Qel.SetCamera(0, 1/0, 0, 0, 0, 0)", "bad argument #2 to 'SetCamera' (finite number expected)"},
        {"Qel.SetCamera(0, 0, 0, 0, 0)", "bad argument #6 to 'SetCamera' (number expected, got no value)"},
        {"Qel.MoveCameraTo(0, 0, 0, 0, 0, 0, 0/0)", "bad argument #7 to 'MoveCameraTo' (finite number expected)"},
        {"Qel.MoveCameraTo(0, 0, 0, 0, 0, 0, 1, 'bounce')",
         "bad argument #8 to 'MoveCameraTo' (unknown easing 'bounce' (linear, in, out, inout))"},
        {"Qel.SetFieldOfView(1e39)", "bad argument #1 to 'SetFieldOfView' (finite number expected)"},
        {"Qel.ShakeCamera(1, -1/0)", "bad argument #2 to 'ShakeCamera' (finite number expected)"},
        {"Qel.SetCameraMode('top')", "bad argument #1 to 'SetCameraMode' (unknown camera mode 'top' (first, third))"},
    };
    // Every refusal leaves the view unheld, in first-person mode and at the play field of view.
    for (const auto& [code, error] : refused) EXPECT_EQ(Lua(code), error) << code;
    EXPECT_FALSE(play.view.Held());
    EXPECT_EQ(play.view.Mode(), CameraMode::First);
    EXPECT_EQ(play.view.FieldOfView(), kPlayFieldOfView);

    // Values outside the allowed range are held to kMinFieldOfView or kMaxFieldOfView. 90 lies
    // within the range and is taken as it is.
    const std::pair<const char*, float> fields[] = {{"Qel.SetFieldOfView(5)", kMinFieldOfView},
                                                    {"Qel.SetFieldOfView(500)", kMaxFieldOfView},
                                                    {"Qel.SetFieldOfView(90)", 90.0f}};
    for (const auto& [code, fov] : fields) {
        EXPECT_EQ(Lua(code), "") << code;
        EXPECT_EQ(play.view.FieldOfView(), fov) << code;
    }
    EXPECT_EQ(Lua("Qel.SetCameraMode('third')"), "");
    EXPECT_EQ(play.view.Mode(), CameraMode::Third);
    // SetCamera places the eye at its first three numbers and holds the view, so GetCamera reads
    // them back.
    EXPECT_EQ(Printed("Qel.SetCamera(0, 5, 10, 0, 5, 0) print(string.format('%.1f %.1f %.1f', Qel.GetCamera()))"),
              Lines{"0.0 5.0 10.0"});
    EXPECT_TRUE(play.view.Held());
    // A negative shake amount and a negative move time are accepted. The move then ends at once at
    // (1, 2, 3).
    EXPECT_EQ(Lua("Qel.ReleaseCamera() Qel.ShakeCamera(-1, 2) Qel.MoveCameraTo(1, 2, 3, 0, 0, 0, -5, 'inout')"), "");
    EXPECT_TRUE(play.view.Held()) << "a move of no time holds the view at its end";
    EXPECT_EQ(play.view.View().position, glm::vec3(1, 2, 3));

    ScriptRuntime* running = g_Rt;
    // With no runtime every camera call raises, whether it reads the view or sets it. The runtime
    // is restored afterwards.
    g_Rt = nullptr;
    for (const char* call : {"Qel.GetLookDirection()", "Qel.GetCamera()", "Qel.SetCamera(0, 0, 0, 1, 1, 1)",
                             "Qel.ReleaseCamera()", "Qel.MoveCameraTo(0, 0, 0, 1, 1, 1, 1)", "Qel.SetFieldOfView(60)",
                             "Qel.ShakeCamera(1, 1)", "Qel.SetCameraMode('first')"})
        EXPECT_EQ(Lua(call), "no game is running") << call;
    g_Rt = running;
}

} // namespace
} // namespace qel::test
