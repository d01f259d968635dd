// One frame of scripts (hot-reload check, the play runtime's events, the
// Update calls, the timers and tweens, the destroys of the frame) and the
// switch to a new level.
#include "scripting/ScriptRuntime.h"

#include "gameplay/ConsoleLog.h"
#include "gameplay/PlayRuntime.h"
#include "scripting/EntityHandle.h"
#include "scripting/LuaSandbox.h"
#include "world/World.h"

#include <lua.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <limits>
#include <string_view>
#include <vector>

namespace qel {

namespace {

// Seconds of play between two looks at the script files' times.
constexpr float kReloadInterval = 0.5f;
// Stack slots the Update pass uses besides the instances: its fixed values
// and one call's.
constexpr int kPassSlots = 10;
// Update calls of one pass between two pops of the instances they leave.
constexpr std::size_t kCallsPerPop = 256;
// Seconds between two console lines about a frame's calls waiting, and the
// scripts a line names at most.
constexpr double kWaitLineSeconds = 5.0;
constexpr std::size_t kWaitLineScripts = 5;

// "0.42 s".
std::string Seconds(double seconds)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.2f s", seconds);
    return text;
}

} // namespace

// ---- Frame update -------------------------------------------------------

// ScriptErrorHandler's text without the last traceback line, the pass's
// own frame, so an error in Update reads as that of a direct call of it.
int ScriptRuntime::PassErrorHandler(lua_State* L)
{
    ScriptErrorHandler(L);
    std::size_t length = 0;
    const char* text = lua_tolstring(L, -1, &length);
    const std::string_view traceback(text, length);
    const std::size_t lastLine = traceback.rfind('\n');
    if (lastLine != std::string_view::npos) lua_pushlstring(L, text, lastLine);
    return 1;
}

void ScriptRuntime::Update(float dt)
{
    if (L == nullptr) return;
    g_Rt = this;
    ScriptFrameScope frame(L);
    AdvanceClocks(dt);
    Session().NoteAnimated();
    if (m_ReloadTimer + dt > kReloadInterval) {
        m_ReloadTimer = 0.0f;
        HotReload();
    } else {
        m_ReloadTimer += dt;
    }
    RunDeferredCalls();
    StartWaitingSpawns();

    if (play != nullptr) {
        // A copy: the calls below run scripts.
        const std::vector<ScriptEvent> events = play->events;
        for (const ScriptEvent& event : events) DispatchEvent(event.kind, event.entityId);
    }

    // Once the frame budget is spent the Update calls wait for the next
    // frame and the destroys stay queued: each step below looks.
    for (const std::uint32_t id : {GameInstanceId, GameModeId}) {
        if (ScriptFrameSpent(L)) break;
        lua_pushnumber(L, dt);
        CallNow(id, "Update", 1);
    }
    UpdateObjects(dt);
    RunTimers();
    MoveTweens();

    // Destroys asked for from here on belong to the next frame.
    std::set<std::uint32_t> destroyed = std::move(pendingDestroy);
    pendingDestroy.clear();
    for (auto it = destroyed.begin(); it != destroyed.end(); ++it) {
        if (ScriptFrameSpent(L)) {
            pendingDestroy.insert(it, destroyed.end());
            break;
        }
        const std::uint32_t id = *it;
        CallNow(id, "OnDestroy", 0);
        DropInstance(id);
        m_Destroyed.push_back(id);
    }
    RemoveDestroyedEntities();
    FollowObjects(*this);
    DispatchTouches();
    ReportWaitingCalls();
    // What this frame saved is in the store before the next frame begins.
    Session().savedData.Flush();
}

void ScriptRuntime::UpdateObjects(float dt)
{
    if (m_UpdateTargetsDirty || indexDirty || paused != m_PausedAtBuild) RebuildUpdateTargets();
    if (m_UpdateTargets.empty() || !lua_checkstack(L, kPassSlots)) return;
    const int handler = lua_gettop(L) + 1;
    lua_pushcfunction(L, PassErrorHandler);
    const std::size_t count = m_UpdateTargets.size();
    const auto resume = std::lower_bound(m_UpdateTargets.begin(), m_UpdateTargets.end(), m_PassResumeId,
                                         [](const UpdateTarget& target, std::uint32_t id) { return target.id < id; });
    std::size_t next = resume != m_UpdateTargets.end() ? static_cast<std::size_t>(resume - m_UpdateTargets.begin()) : 0;
    m_PassEnd = next + count;
    m_PassDt = dt;
    // The pass goes on after the object that failed, in a new protected call.
    while (next < m_PassEnd && !ScriptFrameSpent(L)) {
        m_PassNext = next;
        lua_pushcfunction(L, RunUpdatePass);
        lua_pushlightuserdata(L, this);
        lua_rawgeti(L, LUA_REGISTRYINDEX, m_TargetInstancesRef);
        lua_pushliteral(L, "Update");
        const std::uint32_t caller = m_CallingId;
        const int status = CallScript(L, 3, 0, handler);
        m_CallingId = caller;
        if (status == LUA_OK) {
            next = m_PassNext;
            continue;
        }
        // A stopped call spent its time too: the frame's line names it.
        const std::uint32_t failed = m_UpdateTargets[m_PassNext % count].id;
        if (const double seconds = ScriptTimeSampler(L).Take(); seconds > 0.0) CreditTime(failed, seconds);
        ReportCallError(failed, "Update");
        lua_settop(L, handler);
        next = m_PassNext + 1;
    }
    // Out of time, the next frame goes on where this one stopped, so every
    // object gets its turn; otherwise it starts from the first again.
    m_PassResumeId = ScriptFrameSpent(L) ? m_UpdateTargets[next % count].id : 0;
    lua_settop(L, handler - 1);
}

