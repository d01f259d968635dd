// Script property values between an entity's stored overrides
// (ScriptProperty) and Lua values.
#pragma once

#include "world/Entity.h"

#include <lua.hpp>

namespace qel {

// Pushes the value: a whole number below 1e15 in magnitude as an integer,
// any other number as a float, a colour as a new table {r, g, b}.
void PushScriptProperty(lua_State* L, const ScriptProperty& property);
// Reads the value on the stack top into property: a number, a boolean, a
// string, or a table of length 3 (a colour). False, with property
// unchanged, for anything else. A table's length honours "__len", which may
// run script code: call it inside a protected call.
bool ReadScriptProperty(lua_State* L, ScriptProperty& property);

} // namespace qel
