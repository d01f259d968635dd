// string.rep filled by doubling copies, empty at once when nothing is to
// repeat; table.move element by element with a look at the time budget
// every so many elements.
#include "scripting/LuaBoundedCalls.h"

#include "scripting/LuaSandbox.h"

#include <lua.hpp>

#include <algorithm>
#include <climits>
#include <cstring>

namespace qel {

namespace {

// Elements table.move copies between two looks at the clock.
constexpr lua_Integer kElementsPerTimeCheck = 1024;
// Lua's own limit for a repeated string; longer is "resulting string too large".
constexpr std::size_t kMaxResultBytes = INT_MAX;

int Rep(lua_State* L)
{
    std::size_t length = 0;
    std::size_t separatorLength = 0;
    const char* text = luaL_checklstring(L, 1, &length);
    const lua_Integer count = luaL_checkinteger(L, 2);
    const char* separator = luaL_optlstring(L, 3, "", &separatorLength);
    const std::size_t unit = length + separatorLength;
    if (count <= 0 || unit == 0) {
        lua_pushliteral(L, "");
        return 1;
    }
    const auto n = static_cast<std::size_t>(count);
    if (unit < length || unit > kMaxResultBytes / n) return luaL_error(L, "resulting string too large");
    // Beyond the memory cap the buffer itself is refused: "not enough memory".
    const std::size_t total = n * length + (n - 1) * separatorLength;
    luaL_Buffer out;
    char* bytes = luaL_buffinitsize(L, &out, total);
    std::memcpy(bytes, text, length);
    std::size_t filled = length;
    if (filled < total) {
        std::memcpy(bytes + filled, separator, separatorLength);
        filled += separatorLength;
    }
    // The result repeats with period unit, and filled stays a multiple of it.
    while (filled < total) {
        const std::size_t chunk = std::min(filled, total - filled);
        std::memcpy(bytes + filled, bytes, chunk);
        filled += chunk;
    }
    luaL_pushresultsize(&out, total);
    return 1;
}

// A table, or a value whose metatable gives the metamethod the access needs.
void CheckTableLike(lua_State* L, int arg, const char* metamethod)
{
    if (lua_type(L, arg) == LUA_TTABLE) return;
    if (lua_getmetatable(L, arg) != 0) {
        const bool usable = lua_getfield(L, -1, metamethod) != LUA_TNIL;
        lua_pop(L, 2);
        if (usable) return;
    }
    luaL_checktype(L, arg, LUA_TTABLE);
}

// table.move(a1, f, e, t [, a2]): a2[t], ... = a1[f], ..., a1[e]; the order
// of the copies lets the ranges overlap.
int Move(lua_State* L)
{
    CheckTableLike(L, 1, "__index");
    const lua_Integer first = luaL_checkinteger(L, 2);
    const lua_Integer last = luaL_checkinteger(L, 3);
    const lua_Integer to = luaL_checkinteger(L, 4);
    const int destination = lua_isnoneornil(L, 5) ? 1 : 5;
    CheckTableLike(L, destination, "__newindex");
    if (last >= first) {
        luaL_argcheck(L, first > 0 || last < LUA_MAXINTEGER + first, 3, "too many elements to move");
        const lua_Integer count = last - first + 1;
        luaL_argcheck(L, to <= LUA_MAXINTEGER - count + 1, 4, "destination wrap around");
        const bool forward = to > last || to <= first || (destination != 1 && lua_compare(L, 1, destination, LUA_OPEQ) == 0);
        for (lua_Integer i = 0; i < count; ++i) {
            if (i % kElementsPerTimeCheck == kElementsPerTimeCheck - 1) CheckScriptTime(L);
            const lua_Integer offset = forward ? i : count - 1 - i;
            lua_geti(L, 1, first + offset);
            lua_seti(L, destination, to + offset);
        }
    }
    lua_pushvalue(L, destination);
    return 1;
}

} // namespace

// ---- Public functions ---------------------------------------------------

void InstallBoundedCalls(lua_State* L, int stringTable, int tableLibrary)
{
    stringTable = lua_absindex(L, stringTable);
    tableLibrary = lua_absindex(L, tableLibrary);
    lua_pushcfunction(L, Rep);
    lua_setfield(L, stringTable, "rep");
    lua_pushcfunction(L, Move);
    lua_setfield(L, tableLibrary, "move");
}

} // namespace qel
