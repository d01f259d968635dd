// The QelEntity handle: a 4-byte Lua userdata holding an entity id, never a
// pointer, so it survives the world's entity list growing and shrinking.
// Ids restart in every level, so its user value holds the level it was
// made in: a handle kept across a level change names nothing.
// Pushing, checking and resolving handles, and their == and tostring.
#pragma once

#include <lua.hpp>

#include <cstdint>

namespace qel {

struct Entity;

// Name of the handle metatable in the registry (also its "__name").
constexpr const char* kEntityMetatable = "QelEntity";

// A new handle of id; two pushes of one id are equal under == but are
// distinct objects.
void PushEntityHandle(lua_State* L, std::uint32_t id);
// The id in the handle at index; Lua's argument error when it is no handle.
std::uint32_t CheckEntityId(lua_State* L, int index);
// The id of a handle made in the running level, or the error "this object
// no longer exists (was it destroyed?)".
std::uint32_t CheckLevelEntityId(lua_State* L, int index);
// The live entity of the handle at index, or the error "this object no
// longer exists (was it destroyed?)". Use the pointer at once: it is valid
// only until the entity list next changes.
Entity* CheckEntity(lua_State* L, int index);
// Whether the handle at index names a live entity of the running level.
bool IsLiveHandle(lua_State* L, int index);

// "__eq": handles of one id made in one level are equal.
int E_Eq(lua_State* L);
// "__tostring": Entity(<name>), or Entity(destroyed).
int E_ToString(lua_State* L);

} // namespace qel
