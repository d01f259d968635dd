// string.rep filled by doubling copies, empty at once when nothing is to
// repeat; table.move element by element with a look at the time budget
// every so many elements; table.sort as Lua sorts, long lists through a
// comparator that polls the time budget.
#include "scripting/LuaBoundedCalls.h"

#include "scripting/LuaSandbox.h"

#include <lua.hpp>

#include <algorithm>
#include <climits>
#include <cstring>
#include <initializer_list>

namespace qel {

namespace {

// Elements table.move copies between two looks at the clock.
constexpr lua_Integer kElementsPerTimeCheck = 1024;
// Lua's own limit for a repeated string; longer is "resulting string too large".
constexpr std::size_t kMaxResultBytes = INT_MAX;
// Items of a plain list Lua's own sort orders with no look at the clock:
// it ends within milliseconds, and the polling comparator would more than
// double its time.
constexpr lua_Unsigned kUncheckedSortItems = 1u << 14;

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

// A table, or a value whose metatable has every metamethod the access needs.
void CheckTableLike(lua_State* L, int arg, std::initializer_list<const char*> metamethods)
{
    if (lua_type(L, arg) == LUA_TTABLE) return;
    if (lua_getmetatable(L, arg) != 0) {
        const bool usable = std::all_of(metamethods.begin(), metamethods.end(), [L](const char* name) {
            lua_pushstring(L, name);
            const bool present = lua_rawget(L, -2) != LUA_TNIL;
            lua_pop(L, 1);
            return present;
        });
        lua_pop(L, 1);
        if (usable) return;
    }
    luaL_checktype(L, arg, LUA_TTABLE);
}

// table.move(a1, f, e, t [, a2]): a2[t], ... = a1[f], ..., a1[e]; the order
// of the copies lets the ranges overlap.
int Move(lua_State* L)
{
    CheckTableLike(L, 1, {"__index"});
    const lua_Integer first = luaL_checkinteger(L, 2);
    const lua_Integer last = luaL_checkinteger(L, 3);
    const lua_Integer to = luaL_checkinteger(L, 4);
    const int destination = lua_isnoneornil(L, 5) ? 1 : 5;
    CheckTableLike(L, destination, {"__newindex"});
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

// The comparator of a long sort given none: Lua's "<".
int PolledLessThan(lua_State* L)
{
    PollScriptTime(L);
    lua_pushboolean(L, lua_compare(L, 1, 2, LUA_OPLT));
    return 1;
}

// A C function given as a long sort's comparator, upvalue 1: it runs no
// instruction the hook would see.
int PolledComparator(lua_State* L)
{
    PollScriptTime(L);
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_insert(L, 1);
    lua_call(L, lua_gettop(L) - 1, 1);
    return 1;
}

// A table without a metatable, short enough for Lua's own sort.
bool ShortPlainList(lua_State* L, int arg)
{
    if (lua_type(L, arg) != LUA_TTABLE || lua_rawlen(L, arg) > kUncheckedSortItems) return false;
    if (lua_getmetatable(L, arg) == 0) return true;
    lua_pop(L, 1);
    return false;
}

// table.sort(list [, comparator]): Lua's own sort, upvalue 1, run in this
// very call, so its order, its checks and its errors (names and places
// included) are Lua's. A long list, or one with a metatable, gets a
// comparator that polls the time budget, unless a Lua function is given,
// whose instructions the hook sees.
int Sort(lua_State* L)
{
    constexpr int kList = 1;
    constexpr int kComparator = 2;
    const lua_CFunction luaSort = lua_tocfunction(L, lua_upvalueindex(1));
    if (lua_isnone(L, kList) || ShortPlainList(L, kList)) return luaSort(L);
    if (lua_isnoneornil(L, kComparator)) {
        lua_settop(L, kComparator);
        lua_pushcfunction(L, PolledLessThan);
        lua_replace(L, kComparator);
    } else if (lua_iscfunction(L, kComparator)) {
        lua_pushvalue(L, kComparator);
        lua_pushcclosure(L, PolledComparator, 1);
        lua_replace(L, kComparator);
    }
    return luaSort(L);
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
    lua_getfield(L, tableLibrary, "sort");
    lua_pushcclosure(L, Sort, 1);
    lua_setfield(L, tableLibrary, "sort");
}

} // namespace qel
