// The host's time budgets and text caps against hostile scripts: endless
// loops hidden in coroutines, nested calls, costly API calls, slow C calls,
// a frame's total, calls that start with the budget hook off, deep
// chains of coroutine closes, and huge texts kept outside Lua; and honest
// long sorts that run to their end.
#include "ScriptHostFixture.h"

#include "scripting/LuaCountedCalls.h"
#include "scripting/LuaSandbox.h"
#include "scripting/ScriptPropertiesReader.h"
#include "world/Prefabs.h"

#include <algorithm>
#include <chrono>
#include <fstream>
#include <functional>
#include <optional>
#include <regex>
#include <set>
#include <thread>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace qel::test {
namespace {

using Lines = std::vector<std::string>;

// A build whose own code a sanitizer instruments: the Debian libraries it
// calls are not.
#if defined(QEL_SANITIZED_BUILD) || defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitizedBuild = true;
#else
constexpr bool kSanitizedBuild = false;
#endif

// Short budgets keep the runaway cases quick.
constexpr double kCallSeconds = 0.1;
constexpr const char* kStopped = "script stopped: it ran longer than 0.1 seconds without returning";
constexpr const char* kSpin = "coroutine.wrap(function() while true do end end)";

class ScriptBudgetTest : public ScriptHostTest
{
protected:
    void SetUp() override
    {
        ScriptHostTest::SetUp();
        ShortenCallBudget(kCallSeconds);
    }

    // A prefab of one object running script; returns its project path.
    std::string Prefab(const std::string& name, const std::string& script)
    {
        Entity prefab;
        prefab.name = name;
        prefab.script = script;
        const std::string path = "Prefabs/" + name + ".qelprefab";
        EXPECT_TRUE(SavePrefabFile(prefab, (project / path).u8string()));
        return path;
    }

    // Plays a level of Bad running script beside the Good logger for two
    // frames, after the level's start.
    void PlayBesideSentinel(const std::string& script)
    {
        ClearLines();
        world = World();
        Add("Bad", Script("Bad.lua", script));
        Add("Good", "Scripts/Logger.lua");
        Start();
        host.Update(0.1f);
        host.Update(0.1f);
    }

    static long Count(const Lines& lines, const std::string& line)
    {
        return std::count(lines.begin(), lines.end(), line);
    }

    static bool Contains(const std::string& text, const std::string& part)
    {
        return text.find(part) != std::string::npos;
    }

    // Global List := count numbers of a fixed seed, Comparator := the Lua
    // expression comparator.
    static void FillList(lua_State* L, int count, const std::string& comparator)
    {
        const std::string chunk = "math.randomseed(7) List = {} for i = 1, " + std::to_string(count) +
                                  " do List[i] = math.random() end Comparator = " + comparator;
        ASSERT_EQ(luaL_dostring(L, chunk.c_str()), LUA_OK);
    }

    // Seconds that a host call of table.sort(List, Comparator) takes in the
    // sandboxed state L, with List filled.
    static double SortSeconds(lua_State* L, int count, const std::string& comparator)
    {
        FillList(L, count, comparator);
        const double start = Seconds();
        EXPECT_EQ(luaL_loadstring(L, "table.sort(List, Comparator)"), LUA_OK);
        EXPECT_EQ(CallScript(L, 0, 0, 0), LUA_OK);
        return Seconds() - start;
    }

