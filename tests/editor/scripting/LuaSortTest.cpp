// The sandbox's table.sort, its own sort that looks at the time budget:
// the order (ties included) and the error texts of Lua's own sort, for
// short lists and long ones.
#include "LuaChunkText.h"

#include "scripting/LuaSandbox.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qel::test {
namespace {

// sorted(t, ...) sorts t by a direct call of table.sort under pcall and
// gives the error or every item with its type (1 and 1.0 tie, yet stay
// apart). ties(n) holds n keys in a fixed shuffle, every third one a
// float; words(n) the same as strings.
constexpr const char* kPrelude = R"~(
function sorted(t, ...)
  local ok, err = pcall(function(...) table.sort(...) end, t, ...)
  if not ok then return 'error: ' .. tostring(err) end
  local out = {}
  for i = 1, #t do out[i] = type(t[i]):sub(1, 1) .. tostring(t[i]) end
  return table.concat(out, ',')
end
function ties(n)
  local t = {}
  for i = 1, n do local k = i * 7919 % 101 t[i] = i % 3 == 0 and k + 0.0 or k end
  return t
end
function words(n)
  local t = {}
  for i = 1, n do t[i] = tostring(i * 7919 % 1009) end
  return t
end
)~";

// A list of many partitions.
constexpr const char* kLong = "20000";

TEST(LuaSort, OrdersAndErrorsAreLuasOwn)
{
    lua_State* reference = luaL_newstate();
    luaL_openlibs(reference);
    lua_State* sandbox = NewSandboxState({256u * 1024u * 1024u, 60.0});
    OpenSafeLibs(sandbox);
    for (lua_State* L : {reference, sandbox}) ASSERT_EQ(luaL_dostring(L, kPrelude), LUA_OK);

    const std::string n = kLong;
    const std::vector<std::string> chunks = {
        "return sorted({3, 1, 2}) .. ' | ' .. sorted({}) .. ' | ' .. sorted({2, 1}, nil, 'extra')",
        "return sorted(ties(50))",
        "return sorted(ties(" + n + "))",
        "return sorted(words(" + n + "))",
        "return sorted(ties(" + n + "), function(a, b) return a > b end)",
        "return sorted(ties(" + n + "), rawequal)",
        "return sorted(ties(" + n + "), math.ult)",
        "local t = ties(" + n + ") t[5000] = 2.5 return sorted(t, math.ult)",
        "local t = ties(" + n + ") t[7] = 'x' return sorted(t)",
        "return sorted({1, 'x', 2})",
        "return sorted({3, 2, 1}, function() return true end)",
        "return sorted(ties(" + n + "), function() return true end)",
        "return sorted(nil)",
        "return sorted('abc')",
        "return sorted({3, 2, 1}, 5)",
        "return sorted(ties(" + n + "), false)",
        "return sorted({1}, 5) .. sorted({}, false)",
        "return sorted(setmetatable({}, { __len = function() return 2.5 end }))",
        "local back = ties(" + n + ") "
        "return sorted(setmetatable({}, { __index = back, __newindex = back, __len = function() return #back end }))",
        "return sorted(setmetatable({}, { __len = function() return 2^31 end }))",
        "return sorted(setmetatable({}, { __len = function() return 2^31 - 2 end }))",
        "return sorted(ties(" + n + "), function(a, b) if a == 50 then error('boom') end return a < b end)",
        "return sorted(ties(" + n + "), function(a, b) return a < b and 0 or nil end)",
        "local lt = { __lt = function(a, b) return a[1] < b[1] end, "
        "__tostring = function(a) return tostring(a[1]) end } "
        "local t = {} for i, k in ipairs(ties(" + n + ")) do t[i] = setmetatable({ k }, lt) end "
        "return sorted(t)",
        "local back = { 3, 1, 2 } "
        "return sorted(setmetatable({}, { __index = back, __newindex = back, __len = function() return #back end }))",
    };
    for (const std::string& chunk : chunks) {
        SCOPED_TRACE(chunk);
        const std::string expected = ChunkText(reference, chunk);
        ScriptCallScope scope(sandbox);
        const std::string got = ChunkText(sandbox, chunk);
        EXPECT_TRUE(got == expected) << "sandbox:   " << got.substr(0, 300) << "\nreference: " << expected.substr(0, 300);
    }
    lua_close(reference);
    CloseSandboxState(sandbox);
}

} // namespace
} // namespace qel::test
