// The gamepad queries of the Qel table. An unknown name raises an argument
// error that names it: a misspelt button would otherwise never read as held.
#include "scripting/GamepadApi.h"

#include "core/Gamepad.h"
#include "gameplay/GamepadNames.h"
#include "scripting/ScriptRuntime.h"

namespace qel {

namespace {

// The number of the name the table knows, or Lua's argument error.
int CheckName(lua_State* L, int (*lookup)(const std::string&), const char* what)
{
    const char* name = luaL_checkstring(L, 1);
    if (g_Rt == nullptr || g_Rt->world == nullptr) luaL_error(L, "no game is running");
    const int number = lookup(name);
    if (number < 0) luaL_argerror(L, 1, lua_pushfstring(L, "unknown gamepad %s \"%s\"", what, name));
    return number;
}

} // namespace

int F_GamepadDown(lua_State* L)
{
    const int button = CheckName(L, GamepadButtonFromName, "button");
    lua_pushboolean(L, Gamepad::ButtonDown(static_cast<GamepadButton>(button)));
    return 1;
}

int F_GamepadAxis(lua_State* L)
{
    const int axis = CheckName(L, GamepadAxisFromName, "axis");
    lua_pushnumber(L, static_cast<lua_Number>(Gamepad::Axis(static_cast<GamepadAxis>(axis))));
    return 1;
}

} // namespace qel
