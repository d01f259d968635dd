// Entity handles and their metamethods.
#include "scripting/EntityHandle.h"

#include "scripting/ScriptRuntime.h"

#include <cstring>
#include <string>

namespace qel {

void PushEntityHandle(lua_State* L, std::uint32_t id)
{
    void* block = lua_newuserdatauv(L, sizeof(std::uint32_t), 0);
    std::memcpy(block, &id, sizeof id);
    luaL_setmetatable(L, kEntityMetatable);
}

std::uint32_t CheckEntityId(lua_State* L, int index)
{
    std::uint32_t id = 0;
    std::memcpy(&id, luaL_checkudata(L, index, kEntityMetatable), sizeof id);
    return id;
}

Entity* CheckEntity(lua_State* L, int index)
{
    const std::uint32_t id = CheckEntityId(L, index);
    Entity* entity = g_Rt != nullptr ? g_Rt->FindEntity(id) : nullptr;
    if (entity == nullptr) luaL_error(L, "this object no longer exists (was it destroyed?)");
    return entity;
}

int E_Eq(lua_State* L)
{
    const bool equal = CheckEntityId(L, 1) == CheckEntityId(L, 2);
    lua_pushboolean(L, equal);
    return 1;
}

int E_ToString(lua_State* L)
{
    const std::uint32_t id = CheckEntityId(L, 1);
    const Entity* entity = g_Rt != nullptr ? g_Rt->FindEntity(id) : nullptr;
    // A copy: the allocation below may run finalizers that change the entity list.
    const std::string name = entity != nullptr ? entity->name : "destroyed";
    lua_pushfstring(L, "Entity(%s)", name.c_str());
    return 1;
}

} // namespace qel
