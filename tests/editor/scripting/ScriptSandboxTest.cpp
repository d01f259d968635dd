// What a script can reach and what it cannot do to the program: the safe
// library set, text-only chunks, endless loops and memory bombs stopped,
// erroring metamethods, non-regular files and the panic line.
#include "ScriptHostFixture.h"

#include "scripting/LuaSandbox.h"

#include <sys/stat.h>

namespace qel::test {
namespace {

using Lines = std::vector<std::string>;
using Probes = std::vector<std::pair<std::string, std::string>>;

// Checks what the sandbox offers by running one expression inside a real script in a played level
// and comparing the single console line it prints.
class ScriptProbeTest : public ScriptHostTest
{
protected:
    // Plays, for each case, a level of one object whose Start prints the
    // expression, and expects that one line.
    void ExpectPrinted(const Probes& cases)
    {
        for (const auto& [expression, expected] : cases) {
            // Labels any failure with the expression that caused it.
            SCOPED_TRACE(expression);
            ClearLines();
            // A fresh World drops the previous probe object, so each level holds only the new one.
            world = World();
            // The expression is pasted into print(...), so several values print as one line; the
            // expected texts show them separated by two spaces.
            Add("Probe", Script("Probe.lua", "return { Start = function(self) print(" + expression + ") end }"));
            Start();
            EXPECT_EQ(Console(), (Lines{expected}));
            // Stopping after each case means the next Start begins without the last level's
            // scripts.
            host.Stop();
        }
    }
};

TEST_F(ScriptProbeTest, OnlyTheSafeLibrariesAndTextChunksAreAvailable)
{
    // "mode is 't'" shows that load stays text-only even when a script asks for 'b'.
    constexpr const char* kBinaryRefused = "attempt to load a binary chunk (mode is 't')";
    // File, OS, module and debug access are absent, while collectgarbage remains. Coroutines still
    // work: values pass through yield, errors reach pcall, to-be-closed variables close on error,
    // and closing an unstarted coroutine returns true.
    ExpectPrinted({
        {"type(io)", "nil"},
        {"type(os)", "nil"},
        {"type(package)", "nil"},
        {"type(debug)", "nil"},
        {"type(dofile)", "nil"},
        {"type(loadfile)", "nil"},
        {"type(require)", "nil"},
        {"type(collectgarbage)", "function"},
        {"type(string.format), type(table.concat), type(math.floor)", "function  function  function"},
        {"type(utf8.char), type(coroutine.wrap)", "function  function"},
        {"print == Qel.Log", "true"},
        {"select(2, load(string.dump(function() end)))", kBinaryRefused},
        {"select(2, load(string.dump(function() end), 'x', 'b'))", kBinaryRefused},
        {"load('return 7')()", "7"},
        {"load('return x', 'c', 't', {x = 5})()", "5"},
        {"(pcall(load('return x', 'c', 'bt', nil)))", "false"},
        {"coroutine.wrap(function(a) local b = coroutine.yield(a + 1) return b * 2 end)(1)", "2"},
        {"select(2, pcall(coroutine.wrap(function() error('x', 0) end)))", "x"},
        {"(function() local closed = false pcall(coroutine.wrap(function() "
         "local c <close> = setmetatable({}, { __close = function() closed = true end }) error('e') end)) "
         "return closed end)()",
         "true"},
        {"coroutine.close(coroutine.create(function() end))", "true"},
    });
}

TEST_F(ScriptHostTest, ABinaryChunkFileIsRefused)
{
    // A plain state outside the sandbox compiles a chunk and dumps it, which yields a real binary
    // chunk for the script file.
    lua_State* L = luaL_newstate();
    luaL_loadstring(L, "return {}");
    std::string bytes;
    // The writer appends each piece to the string passed as ud; returning 0 lets the dump go on,
    // and the last argument 0 keeps debug information.
    lua_dump(
        L,
        [](lua_State*, const void* p, size_t n, void* ud) {
            static_cast<std::string*>(ud)->append(static_cast<const char*>(p), n);
            return 0;
        },
        &bytes, 0);
    // Only the bytes are kept; the state is closed before the host runs anything.
    lua_close(L);
    Add("Bin", Script("Binary.lua", bytes));
    Start();
    const Lines errors = Console(kConsoleError);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("attempt to load a binary chunk"), std::string::npos) << errors[0];
    // The refused file leaves no script registered for its object.
    EXPECT_TRUE(host.idToScript.empty());
}

// Each case runs in an object beside a well-behaved one; the host must stop
// or report the case, pause only its script and keep the other running.
TEST_F(ScriptHostTest, RunawayAndHostileScriptsArePausedAndTheHostLives)
{
    struct Case
    {
        std::string name;
        std::string script;
        std::string error;  // part of the one error line
        // The default of 1.0 matches the one case whose expected text quotes "1.0 seconds"; only
        // the memory bomb raises it.
        double callSeconds = 1.0;
    };
    const std::vector<Case> cases = {
        {"endless loop", "return { Update = function() while true do end end }", "script stopped"},
        {"pcall-wrapped endless loop",
         "return { Update = function() while true do pcall(function() while true do end end) end end }",
         "script stopped"},
        {"coroutine-wrapped endless loop",
         "return { Update = function() while true do "
         "coroutine.resume(coroutine.create(function() while true do end end)) end end }",
         "script stopped"},
        {"xpcall with an endless handler",
         "return { Update = function() while true do xpcall(error, function() while true do end end) end end }",
         "script stopped"},
        {"stopped where it cannot yield, then closed by coroutine.wrap",
         "return { Update = function() coroutine.wrap(function() "
         "local x <close> = setmetatable({}, { __close = function() while true do end end }) "
         "table.sort({3, 2, 1}, function() while true do end end) end)() end }",
         "script stopped"},
        {"stopped where it cannot yield, then coroutine.close",
         "return { Update = function() local co = coroutine.create(function() "
         "local x <close> = setmetatable({}, { __close = function() while true do end end }) "
         "table.sort({3, 2, 1}, function() while true do end end) end) "
         "coroutine.resume(co) error(select(2, coroutine.close(co))) end }",
         "script stopped"},
        {"endless top level", "while true do end return {}", "script stopped"},
        {"pattern that backtracks for hours",
         "return { Update = function() string.find(('a'):rep(60), ('.-'):rep(25) .. 'b') end }",
         "script stopped: it ran longer than 1.0 seconds without returning"},
        {"table.move over an empty range of 2^40",
         "return { Update = function() pcall(table.move, {}, 1, 2^40, 1, {}) end }", "script stopped"},
        // Doubling to the memory cap must not run into the call's budget on
        // a slow machine.
        {"memory bomb",
         "return { Update = function() local s = 'x' while true do s = s .. s end end }", "not enough memory", 60.0},
        {"memory bomb under pcall",
         "return { Update = function() local s = 'x' while true do pcall(function() s = s .. s end) end end }",
         "script stopped"},
        {"erroring __index",
         "return setmetatable({}, { __index = function(_, k) "
         "if k ~= 'Properties' then error('no member ' .. k) end end })",
         "in Start: "},
        {"erroring __index on Properties",
         "return setmetatable({}, { __index = function(_, k) error('no member ' .. k) end })", "no member Properties"},
        {"erroring __len in Properties",
         "return { Properties = { tint = setmetatable({}, { __len = function() error('no length') end }) } }",
         "no length"},
        {"error value whose __tostring errors",
         "return { Update = function() error(setmetatable({}, { __tostring = function() error('worse') end })) end }",
         "in Update: "},
        {"error value that is a table", "return { Update = function() error({}) end }", "table: "},
    };
    // Per-call stops are the subject: a slow machine doubling a string to
    // the memory cap must not run into the frame's total as well.
    host.limits.frameSeconds = 60.0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case sets its own per-call limit before it plays.
        host.limits.callSeconds = c.callSeconds;
        // c.error is the part that the case's one error line must contain.
        PlayBesideGood(c.script, "Scripts/Logger.lua", c.error);
        const Lines info = Console(kConsoleInfo);
        // Exactly two updates from the good object show that it kept running while the hostile one
        // was paused.
        EXPECT_EQ(std::count(info.begin(), info.end(), "update  Entity(Good)"), 2);
        // Stopping clears the case's scripts and paused state before the next case plays.
        host.Stop();
    }
}

