// The script host's solid objects: the play session's solid index without
// the objects destroyed so far, Qel.Raycast, and OnTouch and OnTouchEnd
// after the frame's moves.
#include "scripting/ScriptApi.h"
#include "scripting/ScriptRuntime.h"

#include "gameplay/Raycast.h"
#include "scripting/EntityHandle.h"

#include <lua.hpp>

#include <cmath>

namespace qel {

// ---- The index -------------------------------------------------------------------

const SolidIndex& ScriptRuntime::Solids()
{
    RemoveDestroyedEntities();
    return Session().Solids(*world);
}

// ---- Touches -----------------------------------------------------------------------

bool ScriptRuntime::TouchCallbacksExist()
{
    bool found = false;
    const int top = lua_gettop(L);
    lua_rawgeti(L, LUA_REGISTRYINDEX, m_ClassesRef);
    lua_pushnil(L);
    while (!found && lua_next(L, -2) != 0) {
        if (lua_istable(L, -1))
            for (const char* name : {"OnTouch", "OnTouchEnd"}) {
                lua_pushstring(L, name);
                found = found || lua_rawget(L, -2) == LUA_TFUNCTION;
                lua_pop(L, 1);
            }
        lua_pop(L, 1);
    }
    lua_settop(L, top);
    return found;
}

void ScriptRuntime::DispatchTouches()
{
    if (world == nullptr) return;
    const bool wanted = TouchCallbacksExist();
    if (wanted) RemoveDestroyedEntities();
    for (const TouchChange& change : Session().TouchChanges(*world, wanted)) {
        const char* fn = change.begins ? "OnTouch" : "OnTouchEnd";
        PushEntityHandle(L, change.b);
        Call(change.a, fn, 1);
        PushEntityHandle(L, change.a);
        Call(change.b, fn, 1);
    }
}

// ---- Qel.Raycast -------------------------------------------------------------------

int F_Raycast(lua_State* L)
{
    constexpr int kArgs = 7;
    float v[kArgs];
    for (int i = 0; i < kArgs; ++i) v[i] = CheckFiniteFloat(L, i + 1);
    const glm::vec3 origin(v[0], v[1], v[2]);
    const double length = std::sqrt(static_cast<double>(v[3]) * v[3] + static_cast<double>(v[4]) * v[4] +
                                    static_cast<double>(v[5]) * v[5]);
    if (!(length > 0.0)) luaL_argerror(L, 4, "the direction must not be zero");
    const glm::vec3 direction(static_cast<float>(v[3] / length), static_cast<float>(v[4] / length),
                              static_cast<float>(v[5] / length));
    if (v[6] < 0.0f) luaL_argerror(L, kArgs, "the distance must not be negative");
    if (g_Rt == nullptr || g_Rt->world == nullptr) luaL_error(L, "no game is running");

    ScriptRuntime& host = *g_Rt;
    const SolidIndex& solids = host.Solids();
    const RayHit hit = CastRay(*host.world, solids, host.Kinds().terrains, origin, direction, v[6]);
    if (!hit.hit) return 0;
    if (hit.id == 0)
        lua_pushnil(L);
    else
        PushEntityHandle(L, hit.id);
    lua_pushnumber(L, hit.point.x);
    lua_pushnumber(L, hit.point.y);
    lua_pushnumber(L, hit.point.z);
    lua_pushnumber(L, hit.distance);
    return 5;
}

} // namespace qel
