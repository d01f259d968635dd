// The timers and tweens of a played level's scripts: their queue and
// easings, the timer handle, the Lua functions that make them, and the
// host's steps that fire the timers and move the tweens each frame.
#include "scripting/ScriptTimers.h"

#include "gameplay/PlayRuntime.h"
#include "scripting/EntityHandle.h"
#include "scripting/HandleMetatable.h"
#include "scripting/LuaSandbox.h"
#include "scripting/ScriptApi.h"
#include "scripting/ScriptRuntime.h"
#include "world/World.h"

#include <lua.hpp>

#include <algorithm>
#include <cmath>

namespace qel {

namespace {

constexpr const char* kTimerMetatable = "QelTimer";
// A timer is due once the game clock is this close to its time: frame
// steps summed up may fall a hair short of a whole interval.
constexpr double kDueSlack = 1e-6;
// Stack slots the timer pass uses: the callbacks table and one call's.
constexpr int kTimerPassSlots = 4;
// Ended timers' entries the queue may keep however few timers live: a
// handful are dropped as they come up, not by a pass over the heap.
constexpr std::size_t kMinEndedToDrop = 64;

struct TimerHandle
{
    lua_Integer serial;
};

// The running host, or Lua's error.
ScriptRuntime& TimerHost(lua_State* L)
{
    if (g_Rt == nullptr || g_Rt->world == nullptr) luaL_error(L, "no game is running");
    return *g_Rt;
}

// The calling script's id, or an error naming the function: a script
// file's top level runs for no object, so nothing could end such a timer.
std::uint32_t CheckCaller(lua_State* L, const ScriptRuntime& host, const char* function)
{
    const std::uint32_t id = host.CallingId();
    if (id == 0) luaL_error(L, "%s must be called from a script's function (Start, Update, ...), not its top level",
                            function);
    return id;
}

// Seconds at arg: a finite number, below 0 taken as 0.
double CheckSeconds(lua_State* L, int arg)
{
    const double seconds = luaL_checknumber(L, arg);
    luaL_argcheck(L, std::isfinite(seconds), arg, "seconds must be a finite number");
    return std::max(seconds, 0.0);
}

int AddTimer(lua_State* L, bool repeats, const char* function)
{
    const double seconds = CheckSeconds(L, 1);
    luaL_checktype(L, 2, LUA_TFUNCTION);
    ScriptRuntime& host = TimerHost(L);
    const std::uint32_t owner = CheckCaller(L, host, function);
    // What may fail for memory comes first: the handle, then the callback.
    auto* handle = static_cast<TimerHandle*>(lua_newuserdatauv(L, sizeof(TimerHandle), 0));
    luaL_setmetatable(L, kTimerMetatable);
    ScriptTimers& timers = host.Timers();
    handle->serial = static_cast<lua_Integer>(timers.NextSerial());
    lua_rawgeti(L, LUA_REGISTRYINDEX, timers.callbacksRef);
    lua_pushvalue(L, 2);
    lua_rawseti(L, -2, handle->serial);
    lua_pop(L, 1);
    timers.Add(owner, seconds, repeats, host.Session().clock.gameTime);
    return 1;
}

// Clears a timer's callback; no allocation, so safe anywhere.
void DropCallback(lua_State* L, int callbacksRef, std::uint64_t serial)
{
    lua_rawgeti(L, LUA_REGISTRYINDEX, callbacksRef);
    lua_pushnil(L);
    lua_rawseti(L, -2, static_cast<lua_Integer>(serial));
    lua_pop(L, 1);
}

// Ends a live timer: out of the queue's bookkeeping, its callback dropped.
void EndTimer(lua_State* L, ScriptTimers& timers, std::uint64_t serial)
{
    timers.Remove(serial);
    DropCallback(L, timers.callbacksRef, serial);
}

int T_Cancel(lua_State* L)
{
    const auto* handle = static_cast<TimerHandle*>(luaL_checkudata(L, 1, kTimerMetatable));
    // After Stop the timer went with its play.
    if (g_Rt == nullptr || g_Rt->L == nullptr) return 0;
    const auto serial = static_cast<std::uint64_t>(handle->serial);
    if (g_Rt->Timers().IsLive(serial)) EndTimer(L, g_Rt->Timers(), serial);
    return 0;
}

int T_ToString(lua_State* L)
{
    luaL_checkudata(L, 1, kTimerMetatable);
    lua_pushliteral(L, "Timer");
    return 1;
}

// Reads to (three numbers from arg), the seconds and the easing, then
// starts the tween on the handle's entity.
int StartTweenAt(lua_State* L, TweenKind kind, const glm::vec3& to, int secondsArg, const char* function)
{
    const double seconds = CheckSeconds(L, secondsArg);
    const Easing easing = CheckEasing(L, secondsArg + 1);
    const std::uint32_t id = CheckEntityId(L, 1);
    CheckEntity(L, 1);
    ScriptRuntime& host = TimerHost(L);
    CheckCaller(L, host, function);
    host.StartTween(id, kind, to, seconds, easing);
    return 0;
}

glm::vec3& TweenedValue(Entity& e, TweenKind kind)
{
    switch (kind) {
    case TweenKind::Move:
        return e.position;
    case TweenKind::Rotate:
        return e.rotation;
    case TweenKind::Scale:
        break;
    }
    return e.scale;
}

// Sets the tweened value as the matching setter does: a moved object
// bobs around its new place.
void ApplyTween(Entity& e, TweenKind kind, const glm::vec3& value)
{
    TweenedValue(e, kind) = value;
    if (kind == TweenKind::Move) e.basePosition = value;
}

// The point a fraction t of the way from `from` to `to`, each coordinate
// between its two ends whatever their size: `to - from` may overflow a
// float, and rounding may step past an end.
glm::vec3 Between(const glm::vec3& from, const glm::vec3& to, double t)
{
    glm::vec3 point;
    for (int i = 0; i < 3; ++i) {
        const double a = from[i];
        const double b = to[i];
        point[i] = static_cast<float>(std::clamp(a * (1.0 - t) + b * t, std::min(a, b), std::max(a, b)));
    }
    return point;
}

} // namespace

// ---- Queue --------------------------------------------------------------

bool ScriptTimers::Later(const Queued& a, const Queued& b)
{
    return a.due != b.due ? a.due > b.due : a.serial > b.serial;
}

void ScriptTimers::Clear()
{
    m_Live.clear();
    m_Queue.clear();
    m_EndedInQueue = 0;
    tweens.clear();
    callbacksRef = -1;
}

std::uint64_t ScriptTimers::Add(std::uint32_t owner, double seconds, bool repeats, double now)
{
    const std::uint64_t serial = m_NextSerial++;
    Push(m_Live[serial] = {owner, seconds, repeats, true}, serial, now + seconds);
    return serial;
}

void ScriptTimers::Remove(std::uint64_t serial)
{
    const auto live = m_Live.find(serial);
    if (live == m_Live.end()) return;
    if (live->second.queued) ++m_EndedInQueue;
    m_Live.erase(live);
    DropEnded();
}

std::vector<std::uint64_t> ScriptTimers::RemoveOwners(const std::function<bool(std::uint32_t)>& match)
{
    std::vector<std::uint64_t> removed;
    for (auto it = m_Live.begin(); it != m_Live.end();) {
        if (match(it->second.owner)) {
            removed.push_back(it->first);
            if (it->second.queued) ++m_EndedInQueue;
            it = m_Live.erase(it);
        } else {
            ++it;
        }
    }
    DropEnded();
    return removed;
}

void ScriptTimers::DropEnded()
{
    // Amortised: each drop of n ended entries follows n removals.
    if (m_EndedInQueue < kMinEndedToDrop || m_EndedInQueue <= m_Queue.size() - m_EndedInQueue) return;
    m_Queue.erase(std::remove_if(m_Queue.begin(), m_Queue.end(),
                                 [this](const Queued& entry) { return m_Live.count(entry.serial) == 0; }),
                  m_Queue.end());
    std::make_heap(m_Queue.begin(), m_Queue.end(), Later);
    m_EndedInQueue = 0;
    // A burst of timers long gone gives its memory back.
    if (m_Queue.capacity() > kMinEndedToDrop * 16 && m_Queue.capacity() > m_Queue.size() * 4) m_Queue.shrink_to_fit();
}

void ScriptTimers::TakeDue(double now, std::vector<Due>& out)
{
    const std::uint64_t firstNew = m_NextSerial;
    while (!m_Queue.empty() && m_Queue.front().due <= now + kDueSlack && m_Queue.front().serial < firstNew) {
        std::pop_heap(m_Queue.begin(), m_Queue.end(), Later);
        const Queued entry = m_Queue.back();
        m_Queue.pop_back();
        const auto live = m_Live.find(entry.serial);
        if (live == m_Live.end()) {
            --m_EndedInQueue;
            continue;
        }
        live->second.queued = false;
        out.push_back({entry.serial, entry.due, live->second.owner, live->second.repeats});
    }
}

void ScriptTimers::Push(Timer& timer, std::uint64_t serial, double due)
{
    timer.queued = true;
    m_Queue.push_back({due, serial});
    std::push_heap(m_Queue.begin(), m_Queue.end(), Later);
}

void ScriptTimers::Requeue(const Due& timer)
{
    const auto live = m_Live.find(timer.serial);
    if (live != m_Live.end()) Push(live->second, timer.serial, timer.due);
}

void ScriptTimers::Rearm(const Due& timer, double now)
{
    const auto live = m_Live.find(timer.serial);
    if (live == m_Live.end()) return;
    double next = timer.due + live->second.interval;
    if (next <= now + kDueSlack && live->second.interval > 0.0) next = now + live->second.interval;
    Push(live->second, timer.serial, next);
}

// ---- Easing -------------------------------------------------------------

double Ease(Easing easing, double u)
{
    switch (easing) {
    case Easing::Linear:
        return u;
    case Easing::In:
        return u * u;
    case Easing::Out:
        return 1.0 - (1.0 - u) * (1.0 - u);
    case Easing::InOut:
        return u < 0.5 ? 2.0 * u * u : 1.0 - 2.0 * (1.0 - u) * (1.0 - u);
    }
    return u;
}

bool EasingFromName(const std::string& name, Easing& easing)
{
    static const std::pair<const char*, Easing> kNames[] = {
        {"linear", Easing::Linear}, {"in", Easing::In}, {"out", Easing::Out}, {"inout", Easing::InOut}};
    for (const auto& entry : kNames) {
        if (name != entry.first) continue;
        easing = entry.second;
        return true;
    }
    return false;
}

Easing CheckEasing(lua_State* L, int arg)
{
    std::size_t length = 0;
    const char* name = luaL_optlstring(L, arg, "linear", &length);
    Easing easing = Easing::Linear;
    if (!EasingFromName(std::string(name, length), easing))
        luaL_argerror(L, arg, lua_pushfstring(L, "unknown easing '%s' (linear, in, out, inout)", name));
    return easing;
}

// ---- Lua API ------------------------------------------------------------

void OpenScriptTimers(lua_State* L, ScriptTimers& timers)
{
    static const luaL_Reg kTimerMethods[] = {{"Cancel", T_Cancel}, {nullptr, nullptr}};
    static const luaL_Reg kTimerMetamethods[] = {{"__tostring", T_ToString}, {nullptr, nullptr}};
    RegisterHandleMetatable(L, kTimerMetatable, kTimerMethods, kTimerMetamethods);
    lua_newtable(L);
    timers.callbacksRef = luaL_ref(L, LUA_REGISTRYINDEX);
}

int F_After(lua_State* L)
{
    return AddTimer(L, false, "Qel.After");
}

int F_Every(lua_State* L)
{
    return AddTimer(L, true, "Qel.Every");
}

int F_LevelTime(lua_State* L)
{
    lua_pushnumber(L, TimerHost(L).Session().clock.levelTime);
    return 1;
}

int E_MoveTo(lua_State* L)
{
    return StartTweenAt(L, TweenKind::Move, CheckFiniteVec3(L, 2), 5, "MoveTo");
}

int E_RotateTo(lua_State* L)
{
    return StartTweenAt(L, TweenKind::Rotate, CheckFiniteVec3(L, 2), 5, "RotateTo");
}

int E_ScaleTo(lua_State* L)
{
    // ScaleTo(s, seconds [, easing]) or ScaleTo(x, y, z, seconds [, easing]).
    if (lua_type(L, 4) == LUA_TNUMBER) return StartTweenAt(L, TweenKind::Scale, CheckFiniteVec3(L, 2), 5, "ScaleTo");
    return StartTweenAt(L, TweenKind::Scale, glm::vec3(CheckFiniteFloat(L, 2)), 3, "ScaleTo");
}

// ---- Host steps ---------------------------------------------------------

void ScriptRuntime::StartTween(std::uint32_t entityId, TweenKind kind, const glm::vec3& to, double seconds,
                               Easing easing)
{
    Entity* entity = FindEntity(entityId);
    if (entity == nullptr) return;
    const ScriptTimers::TweenKey key{entityId, kind};
    if (seconds <= 0.0) {
        m_Timers.tweens.erase(key);
        ApplyTween(*entity, kind, to);
        return;
    }
    m_Timers.tweens[key] = {m_CallingId, TweenedValue(*entity, kind), to, Session().clock.gameTime, seconds, easing};
}

void ScriptRuntime::AdvanceClocks(float dt)
{
    PlayClock& clock = Session().clock;
    clock.time += dt;
    clock.levelTime += dt;
    if (play == nullptr || (!play->won && !play->lost)) clock.gameTime += dt;
}

bool ScriptRuntime::OwnerRuns(std::uint32_t id) const
{
    return (paused.empty() || paused.count(id) == 0) && (pendingDestroy.empty() || pendingDestroy.count(id) == 0) &&
           idToScript.count(id) != 0;
}

void ScriptRuntime::EndTimersOf(const std::function<bool(std::uint32_t)>& match)
{
    for (const std::uint64_t serial : m_Timers.RemoveOwners(match)) DropCallback(L, m_Timers.callbacksRef, serial);
    for (auto it = m_Timers.tweens.begin(); it != m_Timers.tweens.end();) {
        if (match(it->second.owner)) it = m_Timers.tweens.erase(it);
        else ++it;
    }
}

void ScriptRuntime::EndLevelTimers()
{
    EndTimersOf([](std::uint32_t owner) { return owner != GameInstanceId; });
    // The Game Instance's tweens moved the old level's objects.
    m_Timers.tweens.clear();
    Session().clock.levelTime = 0.0;
}

void ScriptRuntime::RunTimers()
{
    if (m_Timers.Idle() || ScriptFrameSpent(L) || (play != nullptr && (play->won || play->lost))) return;
    m_DueTimers.clear();
    m_Timers.TakeDue(Session().clock.gameTime, m_DueTimers);
    if (m_DueTimers.empty() || !lua_checkstack(L, kTimerPassSlots + 2)) return;
    const int handler = lua_gettop(L) + 1;
    lua_pushcfunction(L, PassErrorHandler);
    m_TimerNext = 0;
    // The pass goes on after a timer that failed, in a new protected call.
    while (m_TimerNext < m_DueTimers.size() && !ScriptFrameSpent(L)) {
        lua_pushcfunction(L, RunTimerPass);
        lua_pushlightuserdata(L, this);
        const std::uint32_t caller = m_CallingId;
        const int status = CallScript(L, 1, 0, handler);
        m_CallingId = caller;
        if (status == LUA_OK) continue;
        const ScriptTimers::Due& failed = m_DueTimers[m_TimerNext];
        if (const double seconds = ScriptTimeSampler(L).Take(); seconds > 0.0) CreditTime(failed.owner, seconds);
        ReportCallError(failed.owner, failed.repeats ? "Qel.Every timer" : "Qel.After timer");
        lua_settop(L, handler);
        ++m_TimerNext;
    }
    // Out of the frame's time, the rest fire first in the next frame.
    for (std::size_t i = m_TimerNext; i < m_DueTimers.size(); ++i) m_Timers.Requeue(m_DueTimers[i]);
    m_DueTimers.clear();
    lua_settop(L, handler - 1);
}

int ScriptRuntime::RunTimerPass(lua_State* L)
{
    constexpr int kCallbacks = 2;
    ScriptRuntime& rt = *static_cast<ScriptRuntime*>(lua_touserdata(L, 1));
    lua_rawgeti(L, LUA_REGISTRYINDEX, rt.m_Timers.callbacksRef);
    ScriptCallSeries calls(L);
    ScriptTimeSampler sampler(L);
    for (; rt.m_TimerNext < rt.m_DueTimers.size(); ++rt.m_TimerNext) {
        const ScriptTimers::Due timer = rt.m_DueTimers[rt.m_TimerNext];
        // Cancelled, or its script ended, since it was taken.
        if (!rt.m_Timers.IsLive(timer.serial)) continue;
        if (!rt.OwnerRuns(timer.owner)) {
            EndTimer(L, rt.m_Timers, timer.serial);
            continue;
        }
        if (!calls.Next()) return 0;
        lua_rawgeti(L, kCallbacks, static_cast<lua_Integer>(timer.serial));
        rt.m_CallingId = timer.owner;
        lua_call(L, 0, 0);
        if (const double seconds = sampler.Take(); seconds > 0.0) rt.CreditTime(timer.owner, seconds);
        if (timer.repeats) {
            rt.m_Timers.Rearm(timer, rt.Session().clock.gameTime);
        } else if (rt.m_Timers.IsLive(timer.serial)) {
            EndTimer(L, rt.m_Timers, timer.serial);
        }
        if (calls.Stopped()) return 0;
    }
    return 0;
}

void ScriptRuntime::MoveTweens()
{
    if (m_Timers.tweens.empty() || (play != nullptr && (play->won || play->lost))) return;
    for (auto it = m_Timers.tweens.begin(); it != m_Timers.tweens.end();) {
        const ScriptTimers::Tween& tween = it->second;
        Entity* entity = OwnerRuns(tween.owner) ? FindEntity(it->first.first) : nullptr;
        if (entity == nullptr) {
            it = m_Timers.tweens.erase(it);
            continue;
        }
        const double u = std::min((Session().clock.gameTime - tween.start) / tween.seconds, 1.0);
        ApplyTween(*entity, it->first.second,
                   u >= 1.0 ? tween.to : Between(tween.from, tween.to, Ease(tween.easing, u)));
        if (u >= 1.0) it = m_Timers.tweens.erase(it);
        else ++it;
    }
}

} // namespace qel
