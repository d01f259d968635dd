// The Lua API's registration tables: the functions of the global "Qel"
// table and the methods of entity handles. The script host registers both
// when it creates its state; adding a function means adding one record to
// a table in ScriptApi.cpp.
#pragma once

#include <lua.hpp>

namespace qel {

// Null-terminated {Lua name, native function} records.
extern const luaL_Reg qelFuncs[];
extern const luaL_Reg entityMethods[];

// Qel.Log, which is also the global print.
int F_Log(lua_State* L);
// Qel.Raycast (ScriptSolids.cpp).
int F_Raycast(lua_State* L);

} // namespace qel
