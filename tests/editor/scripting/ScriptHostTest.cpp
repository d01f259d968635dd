// The script host's lifecycle order, properties and overrides, errors that
// pause only their script, destroys and the level change, driven by the
// fixture scripts and checked through the console lines they produce.
#include "ScriptHostFixture.h"

#include <algorithm>

namespace qel::test {
namespace {

using Lines = std::vector<std::string>;

// If text is shorter than prefix, compare sees all of text against prefix and differs, so the
// result is false rather than a throw.
bool StartsWith(const std::string& text, const std::string& prefix)
{
    return text.compare(0, prefix.size(), prefix) == 0;
}

// The size check comes first: text.size() - suffix.size() is unsigned and would wrap for a shorter
// text, making compare throw.
bool EndsWith(const std::string& text, const std::string& suffix)
{
    return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// The note the host adds to an error that pauses its script; the tests expect it to end the error
// line.
constexpr const char* kPausedNote = "\n-> this script is paused until you save its file or stop and play again.";

// With world order B, A and ids A, B, starts follow world order between the instance and the mode,
// while updates go instance, mode, then objects by ascending id; Plain, without a script, logs
// nothing.
TEST_F(ScriptHostTest, StartsInstanceThenObjectsInWorldOrderThenModeAndUpdatesByAscendingId)
{
    world.settings.gameInstanceScript = "Scripts/GameInstance.lua";
    world.settings.gameModeScript = "Scripts/GameMode.lua";
    Add("A", "Scripts/Logger.lua");
    Add("B", "Scripts/Logger.lua");
    Add("Plain", "");
    std::swap(world.EditEntityAt(0), world.EditEntityAt(1));  // world order B, A; id order A, B
    Start();
    // 'logger top' appears once though two objects use Logger.lua.
    EXPECT_EQ(Console(), (Lines{"instance top", "instance start", "logger top", "start  Entity(B)", "start  Entity(A)",
                              "mode start"}));
    ClearLines();
    host.Update(0.25f);
    EXPECT_EQ(Console(), (Lines{"instance update 0.25", "mode update", "update  Entity(A)", "update  Entity(B)"}));
    // The session clock has advanced by exactly the one update's delta.
    EXPECT_FLOAT_EQ(host.Session().clock.time, 0.25f);
    // The test functions reach the host through g_Rt, so it must point at the running host.
    EXPECT_EQ(g_Rt, &host);
}

TEST_F(ScriptHostTest, WithoutGameScriptsTheGlobalsAreEmptyWritableTables)
{
    // next(GameInstance) is not the last argument to print, so only its first result, the key x,
    // is printed, giving 'x 1 2'.
    Script("Probe.lua", "return { Start = function() GameInstance.x = 1 GameMode.y = 2 "
                        "print(next(GameInstance), GameInstance.x, GameMode.y) end }");
    Add("P", "Scripts/Probe.lua");
    Start();
    EXPECT_EQ(Console(), (Lines{"x  1  2"}));
    host.Update(0.1f);
    EXPECT_EQ(Console().size(), 1u);  // no callbacks reach the empty tables
}

TEST_F(ScriptHostTest, PropertiesTakeDefaultsAndOverridesOfTheSameType)
{
    ScriptProperty number;
    number.type = kPropNumber;
    number.number = 7.5;
    ScriptProperty wrongType = number;  // the script declares flag as a boolean
    ScriptProperty text;
    text.type = kPropString;
    text.text = "yo";
    ScriptProperty color;
    color.type = kPropColor;
    color.color = {0.25f, 0.0f, 1.0f};
    Add("A", "Scripts/Properties.lua");
    Add("B", "Scripts/Properties.lua",
        {{"speed", number}, {"flag", wrongType}, {"label", text}, {"tint", color}, {"ghost", number}});
    Start();
    // A shows the script's defaults; B takes speed as a float 7.5, label and tint, while flag
    // keeps its default because a number does not match its boolean type.
    EXPECT_EQ(Console(), (Lines{
                           "Entity(A)  integer  3  2.5  float  true  hi  1.0  0.5  0.0  false  true  nil",
                           "Entity(B)  float  7.5  2.5  float  true  yo  0.25  0.0  1.0  false  true  nil",
                       }));
}

TEST_F(ScriptHostTest, AnErrorPausesOnlyItsScriptWithOneTracebackLine)
{
    const std::uint32_t faulty = Add("A", "Scripts/Faulty.lua");
    Add("B", "Scripts/Logger.lua");
    Start();
    ClearLines();
    for (int frame = 0; frame < 4; ++frame) host.Update(0.1f);
    const Lines errors = Console(kConsoleError);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_TRUE(StartsWith(errors[0], "A (Scripts/Faulty.lua) in Update: ")) << errors[0];
    EXPECT_NE(errors[0].find("Faulty.lua:7: boom"), std::string::npos) << errors[0];
    EXPECT_NE(errors[0].find("stack traceback:"), std::string::npos) << errors[0];
    EXPECT_TRUE(EndsWith(errors[0], kPausedNote)) << errors[0];
    const Lines info = Console(kConsoleInfo);
    EXPECT_EQ(std::count(info.begin(), info.end(), "update  Entity(B)"), 4);
    // Faulty logs its second frame once and never its third, while B updates in all four frames.
    EXPECT_EQ(std::count(info.begin(), info.end(), "faulty frame 2"), 1);
    EXPECT_EQ(std::count(info.begin(), info.end(), "faulty frame 3"), 0);
    EXPECT_EQ(host.paused, (std::set<std::uint32_t>{faulty}));
}

TEST_F(ScriptHostTest, ScriptsThatFailToLoadAreReportedPerObjectAndLeaveThemUnscripted)
{
    struct Case
    {
        std::string script;
        int objects;
        std::vector<std::string> expected;  // substrings of the error line
    };
    const std::vector<Case> cases = {
        {"Scripts/NoReturn.lua", 2, {"Scripts/NoReturn.lua: the script must end with 'return <YourTable>'"}},
        {"Scripts/Broken.lua", 1, {"Scripts/Broken.lua: ", "Broken.lua:3:"}},
        {"Scripts/TopError.lua", 1, {"Scripts/TopError.lua: ", "top level failed", "stack traceback:"}},
        {"Scripts/Missing.lua", 1, {"Scripts/Missing.lua: cannot open ", "Missing.lua: not found"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        world = World();
        ClearLines();
        for (int i = 0; i < c.objects; ++i) Add("O", c.script);
        Start();
        const Lines errors = Console(kConsoleError);
        // One error line per object, even for a shared script: two for NoReturn.lua.
        ASSERT_EQ(errors.size(), static_cast<std::size_t>(c.objects));
        for (const std::string& part : c.expected) EXPECT_NE(errors[0].find(part), std::string::npos) << errors[0];
        // A script that failed to load leaves no script entry and no timing behind.
        EXPECT_TRUE(host.idToScript.empty());
        EXPECT_TRUE(host.ScriptTimes().empty());
    }
}

TEST_F(ScriptHostTest, DestroyedObjectsGetOnDestroyAtTheEndOfTheFrameAndLeaveTheWorld)
{
    ScriptProperty kill;
    kill.type = kPropBoolean;
    kill.boolean = true;
    const std::uint32_t a = Add("A", "Scripts/Destroyer.lua", {{"kill", kill}});
    const std::uint32_t b = Add("B", "Scripts/Destroyer.lua");
    const std::uint32_t plain = Add("Plain", "");
    Start();
    RegisterTestFunctions();
    // Queued by hand: an unscripted object still leaves the world at the frame's end, with no
    // console line.
    host.pendingDestroy.insert(plain);
    host.Update(0.1f);
    // A handle reads as destroyed right after Destroy within the same Update, yet OnDestroy runs
    // only after every Update of the frame.
    EXPECT_EQ(Console(), (Lines{"update  Entity(A)", "after destroy  Entity(destroyed)", "update  Entity(B)",
                              "destroy  Entity(A)"}));
    EXPECT_EQ(world.FindEntity(a), nullptr);
    EXPECT_EQ(world.FindEntity(plain), nullptr);
    EXPECT_EQ(host.idToScript.count(a), 0u);
    // B was queued during A's OnDestroy: it belongs to the next frame.
    ClearLines();
    host.Update(0.1f);
    EXPECT_EQ(Console(), (Lines{"destroy  Entity(B)"}));
    EXPECT_EQ(world.FindEntity(b), nullptr);
    EXPECT_TRUE(world.entities.empty());
}

// A frame's destroys leave the world together, yet each OnDestroy sees the
// objects destroyed before it in the frame as gone: by name, in lists and
// through their handles.
TEST_F(ScriptHostTest, EachOnDestroySeesTheObjectsDestroyedBeforeItGone)
{
    const std::string witness = Script("Witness.lua", "return { Start = function(self) "
                                                      "if self.entity:GetName() == 'W1' then First = self.entity end end, "
                                                      "OnDestroy = function(self) print(self.entity:GetName(), "
                                                      "#Qel.FindAll('W'), Qel.Find('W1') ~= nil, First:IsValid(), "
                                                      "self.entity:IsValid()) end }");
    for (const char* name : {"W1", "W2", "W3"}) Add(name, witness);
    Start();
    // All three are queued in world order W1, W2, W3, and their OnDestroy lines come in that
    // order.
    for (const Entity& e : world.entities) host.pendingDestroy.insert(e.id);
    host.Update(0.1f);
    // W1 still counts three and finds itself; W2 counts two and sees W1 gone by name and handle;
    // W3 counts one. Each sees its own handle as valid.
    EXPECT_EQ(Console(), (Lines{"W1  3  true  true  true", "W2  2  false  false  true", "W3  1  false  false  true"}));
    EXPECT_TRUE(world.entities.empty());
}

TEST_F(ScriptHostTest, LevelChangeKeepsTheGameInstanceAndStartsTheNewLevelAfresh)
{
    world.settings.gameInstanceScript = "Scripts/GameInstance.lua";
    world.settings.gameModeScript = "Scripts/GameMode.lua";
    const std::uint32_t old = Add("A", "Scripts/Logger.lua");
    Start("First");
    // Queued for destroy in the old level; the level load must drop the queue rather than carry it
    // into the new one.
    host.pendingDestroy.insert(old);
    host.RequestLevel("Levels/Second.qel");
    // The request is taken once; a second take finds nothing.
    EXPECT_EQ(host.TakePendingLevel(), std::optional<std::string>("Levels/Second.qel"));
    EXPECT_EQ(host.TakePendingLevel(), std::nullopt);

    struct Case
    {
        std::string modeScript;
        std::string lastLine;
    };
    const std::vector<Case> cases = {
        {"Scripts/GameMode.lua", "instance level Second starts 1 mode mode"},
        {"", "instance level Second starts 1 mode nil"},
    };
    for (const Case& c : cases) {
        World second;
        second.settings.gameModeScript = c.modeScript;
        // Sets the id that the C object created next is checked under below: 40.
        second.ReplaceEntities(second.entities, 40);
        second.CreateEntity("C")->script = "Scripts/Logger.lua";
        ClearLines();
        // The kept instance reports last, after the new level's starts; its line ends in nil when
        // the new level has no mode script.
        host.OnLevelLoaded(&second, "Second");
        Lines expected{"start  Entity(C)"};
        if (!c.modeScript.empty()) expected.push_back("mode start");
        expected.push_back(c.lastLine);
        EXPECT_EQ(Console(), expected);
        EXPECT_EQ(host.LevelName(), "Second");
        EXPECT_TRUE(host.pendingDestroy.empty());
        EXPECT_EQ(host.idToScript.count(old), 0u);
        EXPECT_EQ(host.idToScript.count(40), 1u);
        host.Update(0.1f);
        // second is destroyed at the end of each round, so its entities move into the fixture's
        // world and host.world is pointed there before the next load and TearDown's Stop.
        host.DropLevelInstances();
        world = std::move(second);
        host.world = &world;
    }
}

} // namespace
} // namespace qel::test
