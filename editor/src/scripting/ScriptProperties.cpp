// Conversion of script property values to and from Lua.
#include "scripting/ScriptProperties.h"

#include <cmath>

namespace qel {

void PushScriptProperty(lua_State* L, const ScriptProperty& property)
{
    // Doubles below this magnitude convert to a Lua integer exactly.
    constexpr double kMaxIntegerMagnitude = 1e15;
    // Any type other than number, boolean or string falls to the default branch and is pushed as a
    // colour.
    switch (property.type) {
    case kPropNumber: {
        const double v = property.number;
        // 3.0 passes and pushes the integer 3, while 2.5 or 1e15 push a float. NaN fails floor(v)
        // == v and infinity fails the magnitude test, so both stay floats.
        if (std::floor(v) == v && std::fabs(v) < kMaxIntegerMagnitude)
            lua_pushinteger(L, static_cast<lua_Integer>(v));
        else
            lua_pushnumber(L, v);
        break;
    }
    case kPropBoolean:
        lua_pushboolean(L, property.boolean);
        break;
    case kPropString:
        lua_pushlstring(L, property.text.data(), property.text.size());
        break;
    default:
        // Each push makes a new table, so instances never share one colour table.
        lua_createtable(L, 3, 0);
        for (int i = 0; i < 3; ++i) {
            lua_pushnumber(L, property.color[i]);
            lua_rawseti(L, -2, i + 1);
        }
        break;
    }
}

bool ReadScriptProperty(lua_State* L, ScriptProperty& property)
{
    switch (lua_type(L, -1)) {
    case LUA_TNUMBER:
        property.type = kPropNumber;
        property.number = lua_tonumber(L, -1);
        return true;
    case LUA_TBOOLEAN:
        property.type = kPropBoolean;
        property.boolean = lua_toboolean(L, -1) != 0;
        return true;
    case LUA_TSTRING: {
        std::size_t length = 0;
        const char* text = lua_tolstring(L, -1, &length);
        property.type = kPropString;
        property.text.assign(text, length);
        return true;
    }
    case LUA_TTABLE: {
        // A length other than 3 returns before any field is written. luaL_len raises an error when
        // "__len" gives a non-integer.
        if (luaL_len(L, -1) != 3) return false;
        glm::vec3 color{0.0f};
        for (int i = 0; i < 3; ++i) {
            lua_rawgeti(L, -1, i + 1);
            // Raw reads skip "__index". A non-numeric element reads as 0, so {1, "x", 0.5} gives
            // (1, 0, 0.5).
            color[i] = static_cast<float>(lua_tonumberx(L, -1, nullptr));
            lua_pop(L, 1);
        }
        property.type = kPropColor;
        property.color = color;
        return true;
    }
    default:
        return false;
    }
}

} // namespace qel
