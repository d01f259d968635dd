// The sandbox's string matching, string.rep and table.insert, remove,
// concat and move: the same results as Lua's own library for ordinary
// calls, and a stop within the time budget for calls that would run for
// hours.
#include "LuaChunkText.h"
#include "ThreadCpuBudgetClock.h"

#include "scripting/LuaSandbox.h"
#include "scripting/ScriptRuntime.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qel::test {
namespace {

// Defines run(f), which calls f under pcall and describes everything it
// returned with its type, and gather(...), gmatch's matches in one text.
constexpr const char* kPrelude = R"~(
local function describe(ok, ...)
  local out = { tostring(ok) }
  for i = 1, select('#', ...) do
    local v = select(i, ...)
    out[#out + 1] = type(v) .. ':' .. tostring(v)
  end
  return table.concat(out, ' | ')
end
function run(f) return describe(pcall(f)) end
function gather(s, p, init)
  local out = {}
  for a, b in string.gmatch(s, p, init) do out[#out + 1] = type(a) .. ':' .. tostring(a) .. ',' .. tostring(b) end
  return table.concat(out, ';')
end
function moved(...) return table.concat(table.move(...), ',') end
local function listed(t, ...) return table.concat(t, ',', 1, rawlen(t)), ... end
function inserted(t, ...) table.insert(t, ...) return listed(t) end
function removed(t, ...) return listed(t, table.remove(t, ...)) end
function sameAfter(...)
  local s = ("ab"):rep(40)
  return string.format("%p", (s:gsub(...))) == string.format("%p", s)
end
)~";

// The description of expression's values in L (with the prelude loaded).
std::string Describe(lua_State* L, const std::string& expression)
{
    // Wraps the expression in a function so that run's pcall catches any error it raises. The one
    // value returned is a single description text, for example "true | number:3 | number:3" for
    // string.find("hello", "l"), or "false | string:" and the message for a failing call. If the
    // expression does not compile, ChunkText returns "chunk failed: " and the compile message
    // instead.
    return ChunkText(L, "return run(function() return " + expression + " end)");
}

// Holds two states that are built side by side: a plain one with Lua's full standard library, and
// the sandbox under test. Both carry the prelude, so one expression text can be described in each
// and the two results compared.
class LuaPatternsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The reference state gives the results that the sandbox's library must reproduce exactly,
        // error messages included.
        reference = luaL_newstate();
        luaL_openlibs(reference);
        // The sandbox is capped at kCap bytes with a budget of kSeconds.
        // LongCallsStopWithinTheBudget and the memory cases in
        // RepeatingNothingIsEmptyAtOnceAndTooMuchIsRefused depend on these two values.
        sandbox = NewSandboxState({kCap, kSeconds});
        // Loads the library set whose string and table functions these tests check.
        OpenSafeLibs(sandbox);
        // Every test calls the prelude's globals, such as run, gather, moved, inserted, removed
        // and sameAfter, so a failed load is fatal here and the test body does not run.
        for (lua_State* L : {reference, sandbox}) ASSERT_EQ(luaL_dostring(L, kPrelude), LUA_OK);
    }
    // Each state is closed by the function that matches how it was made: lua_close for
    // luaL_newstate, and CloseSandboxState for NewSandboxState.
    void TearDown() override
    {
        lua_close(reference);
        CloseSandboxState(sandbox);
    }

    // Runs chunk in the sandbox inside a call scope; returns the error text,
    // or "returned" when it ran to the end.
    std::string RunInSandbox(const std::string& chunk)
    {
        // The scope lasts for both the load and the call. It ends on either return path, after the
        // result text has been copied out.
        ScriptCallScope scope(sandbox);
        // A chunk that does not compile returns its compile message, not "returned". The message
        // is copied into the std::string before the function leaves.
        if (luaL_loadstring(sandbox, chunk.c_str()) != LUA_OK) return lua_tostring(sandbox, -1);
        // No results are kept, so a chunk that ran to the end leaves nothing on the stack. A
        // failed one leaves only its error object on top.
        const int status = lua_pcall(sandbox, 0, 0, 0);
        // The message is copied before the stack is cleared, because lua_tostring points into
        // memory that Lua owns.
        std::string outcome = status == LUA_OK ? "returned" : lua_tostring(sandbox, -1);
        // Empties the stack so that each chunk run by the same test starts from nothing.
        lua_settop(sandbox, 0);
        return outcome;
    }

