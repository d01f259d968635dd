// The objects' Update pass, which calls them all under one protected call:
// members changed by a script reach the next frame, a failing look-up or
// call ends as its own script's error and the pass goes on after it, every
// call has a budget of its own, and errors read as a direct call's.
#include "ScriptHostFixture.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace qel::test {
namespace {

using Lines = std::vector<std::string>;

// Short enough to keep the stopped cases quick, long enough for a pause of
// the machine.
constexpr double kCallSeconds = 0.2;

class ScriptUpdatePassTest : public ScriptHostTest
{
protected:
    void SetUp() override
    {
        ScriptHostTest::SetUp();
        ShortenCallBudget(kCallSeconds);
    }

    // Plays a fresh level of "Bad" running script, between two loggers, for
    // the given frames after the level's start.
    void PlayBetweenLoggers(const std::string& script, int frames)
    {
        world = World();
        Add("First", "Scripts/Logger.lua");
        Add("Bad", Script("Bad.lua", script));
        Add("Last", "Scripts/Logger.lua");
        Start();
        ClearLines();
        for (int frame = 0; frame < frames; ++frame) host.Update(0.1f);
    }

    static long Count(const Lines& lines, const std::string& line)
    {
        return std::count(lines.begin(), lines.end(), line);
    }
};

TEST_F(ScriptUpdatePassTest, ChangedUpdateMembersAreCalledFromTheNextFrame)
{
    struct Case
    {
        std::string name;
        std::string change;  // run once, by the first Update
        Lines expected;      // three frames
    };
    const std::vector<Case> cases = {
        {"instance member replaced", "self.Update = function() print('new') end", {"old", "new", "new"}},
        {"class member replaced", "M.Update = function() print('new') end", {"old", "new", "new"}},
        {"class member removed", "M.Update = nil", {"old"}},
        {"instance member no function", "self.Update = 5", {"old"}},
        {"metatable index replaced", "getmetatable(self).__index = { Update = function() print('new') end }",
         {"old", "new", "new"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PlayBetweenLoggers("local M = {}\nfunction M:Update() print('old') " + c.change + " end\nreturn M\n", 3);
        Lines own;
        for (const std::string& line : Console(kConsoleInfo))
            if (line.rfind("update", 0) != 0) own.push_back(line);
        EXPECT_EQ(own, c.expected);
        EXPECT_TRUE(Console(kConsoleError).empty());
        EXPECT_EQ(Count(Console(kConsoleInfo), "update  Entity(Last)"), 3);
    }
}

// The pass goes on after the failing object; the next frame skips it.
TEST_F(ScriptUpdatePassTest, AFailingLookUpOrCallPausesOnlyItsScript)
{
    struct Case
    {
        std::string name;
        std::string script;
        std::string error;
    };
    const std::vector<Case> cases = {
        {"erroring look-up",
         "return setmetatable({}, { __index = function(_, k) if k == 'Update' then error('no ' .. k) end end })",
         "Bad.lua:1: no Update"},
        {"endless look-up",
         "return setmetatable({}, { __index = function(_, k) while k == 'Update' do end end })",
         "script stopped: it ran longer than 0.2 seconds without returning"},
        {"erroring call", "return { Update = function() error('boom') end }", "Bad.lua:1: boom"},
        {"endless call", "return { Update = function() while true do end end }", "script stopped"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ClearLines();
        PlayBetweenLoggers(c.script, 2);
        const Lines errors = Console(kConsoleError);
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0].rfind("Bad (Scripts/Bad.lua) in Update: ", 0), 0u) << errors[0];
        EXPECT_NE(errors[0].find(c.error), std::string::npos) << errors[0];
        EXPECT_EQ(Count(Console(kConsoleInfo), "update  Entity(First)"), 2);
        EXPECT_EQ(Count(Console(kConsoleInfo), "update  Entity(Last)"), 2);
        EXPECT_EQ(host.paused, (std::set<std::uint32_t>{world.entities[1].id}));
        host.Stop();
    }
}

// The traceback ends at the script's function, with no frame of the host's.
TEST_F(ScriptUpdatePassTest, AnErrorsTracebackEndsAtTheScript)
{
    PlayBetweenLoggers("return {\n  Update = function()\n    error('boom')\n  end\n}\n", 1);
    const Lines errors = Console(kConsoleError);
    ASSERT_EQ(errors.size(), 1u);
    const std::size_t traceback = errors[0].find("stack traceback:\n\t[C]: in function 'error'\n\t");
    ASSERT_NE(traceback, std::string::npos) << errors[0];
    const std::string rest = errors[0].substr(traceback);
    EXPECT_EQ(std::count(rest.begin(), rest.end(), '\n'), 3) << errors[0];  // two frames, then the note
    EXPECT_NE(rest.find("Bad.lua:3: in function <"), std::string::npos) << errors[0];
    EXPECT_EQ(rest.find("[C]: in ?"), std::string::npos) << errors[0];
}

// Calls that together outlast one budget each stay inside their own.
TEST_F(ScriptUpdatePassTest, EveryUpdateCallHasABudgetOfItsOwn)
{
    // A quarter of a budget each, waited in C on the real clock: together
    // one and a half budgets, each far from its own for a busy machine.
    constexpr double kBudgetSeconds = 1.0;
    constexpr int kObjects = 6;
    CountRealTime();
    host.limits.callSeconds = kBudgetSeconds;
    const std::string script = Script("Slow.lua", "return { Update = function()\n"
                                                  "  for i = 1, 5000 do end\n"
                                                  "  TestSleep()\n"
                                                  "  for i = 1, 5000 do end\n"
                                                  "  print('done') end }");
    for (int i = 0; i < kObjects; ++i) Add("Slow", script);
    Start();
    // Without instructions; the loops around it look at the clock.
    lua_register(host.L, "TestSleep", [](lua_State*) {
        std::this_thread::sleep_for(std::chrono::duration<double>(kBudgetSeconds / 4));
        return 0;
    });
    host.Update(0.1f);
    EXPECT_EQ(Console(kConsoleError), Lines{});
    EXPECT_EQ(Count(Console(kConsoleInfo), "done"), kObjects);
}

// Many objects, one failing far into the pass: all the others are updated.
TEST_F(ScriptUpdatePassTest, APassOfManyObjectsGoesOnAfterAFailingOne)
{
    constexpr int kObjects = 600;
    constexpr int kFailing = 517;
    const std::string script = Script("Counter.lua", "return { Properties = { bad = false },\n"
                                                     "  Update = function(self)\n"
                                                     "    if self.bad then error('boom') end\n"
                                                     "    GameInstance.updates = (GameInstance.updates or 0) + 1\n"
                                                     "  end }");
    ScriptProperty bad;
    bad.type = kPropBoolean;
    bad.boolean = true;
    for (int i = 0; i < kObjects; ++i) {
        if (i == kFailing) Add("Bad", script, {{"bad", bad}});
        else Add("Counter", script);
    }
    Start();
    for (int frame = 0; frame < 2; ++frame) host.Update(0.1f);
    const Lines errors = Console(kConsoleError);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].rfind("Bad (Scripts/Counter.lua) in Update: ", 0), 0u) << errors[0];
    lua_getglobal(host.L, "GameInstance");
    lua_getfield(host.L, -1, "updates");
    EXPECT_EQ(lua_tointeger(host.L, -1), 2 * (kObjects - 1));
    lua_pop(host.L, 2);
}

} // namespace
} // namespace qel::test
