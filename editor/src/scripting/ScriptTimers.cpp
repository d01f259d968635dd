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
    lua_rawseti(L, -2, ScriptTimers::CallbackKey(timers.NextSerial()));
    lua_pop(L, 1);
    timers.Add(owner, seconds, repeats, host.Session().clock.gameTime);
    return 1;
}

// Clears a timer's callback; no allocation, so safe anywhere.
void DropCallback(lua_State* L, int callbacksRef, std::uint64_t serial)
{
    lua_rawgeti(L, LUA_REGISTRYINDEX, callbacksRef);
    lua_pushnil(L);
    lua_rawseti(L, -2, ScriptTimers::CallbackKey(serial));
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

bool ScriptTimers::Before(const Queued& a, const Queued& b) { return a.due != b.due ? a.due < b.due : a.age < b.age; }

void ScriptTimers::Clear()
{
    m_Slots.clear();
    m_FreeSlots.clear();
    m_LiveCount = 0;
    m_Queue.clear();
    tweens.clear();
    callbacksRef = -1;
}

std::uint64_t ScriptTimers::NextSerial() const
{
    const std::uint64_t slot = m_FreeSlots.empty() ? m_Slots.size() : m_FreeSlots.back();
    return m_NextAge << kSlotBits | slot;
}

std::uint64_t ScriptTimers::Add(std::uint32_t owner, double seconds, bool repeats, double now)
{
    std::uint32_t slot = 0;
    if (m_FreeSlots.empty()) {
        slot = static_cast<std::uint32_t>(m_Slots.size());
        m_Slots.emplace_back();
    } else {
        slot = m_FreeSlots.back();
        m_FreeSlots.pop_back();
    }
    m_Slots[slot] = {m_NextAge++, seconds, owner, kNotQueued, true, repeats};
    ++m_LiveCount;
    Push(slot, now + seconds);
    return SerialOf(slot);
}

bool ScriptTimers::IsLive(std::uint64_t serial) const
{
    const std::uint64_t slot = serial & kSlotMask;
    return slot < m_Slots.size() && m_Slots[slot].live && m_Slots[slot].age == serial >> kSlotBits;
}

void ScriptTimers::Remove(std::uint64_t serial)
{
    if (!IsLive(serial)) return;
    const auto slot = static_cast<std::uint32_t>(serial & kSlotMask);
    if (m_Slots[slot].queuedAt != kNotQueued) Unqueue(m_Slots[slot].queuedAt);
    End(slot);
}

std::vector<std::uint64_t> ScriptTimers::RemoveOwners(const std::function<bool(std::uint32_t)>& match)
{
    std::vector<std::uint64_t> removed;
    for (std::uint32_t slot = 0; slot < m_Slots.size(); ++slot)
        if (m_Slots[slot].live && match(m_Slots[slot].owner)) removed.push_back(SerialOf(slot));
    for (const std::uint64_t serial : removed) Remove(serial);
    return removed;
}

void ScriptTimers::End(std::uint32_t slot)
{
    m_Slots[slot].live = false;
    --m_LiveCount;
    if (m_LiveCount == 0) {
        // A burst of timers long gone gives its memory back; serials hold
        // their age, so no handle of theirs names a timer made later.
        std::vector<Slot>().swap(m_Slots);
        std::vector<std::uint32_t>().swap(m_FreeSlots);
        std::vector<Queued>().swap(m_Queue);
        return;
    }
    m_FreeSlots.push_back(slot);
}

void ScriptTimers::TakeDue(double now, std::vector<Due>& out)
{
    const std::uint64_t firstNew = m_NextAge;
    while (!m_Queue.empty() && m_Queue.front().due <= now + kDueSlack && m_Queue.front().age < firstNew) {
        const Queued entry = m_Queue.front();
        Unqueue(0);
        const Slot& timer = m_Slots[entry.slot];
        out.push_back({SerialOf(entry.slot), entry.due, timer.owner, timer.repeats});
    }
}

void ScriptTimers::Push(std::uint32_t slot, double due)
{
    m_Queue.push_back({due, m_Slots[slot].age, slot});
    SiftUp(m_Queue.size() - 1);
}

void ScriptTimers::Unqueue(std::size_t at)
{
    m_Slots[m_Queue[at].slot].queuedAt = kNotQueued;
    const Queued last = m_Queue.back();
    m_Queue.pop_back();
    if (at == m_Queue.size()) return;
    Place(at, last);
    SiftUp(at);
    SiftDown(m_Slots[last.slot].queuedAt);
}

void ScriptTimers::Place(std::size_t at, const Queued& entry)
{
    m_Queue[at] = entry;
    m_Slots[entry.slot].queuedAt = static_cast<std::uint32_t>(at);
}

void ScriptTimers::SiftUp(std::size_t at)
{
    const Queued entry = m_Queue[at];
    while (at > 0) {
        const std::size_t parent = (at - 1) / 2;
        if (!Before(entry, m_Queue[parent])) break;
        Place(at, m_Queue[parent]);
        at = parent;
    }
    Place(at, entry);
}

void ScriptTimers::SiftDown(std::size_t at)
{
    const Queued entry = m_Queue[at];
    for (;;) {
        std::size_t child = 2 * at + 1;
        if (child >= m_Queue.size()) break;
        if (child + 1 < m_Queue.size() && Before(m_Queue[child + 1], m_Queue[child])) ++child;
        if (!Before(m_Queue[child], entry)) break;
        Place(at, m_Queue[child]);
        at = child;
    }
    Place(at, entry);
}

void ScriptTimers::Requeue(const Due& timer)
{
    if (IsLive(timer.serial)) Push(static_cast<std::uint32_t>(timer.serial & kSlotMask), timer.due);
}

void ScriptTimers::Rearm(const Due& timer, double now)
{
    if (!IsLive(timer.serial)) return;
    const auto slot = static_cast<std::uint32_t>(timer.serial & kSlotMask);
    const double interval = m_Slots[slot].interval;
    double next = timer.due + interval;
    if (next <= now + kDueSlack && interval > 0.0) next = now + interval;
    Push(slot, next);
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

void ScriptRuntime::AdvanceClocks(double dt)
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
    if (m_DueTimers.empty() || !lua_checkstack(L, kTimerPassSlots + kPassCallSlots)) return;
    m_TimerNext = 0;
    RunCallPasses(
        RunTimerPass, [this] { return m_TimerNext < m_DueTimers.size(); },
        [this] {
            const ScriptTimers::Due& failed = m_DueTimers[m_TimerNext++];
            return FailedCall{failed.owner, failed.repeats ? "Qel.Every timer" : "Qel.After timer"};
        });
    // Out of the frame's time, the rest fire first in the next frame.
    for (std::size_t i = m_TimerNext; i < m_DueTimers.size(); ++i) m_Timers.Requeue(m_DueTimers[i]);
    m_DueTimers.clear();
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
        lua_rawgeti(L, kCallbacks, ScriptTimers::CallbackKey(timer.serial));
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