    // 64 MiB, which is 67,108,864 bytes. The rep cases that build 2^27 bytes, which is 128 MiB,
    // need twice this, so the expected outcome for them is "not enough memory".
    static constexpr std::size_t kCap = 64u * 1024u * 1024u;
    // This value also appears in kStopped's expected text, so changing it means changing that
    // string too.
    static constexpr double kSeconds = 0.05;
    ThreadCpuBudgetClock budgetClock;  // a busy machine's pauses stop no ordinary call
    // Both states are null until SetUp and are owned by the fixture until TearDown closes them.
    lua_State* reference = nullptr;
    lua_State* sandbox = nullptr;
};

// Compares description strings, so the type and value of each result must agree, and so must the
// full text of any error.
TEST_F(LuaPatternsTest, OrdinaryCallsGiveWhatLuasOwnLibraryGives)
{
    // Each entry is one expression list, and all of its values land in one description. Because
    // pcall stops at the first error, a call expected to fail gets an entry of its own, so it
    // cannot hide the results of the calls beside it.
    const std::vector<std::string> cases = {
        // find: captures, anchors, init, plain
        R"~(string.find("hello world", "o w"))~",
        R"~(string.find("hello world", "l+"))~",
        R"~(string.find("hello world", "(l+)(o)"))~",
        R"~(string.find("THE (quick) fox", "%((%a+)%)"))~",
        R"~(string.find("hello", "^h"), string.find("hello", "^e"))~",
        R"~(string.find("hello", "o$"), string.find("hello", "l$"))~",
        R"~(string.find("x$y", "x$y"), string.find("x$", "x$$"))~",
        R"~(string.find("abc", "b", -1), string.find("abc", "b", -2), string.find("abc", "b", -100))~",
        R"~(string.find("abc", "b", 0), string.find("abc", "", 4), string.find("abc", "", 5))~",
        R"~(string.find("abc", "b", 10), string.find("", ""), string.find("", "", 2))~",
        R"~(string.find("a.b", ".", 1, true), string.find("a+b", "+", 1, 1), string.find("a+b", "+"))~",
        R"~(string.find("a.b", "%.", 1, false), string.find("aaa", "a", 2, true))~",
        R"~(string.find("a\0b", "\0"), string.find("a\0b", "[\0]"), string.find("a\0b", "%z"))~",
        R"~(string.find("abc", "b", 1.0))~",
        R"~(string.find("abc", "b", 1.5))~",
        // match: classes, sets, quantifiers
        R"~(string.match("key = value", "(%w+)%s*=%s*(%w+)"))~",
        R"~(string.match("  trim me  ", "^%s*(.-)%s*$"))~",
        R"~(string.match("2024-01-31", "(%d+)-(%d+)-(%d+)"))~",
        R"~(string.match("aXb1_", "%u"), string.match("aXb1_", "%l+"), string.match("aXb1_", "%W"))~",
        R"~(string.match("tab\there", "%c"), string.match("a,b", "%p"), string.match("ff0Z", "%x+"))~",
        R"~(string.match("\255\128x", "[\128-\255]+"), string.match("\255", "%A"), string.match("a b", "%S+$"))~",
        R"~(string.match("a-b", "[a%-]+"), string.match("a-b", "[%a-]+"), string.match("a-z", "[a-]+"))~",
        R"~(string.match("b", "[z-a]"), string.match("^", "[%^]"), string.match("^x", "[^^]"))~",
        R"~(string.match("[]", "[]]"), string.match("x]", "[x%]]+"), string.match("]]a", "[^]]"))~",
        R"~(string.match("aaa", "a-$"), string.match("ab", ".-b"), string.match("", ".-"))~",
        R"~(string.match("aaab", "a*"), string.match("aaab", "a+b"), string.match("b", "a?b"))~",
        R"~(string.match("a*b", "*"), string.match("+", "+"), string.match("a?", "a?%?"))~",
        R"~(string.match("x = 1.5e3", "[%d%.e]+"), string.match("hello", ".", 5), string.match("hello", ".", 6))~",
        // position captures, back references, %b, %f
        R"~(string.match("hello", "()ll()"))~",
        R"~(string.match("abc", "()", 4), string.match("abc", "()", 5), string.match("abc", "()", -1))~",
        R"~(string.match("abab", "(ab)%1"), string.match("abab", "()(ab)%2()"), string.match("aa", "()%1"))~",
        R"~(string.match([[say "hi" now]], [[(["'])(.-)%1]]))~",
        R"~(string.find("f(a(b)c)d", "%b()"), string.match("((x)", "%b()"), string.match("<<a>", "%b<>"))~",
        R"~(string.match('""x', '%b""'))~",
        R"~(string.find("THE quick", "%f[%a]%a+", 4), string.find("ab", "%f[%a]", 2), string.find("ab", "%f[%a]"))~",
        R"~(string.find("hello world", "%f[%z%s]"), string.find("x", "%f[%z]"), string.find("ab", "%f[%A]"))~",
        R"~(string.match("THE (quick) fox", "%f[%a]%a+%f[%A]"))~",
        R"~(string.match(("a"):rep(40), ("(a)"):rep(32)))~",
        // long sets
        R"~(string.find(("a"):rep(30) .. "b", "[" .. ("%d"):rep(500) .. "a]*$"))~",
        R"~(string.match("x9a- ", "[^" .. ("%s"):rep(300) .. "]+"), string.match("a-z", "[" .. ("b-y"):rep(100) .. "a%-z]+"))~",
        R"~(string.find("THE (quick) fox", "%f[" .. ("%a"):rep(200) .. "]%a+", 4))~",
        R"~(gather("one two", "[" .. ("%d"):rep(100) .. "%a]-%f[" .. ("%s"):rep(100) .. "%z]"))~",
        // gmatch: anchors, init, empty matches
        R"~(gather("hello world from Lua", "%a+"))~",
        R"~(gather("k1=v1, k2=v2", "(%w+)=(%w+)"))~",
        R"~(gather("abc", ""), gather("abc", "x*"), gather("abc", "()"))~",
        R"~(gather("^a^a", "^a"), gather("aaa", "^a"), gather("aaa", "a$"))~",
        R"~(gather("one two", "%a+", 4), gather("one two", "%a+", -3), gather("one", "%a+", 10))~",
        // gsub: string, table and function replacements, %0-%9, counts, max n
        R"~(string.gsub("hello world", "o", "0"))~",
        R"~(string.gsub("hello world", "(%w+)", "<%1>"))~",
        R"~(string.gsub("hello world", "%w+", "%0 %0", 1))~",
        R"~(string.gsub("hello", "(l)(l)", "%2%1%%"))~",
        R"~(string.gsub("abc", "%w", "%0%0"), string.gsub("abc", "b", "%1"))~",
        R"~(string.gsub("abc", "()b", "%1"), string.gsub("abc", "b", 5), string.gsub("abc", "b", 1.5))~",
        R"~(string.gsub("$name is $age", "%$(%w+)", { name = "Ann", age = 7 }))~",
        R"~(string.gsub("abc", "%w", { a = false, b = "B" }), string.gsub("abc", "()", { [1] = "X" }))~",
        R"~(string.gsub("abc", "%w", function(c) if c == "b" then return nil end return c:upper() end))~",
        R"~(string.gsub("a=1, b=2", "(%w+)=(%w+)", function(k, v) return v .. "=" .. k end))~",
        R"~(string.gsub("abc", "", "-"), string.gsub("abc", "b*", "-"), string.gsub("abc", "x*", "-", 2))~",
        R"~(string.gsub("abc", "x*", "-", -1), string.gsub("abc", "x*", "-", 2.0), string.gsub("", "x*", "-"))~",
        R"~(string.gsub("hello world", "^h", "X"), string.gsub("hello", "^", ">"), string.gsub("aaa", "^a", ""))~",
        R"~(string.gsub("hello", "l+$", "L"), string.gsub("a.b.c", "%.", "/"), string.gsub("x", "x", "%%"))~",
        R"~(string.gsub("abc", "(a)(b)(c)", "%3%2%1%0"))~",
        // a call that replaces nothing returns the subject itself (long strings are never shared otherwise)
        R"~(sameAfter("x", "y"), sameAfter("a", function() end), sameAfter("(a)", {}), sameAfter("^b", "c"))~",
        R"~(sameAfter("a", "a"), sameAfter("a", { a = "a" }), sameAfter("", ""), sameAfter("x*", "", 0))~",
        // long replacements
        R"~(string.gsub("abc", "(%w)", ("%1"):rep(100)), string.gsub(("a"):rep(10), "(x*)", ("<%1>"):rep(50)))~",
        R"~(string.gsub("ab", "(a)(b)", ("%2%%%1%0"):rep(20)), string.gsub("hello", "()ll", ("[%1]"):rep(30)))~",
        R"~(string.gsub("abc", "b", ("%%"):rep(1000)), string.gsub("abc", "b", ("x"):rep(5000)))~",
        R"~(string.gsub("abc", "b", ("%0"):rep(100) .. "%"))~",
        R"~(string.gsub("abc", "(b)", ("%1"):rep(100) .. "%2"))~",
        // method forms through the string metatable
        R"~(("hello"):find("l"), ("hello"):match("h(.)"), ("hello"):gsub("l", "L"), ("a,b"):gmatch("%a")())~",
        // malformed patterns and replacements
        R"~(string.find("a", "%"))~",
        R"~(string.find("a", "[a"))~",
        R"~(string.find("a", "[%"))~",
        R"~(string.find("a", "[]"))~",
        R"~(string.find("a", "[^]"))~",
        R"~(string.find("a", "%f"))~",
        R"~(string.find("a", "%fa"))~",
        R"~(string.find("a", "%b"))~",
        R"~(string.find("a", "%ba"))~",
        R"~(string.find("a", "%1"))~",
        R"~(string.find("a", "%0"))~",
        R"~(string.find("a", "(a)%2"))~",
        R"~(string.find("a", "(a%1)"))~",
        R"~(string.match("a", ")"))~",
        R"~(string.find("a(", "("))~",
        R"~(string.find("a", "(a"))~",
        R"~(string.match(("a"):rep(40), ("(a)"):rep(33)))~",
        R"~(string.match(("a"):rep(300), ("a-"):rep(250) .. "$"))~",
        R"~(string.gsub("a", "(a", "x"))~",
        R"~(string.gsub("a", "(a", "%1"))~",
        R"~(string.gsub("a", "a", "%2"))~",
        R"~(string.gsub("a", "a", "%"))~",
        R"~(string.gsub("a", "a", "%x"))~",
        R"~(string.gsub("a", "a", { a = true }))~",
        R"~(string.gsub("a", "a", function() return {} end))~",
        R"~(string.gsub("a", "a"))~",
        R"~(string.gsub("a", "a", "b", "x"))~",
        R"~(string.find(nil, "a"))~",
        R"~(string.gmatch("a"))~",
        // rep and move
        R"~(string.rep("ab", 3), string.rep("ab", 3, ","), string.rep("ab", 0, ","), string.rep("ab", -1))~",
        R"~(string.rep("", 5, ""), string.rep("", 3, "-"), string.rep("x", 1, "-"), string.rep(12, 2))~",
        R"~(string.rep("abc", 7, "--"), #string.rep("xy", 1000, "z"))~",
        R"~(string.rep("x", 2.5))~",
        R"~(string.rep("x", math.maxinteger))~",
        R"~(string.rep("xx", math.maxinteger // 2 + 1, ""))~",
        R"~(moved({1, 2, 3, 4, 5}, 1, 5, 3), moved({1, 2, 3, 4, 5}, 2, 5, 1), moved({1, 2, 3}, 1, 3, 1, {}))~",
        R"~(moved({1, 2, 3}, 1, 0, 1, {9}), moved({1, 2, 3}, 2, 3, 1, {9, 9, 9}))~",
        R"~(moved(setmetatable({}, { __index = function(_, k) return k * 10 end }), 1, 3, 1, {}))~",
        R"~(table.move({}, math.mininteger, -1, 1))~",
        R"~(table.move({}, 1, math.maxinteger, 2))~",
        R"~(table.move(1, 1, 3, 2))~",
        R"~(table.move({}, 1, 3, 2, 5))~",
        R"~(table.move({}, 1, 2, "x"))~",
        R"~(table.move({}))~",
        R"~(table.move(nil, "x"), table.move(nil, 1, 2, 3))~",
        // insert, remove and concat
        R"~(inserted({1, 2, 3}, 9), inserted({1, 2, 3}, 1, 9), inserted({1, 2, 3}, 4, 9), inserted({}, 1, 9))~",
        R"~(inserted({1, 2, 3}, 0, 9))~",
        R"~(inserted({1, 2, 3}, 5, 9))~",
        R"~(inserted({1, 2, 3}, 1.5, 9))~",
        R"~(inserted({1, 2, 3}, 1, 2, 3))~",
        R"~(inserted({1, 2, 3}))~",
        R"~(table.insert(nil, 1), table.insert("abc", 1))~",
        R"~(inserted(setmetatable({}, { __len = function() return -1 end }), 0, 9))~",
        R"~(inserted(setmetatable({}, { __len = function() return math.maxinteger end }), 9))~",
        R"~(inserted(setmetatable({}, { __len = function() return 2.5 end }), 9))~",
        R"~(removed({1, 2, 3}), removed({1, 2, 3}, 1), removed({1, 2, 3}, 4), removed({}), removed({}, 0))~",
        R"~(removed({1, 2, 3}, 5))~",
        R"~(removed({1, 2, 3}, 0))~",
        R"~(removed({}, -1))~",
        R"~(removed({1, 2, 3}, "x"))~",
        R"~(removed(setmetatable({}, { __len = function() return -1 end })))~",
        R"~(table.concat({1, 2.5, "x"}), table.concat({1, 2, 3}, ", "), table.concat({1, 2, 3}, "-", 2))~",
        R"~(table.concat({1, 2, 3}, "-", 2, 2), table.concat({1, 2, 3}, "-", 3, 2), table.concat({}, "x"))~",
        R"~(table.concat({1, {}, 3}))~",
        R"~(table.concat({1, 2}, "", 1, 3))~",
        R"~(table.concat({1, 2}, {}))~",
        R"~(table.concat({1, 2}, "", "x"))~",
        R"~(table.concat(setmetatable({}, { __index = function(_, k) return k end, __len = function() return 3 end }),
                         "-"))~",
        R"~(table.concat(setmetatable({}, { __index = function(_, k) return k end }), ",", 1, 3))~",
        R"~(table.concat(setmetatable({}, { __len = function() return 3 end }), ",", 1, 0))~",
        R"~(table.concat({}, "", math.maxinteger - 1, math.maxinteger))~",
    };
    // The reference state is described without a call scope. Only the sandbox runs inside one.
    for (const std::string& expression : cases) {
        // Names the failing expression in the message of any mismatch.
        SCOPED_TRACE(expression);
        // A fresh scope for each expression, so no expression runs in the scope left by the one
        // before it.
        ScriptCallScope scope(sandbox);
        // The sandbox result is described first, then the reference result, and the two texts must
        // be equal.
        EXPECT_EQ(Describe(sandbox, expression), Describe(reference, expression));
    }
}

// Each chunk would run for a very long time without a stop. For example, 25 lazy ".-" items
// against 60 "a" with a final "b" that never matches make the matcher try every way of splitting
// the 60 characters among the 25 items. Likewise, table.move over 1 to 2^40 would step through
// about 1.1 trillion indices.
TEST_F(LuaPatternsTest, LongCallsStopWithinTheBudget)
{
    // The number in this text has to agree with kSeconds.
    constexpr const char* kStopped = "script stopped: it ran longer than 0.05 seconds without returning";
    // The chunks cover every function in the sandbox's set, called directly, as a method and
    // through pcall. Running out of budget in any one of them must give the same stop.
    const std::vector<std::string> chunks = {
        R"~(string.find(("a"):rep(60), (".-"):rep(25) .. "b"))~",
        R"~(string.match(("a"):rep(60), (".-"):rep(25) .. "b"))~",
        R"~(string.gmatch(("a"):rep(60), (".-"):rep(25) .. "b")())~",
        R"~(string.gsub(("a"):rep(60), (".-"):rep(25) .. "b", ""))~",
        R"~(local s = ("a"):rep(60) s:find((".-"):rep(25) .. "b"))~",
        R"~(string.find(("a"):rep(200), ("a*"):rep(20) .. "b"))~",
        R"~(string.match(("x"):rep(1e6), ("x"):rep(1e3) .. "y"))~",
        // Each step over a huge set, each match's huge replacement.
        R"~(string.find(("a"):rep(3000), hugeSet))~",
        R"~(string.find(("a"):rep(3000), hugeFrontier))~",
        R"~(string.gsub(("a"):rep(1000), "(x*)", hugeReplacement))~",
        R"~(table.move({}, 1, 2^40, 1, {}))~",
        R"~(table.move({}, 1, 2^40, 1))~",
        R"~(table.insert(setmetatable({}, { __len = function() return 2^40 end }), 1, 0))~",
        R"~(table.remove(setmetatable({}, { __len = function() return 2^40 end }), 1))~",
        // Every integer from the least on: the count of elements to move is past any signed one.
        R"~(table.remove(setmetatable({}, { __len = function() return math.maxinteger end }), math.mininteger))~",
        R"~(table.concat(setmetatable({}, { __index = type }), "", 1, 2^40))~",
        // The stop outlives a pcall that catches it.
        R"~(pcall(string.find, ("a"):rep(60), (".-"):rep(25) .. "b") while true do end)~",
        R"~(pcall(table.move, {}, 1, 2^40, 1, {}) local n = 0 while true do n = n + 1 end)~",
    };
    // Made outside the budget, which then goes to the call alone.
    ASSERT_EQ(luaL_dostring(sandbox, "hugeSet = '[' .. ('%d'):rep(2e6) .. 'a]*$' "
                                     "hugeFrontier = '%f[' .. ('%d'):rep(2e6) .. 'b]' "
                                     "hugeReplacement = ('%1'):rep(1e6)"),
              LUA_OK);
    // Each chunk runs through RunInSandbox, so its budget starts only inside the call scope and
    // not while the huge strings above were built.
    for (const std::string& chunk : chunks) {
        SCOPED_TRACE(chunk);
        // The stop carries the place of the call that ran out, as the hook's does.
        const std::string error = RunInSandbox(chunk);
        // The message is searched, not compared whole, because of the place prefix in front of it.
        // The full text is printed when the search fails.
        EXPECT_NE(error.find(kStopped), std::string::npos) << error;
    }
}

// Each pair gives a chunk and the text that RunInSandbox's result must end with. "returned" means
// the chunk ran without error. An empty piece with an empty separator gives "" for any count, even
// math.maxinteger. Counts whose total size is out of range are refused as too large, while sizes
// in range but over the 64 MiB cap fail for memory. For example, 2^26 - 1 separators of "xy" come
// to just under 2^27 bytes.
TEST_F(LuaPatternsTest, RepeatingNothingIsEmptyAtOnceAndTooMuchIsRefused)
{
    const std::vector<std::pair<std::string, std::string>> cases = {
        {R"~(assert(string.rep("", math.maxinteger) == ""))~", "returned"},
        {R"~(assert(string.rep("", math.maxinteger, "") == ""))~", "returned"},
        {R"~(assert(("").rep("", 2^53, "") == ""))~", "returned"},
        {R"~(string.rep("x", math.maxinteger))~", "resulting string too large"},
        {R"~(string.rep("x", 2^40, ","))~", "resulting string too large"},
        {R"~(string.rep("", 2^40, ","))~", "resulting string too large"},
        {R"~(string.rep("x", 2^27))~", "not enough memory"},
        {R"~(string.rep("", 2^26, "xy"))~", "not enough memory"},
    };
    for (const auto& [chunk, outcome] : cases) {
        SCOPED_TRACE(chunk);
        // EndsWith lets error texts match whatever place prefix they carry. "returned" is compared
        // as the whole result, since nothing comes before it.
        EXPECT_THAT(RunInSandbox(chunk), ::testing::EndsWith(outcome));
    }
}

TEST_F(LuaPatternsTest, ReplacingNothingInAHugeTextTakesNoCopyUnderTheHostsCap)
{
    // Near half the cap: a copy of the text, or a buffer growing to it, would
    // not fit beside it. Anchored, so that the matching itself is quick.
    constexpr double kGenerousSeconds = 60.0;
    // A state of its own, separate from the fixture's, with the host's memory limit. The text
    // alone, 120 MiB, is already far over the fixture's 64 MiB kCap. The generous time keeps the
    // budget out of the result, so only memory decides it.
    lua_State* L = NewSandboxState({kScriptHostLimits.memoryBytes, kGenerousSeconds});
    // The same safe library set as the fixture's sandbox, so the gsub under test is the sandbox's
    // own.
    OpenSafeLibs(L);
    {
        // The scope is closed by the end of this block, before CloseSandboxState runs, so it never
        // outlives its state.
        ScriptCallScope scope(L);
        // '^y' fails at position 1 and, because it is anchored, is tried nowhere else, so n is 0.
        // Equal %p addresses show that gsub returned the subject itself rather than a copy, which
        // gives "true 0".
        EXPECT_EQ(ChunkText(L, "local s = ('x'):rep(120 * 1024 * 1024) "
                               "local r, n = s:gsub('^y', 'z') "
                               "return tostring(string.format('%p', r) == string.format('%p', s)) .. ' ' .. n"),
                  "true 0");
    }
    // Closes the state here because it was made here and is not one of the fixture's pointers that
    // TearDown closes.
    CloseSandboxState(L);
}

TEST_F(LuaPatternsTest, TheStringMetatableIsLocked)
{
    // getmetatable on a string gives back the string "string" rather than the metatable table, so
    // a script cannot reach the table to change it.
    EXPECT_EQ(Describe(sandbox, R"~(getmetatable(""))~"), "true | string:string");
    // Methods still work through the locked metatable. An empty result is shown as "string:" with
    // nothing after the colon.
    EXPECT_EQ(Describe(sandbox, R"~((""):upper(), ("x"):rep(2))~"), "true | string: | string:xx");
}

} // namespace
} // namespace qel::test
