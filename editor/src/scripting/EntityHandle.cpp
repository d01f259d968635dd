// Entity handles and their metamethods.
#include "scripting/EntityHandle.h"

#include "scripting/ScriptRuntime.h"

#include <cstring>
#include <string>

namespace qel {

namespace {

constexpr const char* kGone = "this object no longer exists (was it destroyed?)";
// The user value that holds the level a handle was made in.
constexpr int kLevelValue = 1;

// The level of the handle at index (checked to be a handle).
lua_Integer HandleLevel(lua_State* L, int index)
{
    lua_getiuservalue(L, index, kLevelValue);
    const lua_Integer level = lua_tointeger(L, -1);
    lua_pop(L, 1);
    return level;
}

bool MadeInRunningLevel(lua_State* L, int index)
{
    return g_Rt != nullptr && HandleLevel(L, index) == static_cast<lua_Integer>(g_Rt->LevelGeneration());
}

// The live entity of the handle at index, or null.
Entity* FindHandleEntity(lua_State* L, int index)
{
    const std::uint32_t id = CheckEntityId(L, index);
    return MadeInRunningLevel(L, index) ? g_Rt->FindEntity(id) : nullptr;
}

} // namespace

void PushEntityHandle(lua_State* L, std::uint32_t id)
{
    void* block = lua_newuserdatauv(L, sizeof(std::uint32_t), 1);
    std::memcpy(block, &id, sizeof id);
    lua_pushinteger(L, g_Rt != nullptr ? static_cast<lua_Integer>(g_Rt->LevelGeneration()) : 0);
    lua_setiuservalue(L, -2, kLevelValue);
    luaL_setmetatable(L, kEntityMetatable);
}

std::uint32_t CheckEntityId(lua_State* L, int index)
{
    std::uint32_t id = 0;
    std::memcpy(&id, luaL_checkudata(L, index, kEntityMetatable), sizeof id);
    return id;
}

std::uint32_t CheckLevelEntityId(lua_State* L, int index)
{
    const std::uint32_t id = CheckEntityId(L, index);
    if (!MadeInRunningLevel(L, index)) luaL_error(L, "%s", kGone);
    return id;
}

Entity* CheckEntity(lua_State* L, int index)
{
    Entity* entity = FindHandleEntity(L, index);
    if (entity == nullptr) luaL_error(L, "%s", kGone);
    return entity;
}

bool IsLiveHandle(lua_State* L, int index)
{
    return FindHandleEntity(L, index) != nullptr;
}

int E_Eq(lua_State* L)
{
    const bool equal = CheckEntityId(L, 1) == CheckEntityId(L, 2) && HandleLevel(L, 1) == HandleLevel(L, 2);
    lua_pushboolean(L, equal);
    return 1;
}

int E_ToString(lua_State* L)
{
    const Entity* entity = FindHandleEntity(L, 1);
    // A copy: the allocation below may run finalizers that change the entity list.
    const std::string name = entity != nullptr ? entity->name : "destroyed";
    lua_pushfstring(L, "Entity(%s)", name.c_str());
    return 1;
}

} // namespace qel
