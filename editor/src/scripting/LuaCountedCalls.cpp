// Counting wrappers over Lua's own tonumber, rawequal, warn, math.max and
// min, string.byte, format, pack, packsize and unpack, utf8.len, offset,
// codepoint and codes, table.unpack and the string metatable's arithmetic.
// A unit is a byte read or a value pushed or walked. The rest of the
// libraries do constant work, allocate in proportion to their work (the
// sandbox's allocator counts that), or are the host's own and look at the
// clock themselves.
#include "scripting/LuaCountedCalls.h"

#include "scripting/LuaSandbox.h"
#include "scripting/LuaSizes.h"

#include <lua.hpp>

#include <cstddef>

namespace qel {

namespace {

// ---- Measures -----------------------------------------------------------

// Lua's own function that a wrapper stands for: its upvalue 1.
lua_CFunction Original(lua_State* L)
{
    return lua_tocfunction(L, lua_upvalueindex(1));
}

// Numbers convert to short texts: only real strings count.
std::size_t TextBytes(lua_State* L, int arg)
{
    return lua_type(L, arg) == LUA_TSTRING ? lua_rawlen(L, arg) : 0;
}

// An integer argument, or fallback where it is none; Lua's own function
// raises its errors for anything else.
lua_Integer IntegerArg(lua_State* L, int arg, lua_Integer fallback)
{
    int isInteger = 0;
    const lua_Integer value = lua_tointegerx(L, arg, &isInteger);
    return isInteger != 0 ? value : fallback;
}

// A position in a text of length bytes as utf8's functions read it: from
// the end when negative, 1 for the first byte.
lua_Integer TextPosition(lua_Integer position, std::size_t length)
{
    if (position >= 0) return position;
    if (position < -static_cast<lua_Integer>(length)) return 0;
    return static_cast<lua_Integer>(length) + position + 1;
}

// Positions need not fit a size: a distance beyond one is as good as any.
std::size_t Distance(lua_Integer from, lua_Integer to)
{
    const auto a = static_cast<lua_Unsigned>(from);
    const auto b = static_cast<lua_Unsigned>(to);
    return SaturatedSize(from < to ? b - a : a - b);
}

// The format or pattern a function works through.
std::size_t FirstText(lua_State* L)
{
    return TextBytes(L, 1);
}

// Arithmetic on a string converts it, reading it whole.
std::size_t Operands(lua_State* L)
{
    return TextBytes(L, 1) + TextBytes(L, 2);
}

// Two different strings of one length are compared byte by byte.
std::size_t EqualLengthTexts(lua_State* L)
{
    const std::size_t length = TextBytes(L, 1);
    const bool same = lua_topointer(L, 1) == lua_topointer(L, 2);
    return !same && length == TextBytes(L, 2) ? length : 0;
}

std::size_t Arguments(lua_State* L)
{
    return static_cast<std::size_t>(lua_gettop(L));
}

// utf8.len(s, i, j) decodes from i to j.
std::size_t Utf8Span(lua_State* L)
{
    const std::size_t length = TextBytes(L, 1);
    const lua_Integer first = TextPosition(IntegerArg(L, 2, 1), length);
    const lua_Integer last = TextPosition(IntegerArg(L, 3, -1), length);
    // Both are at least 0: the span fits a Lua integer.
    return last >= first ? SaturatedSize(static_cast<lua_Unsigned>(last - first) + 1u) : 0;
}

// ---- Wrappers -----------------------------------------------------------

using Measure = std::size_t (*)(lua_State* L);

// Counts the work its arguments promise, then runs Lua's function.
template <Measure measure>
int CountedBefore(lua_State* L)
{
    CountScriptWork(L, measure(L));
    return Original(L)(L);
}

// Runs Lua's function and counts the values it pushed.
int CountedResults(lua_State* L)
{
    const int results = Original(L)(L);
    CountScriptWork(L, static_cast<std::size_t>(results));
    return results;
}

// utf8.offset walks from its start to the position it returns, or to an
// end of the text when there is none: a text of continuation bytes is one
// long step.
int CountedOffset(lua_State* L)
{
    const std::size_t length = TextBytes(L, 1);
    const lua_Integer n = IntegerArg(L, 2, 0);
    const lua_Integer start =
        TextPosition(IntegerArg(L, 3, n >= 0 ? 1 : static_cast<lua_Integer>(length) + 1), length);
    const int results = Original(L)(L);
    const lua_Integer end = lua_isinteger(L, -1) ? lua_tointeger(L, -1) : (n >= 0 ? static_cast<lua_Integer>(length) : 0);
    CountScriptWork(L, Distance(start, end));
    return results;
}

// A step of the iterator utf8.codes returns (upvalue 1) skips continuation
// bytes up to the next character, or to the end.
int CountedCodeStep(lua_State* L)
{
    const std::size_t length = TextBytes(L, 1);
    const lua_Integer from = IntegerArg(L, 2, 0);
    const int results = Original(L)(L);
    const lua_Integer to = results > 0 ? lua_tointeger(L, -results) : static_cast<lua_Integer>(length);
    CountScriptWork(L, from >= 0 && from < to ? Distance(from, to) : 0);
    return results;
}

// utf8.codes with its iterator replaced by the counted step; upvalue 2 is
// the strict one's, 3 the lax one's.
int CountedCodes(lua_State* L)
{
    constexpr int kLaxArg = 2;
    const int step = lua_toboolean(L, kLaxArg) != 0 ? 3 : 2;
    const int results = Original(L)(L);
    lua_pushvalue(L, lua_upvalueindex(step));
    lua_replace(L, -results - 1);
    return results;
}

// ---- Installation ----------------------------------------------------------

// Replaces the function name of the table at index t with wrapper over it.
void Wrap(lua_State* L, int t, const char* name, lua_CFunction wrapper)
{
    lua_getfield(L, t, name);
    lua_pushcclosure(L, wrapper, 1);
    lua_setfield(L, t, name);
}

struct CountedFunction
{
    const char* library;  // null for a global function
    const char* name;
    lua_CFunction wrapper;
};

const CountedFunction kCounted[] = {
    {nullptr, "tonumber", CountedBefore<FirstText>},
    {nullptr, "rawequal", CountedBefore<EqualLengthTexts>},
    {nullptr, "warn", CountedBefore<Arguments>},
    {LUA_MATHLIBNAME, "max", CountedBefore<Arguments>},
    {LUA_MATHLIBNAME, "min", CountedBefore<Arguments>},
    {LUA_STRLIBNAME, "byte", CountedResults},
    {LUA_STRLIBNAME, "format", CountedBefore<FirstText>},
    {LUA_STRLIBNAME, "pack", CountedBefore<FirstText>},
    {LUA_STRLIBNAME, "packsize", CountedBefore<FirstText>},
    {LUA_STRLIBNAME, "unpack", CountedBefore<FirstText>},
    {LUA_UTF8LIBNAME, "len", CountedBefore<Utf8Span>},
    {LUA_UTF8LIBNAME, "offset", CountedOffset},
    {LUA_UTF8LIBNAME, "codepoint", CountedResults},
    {LUA_TABLIBNAME, "unpack", CountedResults},
};

constexpr const char* kStringArithmetic[] = {"__add", "__sub", "__mul", "__mod", "__pow", "__div", "__idiv", "__unm"};

// utf8.codes, with the counted steps of the iterators Lua's own returns
// for a strict and a lax walk as its upvalues 2 and 3.
void WrapCodes(lua_State* L, int utf8)
{
    lua_getfield(L, utf8, "codes");
    for (const bool lax : {false, true}) {
        lua_pushvalue(L, -1 - static_cast<int>(lax));
        lua_pushliteral(L, "");
        lua_pushboolean(L, lax);
        lua_call(L, 2, 1);
        lua_pushcclosure(L, CountedCodeStep, 1);
    }
    lua_pushcclosure(L, CountedCodes, 3);
    lua_setfield(L, utf8, "codes");
}

} // namespace

// ---- Public functions ---------------------------------------------------

void InstallCountedCalls(lua_State* L)
{
    lua_pushglobaltable(L);
    const int globals = lua_gettop(L);
    for (const CountedFunction& counted : kCounted) {
        if (counted.library != nullptr) lua_getfield(L, globals, counted.library);
        Wrap(L, lua_gettop(L), counted.name, counted.wrapper);
        if (counted.library != nullptr) lua_pop(L, 1);
    }
    lua_getfield(L, globals, LUA_UTF8LIBNAME);
    WrapCodes(L, lua_gettop(L));
    lua_pushliteral(L, "");
    lua_getmetatable(L, -1);
    for (const char* name : kStringArithmetic) Wrap(L, lua_gettop(L), name, CountedBefore<Operands>);
    lua_settop(L, globals - 1);
}

} // namespace qel