TEST_F(ScriptHostTest, AGlobalTableWithErroringMetamethodsCannotBreakTheHost)
{
    // The game instance script gives _G a metatable that raises on any new global and on any
    // missing global read.
    world.settings.gameInstanceScript =
        Script("Hostile.lua", "return { Start = function() setmetatable(_G, { "
                              "__newindex = function() error('no new globals') end, "
                              "__index = function(_, k) error('no global ' .. k) end }) end }");
    Start();
    World second;
    second.settings.gameModeScript = "Scripts/GameMode.lua";
    // A second level loads after the hostile Start, and its game mode script must still start and
    // print "mode start".
    host.OnLevelLoaded(&second, "Second");
    const Lines errors = Console(kConsoleError);
    ASSERT_EQ(errors.size(), 1u);
    // The single error is the sandbox refusing the setmetatable on _G, whose metatable is
    // protected.
    EXPECT_NE(errors[0].find("cannot change a protected metatable"), std::string::npos) << errors[0];
    EXPECT_EQ(Console(kConsoleInfo), (Lines{"mode start"}));
    host.Stop();
}

// Lua runs finalizers with hooks off: one that never returned would hang
// the program at any allocation or at Stop.
TEST_F(ScriptProbeTest, ScriptsCannotInstallFinalizers)
{
    // A metatable with a __gc field is refused under pcall, whether __gc is a function or not.
    // Other metatables still work, and getmetatable on an entity prints QelEntity.
    ExpectPrinted({
        {"(pcall(setmetatable, {}, { __gc = function() while true do end end }))", "false"},
        {"(pcall(setmetatable, {}, { __gc = true }))", "false"},
        {"getmetatable(self.entity)", "QelEntity"},
        {"getmetatable(setmetatable({}, { __index = {} })) ~= nil", "true"},
    });
}

