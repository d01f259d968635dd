// Registering a kind of handle's locked metatable.
#include "scripting/HandleMetatable.h"

namespace qel {

void RegisterHandleMetatable(lua_State* L, const char* name, const luaL_Reg* methods, const luaL_Reg* metamethods)
{
    // Counting first sizes the method table exactly; the count stops at the entry whose name is
    // null.
    int count = 0;
    while (methods[count].name != nullptr) ++count;
    luaL_newmetatable(L, name);
    lua_createtable(L, 0, count);
    luaL_setfuncs(L, methods, 0);
    // This pops the method table into the metatable below it, so the metamethods set next land on
    // the metatable itself.
    lua_setfield(L, -2, "__index");
    luaL_setfuncs(L, metamethods, 0);
    lua_pushstring(L, name);
    lua_setfield(L, -2, "__metatable");
    lua_pop(L, 1);
}

} // namespace qel
