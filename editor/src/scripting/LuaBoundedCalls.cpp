// string.rep filled by doubling copies, empty at once when nothing is to
// repeat; table.insert, remove, concat and move element by element, and
// table.sort as Lua's own quicksort, each with a look at the time budget as
// it goes.
#include "scripting/LuaBoundedCalls.h"

#include "scripting/LuaSandbox.h"
#include "scripting/LuaSizes.h"

#include <lua.hpp>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstring>
#include <initializer_list>
#include <optional>

namespace qel {

namespace {

// Lua's sort picks a random pivot only in ranges longer than this.
constexpr unsigned kRandomPivotItems = 100;
// A partition leaving one side shorter than the other's 1/128th turns the
// random pivots on.
constexpr unsigned kImbalanceRatio = 128;
constexpr const char* kInvalidOrder = "invalid order function for sorting";

// The metamethods a value other than a table needs to stand in for one.
const std::initializer_list<const char*> kReadableList = {"__index", "__len"};
const std::initializer_list<const char*> kWritableList = {"__index", "__newindex", "__len"};

int Rep(lua_State* L)
{
    std::size_t length = 0;
    std::size_t separatorLength = 0;
    const char* text = luaL_checklstring(L, 1, &length);
    // A count given as a string is read whole to convert it.
    CountScriptWork(L, lua_type(L, 2) == LUA_TSTRING ? lua_rawlen(L, 2) : 0);
    const lua_Integer count = luaL_checkinteger(L, 2);
    const char* separator = luaL_optlstring(L, 3, "", &separatorLength);
    const std::optional<std::size_t> repeated = RepeatedLength(length, separatorLength, count);
    if (!repeated) return luaL_error(L, "resulting string too large");
    const std::size_t total = *repeated;
    if (total == 0) {
        lua_pushliteral(L, "");
        return 1;
    }
    // Beyond the memory cap the buffer itself is refused: "not enough memory".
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

// a + b wrapping around as Lua's integers do.
lua_Integer WrappingAdd(lua_Integer a, lua_Unsigned b)
{
    return static_cast<lua_Integer>(static_cast<lua_Unsigned>(a) + b);
}

// count elements of the table at source from first on to the table at
// destination from to on, the first one first or, for ranges where that
// would overwrite what is still to be read, the last one first, looking at
// the clock as it goes. The count is unsigned: a range may span every
// integer but one, as Lua's own loops walk it.
void CopyElements(lua_State* L, int source, lua_Integer first, lua_Unsigned count, int destination, lua_Integer to,
                  bool forward)
{
    ScriptTimePoll poll(L);
    for (lua_Unsigned i = 0; i < count; ++i) {
        poll.Step();
        const lua_Unsigned offset = forward ? i : count - 1 - i;
        lua_geti(L, source, WrappingAdd(first, offset));
        lua_seti(L, destination, WrappingAdd(to, offset));
    }
}

// table.move(a1, f, e, t [, a2]): a2[t], ... = a1[f], ..., a1[e]; the order
// of the copies lets the ranges overlap.
int Move(lua_State* L)
{
    const lua_Integer first = luaL_checkinteger(L, 2);
    const lua_Integer last = luaL_checkinteger(L, 3);
    const lua_Integer to = luaL_checkinteger(L, 4);
    const int destination = lua_isnoneornil(L, 5) ? 1 : 5;
    CheckTableLike(L, 1, {"__index"});
    CheckTableLike(L, destination, {"__newindex"});
    if (last >= first) {
        luaL_argcheck(L, first > 0 || last < LUA_MAXINTEGER + first, 3, "too many elements to move");
        const lua_Integer count = last - first + 1;
        luaL_argcheck(L, to <= LUA_MAXINTEGER - count + 1, 4, "destination wrap around");
        const bool forward = to > last || to <= first || (destination != 1 && lua_compare(L, 1, destination, LUA_OPEQ) == 0);
        CopyElements(L, 1, first, static_cast<lua_Unsigned>(count), destination, to, forward);
    }
    lua_pushvalue(L, destination);
    return 1;
}

// The length of a table argument as Lua's table functions take it.
lua_Integer TableLength(lua_State* L, std::initializer_list<const char*> metamethods)
{
    CheckTableLike(L, 1, metamethods);
    return luaL_len(L, 1);
}

// position - 1 as Lua's bounds checks count it: without overflow, and huge
// for any position below 1.
lua_Unsigned Offset(lua_Integer position)
{
    return static_cast<lua_Unsigned>(position) - 1u;
}

// table.insert(list, [position,] value): the elements from position on move
// up one.
int Insert(lua_State* L)
{
    const lua_Integer end = WrappingAdd(TableLength(L, kWritableList), 1);  // the first empty element
    lua_Integer position = end;
    switch (lua_gettop(L)) {
    case 2:
        break;
    case 3: {
        position = luaL_checkinteger(L, 2);
        luaL_argcheck(L, Offset(position) < static_cast<lua_Unsigned>(end), 2, "position out of bounds");
        if (position < end)
            CopyElements(L, 1, position, static_cast<lua_Unsigned>(end - position), 1, position + 1, false);
        break;
    }
    default:
        return luaL_error(L, "wrong number of arguments to 'insert'");
    }
    lua_seti(L, 1, position);
    return 0;
}

// table.remove(list [, position]): the element at position, the ones after
// it moved down one.
int Remove(lua_State* L)
{
    const lua_Integer size = TableLength(L, kWritableList);
    lua_Integer position = luaL_optinteger(L, 2, size);
    // Lua names the list as the argument at fault.
    if (position != size)
        luaL_argcheck(L, Offset(position) <= static_cast<lua_Unsigned>(size), 1, "position out of bounds");
    lua_geti(L, 1, position);
    if (position < size) {
        // Unsigned: from math.mininteger under a lying length the count
        // exceeds every signed integer.
        CopyElements(L, 1, position + 1, static_cast<lua_Unsigned>(size) - static_cast<lua_Unsigned>(position), 1,
                     position, true);
        position = size;
    }
    lua_pushnil(L);
    lua_seti(L, 1, position);
    return 1;
}

void AddElement(lua_State* L, luaL_Buffer& out, lua_Integer i)
{
    lua_geti(L, 1, i);
    if (lua_isstring(L, -1) == 0)
        luaL_error(L, "invalid value (%s) at index %I in table for 'concat'", luaL_typename(L, -1),
                   static_cast<LUAI_UACINT>(i));
    luaL_addvalue(&out);
}

// table.concat(list [, separator [, first [, last]]]).
int Concat(lua_State* L)
{
    lua_Integer last = TableLength(L, kReadableList);
    std::size_t separatorLength = 0;
    const char* separator = luaL_optlstring(L, 2, "", &separatorLength);
    lua_Integer i = luaL_optinteger(L, 3, 1);
    last = luaL_optinteger(L, 4, last);
    luaL_Buffer out;
    luaL_buffinit(L, &out);
    ScriptTimePoll poll(L);
    for (; i < last; ++i) {
        poll.Step();
        AddElement(L, out, i);
        luaL_addlstring(&out, separator, separatorLength);
    }
    if (i == last) AddElement(L, out, i);
    luaL_pushresult(&out);
    return 1;
}

// Lua's own quicksort step for step, so that ties and what an invalid order
// function does come out as Lua's, over the list at stack index 1 with the
// comparator at 2 (nil for "<"), each comparison a step of the poll.
class ListSort
{
public:
    using Index = unsigned int;

    explicit ListSort(lua_State* L) : m_L(L), m_Comparator(!lua_isnil(L, 2)), m_Poll(L) {}

    // Sorts [lo, up]; random pivots, from rnd, only once a partition came
    // out badly unbalanced (rnd 0 is none).
    void Sort(Index lo, Index up, unsigned rnd)
    {
        while (lo < up) {
            Get(lo);
            Get(up);
            if (Less(-1, -2)) Set2(lo, up);
            else lua_pop(m_L, 2);
            if (up - lo == 1) return;
            Index p = (up - lo < kRandomPivotItems || rnd == 0) ? (lo + up) / 2 : ChoosePivot(lo, up, rnd);
            Get(p);
            Get(lo);
            if (Less(-2, -1)) {
                Set2(p, lo);
            } else {
                lua_pop(m_L, 1);
                Get(up);
                if (Less(-1, -2)) Set2(p, up);
                else lua_pop(m_L, 2);
            }
            if (up - lo == 2) return;
            Get(p);
            lua_pushvalue(m_L, -1);
            Get(up - 1);
            Set2(p, up - 1);
            p = Partition(lo, up);
            // The shorter side recursively, the longer one in this loop.
            Index shorter = 0;
            if (p - lo < up - p) {
                Sort(lo, p - 1, rnd);
                shorter = p - lo;
                lo = p + 1;
            } else {
                Sort(p + 1, up, rnd);
                shorter = up - p;
                up = p - 1;
            }
            if ((up - lo) / kImbalanceRatio > shorter) rnd = RandomPivotSeed();
        }
    }

private:
    void Get(Index i) { lua_geti(m_L, 1, i); }

    // list[i] := the stack top, list[j] := the value below it; pops both.
    void Set2(Index i, Index j)
    {
        lua_seti(m_L, 1, i);
        lua_seti(m_L, 1, j);
    }

    bool Less(int a, int b)
    {
        m_Poll.Step();
        if (!m_Comparator) return lua_compare(m_L, a, b, LUA_OPLT) != 0;
        lua_pushvalue(m_L, 2);
        lua_pushvalue(m_L, a - 1);
        lua_pushvalue(m_L, b - 2);
        lua_call(m_L, 2, 1);
        const bool less = lua_toboolean(m_L, -1) != 0;
        lua_pop(m_L, 1);
        return less;
    }

    // With the pivot P on the stack top and list[lo] <= P == list[up - 1]
    // <= list[up]: orders [lo, up] around P and returns P's place.
    Index Partition(Index lo, Index up)
    {
        Index i = lo;
        Index j = up - 1;
        for (;;) {
            while (Get(++i), Less(-1, -2)) {
                if (i == up - 1) luaL_error(m_L, "%s", kInvalidOrder);
                lua_pop(m_L, 1);
            }
            while (Get(--j), Less(-3, -1)) {
                if (j < i) luaL_error(m_L, "%s", kInvalidOrder);
                lua_pop(m_L, 1);
            }
            if (j < i) {
                lua_pop(m_L, 1);
                Set2(up - 1, i);
                return i;
            }
            Set2(i, j);
        }
    }

    // A place in the middle half of [lo, up].
    static Index ChoosePivot(Index lo, Index up, unsigned rnd)
    {
        const Index quarter = (up - lo) / 4;
        return rnd % (quarter * 2) + lo + quarter;
    }

    static unsigned RandomPivotSeed()
    {
        return static_cast<unsigned>(std::chrono::steady_clock::now().time_since_epoch().count());
    }

    lua_State* m_L;
    bool m_Comparator;
    ScriptTimePoll m_Poll;
};

// table.sort(list [, comparator]).
int Sort(lua_State* L)
{
    const lua_Integer n = TableLength(L, kWritableList);
    if (n > 1) {
        luaL_argcheck(L, n < INT_MAX, 1, "array too big");
        if (!lua_isnoneornil(L, 2)) luaL_checktype(L, 2, LUA_TFUNCTION);
        lua_settop(L, 2);
        ListSort(L).Sort(1, static_cast<ListSort::Index>(n), 0);
    }
    return 0;
}

} // namespace

// ---- Public functions ---------------------------------------------------

void InstallBoundedCalls(lua_State* L, int stringTable, int tableLibrary)
{
    stringTable = lua_absindex(L, stringTable);
    tableLibrary = lua_absindex(L, tableLibrary);
    lua_pushcfunction(L, Rep);
    lua_setfield(L, stringTable, "rep");
    static const luaL_Reg kTableFunctions[] = {
        {"insert", Insert}, {"remove", Remove}, {"concat", Concat},
        {"move", Move},     {"sort", Sort},     {nullptr, nullptr},
    };
    lua_pushvalue(L, tableLibrary);
    luaL_setfuncs(L, kTableFunctions, 0);
    lua_pop(L, 1);
}

} // namespace qel