    static bool ListSorted(lua_State* L)
    {
        EXPECT_EQ(luaL_dostring(L, "for i = 2, #List do if List[i] < List[i - 1] then return false end end "
                                   "return #List > 1"),
                  LUA_OK);
        const bool sorted = lua_toboolean(L, -1) != 0;
        lua_pop(L, 1);
        return sorted;
    }
};

// Each case ends as the script-stopped error of the failing script alone;
// the sentinel keeps running and the next frame has nothing left to stop.
TEST_F(ScriptBudgetTest, EndlessLoopsInCoroutinesAreStoppedAndPaused)
{
    struct Case
    {
        std::string name;
        std::string script;
    };
    const std::vector<Case> cases = {
        {"Update is a wrapped endless coroutine", std::string("return { Update = ") + kSpin + " }"},
        {"Update calls a wrapped endless function",
         std::string("local spin = ") + kSpin + " return { Update = function() spin() end }"},
        {"a coroutine loops inside pcall",
         "return { Update = function() coroutine.resume(coroutine.create(function() "
         "pcall(function() while true do end end) end)) end }"},
        {"close of a stopped coroutine whose __close loops",
         "return { Update = function() local co = coroutine.create(function() "
         "local x <close> = setmetatable({}, { __close = function() while true do end end }) "
         "while true do end end) "
         "coroutine.resume(co) coroutine.close(co) end }"},
        {"Start resumes an endless coroutine", std::string("return { Start = function() ") + kSpin + "() end }"},
        {"the top level resumes an endless coroutine", std::string(kSpin) + "() return {}"},
        {"reading Properties resumes an endless coroutine",
         std::string("return setmetatable({}, { __index = ") + kSpin + " })"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PlayBesideSentinel(c.script);
        const Lines errors = Console(kConsoleError);
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_TRUE(Contains(errors[0], kStopped)) << errors[0];
        EXPECT_EQ(Count(Console(kConsoleInfo), "update  Entity(Good)"), 2);
        const std::uint32_t bad = world.entities[0].id;
        EXPECT_TRUE(host.paused.count(bad) != 0 || host.idToScript.count(bad) == 0);
        host.Update(0.1f);
        EXPECT_EQ(Console(kConsoleError).size(), 1u);
        host.Stop();
    }
}

// The host's thread runs its calls with the budget hook off until one runs
// long: each loop is still stopped with the stop's own text, and not before
// its whole budget, wherever it loops.
TEST_F(ScriptBudgetTest, LoopsStartedWithTheHookOffAreStoppedAfterTheirBudget)
{
    struct Case
    {
        std::string name;
        std::string script;
    };
    const std::vector<Case> cases = {
        {"Update loops", "return { Update = function() while true do end end }"},
        {"a comparator loops", "return { Update = function() table.sort({3, 2, 1}, function() while true do end end) end }"},
        {"a __close handler loops",
         "return { Update = function() local x <close> = setmetatable({}, { __close = function() "
         "while true do end end }) end }"},
        {"a coroutine made at load time loops",
         "local co = coroutine.create(function() while true do end end) "
         "return { Update = function() coroutine.resume(co) end }"},
        {"a coroutine made by a coroutine loops",
         "return { Update = function() coroutine.wrap(function() "
         "coroutine.resume(coroutine.create(function() while true do end end)) end)() end }"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ClearLines();
        world = World();
        Add("Bad", Script("Bad.lua", c.script));
        Add("Good", "Scripts/Logger.lua");
        Start();
        EXPECT_EQ(lua_gethookmask(host.L), 0);
        const double start = Seconds();
        host.Update(0.1f);
        const double took = Seconds() - start;
        const Lines errors = Console(kConsoleError);
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_TRUE(Contains(errors[0], "Bad (Scripts/Bad.lua) in Update: ")) << errors[0];
        EXPECT_TRUE(Contains(errors[0], kStopped)) << errors[0];
        EXPECT_EQ(Count(Console(kConsoleInfo), "update  Entity(Good)"), 1);
        EXPECT_GE(took, kCallSeconds);
        EXPECT_LT(took, kCallSeconds + 2.0);
        EXPECT_EQ(lua_gethookmask(host.L), 0);
        host.Stop();
    }
}

// A call's clock starts with the call, not at the first look at it: time
// spent in a slow C function before any instruction counts.
TEST_F(ScriptBudgetTest, ACallsClockStartsWithTheCall)
{
    CountRealTime();
    host.limits.callSeconds = 1.0;
    Add("Bad", Script("Bad.lua", "return { Update = function() TestBlock(0.5) Busy(0.9) print('survived') end }"));
    Start();
    RegisterClockFunctions();
    host.Update(0.1f);
    const Lines errors = Console(kConsoleError);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_TRUE(Contains(errors[0], "script stopped: it ran longer than 1.0 seconds")) << errors[0];
    EXPECT_EQ(Count(Console(), "survived"), 0);
}

// The frame's total is spent inside a slow C function: the script that
// called it stayed within its own budget and is not stopped, also when
// nothing of it runs after the call; the Canary waits for the next frame
// and is never paused.
TEST_F(ScriptBudgetTest, TheFrameBudgetSpentInASlowCallPausesNobody)
{
    struct Case
    {
        std::string name;
        std::string update;
    };
    const std::vector<Case> cases = {
        {"slow calls in a loop", "for i = 1, 15 do TestBlock(0.02) end"},
        {"slow calls in a coroutine resumed in a loop",
         "local co = coroutine.wrap(function() while true do TestBlock(0.02) coroutine.yield() end end) "
         "for i = 1, 15 do co() end"},
        {"a slow call as the tail call", "return TestBlock(0.3)"},
    };
    CountRealTime();
    host.limits.callSeconds = 30.0;
    host.limits.frameSeconds = 0.2;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ClearLines();
        world = World();
        const std::uint32_t bad = Add("Bad", Script("Bad.lua", "return { Update = function() " + c.update + " end }"));
        const std::uint32_t good = Add("Good", "Scripts/Logger.lua");
        Start();
        RegisterClockFunctions();
        host.Update(0.1f);
        host.Update(0.1f);
        EXPECT_EQ(Console(kConsoleError), Lines{});
        EXPECT_EQ(host.paused.count(bad), 0u);
        EXPECT_EQ(host.paused.count(good), 0u);
        EXPECT_EQ(Count(Console(kConsoleInfo), "update  Entity(Good)"), 1);
        host.Stop();
    }
}

// A long call gets the hook armed; the next call, long too, still has its
// whole budget, the short calls after them run with the hook off again
// (their coroutines too), and so does the host after a pass that ends with
// a long call. A signal sent late, or a short call held off the processor
// across two of the watchdog's looks, may arm a few short calls.
TEST_F(ScriptBudgetTest, CallsAfterALongOneRunWithTheHookOffAndTheirWholeBudget)
{
    constexpr int kShort = 50;
    constexpr int kMaxArmedShort = 5;  // leaving the hook on arms all of them
    host.limits.callSeconds = 0.4;
    const std::string longer = Script("Long.lua", "return { Update = function() Busy(0.25) end }");
    const std::string shorter = Script("Short.lua", "return { Update = function() "
                                                    "if TestHookMask() ~= 0 or coroutine.wrap(TestHookMask)() ~= 0 then "
                                                    "HookedCalls = HookedCalls + 1 end "
                                                    "ShortCalls = ShortCalls + 1 end }");
    Add("Long", longer);
    Add("Long", longer);
    for (int i = 0; i < kShort; ++i) Add("Short", shorter);
    Add("Long", longer);
    Start();
    RegisterClockFunctions();
    ASSERT_EQ(luaL_dostring(host.L, "HookedCalls = 0 ShortCalls = 0"), LUA_OK);
    host.Update(0.1f);
    EXPECT_EQ(Console(kConsoleError), Lines{});
    EXPECT_EQ(lua_gethookmask(host.L), 0);
    ASSERT_EQ(luaL_dostring(host.L, "return HookedCalls, ShortCalls"), LUA_OK);
    EXPECT_LE(lua_tointeger(host.L, -2), kMaxArmedShort);
    EXPECT_EQ(lua_tointeger(host.L, -1), kShort);
    lua_pop(host.L, 2);
}

// Inside a long call the hook is on only from a signal of the watchdog to
// the look at the clock it asks for: the call's own code, on the host's
// thread and in a coroutine, runs with it off nearly all the time, so at
// the speed of plain Lua. Leaving it on after the first look shows it on
// in nearly every sample.
TEST_F(ScriptBudgetTest, ALongCallRunsWithTheHookOffBetweenLooks)
{
    constexpr double kMaxHookedShare = 0.2;
    host.limits.callSeconds = 0.6;
    Add("Long", Script("Long.lua", "return { Update = function() "
                                   "local mask = coroutine.wrap(function() while true do "
                                   "coroutine.yield(TestHookMask()) end end) "
                                   "local t, hooked, coHooked = TestNow(), 0, 0 Samples = 0 "
                                   "while TestNow() - t < 0.3 do Samples = Samples + 1 "
                                   "if TestHookMask() ~= 0 then hooked = hooked + 1 end "
                                   "if mask() ~= 0 then coHooked = coHooked + 1 end end "
                                   "Hooked, CoHooked = hooked / Samples, coHooked / Samples end }"));
    Start();
    RegisterClockFunctions();
    host.Update(0.1f);
    EXPECT_EQ(Console(kConsoleError), Lines{});
    ASSERT_EQ(luaL_dostring(host.L, "return Samples, Hooked, CoHooked"), LUA_OK);
    EXPECT_GT(lua_tonumber(host.L, -3), 100);
    EXPECT_LT(lua_tonumber(host.L, -2), kMaxHookedShare);
    EXPECT_LT(lua_tonumber(host.L, -1), kMaxHookedShare);
    lua_pop(host.L, 3);
}

// Where the watchdog's thread cannot be had (a process out of address
// space here), the hook stays on for good: an endless loop, on the host's
// thread or in a coroutine, is still stopped after its budget.
TEST(ScriptBudgetUnwatched, WithoutTheWatchdogsThreadEndlessLoopsAreStillStopped)
{
    if (kAddressSanitizer) GTEST_SKIP() << "the address sanitizer cannot run under an address-space limit";
    // Room for Lua, not for a thread's stack.
    constexpr rlim_t kRoomBytes = 4u << 20;
    const pid_t child = ::fork();
    if (child == 0) {
        long pages = 0;
        std::ifstream("/proc/self/statm") >> pages;
        const rlim_t used = static_cast<rlim_t>(pages) * static_cast<rlim_t>(::sysconf(_SC_PAGESIZE));
        const rlimit limit{used + kRoomBytes, used + kRoomBytes};
        LuaLimits limits;
        limits.memoryBytes = 1u << 20;
        limits.callSeconds = kCallSeconds;
        limits.frameSeconds = 1.0;
        if (::setrlimit(RLIMIT_AS, &limit) != 0) ::_exit(2);
        lua_State* L = NewSandboxState(limits);
        if (L == nullptr) ::_exit(3);
        OpenSafeLibs(L);
        int stopped = 0;
        for (const std::string& loop : {std::string("while true do end"), std::string(kSpin) + "()"}) {
            if (luaL_loadstring(L, loop.c_str()) != LUA_OK) ::_exit(4);
            if (CallScript(L, 0, 0, 0) == LUA_ERRRUN && std::string(lua_tostring(L, -1)).find(kStopped) == 0)
                ++stopped;
            lua_settop(L, 0);
        }
        ::_exit(stopped == 2 ? 0 : 1);
    }
    ASSERT_GT(child, 0);
    const std::optional<int> status = EndedWithin(child, std::chrono::seconds(20));
    ASSERT_TRUE(status.has_value()) << "an endless loop ran on without a watchdog";
    EXPECT_TRUE(WIFEXITED(*status)) << *status;
    EXPECT_EQ(WEXITSTATUS(*status), 0);
}

// What `return expression` gives in L: its results, or its error, as text.
std::string Outcome(lua_State* L, const std::string& expression, bool sandboxed)
{
    const std::string chunk = "return " + expression;
    int status = luaL_loadstring(L, chunk.c_str());
    if (status == LUA_OK) status = sandboxed ? CallScript(L, 0, LUA_MULTRET, 0) : lua_pcall(L, 0, LUA_MULTRET, 0);
    std::string outcome = status == LUA_OK ? "ok" : "error";
    const int results = lua_gettop(L);
    for (int i = 1; i <= results; ++i) {
        outcome += std::string(" | ") + luaL_tolstring(L, i, nullptr);
        lua_pop(L, 1);
    }
    lua_settop(L, 0);
    return outcome;
}

// Where nothing watches the calls, library functions whose work grows with
// their input count it in wrappers; those give Lua's own results and
// errors, iterators included.
TEST(ScriptBudgetCountedCalls, GiveLuasOwnResultsAndErrors)
{
    static const char* const kExpressions[] = {
        "tonumber(' 0x1F '), tonumber('z', 36), tonumber('1e2'), tonumber({}), tonumber('12a')",
        "tonumber()",
        "rawequal('ab', ('a'):rep(1) .. 'b'), rawequal('ab', 'ac'), rawequal({}, {})",
        "warn('a', 'b')",
        "warn('a', {})",
        "math.max(3, 9.5, 2), math.min(1, -2.5), math.max(4)",
        "math.min()",
        "string.byte('hello', 2, -2), ('x'):byte(10), string.byte('abc', -10, 10)",
        "string.format('%5.1f|%q|%s|%x', 3.14159, 'a\\n', nil, 255)",
        "string.format('%d', 'x')",
        "string.pack('<i4', 7):byte(1, -1), string.packsize('i4i8'), string.unpack('<i2', '\\1\\2')",
        "string.pack('i17', 1)",
        "utf8.len('h\\xC3\\xA4llo'), utf8.len('h\\xC3\\xA4llo', 3), utf8.len('ab\\xFF'), utf8.len('abc', -2, 2)",
        "utf8.len('abc', 5)",
        "utf8.offset('h\\xC3\\xA4ll', 3), utf8.offset('h\\xC3\\xA4ll', -1), utf8.offset('h\\xC3\\xA4ll', 0, 3),"
        " utf8.offset('h\\xC3\\xA4ll', 9), utf8.offset('h\\xC3\\xA4ll', -9)",
        "utf8.offset('h\\xC3\\xA4ll', 1, 3)",
        "utf8.codepoint('h\\xC3\\xA4l', 1, -1)",
        "utf8.codepoint('\\xFF')",
        "(function() local t = {} for p, c in utf8.codes('h\\xC3\\xA4l') do t[#t + 1] = p .. ':' .. c end"
        " for p, c in utf8.codes('a\\x80\\x80b', true) do t[#t + 1] = p .. ':' .. c end return table.concat(t, ' ') end)()",
        "(function() for _ in utf8.codes('a\\xFF') do end end)()",
        "utf8.codes('x') == utf8.codes('y'), utf8.codes('x', true) == utf8.codes('y', true), select('#', utf8.codes('x'))",
        "table.unpack({1, 2, 3}, 2), table.unpack({}, 1, 2), select('#', table.unpack({}, 3, 1))",
        "table.unpack({}, 1, 1e8)",
        "'10' + 1, '0x10' * '2', -'2', '7' // 2, '2' ^ '3', '9' % 4, '1' - 1, '3' / '2'",
        "'a' + 1",
    };
    LuaLimits limits;
    limits.memoryBytes = 1u << 20;
    limits.callSeconds = kCallSeconds;
    lua_State* L = NewSandboxState(limits);
    ASSERT_NE(L, nullptr);
    OpenSafeLibs(L);
    // Where the watchdog took the state, as here, it needs none: installed
    // by hand, counting is free there but the functions are the wrappers.
    InstallCountedCalls(L);
    lua_State* plain = luaL_newstate();
    ASSERT_NE(plain, nullptr);
    luaL_openlibs(plain);
    for (const char* expression : kExpressions) {
        SCOPED_TRACE(expression);
        EXPECT_EQ(Outcome(L, expression, true), Outcome(plain, expression, false));
    }
    lua_close(plain);
    CloseSandboxState(L);
}

// Calls each shorter than the watchdog's look at them still end the frame
// once its total is spent, stopping none of them; the rest wait for the
// next frame, which goes on where this one stopped: every object has had
// its turn before any has a second.
TEST_F(ScriptBudgetTest, TheFrameBudgetEndsAFrameOfShortCalls)
{
    constexpr int kObjects = 200;
    constexpr int kMaxFrames = 20;
    host.limits.callSeconds = 30.0;
    host.limits.frameSeconds = 0.2;
    const std::string script = Script("Short.lua", "return { Update = function(self) Busy(0.005) print(self.entity) end }");
    for (int i = 0; i < kObjects; ++i) Add("Short", script);
    Start();
    RegisterClockFunctions();
    host.Update(0.1f);
    EXPECT_EQ(Console(kConsoleError), Lines{});
    const std::size_t objects = kObjects;
    EXPECT_GT(Console(kConsoleInfo).size(), 0u);
    EXPECT_LT(Console(kConsoleInfo).size(), objects - 1);
    for (int frame = 1; frame < kMaxFrames && Console(kConsoleInfo).size() < objects; ++frame) host.Update(0.1f);
    Lines turns = Console(kConsoleInfo);
    ASSERT_GE(turns.size(), objects);
    turns.resize(objects);
    std::sort(turns.begin(), turns.end());
    EXPECT_EQ(std::unique(turns.begin(), turns.end()), turns.end());
    EXPECT_EQ(Console(kConsoleError), Lines{});
}

TEST_F(ScriptBudgetTest, TheStopNamesTheOneSecondBudgetOfPlay)
{
    host.limits = kScriptHostLimits;
    PlayBesideSentinel(std::string("return { Update = ") + kSpin + " }");
    const Lines errors = Console(kConsoleError);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_TRUE(Contains(errors[0], "script stopped: it ran longer than 1.0 seconds without returning")) << errors[0];
}

// Honest sorts of a million numbers, with and without a Lua comparator, run
// to their end within the budget of play. Where a reference sort of them
// takes more than half the budget (a slow machine), the list is shortened to
// what the reference sorts in that half. The reference is Lua's own sort in
// a state watched as the host's is, so the host's sort is held to Lua's
// speed; in a build a sanitizer instruments, whose own code runs several
// times slower than the Debian Lua it calls, it is the host's sort itself
// with an ample budget, so the budget of play is held to stop no honest
// sort there.
TEST_F(ScriptBudgetTest, HonestSortsFinishWithinTheBudgetOfPlay)
{
    constexpr int kMostItems = 1000000;
    constexpr double kShare = 0.5;
    constexpr double kReferenceSeconds = 600.0;
    host.limits = kScriptHostLimits;
    Add("Sorter", Script("Sorter.lua", "return { Update = function() table.sort(List, Comparator) end }"));
    Start();
    // The host's allocator, watch and hook, with the reference's library.
    lua_State* reference = NewSandboxState({kScriptHostLimits.memoryBytes, kReferenceSeconds});
    if (kSanitizedBuild) OpenSafeLibs(reference);
    else luaL_openlibs(reference);
    for (const std::string comparator : {"nil", "function(a, b) return a < b end"}) {
        SCOPED_TRACE(comparator);
        const double seconds = kShare * host.limits.callSeconds;
        const double referenceSeconds = SortSeconds(reference, kMostItems, comparator);
        const int items =
            referenceSeconds > seconds ? static_cast<int>(kMostItems * seconds / referenceSeconds) : kMostItems;
        FillList(host.L, items, comparator);
        ClearLines();
        host.Update(0.1f);
        EXPECT_EQ(Console(kConsoleError), Lines{});
        EXPECT_TRUE(ListSorted(host.L)) << items << " items";
    }
    CloseSandboxState(reference);
}

TEST_F(ScriptBudgetTest, ThePropertiesReaderStopsAnEndlessCoroutine)
{
    Script("Reader.lua", std::string(kSpin) + "() return { Properties = { speed = 1 } }");
    const ScriptInfo& info = ReadScriptProperties((project / "Scripts/Reader.lua").u8string());
    EXPECT_FALSE(info.ok);
    EXPECT_EQ(info.error, "script stopped: it ran longer than 0.25 seconds without returning");
}

// A spawned object's Start runs inside its spawner's call: it gets what is
// left of that call's time, not a fresh budget. The stop is the spawner's;
// the object's Start runs again in the next frame with a budget of its own,
// where an endless one is stopped and named in turn.
TEST_F(ScriptBudgetTest, NestedCallsShareTheOutermostDeadline)
{
    const std::string looper = Prefab("Looper", Script("Looper.lua", "return { Start = function() while true do end end }"));
    Add("Outer", Script("Outer.lua", "return { Start = function() Qel.Spawn('" + looper +
                                         "') print('after spawn') end }"));
    Start();
    Lines errors = Console(kConsoleError);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_TRUE(Contains(errors[0], "Outer (Scripts/Outer.lua) in Start: ")) << errors[0];
    EXPECT_TRUE(Contains(errors[0], kStopped)) << errors[0];
    EXPECT_EQ(Count(Console(), "after spawn"), 0);
    host.Update(0.1f);
    errors = Console(kConsoleError);
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_TRUE(Contains(errors[1], "Looper (Scripts/Looper.lua) in Start: ")) << errors[1];
    EXPECT_TRUE(Contains(errors[1], kStopped)) << errors[1];
}

// A script spawning an honest prefab (a Start of a fifth of the budget) in
// an endless loop, beside a logger: the spawner alone is named and paused,
// every object it made is started (the one its stop cut short, in the next
// frame) and none is paused, and the logger keeps running.
TEST_F(ScriptBudgetTest, ALoopingSpawnerIsStoppedAloneAndItsObjectsStart)
{
    const std::string start = "Busy(" + std::to_string(kCallSeconds / 5) + ") Started[self.entity:GetId()] = true";
    const std::string honest = Prefab("Honest", Script("Honest.lua", "return { Start = function(self) " + start + " end }"));
    const std::uint32_t spawner = Add(
        "Spawner", Script("Looping.lua", "return { Update = function() while true do Qel.Spawn('" + honest +
                                             "') end end }"));
    Add("Good", "Scripts/Logger.lua");
    Start();
    RegisterClockFunctions();
    ASSERT_EQ(luaL_dostring(host.L, "Started = {}"), LUA_OK);
    ClearLines();
    for (int frame = 0; frame < 3; ++frame) host.Update(0.1f);
    const Lines errors = Console(kConsoleError);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_TRUE(Contains(errors[0], "Spawner (Scripts/Looping.lua) in Update: ")) << errors[0];
    EXPECT_TRUE(Contains(errors[0], kStopped)) << errors[0];
    EXPECT_EQ(host.paused, std::set<std::uint32_t>{spawner});
    const auto spawned = static_cast<long>(std::count_if(world.entities.begin(), world.entities.end(),
                                                         [&](const Entity& e) { return e.prefab == honest; }));
    EXPECT_GE(spawned, 2);
    ASSERT_EQ(luaL_dostring(host.L, "local n = 0 for _ in pairs(Started) do n = n + 1 end return n"), LUA_OK);
    EXPECT_EQ(lua_tointeger(host.L, -1), spawned);
    lua_pop(host.L, 1);
    EXPECT_EQ(Count(Console(), "update  Entity(Good)"), 3);
}

// A spawned object's Start that returned, its last act a slow C call that
// used up the spawner's time: the spawner is stopped, and the object,
// started, is never started again; it runs on.
TEST_F(ScriptBudgetTest, ASpawnedStartThatReturnedNeverRunsAgain)
{
    CountRealTime();
    const std::string done = Prefab(
        "Done", Script("Done.lua", "return { Start = function() Starts = (Starts or 0) + 1 return TestBlock(" +
                                       std::to_string(3 * kCallSeconds) +
                                       ") end, Update = function() Updates = (Updates or 0) + 1 end }"));
    const std::uint32_t spawner = Add(
        "Spawner", Script("Spawner.lua", "return { Update = function() if not Spawned then Spawned = true Qel.Spawn('" +
                                             done + "') end end }"));
    Start();
    RegisterClockFunctions();
    ClearLines();
    for (int frame = 0; frame < 3; ++frame) host.Update(0.1f);
    const Lines errors = Console(kConsoleError);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_TRUE(Contains(errors[0], "Spawner (Scripts/Spawner.lua) in Update: ")) << errors[0];
    EXPECT_EQ(host.paused, std::set<std::uint32_t>{spawner});
    ASSERT_EQ(luaL_dostring(host.L, "return Starts, Updates"), LUA_OK);
    EXPECT_EQ(lua_tointeger(host.L, -2), 1);
    EXPECT_GE(lua_tointeger(host.L, -1), 1);
    lua_pop(host.L, 2);
}

// The budget ran out in a coroutine; the costly call right after refuses
// to work before the instruction hook gets another look, and a pcall
// around it does not swallow the stop.
TEST_F(ScriptBudgetTest, CostlyApiCallsCheckTheTimeFirst)
{
    const std::string again = Prefab("Again", "Scripts/Again.lua");
    Script("Again.lua", std::string("return { Start = function() ") + kSpin + "() Qel.Spawn('" + again + "') end }");
    for (const std::string& call : {"Qel.Spawn('" + again + "')", std::string("Qel.Find('Caller')"),
                                   std::string("Qel.FindAll()"), std::string("Qel.FindWithScript('Caller')"),
                                   std::string("Qel.LoadLevel('Other.qel')"), std::string("pcall(Qel.FindAll)")}) {
        SCOPED_TRACE(call);
        ClearLines();
        world = World();
        Add("Caller", Script("Caller.lua", std::string("return { Start = function() ") + kSpin + "() " + call +
                                               " print('ran') end }"));
        Add("Again", "Scripts/Again.lua");
        Start();
        const Lines errors = Console(kConsoleError);
        ASSERT_EQ(errors.size(), 2u);
        EXPECT_TRUE(Contains(errors[0], kStopped)) << errors[0];
        EXPECT_TRUE(Contains(errors[1], "Again (Scripts/Again.lua) in Start: ")) << errors[1];
        EXPECT_EQ(Count(Console(), "ran"), 0);
        EXPECT_EQ(world.entities.size(), 2u);
        EXPECT_FALSE(host.TakePendingLevel().has_value());
        host.Stop();
    }
}

// A script stopped for its own time spends the frame's total too: the rest
// of the frame's calls wait for the next frame, the Starts in their order,
// and the next frame's Update pass goes on where this one stopped.
TEST_F(ScriptBudgetTest, TheRestOfASpentFrameWaitsForTheNextInTurn)
{
    host.limits.callSeconds = 0.3;
    host.limits.frameSeconds = 0.1;
    Add("Slow", Script("Slow.lua", "return { Start = function() while true do end end, "
                                   "Update = function() while true do end end }"));
    Add("Good", "Scripts/Logger.lua");
    Add("Late", Script("Late.lua", "return { Update = function() while true do end end }"));
    Add("Last", "Scripts/Logger.lua");
    Start();
    Lines errors = Console(kConsoleError);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_TRUE(Contains(errors[0], "Slow (Scripts/Slow.lua) in Start: ")) << errors[0];
    EXPECT_TRUE(Contains(errors[0], "script stopped")) << errors[0];
    EXPECT_EQ(Console(kConsoleInfo), (Lines{"logger top"}));

    ClearLines();
    host.Update(0.1f);  // the deferred Starts, then Late stops the frame before Last's Update
    errors = Console(kConsoleError);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_TRUE(Contains(errors[0], "Late (Scripts/Late.lua) in Update: ")) << errors[0];
    EXPECT_TRUE(Contains(errors[0], "script stopped")) << errors[0];
    EXPECT_EQ(Console(kConsoleInfo), (Lines{"start  Entity(Good)", "start  Entity(Last)", "update  Entity(Good)"}));

    ClearLines();
    host.Update(0.1f);
    EXPECT_EQ(Console(), (Lines{"update  Entity(Last)", "update  Entity(Good)"}));
}

// Six honest objects sharing one script, that together take more than a
// frame's budget, frame after frame: the console says that calls wait in
// one line, not one a frame, naming the objects (with their script) that
// took the time, each with about its own time.
TEST_F(ScriptBudgetTest, AFrameWhoseCallsWaitSaysSoOnceNamingTheObjects)
{
    constexpr int kBusy = 6;
    constexpr int kFrames = 6;
    constexpr double kBusySeconds = 0.04;
    host.limits.callSeconds = 0.3;
    host.limits.frameSeconds = 0.1;
    const std::string busy = Script("Busy.lua", "return { Update = function() Busy(" + std::to_string(kBusySeconds) + ") end }");
    for (int i = 1; i <= kBusy; ++i) Add("Busy", busy);
    Start();
    RegisterClockFunctions();
    ClearLines();
    for (int frame = 0; frame < kFrames; ++frame) host.Update(0.1f);
    EXPECT_EQ(Console(kConsoleError), Lines{});
    EXPECT_TRUE(host.paused.empty());
    const Lines warnings = Console(kConsoleWarning);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_TRUE(Contains(warnings[0], "Scripts used up this frame's 0.10 s: the rest of its script calls wait for "
                                      "the next frame. Most time: Busy"))
        << warnings[0];
    const std::regex named(R"((Busy(?: \d)?) \(Scripts/Busy\.lua\) (\d+\.\d\d) s)");
    std::set<std::string> objects;
    for (auto it = std::sregex_iterator(warnings[0].begin(), warnings[0].end(), named); it != std::sregex_iterator();
         ++it) {
        objects.insert((*it)[1]);
        EXPECT_GE(std::stod((*it)[2]), kBusySeconds - 0.01) << warnings[0];
        EXPECT_LT(std::stod((*it)[2]), 2 * kBusySeconds) << warnings[0];
    }
    EXPECT_GE(objects.size(), 2u) << warnings[0];
}

// A frame taken by one stopped call names that call's object, not a line
// without names.
TEST_F(ScriptBudgetTest, AFrameTakenByOneStoppedCallNamesIt)
{
    host.limits.callSeconds = 0.3;
    host.limits.frameSeconds = 0.1;
    Add("Good", "Scripts/Logger.lua");
    Add("Slow", Script("Slow.lua", "return { Update = function() while true do end end }"));
    Start();
    ClearLines();
    host.Update(0.1f);
    const Lines warnings = Console(kConsoleWarning);
    ASSERT_EQ(warnings.size(), 1u);
    std::smatch named;
    ASSERT_TRUE(std::regex_search(warnings[0], named, std::regex(R"(Most time: Slow \(Scripts/Slow\.lua\) (\d+\.\d\d) s)")))
        << warnings[0];
    EXPECT_GE(std::stod(named[1]), 0.29) << warnings[0];
}

// The engine's own work inside a script's call (here a stand-in that waits
// three budgets long) stops nobody and spends no frame; the same wait in a
// plain C call is the script's and stops it.
TEST_F(ScriptBudgetTest, EngineWorkIsNotChargedToTheScript)
{
    CountRealTime();
    host.limits.frameSeconds = 2 * kCallSeconds;
    const std::string wait = std::to_string(3 * kCallSeconds);
    const struct
    {
        std::string call;
        bool stopped;
    } cases[] = {{"TestEngineWork(" + wait + ")", false}, {"TestBlock(" + wait + ")", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.call);
        world = World();
        const std::uint32_t caller =
            Add("Caller", Script("Caller.lua", "return { Update = function() " + c.call + " Calls = (Calls or 0) + 1 end }"));
        Start();
        RegisterClockFunctions();
        lua_register(host.L, "TestEngineWork", [](lua_State* L) {
            const EngineWorkScope engine(L);
            std::this_thread::sleep_for(std::chrono::duration<double>(luaL_checknumber(L, 1)));
            return 0;
        });
        ClearLines();
        host.Update(0.1f);
        host.Update(0.1f);
        const Lines errors = Console(kConsoleError);
        ASSERT_EQ(errors.size(), c.stopped ? 1u : 0u);
        if (c.stopped) {
            EXPECT_TRUE(Contains(errors[0], kStopped)) << errors[0];
        }
        EXPECT_EQ(host.paused.count(caller), c.stopped ? 1u : 0u);
        if (!c.stopped) {
            EXPECT_EQ(Console(kConsoleWarning), Lines{});
            ASSERT_EQ(luaL_dostring(host.L, "return Calls"), LUA_OK);
            EXPECT_EQ(lua_tointeger(host.L, -1), 2);
            lua_pop(host.L, 1);
        }
        host.Stop();
    }
}

TEST_F(ScriptBudgetTest, DestroysWaitForAFrameWithTimeLeft)
{
    host.limits.callSeconds = 0.3;
    host.limits.frameSeconds = 0.1;
    const std::uint32_t gone =
        Add("Gone", Script("Gone.lua", "return { Update = function(self) TestDestroy(self.entity) end, "
                                       "OnDestroy = function() print('destroyed') end }"));
    Add("Slow", Script("Slow.lua", "return { Update = function() while true do end end }"));
    Start();
    RegisterTestFunctions();
    host.Update(0.1f);
    EXPECT_EQ(Count(Console(), "destroyed"), 0);
    EXPECT_EQ(host.pendingDestroy.count(gone), 1u);
    host.Update(0.1f);
    EXPECT_EQ(Count(Console(), "destroyed"), 1);
    EXPECT_EQ(host.FindEntity(gone), nullptr);
    EXPECT_EQ(world.entities.size(), 1u);
}

// Each close of a chain closes the previous coroutine from a to-be-closed
// handler; Lua itself would overflow the C stack on the long close chain
// (a wrapped chain resumes too, which Lua counts and may cut first).
TEST_F(ScriptBudgetTest, DeepChainsOfCoroutineClosesAreRefusedNotCrashed)
{
    // Building a long chain takes a while on a busy machine.
    host.limits.callSeconds = 60.0;
    host.limits.frameSeconds = 60.0;
    const std::string closeChain = "local n = ... local closed = 0 "
                                   "local mt = { __close = function(c) closed = closed + 1 "
                                   "if c.prev then local ok, err = coroutine.close(c.prev) "
                                   "if not ok then error(err, 0) end end end } "
                                   "local function body(prev) local c <close> = setmetatable({ prev = prev }, mt) "
                                   "coroutine.yield() end "
                                   "local last for i = 1, n do local co = coroutine.create(body) "
                                   "coroutine.resume(co, last) last = co end "
                                   "local ok, err = coroutine.close(last) print(ok, err, closed)";
    const std::string wrapChain = "local n = ... local closed = 0 "
                                  "local mt = { __close = function(c) closed = closed + 1 "
                                  "if c.prev then pcall(c.prev) end end } "
                                  "local last for i = 1, n do local prev = last "
                                  "last = coroutine.wrap(function() local c <close> = setmetatable({ prev = prev }, mt) "
                                  "error('failed', 0) end) end "
                                  "print(pcall(last)) print(closed == n, closed <= 100)";
    struct Case
    {
        const std::string& chunk;
        int length;
        Lines printed;
    };
    const std::vector<Case> cases = {
        {closeChain, 5, {"true  nil  5"}},
        {closeChain, 100000, {"false  too many nested closes  100"}},
        {wrapChain, 5, {"false  failed", "true  true"}},
        {wrapChain, 100000, {"false  failed", "false  true"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.length));
        ClearLines();
        world = World();
        Add("Chain", Script("Chain.lua", "local chain = load([[" + c.chunk + "]]) return { Start = function() chain(" +
                                             std::to_string(c.length) + ") end }"));
        Start();
        EXPECT_EQ(Console(), c.printed);
        host.Stop();
    }
}

// Texts the play runtime keeps are held to the console's cap; the HUD
// keeps at most its line count and says so once.
TEST_F(ScriptBudgetTest, ScriptTextsKeptOutsideLuaAreCapped)
{
    struct Case
    {
        std::string name;
        std::string code;
        std::function<std::string(const PlayRuntime&)> kept;
    };
    const std::vector<Case> cases = {
        {"HUD line", "Qel.SetHUD('score', big)", [](const PlayRuntime& p) { return p.hud.at(0).text; }},
        {"HUD line replaced", "Qel.SetHUD('score', 'x') Qel.SetHUD('score', big)",
         [](const PlayRuntime& p) { return p.hud.at(0).text; }},
        {"message", "Qel.ShowMessage(big)", [](const PlayRuntime& p) { return p.message; }},
        {"win text", "Qel.Win(big)", [](const PlayRuntime& p) { return p.endText; }},
        {"lose text", "Qel.Lose(big)", [](const PlayRuntime& p) { return p.endText; }},
    };
    host.limits.callSeconds = 30.0;  // huge strings take a while on a busy machine
    // Whole signs of three bytes up to the cap, then the marker.
    std::string expected;
    for (std::size_t i = 0; i < kConsoleMaxTextBytes / 3; ++i) expected += "\xE2\x82\xAC";
    expected += kConsoleCutMarker;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        world = World();
        play.Begin(world, Camera{});
        Add("Probe", Script("Probe.lua", "return { Start = function() local big = string.rep('\\u{20AC}', 400000) " +
                                             c.code + " end }"));
        Start();
        EXPECT_EQ(c.kept(play), expected);
        EXPECT_EQ(Console(kConsoleError), Lines{});
        host.Stop();
    }
}

TEST_F(ScriptBudgetTest, TheHudKeepsSixtyFourLinesAndWarnsOnce)
{
    play.Begin(world, Camera{});
    Add("Probe", Script("Probe.lua", "return { Start = function() for i = 1, 70 do Qel.SetHUD('line' .. i, i) end "
                                     "Qel.SetHUD('line64', 'changed') Qel.SetHUD('line1', nil) "
                                     "Qel.SetHUD('line65', 'now fits') end }"));
    Start();
    ASSERT_EQ(play.hud.size(), kMaxHudLines);
    EXPECT_EQ(play.hud.front().id, "line2");
    EXPECT_EQ(play.hud[kMaxHudLines - 2].text, "changed");
    EXPECT_EQ(play.hud.back().text, "now fits");
    const Lines warnings = Console(kConsoleWarning);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_TRUE(Contains(warnings[0], "line65")) << warnings[0];
}

} // namespace
} // namespace qel::test
