// The Qel table's and the handles' function tables.
#include "scripting/LuaHandles.h"

namespace qel {

void PushFunctionTable(lua_State* L, const luaL_Reg* records)
{
    int count = 0;
    while (records[count].name != nullptr) ++count;
    // Counts records up to the entry with a null name, which must end the array, so the table is
    // sized for every function before luaL_setfuncs fills it.
    lua_createtable(L, 0, count);
    luaL_setfuncs(L, records, 0);
}

void NewHandleMetatable(lua_State* L, const char* name, const luaL_Reg* methods, lua_CFunction toString)
{
    luaL_newmetatable(L, name);
    PushFunctionTable(L, methods);
    // The stack holds the metatable beneath the method table, hence -2.
    lua_setfield(L, -2, "__index");
    lua_pushcfunction(L, toString);
    lua_setfield(L, -2, "__tostring");
    lua_pushstring(L, name);
    // A __metatable field makes getmetatable return the name and makes setmetatable raise an error
    // for these handles.
    lua_setfield(L, -2, "__metatable");
}

} // namespace qel
