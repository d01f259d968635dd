// Hostile calls in the real host beside an innocent Canary that logs
// through the API every frame: huge character sets and replacement strings,
// library functions that work long in C (in loops, in coroutines, in the
// middle of an allocation, sorting), the table behind Qel reached through
// pairs, and the shared collector. The culprit alone is stopped or refused
// and paused, the Canary keeps running, the collector keeps collecting, and
// no frame stalls much past the call budget. Beside them, honest heavy
// work (a mass destroy, scripts near their budgets) stops nobody.
#include "ScriptHostFixture.h"

#include <algorithm>
#include <functional>

namespace qel::test {
namespace {

using Lines = std::vector<std::string>;

constexpr double kCallSeconds = 0.1;
// Generous for a busy two-core machine: the stop is the behaviour, not its speed.
constexpr double kStallAllowance = 2.0;
constexpr const char* kStopped = "script stopped: it ran longer than 0.1 seconds without returning";
constexpr const char* kCanary = "return { Update = function() Qel.Log('canary', type(Qel.Spawn)) end }";
// A sort that is stopped leaves its list unsorted.
constexpr const char* kBigUnsorted = "for i = 2, #Big do if Big[i] < Big[i - 1] then return true end end "
                                     "return false";

bool Contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

std::string RefusedCollector(const std::string& option)
{
    return "collectgarbage(\"" + option + "\") is not available to scripts";
}

TEST_F(ScriptHostTest, ACulpritIsStoppedAloneAndTheCanaryKeepsRunning)
{
    struct Case
    {
        std::string name;
        std::string data;    // made outside any script call, so that the budget goes to the call alone
        std::string update;  // the culprit's Update body
        std::string error;   // part of the one error line
        const char* check = nullptr;  // Lua that returns true when the row's aftermath is right
    };
    const std::string text = "Big = ('a'):rep(1e7)";
    const std::string list = "Big = { ('a'):rep(9e5):byte(1, -1) }";
    const std::string longList = list + " for i = 1, 2 do table.move(Big, 1, #Big, #Big + 1) end";
    const std::string lyingLength = "Big = setmetatable({}, { __len = function() return 2^40 end })";
    const std::string oneLongText = "local s = ('a'):rep(1 << 22) Big = {} for i = 1, 1 << 14 do Big[i] = s end";
    const std::string shuffled = "local p = {} for i = 1, 251 do p[i] = string.char(i * 157 % 256) end "
                                 "Big = { table.concat(p):rep(3600):byte(1, -1) }";
    const std::vector<Case> cases = {
        {"a set two million classes long", "Big = '[' .. ('%d'):rep(2e6) .. 'a]*$'",
         "string.find(('a'):rep(3000), Big)", kStopped},
        {"a frontier two million classes long", "Big = '%f[' .. ('%d'):rep(2e6) .. 'b]'",
         "string.find(('a'):rep(3000), Big)", kStopped},
        {"a replacement of a million captures", "Big = ('%1'):rep(1e6)", "string.gsub(('a'):rep(1000), '(x*)', Big)",
         kStopped},
        {"150 counts of a long text", text, "for i = 1, 150 do utf8.len(Big) end", kStopped},
        {"50 loads of a long chunk", "Big = ('do end '):rep(1e6)", "for i = 1, 50 do load(Big, '=chunk') end",
         kStopped},
        {"endless counts of a long text", text, "while true do utf8.len(Big) end", kStopped},
        {"endless unpacks with a long format", "Big = (' '):rep(3e6)", "while true do string.unpack(Big, '') end",
         kStopped},
        {"endless concats of a long list", list, "while true do table.concat(Big) end", kStopped},
        {"endless inserts at the front of a long list", longList, "while true do table.insert(Big, 1, 0) end",
         kStopped},
        {"an insert at the front under a lying length", lyingLength, "table.insert(Big, 1, 0)", kStopped},
        {"a remove from the front under a lying length", lyingLength, "table.remove(Big, 1)", kStopped},
        {"a concat of a long range read through a C function",
         "Big = setmetatable({}, { __index = type, __len = function() return 2^40 end })", "table.concat(Big)",
         kStopped},
        {"endless counts in a coroutine", text, "coroutine.wrap(function() while true do utf8.len(Big) end end)()",
         kStopped},
        {"texts built until an allocation is refused", "Big = ('a'):rep(1 << 21)",
         "local n = 0 while true do n = n + #(Big .. n) end", kStopped},
        {"a sort without a comparator", shuffled, "table.sort(Big)", kStopped, kBigUnsorted},
        {"a sort with a C comparator", shuffled, "table.sort(Big, math.ult)", kStopped, kBigUnsorted},
        {"a sort in a coroutine", shuffled, "coroutine.wrap(table.sort)(Big)", kStopped, kBigUnsorted},
        {"a sort of references to one long text", oneLongText, "table.sort(Big)", kStopped},
        {"the table behind Qel through pairs", "", "local _, real = pairs(Qel) real.Log = error real.Spawn = nil",
         "Qel is read-only"},
        {"the table behind Qel through pairs and rawset", "", "local _, real = pairs(Qel) rawset(real, 'Spawn', nil)",
         "Qel is read-only"},
        {"the collector stopped", "", "collectgarbage('stop')", RefusedCollector("stop")},
        {"the collector made generational", "", "collectgarbage('generational')", RefusedCollector("generational")},
        {"the collector's mode set", "", "collectgarbage('incremental', 1000, 10)", RefusedCollector("incremental")},
        {"the collector's pause set", "", "collectgarbage('setpause', 1000)", RefusedCollector("setpause")},
        {"the collector's step set", "", "collectgarbage('setstepmul', 1)", RefusedCollector("setstepmul")},
    };
    ShortenCallBudget(kCallSeconds);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ClearLines();
        world = World();
        const std::uint32_t culprit =
            Add("Culprit", Script("Culprit.lua", "return { Update = function() " + c.update + " end }"));
        Add("Canary", Script("Canary.lua", kCanary));
        Start();
        ASSERT_EQ(luaL_dostring(host.L, c.data.c_str()), LUA_OK);
        double longest = 0.0;
        for (int frame = 0; frame < 2; ++frame) {
            const double start = Seconds();
            host.Update(0.1f);
            longest = std::max(longest, Seconds() - start);
        }
        const Lines errors = Console(kConsoleError);
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_TRUE(Contains(errors[0], "Culprit (Scripts/Culprit.lua) in Update: ")) << errors[0];
        EXPECT_TRUE(Contains(errors[0], c.error)) << errors[0];
        EXPECT_EQ(host.paused.count(culprit), 1u);
        EXPECT_EQ(Console(kConsoleInfo), (Lines{"canary  function", "canary  function"}));
        EXPECT_LT(longest, kCallSeconds + kStallAllowance);
        EXPECT_EQ(lua_gc(host.L, LUA_GCISRUNNING), 1);
        if (c.check) {
            ASSERT_EQ(luaL_dostring(host.L, c.check), LUA_OK);
            EXPECT_TRUE(lua_toboolean(host.L, -1));
            lua_pop(host.L, 1);
        }
        host.Stop();
    }
}

// Honest work that is heavy for the host: one script destroying 30,000
// objects in one frame (every tenth runs an OnDestroy that still sees its
// own object), and scripts each near its own call budget that together
// spend the frame's. Nobody is paused, no error is shown, no frame stalls,
// and every script's Update, the Canary's too, keeps its turn: a script
// left out of a spent frame runs first in the next.
TEST_F(ScriptHostTest, HonestHeavyWorkStopsNobodyAndEveryScriptKeepsItsTurn)
{
    constexpr int kFrames = 4;
    constexpr int kBoxes = 30000;
    constexpr int kScriptedEvery = 10;
    struct Case
    {
        std::string name;
        double callSeconds;
        double frameSeconds;
        std::function<void()> build;  // the objects before the Canary
        int canaryWaits;              // frames the Canary may be left out of
        std::string check;            // Lua that returns true when the aftermath is right
    };
    const std::vector<Case> cases = {
        {"30,000 objects destroyed by one script in one frame", 2.0, 10.0,
         [&] {
             Add("Destroyer", Script("Destroyer.lua", "return { Update = function() if not Destroyed then "
                                                      "Destroyed = 0 for _, box in ipairs(Qel.FindAll('Box')) do "
                                                      "box:Destroy() end end end }"));
             const std::string box = Script("Box.lua", "return { OnDestroy = function(self) "
                                                       "if self.entity:IsValid() then Destroyed = Destroyed + 1 end end }");
             // Named without UniqueName, which looks at every other name.
             for (int i = 0; i < kBoxes; ++i) {
                 Entity entity;
                 entity.name = "Box " + std::to_string(i);
                 if (i % kScriptedEvery == 0) entity.script = box;
                 world.AddEntity(std::move(entity));
             }
         },
         0, "return Destroyed == " + std::to_string(kBoxes / kScriptedEvery) + " and #Qel.FindAll() == 2"},
        {"scripts near their budgets spend the frame's together", kCallSeconds, 2 * kCallSeconds,
         [&] {
             const std::string honest = Script("Honest.lua", "Runs = {} return { Update = function(self) Busy(" +
                                                                 std::to_string(0.8 * kCallSeconds) +
                                                                 ") local id = self.entity:GetId() "
                                                                 "Runs[id] = (Runs[id] or 0) + 1 end }");
             for (int i = 0; i < 3; ++i) Add("Honest", honest);
         },
         1,
         "local n = 0 for _, runs in pairs(Runs) do n = n + 1 if runs < " + std::to_string(kFrames - 1) +
             " or runs > " + std::to_string(kFrames) + " then return false end end return n == 3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ClearLines();
        world = World();
        host.limits.callSeconds = c.callSeconds;
        host.limits.frameSeconds = c.frameSeconds;
        c.build();
        Add("Canary", Script("Canary.lua", kCanary));
        Start();
        RegisterClockFunctions();
        double longest = 0.0;
        for (int frame = 0; frame < kFrames; ++frame) {
            const double start = Seconds();
            host.Update(0.1f);
            longest = std::max(longest, Seconds() - start);
        }
        EXPECT_EQ(Console(kConsoleError), Lines{});
        EXPECT_TRUE(host.paused.empty());
        const Lines canary = Console(kConsoleInfo);
        EXPECT_GE(canary.size(), static_cast<std::size_t>(kFrames - c.canaryWaits));
        EXPECT_LE(canary.size(), static_cast<std::size_t>(kFrames));
        EXPECT_EQ(std::count(canary.begin(), canary.end(), "canary  function"), static_cast<long>(canary.size()));
        EXPECT_LT(longest, c.callSeconds + kStallAllowance);
        ASSERT_EQ(luaL_dostring(host.L, c.check.c_str()), LUA_OK);
        EXPECT_TRUE(lua_toboolean(host.L, -1));
        lua_pop(host.L, 1);
        host.Stop();
    }
}

// Iterating Qel gives its names and functions, with Qel itself as the
// state; next and rawget see the empty view. Nothing reached can be written.
TEST_F(ScriptHostTest, NothingReachedThroughQelIsWritable)
{
    Add("Probe", Script("Probe.lua", R"~(
return { Start = function()
  local iterate, state, first = pairs(Qel)
  local names, functions = 0, 0
  for name, f in iterate, state, first do
    names = names + (type(name) == "string" and 1 or 0)
    functions = functions + (type(f) == "function" and 1 or 0)
  end
  print(type(iterate), rawequal(state, Qel), first, names, functions)
  local name, f = iterate({}, nil)
  print(next(Qel), rawget(Qel, "Log"), Qel[name] == f)
  print(pcall(rawset, state, "Log", error))
end })~"));
    Start();
    const std::string count = std::to_string(QelFunctionCount());
    EXPECT_EQ(Console(), (Lines{"function  true  nil  " + count + "  " + count, "nil  nil  true", "false  Qel is read-only"}));
}

} // namespace
} // namespace qel::test
