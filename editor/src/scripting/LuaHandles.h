// The tables of native functions a script state is given: the Qel table's
// and the metatables of the handles scripts get (objects, timers, sounds),
// whose methods read through __index, with a name for tostring, locked so
// no script gives every handle of a kind a finalizer or new methods.
#pragma once

#include <lua.hpp>

namespace qel {

// A new table holding the records' functions, on the stack top.
void PushFunctionTable(lua_State* L, const luaL_Reg* records);

// Registers the metatable of a kind of handle under name (also what
// getmetatable gives) and leaves it on the stack top.
void NewHandleMetatable(lua_State* L, const char* name, const luaL_Reg* methods, lua_CFunction toString);

} // namespace qel
