// The script host's solid objects: the play session's solid index without
// the objects destroyed so far, Qel.Raycast, and OnTouch and OnTouchEnd
// after the frame's moves.
#include "scripting/ScriptApi.h"
#include "scripting/ScriptRuntime.h"

#include "gameplay/Raycast.h"
#include "scripting/EntityHandle.h"
#include "scripting/LuaSandbox.h"

#include <lua.hpp>

#include <cmath>

namespace qel {

namespace {

// Stack slots the touch pass uses: the instances table and one call's.
constexpr int kTouchPassSlots = 5;

}  // namespace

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
    else ForgetTouches();
    {
        // Finding the pairs is the engine's work: no script pays for it.
        const EngineWorkScope engine(L);
        Session().TouchChanges(*world, wanted, m_TouchQueue);
    }
    DeliverTouches();
}

void ScriptRuntime::ForgetTouches()
{
    // Swapped out, so a storm's memory is given back.
    std::vector<TouchChange>().swap(m_TouchQueue);
    m_TouchNext = 0;
    m_TouchSecond = false;
}

void ScriptRuntime::EnterTouchChain(std::uint32_t a, std::uint32_t b, std::uint32_t self)
{
    // The hearer's own chain first: a touch across two chains is its.
    auto chain = m_ChainOf.find(self);
    if (chain == m_ChainOf.end()) chain = m_ChainOf.find(self == a ? b : a);
    m_TouchChainLinked = chain != m_ChainOf.end();
    m_TouchChain = m_TouchChainLinked ? chain->second : self;
}

bool ScriptRuntime::TouchChainMaySpawn()
{
    if (m_TouchChain == 0 || !m_TouchChainLinked || m_ChainSpawns[m_TouchChain] < kMaxChainSpawns) return true;
    // Every object of the chain spawns again as it touches: all of them stop.
    paused.insert(m_TouchChain);
    for (const auto& [id, chain] : m_ChainOf)
        if (chain == m_TouchChain) paused.insert(id);
    return false;
}

std::uint32_t ScriptRuntime::TouchHearer() const
{
    const TouchChange& change = m_TouchQueue[m_TouchNext];
    return m_TouchSecond ? change.b : change.a;
}

void ScriptRuntime::NextTouchHearer()
{
    m_TouchSecond = !m_TouchSecond;
    if (!m_TouchSecond) ++m_TouchNext;
}

void ScriptRuntime::DeliverTouches()
{
    if (lua_checkstack(L, kTouchPassSlots + kPassCallSlots))
        RunCallPasses(
            RunTouchPass, [this] { return m_TouchNext < m_TouchQueue.size(); },
            [this] {
                const FailedCall failed{TouchHearer(), m_TouchQueue[m_TouchNext].begins ? "OnTouch" : "OnTouchEnd"};
                NextTouchHearer();
                return failed;
            });
    m_TouchChain = 0;
    // Out of the frame's time, the rest are heard first in the next frame.
    if (m_TouchNext == m_TouchQueue.size()) {
        ForgetTouches();
    } else if (m_TouchNext > m_TouchQueue.size() / 2) {
        m_TouchQueue.erase(m_TouchQueue.begin(), m_TouchQueue.begin() + static_cast<std::ptrdiff_t>(m_TouchNext));
        m_TouchNext = 0;
    }
}

int ScriptRuntime::RunTouchPass(lua_State* L)
{
    constexpr int kInstances = 2;
    ScriptRuntime& rt = *static_cast<ScriptRuntime*>(lua_touserdata(L, 1));
    lua_rawgeti(L, LUA_REGISTRYINDEX, rt.m_InstancesRef);
    ScriptCallSeries calls(L);
    ScriptTimeSampler sampler(L);
    for (; rt.m_TouchNext < rt.m_TouchQueue.size(); rt.NextTouchHearer()) {
        lua_settop(L, kInstances);
        const TouchChange change = rt.m_TouchQueue[rt.m_TouchNext];
        const std::uint32_t self = rt.TouchHearer();
        if (rt.paused.count(self) != 0 || rt.pendingDestroy.count(self) != 0) continue;
        if (lua_rawgeti(L, kInstances, static_cast<lua_Integer>(self)) != LUA_TTABLE) continue;
        // The member's look-up counts as the call's; out of the frame's
        // time, this call and the rest wait for the next frame.
        if (!calls.Next()) return 0;
        if (lua_getfield(L, -1, change.begins ? "OnTouch" : "OnTouchEnd") != LUA_TFUNCTION) continue;
        lua_insert(L, -2);
        PushEntityHandle(L, self == change.a ? change.b : change.a);
        rt.m_CallingId = self;
        rt.EnterTouchChain(change.a, change.b, self);
        lua_call(L, 2, 0);
        rt.m_TouchChain = 0;
        if (const double seconds = sampler.Take(); seconds > 0.0) rt.CreditTime(self, seconds);
        if (calls.Stopped()) return 0;
    }
    return 0;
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