// The collector is shared by every script: a script may ask for a
// collection, a step or the count, never change how it runs.
TEST_F(ScriptProbeTest, ScriptsMayCollectButNotChangeTheSharedCollector)
{
    // collect and restart return 0, count is a float, step gives a boolean, and the collector
    // keeps running. stop and incremental are refused by name, and unknown or non-string options
    // get Lua's usual bad-argument texts.
    ExpectPrinted({
        {"collectgarbage(), collectgarbage('collect'), collectgarbage('restart')", "0  0  0"},
        {"math.type(collectgarbage('count')), type(collectgarbage('step', 10)), collectgarbage('isrunning')",
         "float  boolean  true"},
        {"pcall(collectgarbage, 'stop')", "false  collectgarbage(\"stop\") is not available to scripts"},
        {"pcall(collectgarbage, 'incremental', 1000)",
         "false  collectgarbage(\"incremental\") is not available to scripts"},
        {"pcall(collectgarbage, 'nothing')", "false  bad argument #1 to 'collectgarbage' (invalid option 'nothing')"},
        {"pcall(collectgarbage, {})", "false  bad argument #1 to 'collectgarbage' (string expected, got table)"},
    });
}

TEST_F(ScriptHostTest, AFolderOrFifoGivenAsAScriptIsReportedLikeAMissingFile)
{
    std::filesystem::create_directories(project / "Scripts/Folder.lua");
    // Opening a named pipe for reading blocks until a writer appears, so the host must turn it
    // down by file type before it opens it.
    ASSERT_EQ(::mkfifo((project / "Scripts/Fifo.lua").c_str(), 0600), 0);
    for (const std::string script : {"Scripts/Folder.lua", "Scripts/Fifo.lua"}) {
        SCOPED_TRACE(script);
        ClearLines();
        // Each script gets a fresh world, so each error line belongs to its own case.
        world = World();
        Add("X", script);
        Start();
        // The error names the script as given, then the full path and the reason.
        EXPECT_EQ(Console(kConsoleError), (Lines{script + ": cannot open " + (project / script).u8string() +
                                                  ": not a regular file"}));
    }
}

TEST_F(ScriptHostTest, AScriptThatFailsToReadIsReportedWithTheSystemText)
{
    // Opens as a regular file, and every read fails.
    std::filesystem::create_directories(project / "Scripts");
    // The link is followed, so the script opens the process's own memory file; "Input/output
    // error" is the system text for EIO.
    std::filesystem::create_symlink("/proc/self/mem", project / "Scripts/Mem.lua");
    Add("X", "Scripts/Mem.lua");
    Start();
    EXPECT_EQ(Console(kConsoleError), (Lines{"Scripts/Mem.lua: Could not read " + (project / "Scripts/Mem.lua").u8string() +
                                              ": Input/output error"}));
}

TEST_F(ScriptHostTest, AByteOrderMarkAndAHashFirstLineAreSkippedKeepingLineNumbers)
{
    Script("Marked.lua", "\xEF\xBB\xBF#!/usr/bin/env lua\nprint('marked')\nreturn { Start = function() error('boom') end }");
    Add("X", "Scripts/Marked.lua");
    Start();
    EXPECT_EQ(Console(kConsoleInfo), (Lines{"marked"}));
    ASSERT_EQ(Console(kConsoleError).size(), 1u);
    EXPECT_NE(Console(kConsoleError)[0].find("Marked.lua:3: boom"), std::string::npos) << Console(kConsoleError)[0];
}

TEST(LuaSandboxDeathTest, AnErrorOutsideAProtectedCallIsLoggedBeforeTheProcessEnds)
{
    // The death test runs in a child process: lua_error with no protected call around it reaches
    // the panic handler, which must write this line before the process ends.
    EXPECT_DEATH(
        {
            lua_State* L = NewSandboxState({1u << 20, 1.0});
            lua_pushliteral(L, "the reason");
            lua_error(L);
        },
        "Lua error outside a protected call: the reason");
}

} // namespace
} // namespace qel::test