int ScriptRuntime::RunUpdatePass(lua_State* L)
{
    constexpr int kList = 2;
    constexpr int kName = 3;
    ScriptRuntime& rt = *static_cast<ScriptRuntime*>(lua_touserdata(L, 1));
    const std::vector<UpdateTarget>& targets = rt.m_UpdateTargets;
    const std::size_t count = targets.size();
    const lua_Number dt = rt.m_PassDt;
    ScriptCallSeries calls(L);
    ScriptTimeSampler sampler(L);
    const std::size_t first = rt.m_PassNext;
    const std::size_t end = rt.m_PassEnd;
    for (std::size_t i = first; i < end; ++i) {
        rt.m_PassNext = i;
        const std::size_t at = i < count ? i : i - count;
        // Each call leaves its instance below it: one pop for many is cheaper.
        if ((i - first) % kCallsPerPop == 0) {
            lua_settop(L, kName);
            if (!lua_checkstack(L, static_cast<int>(kCallsPerPop) + kPassSlots)) return luaL_error(L, "stack overflow");
        }
        if (!rt.Updatable(targets[at])) continue;
        // The member's look-up counts as the call's; out of the frame's
        // time, this call and the rest wait for the next frame.
        if (!calls.Next()) return 0;
        lua_rawgeti(L, kList, static_cast<lua_Integer>(at + 1));
        lua_pushvalue(L, kName);
        if (lua_gettable(L, -2) != LUA_TFUNCTION) {
            lua_pop(L, 1);
            continue;
        }
        lua_pushvalue(L, -2);
        lua_pushnumber(L, dt);
        rt.m_CallingId = targets[at].id;
        lua_call(L, 2, 0);
        if (const double seconds = sampler.Take(); seconds > 0.0) rt.CreditTime(targets[at].id, seconds);
        if (calls.Stopped()) return 0;
    }
    rt.m_PassNext = end;
    return 0;
}

void ScriptRuntime::RebuildUpdateTargets()
{
    if (indexDirty) RebuildEntityIndex();
    m_UpdateTargets.clear();
    lua_rawgeti(L, LUA_REGISTRYINDEX, m_InstancesRef);
    lua_createtable(L, static_cast<int>(idToScript.size()), 0);
    for (const auto& entry : idToScript) {
        const std::uint32_t id = entry.first;
        if (id >= GameInstanceId) break;  // the reserved ids sort last
        if (paused.count(id) != 0) continue;
        if (lua_rawgeti(L, -2, static_cast<lua_Integer>(id)) != LUA_TTABLE) {
            lua_pop(L, 1);
            continue;
        }
        lua_rawseti(L, -2, static_cast<lua_Integer>(m_UpdateTargets.size() + 1));
        const auto index = m_IdToIndex.find(id);
        m_UpdateTargets.push_back(
            {id, index != m_IdToIndex.end() ? static_cast<std::size_t>(index->second) : kNoEntityIndex});
    }
    lua_rawseti(L, LUA_REGISTRYINDEX, m_TargetInstancesRef);
    lua_pop(L, 1);
    m_PausedAtBuild = paused;
    m_UpdateTargetsDirty = false;
}

bool ScriptRuntime::Updatable(const UpdateTarget& target)
{
    if (world == nullptr || (!paused.empty() && paused.count(target.id) != 0)) return false;
    const Entity* entity = nullptr;
    if (target.entityIndex < world->entities.size() && world->entities[target.entityIndex].id == target.id) {
        if (!pendingDestroy.empty() && pendingDestroy.count(target.id) != 0) return false;
        entity = &world->entities[target.entityIndex];
    } else {
        entity = FindEntity(target.id);
    }
    return entity != nullptr && !entity->collected;
}

void ScriptRuntime::CreditTime(std::uint32_t id, double seconds)
{
    m_FrameTimes[id] += seconds;
}

