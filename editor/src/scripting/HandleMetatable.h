// The locked metatable of a kind of handle (an entity, a timer): its
// methods, its metamethods, and a lock, so getmetatable on a handle gives
// the kind's name rather than the table: a script must not give every
// handle a finalizer or new methods.
#pragma once

#include <lua.hpp>

namespace qel {

// Registers the metatable name: "__index" a table of the methods, the
// metamethods (e.g. "__eq", "__tostring"), "__metatable" the name. Both
// lists end with {nullptr, nullptr}. Leaves the stack as it was.
void RegisterHandleMetatable(lua_State* L, const char* name, const luaL_Reg* methods, const luaL_Reg* metamethods);

} // namespace qel
