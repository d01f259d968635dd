// Qel.GamepadDown and Qel.GamepadAxis: the pad in use as scripts read it,
// by the standard button and axis names. Registered in ScriptApi.cpp's
// table.
#pragma once

#include <lua.hpp>

namespace qel {

// Qel.GamepadDown(name) -> true while the button is held on the pad in use.
int F_GamepadDown(lua_State* L);
// Qel.GamepadAxis(name) -> a stick's position (-1..1, dead zone applied) or
// a trigger's (0..1); 0 without a pad.
int F_GamepadAxis(lua_State* L);

} // namespace qel
