// The Lua API's registration tables: the functions of the global "Qel"
// table and the methods of entity handles. The script host registers both
// when it creates its state; adding a function means adding one record to
// a table in ScriptApi.cpp.
#pragma once

#include <glm/vec3.hpp>
#include <lua.hpp>

namespace qel {

// Null-terminated {Lua name, native function} records.
extern const luaL_Reg qelFuncs[];
extern const luaL_Reg entityMethods[];

// Qel.Log, which is also the global print.
int F_Log(lua_State* L);

// Three numbers from first on, any value.
glm::vec3 CheckVec3(lua_State* L, int first);
// A number at arg, or numbers from first on, that a level can hold: an
// infinity, NaN or a value beyond a float's range is an argument error.
float CheckFiniteFloat(lua_State* L, int arg);
glm::vec3 CheckFiniteVec3(lua_State* L, int first);
// Pushes the three numbers; returns 3.
int PushVec3(lua_State* L, const glm::vec3& v);
// Qel.Raycast (ScriptSolids.cpp).
int F_Raycast(lua_State* L);

} // namespace qel