void ScriptRuntime::ReportWaitingCalls()
{
    if (ScriptFrameSpent(L)) {
        const double now = std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
        if (now - m_LastWaitLine >= kWaitLineSeconds) {
            m_LastWaitLine = now;
            std::vector<std::pair<std::uint32_t, double>> spenders(m_FrameTimes.begin(), m_FrameTimes.end());
            const std::size_t named = std::min(spenders.size(), kWaitLineScripts);
            std::partial_sort(spenders.begin(), spenders.begin() + static_cast<std::ptrdiff_t>(named), spenders.end(),
                              [](const auto& a, const auto& b) { return a.second > b.second; });
            std::string line = "Scripts used up this frame's " + Seconds(limits.frameSeconds) +
                               ": the rest of its script calls wait for the next frame.";
            for (std::size_t i = 0; i < named; ++i)
                line += (i == 0 ? " Most time: " : ", ") + ObjectLabel(spenders[i].first) + " " +
                        Seconds(spenders[i].second);
            ConsoleLog(kConsoleWarning, named > 0 ? line + "." : line);
        }
    }
    m_FrameTimes.clear();
}

void ScriptRuntime::DispatchEvent(int kind, std::uint32_t id)
{
    switch (kind) {
    case kEventPlayerEnter:
        Call(id, "OnPlayerEnter", 0);
        break;
    case kEventPlayerExit:
        Call(id, "OnPlayerExit", 0);
        break;
    case kEventCollected:
        Call(id, "OnCollected", 0);
        PushEntityHandle(L, id);
        Call(GameModeId, "OnCollected", 1);
        PushEntityHandle(L, id);
        Call(GameInstanceId, "OnCollected", 1);
        break;
    default:
        break;
    }
}

// ---- Hot reload ---------------------------------------------------------

void ScriptRuntime::HotReload()
{
    // Copies: reloading runs a script's top level, which may load more scripts.
    std::vector<std::string> paths;
    for (const auto& entry : m_ScriptTimes) paths.push_back(entry.first);
    for (const std::string& path : paths) {
        const std::int64_t stamp = ScriptModTime(ProjectFile(path));
        const auto stored = m_ScriptTimes.find(path);
        if (stamp == std::numeric_limits<std::int64_t>::min() || stored == m_ScriptTimes.end() ||
            stamp == stored->second)
            continue;
        stored->second = stamp;  // a failing reload waits for the next change

        lua_rawgeti(L, LUA_REGISTRYINDEX, m_ClassesRef);
        lua_pushlstring(L, path.data(), path.size());
        lua_pushnil(L);
        lua_rawset(L, -3);
        lua_pop(L, 1);
        if (!LoadScript(path)) continue;

        std::vector<std::uint32_t> users;
        for (const auto& entry : idToScript)
            if (entry.second == path) users.push_back(entry.first);
        for (const std::uint32_t id : users) {
            if (!PushInstance(id)) continue;
            if (lua_getmetatable(L, -1) != 0) {
                lua_pushliteral(L, "__index");
                lua_pushvalue(L, -4);
                lua_rawset(L, -3);
                lua_pop(L, 1);
            }
            lua_pop(L, 1);
            paused.erase(id);
        }
        lua_pop(L, 1);
        ConsoleLog(kConsoleInfo, "Reloaded " + path);
    }
}

// ---- Level change -------------------------------------------------------

std::optional<std::string> ScriptRuntime::TakePendingLevel()
{
    std::optional<std::string> level = std::move(m_PendingLevel);
    m_PendingLevel.reset();
    return level;
}

void ScriptRuntime::OnLevelLoaded(World* level, const std::string& name)
{
    if (L == nullptr) return;
    g_Rt = this;
    ScriptFrameScope frame(L);
    DropLevelInstances();
    ++m_LevelGeneration;  // the old level's handles name nothing from now on
    world = level;
    m_LevelName = name;
    StartLevelScripts();
    lua_pushlstring(L, name.data(), name.size());
    Call(GameInstanceId, "OnLevelLoaded", 1);
    ReportWaitingCalls();
}

void ScriptRuntime::DropLevelInstances()
{
    lua_rawgeti(L, LUA_REGISTRYINDEX, m_InstancesRef);
    for (auto it = idToScript.begin(); it != idToScript.end();) {
        if (it->first == GameInstanceId) {
            ++it;
            continue;
        }
        lua_pushnil(L);
        lua_rawseti(L, -2, static_cast<lua_Integer>(it->first));
        it = idToScript.erase(it);
    }
    lua_pop(L, 1);
    EndLevelTimers();
    StopObjectSounds(*this);
    pendingDestroy.clear();
    m_UnstartedSpawns.clear();
    m_UpdateTargetsDirty = true;
    m_PassResumeId = 0;
    Session().ForgetSolids();
    // Ids restart in every level: a call left for an old object must not
    // reach the new level's object of the same id.
    const auto dropped = std::remove_if(m_DeferredCalls.begin(), m_DeferredCalls.end(), [this](const DeferredCall& call) {
        if (call.id == GameInstanceId) return false;
        luaL_unref(L, LUA_REGISTRYINDEX, call.argsRef);
        return true;
    });
    m_DeferredCalls.erase(dropped, m_DeferredCalls.end());
}

} // namespace qel
