// One frame of scripts (hot-reload check, the play runtime's events, the
// Update calls, the destroys of the frame) and the switch to a new level.
#include "scripting/ScriptRuntime.h"

#include "gameplay/ConsoleLog.h"
#include "gameplay/PlayRuntime.h"
#include "scripting/EntityHandle.h"
#include "scripting/LuaSandbox.h"
#include "world/World.h"

#include <lua.hpp>

#include <algorithm>
#include <limits>
#include <vector>

namespace qel {

namespace {

// Seconds of play between two looks at the script files' times.
constexpr float kReloadInterval = 0.5f;
// Stack slots the Update pass uses: its four fixed values and one call's.
constexpr int kPassSlots = 10;
constexpr std::size_t kNoEntityIndex = std::numeric_limits<std::size_t>::max();

// What a raw look-up found of an instance's member.
enum class Member { Function, Absent, Unknown };

// Looks up the member named at nameSlot in the instance on the stack top
// with raw reads only, as Lua finds it through a metatable whose "__index"
// is the class table; leaves the function pushed when found. Unknown when
// a metamethod function or a longer chain takes part: such a look-up may
// run script code, so the caller makes it inside a protected call.
Member PushMemberRaw(lua_State* L, int nameSlot, int indexKeySlot)
{
    const int instance = lua_gettop(L);
    lua_pushvalue(L, nameSlot);
    if (lua_rawget(L, instance) == LUA_TNIL) {
        lua_pop(L, 1);
        if (lua_getmetatable(L, instance) == 0) return Member::Absent;
        lua_pushvalue(L, indexKeySlot);
        const int index = lua_rawget(L, -2);
        lua_remove(L, -2);
        if (index != LUA_TTABLE) {
            lua_pop(L, 1);
            return index == LUA_TNIL ? Member::Absent : Member::Unknown;
        }
        lua_pushvalue(L, nameSlot);
        if (lua_rawget(L, -2) == LUA_TNIL) {
            const bool chained = lua_getmetatable(L, -2) != 0;
            lua_settop(L, instance);
            return chained ? Member::Unknown : Member::Absent;
        }
        lua_remove(L, -2);
    }
    if (lua_isfunction(L, -1)) return Member::Function;
    lua_pop(L, 1);
    return Member::Absent;
}

} // namespace

// ---- Frame update -------------------------------------------------------

void ScriptRuntime::Update(float dt)
{
    if (L == nullptr) return;
    g_Rt = this;
    ScriptFrameScope frame(L);
    time += dt;
    if (reloadTimer + dt > kReloadInterval) {
        reloadTimer = 0.0f;
        HotReload();
    } else {
        reloadTimer += dt;
    }
    RunDeferredCalls();

    if (play != nullptr) {
        // A copy: the calls below run scripts.
        const std::vector<ScriptEvent> events = play->events;
        for (const ScriptEvent& event : events) DispatchEvent(event.kind, event.entityId);
    }

    // Once the frame budget is spent the Update calls wait for the next
    // frame and the destroys stay queued.
    for (const std::uint32_t id : {GameInstanceId, GameModeId}) {
        if (ScriptFrameSpent(L)) return;
        lua_pushnumber(L, dt);
        Call(id, "Update", 1);
    }
    UpdateObjects(dt);

    // Destroys asked for from here on belong to the next frame.
    std::set<std::uint32_t> destroyed = std::move(pendingDestroy);
    pendingDestroy.clear();
    for (auto it = destroyed.begin(); it != destroyed.end(); ++it) {
        if (ScriptFrameSpent(L)) {
            pendingDestroy.insert(it, destroyed.end());
            break;
        }
        const std::uint32_t id = *it;
        Call(id, "OnDestroy", 0);
        lua_rawgeti(L, LUA_REGISTRYINDEX, instancesRef);
        lua_pushnil(L);
        lua_rawseti(L, -2, static_cast<lua_Integer>(id));
        lua_pop(L, 1);
        idToScript.erase(id);
        if (world != nullptr) world->RemoveEntity(id);
        indexDirty = true;
    }
}

void ScriptRuntime::UpdateObjects(float dt)
{
    if (m_UpdateTargetsDirty || indexDirty) RebuildUpdateTargets();
    if (m_UpdateTargets.empty() || !lua_checkstack(L, kPassSlots)) return;
    // The targets as they were at the start of the pass: objects spawned
    // during it get their first Update next frame.
    const int handler = lua_gettop(L) + 1;
    lua_pushcfunction(L, ScriptErrorHandler);
    const int instances = handler + 1;
    lua_rawgeti(L, LUA_REGISTRYINDEX, instancesRef);
    const int name = handler + 2;
    lua_pushliteral(L, "Update");
    const int indexKey = handler + 3;
    lua_pushliteral(L, "__index");
    for (const UpdateTarget& target : m_UpdateTargets) {
        if (ScriptFrameSpent(L)) break;
        if (!Updatable(target) || lua_rawgeti(L, instances, static_cast<lua_Integer>(target.id)) != LUA_TTABLE) {
            lua_settop(L, indexKey);
            continue;
        }
        switch (PushMemberRaw(L, name, indexKey)) {
        case Member::Function:
            lua_pushvalue(L, -2);
            lua_pushnumber(L, dt);
            if (CallScript(L, 2, 0, handler) != LUA_OK) ReportCallError(target.id, "Update");
            break;
        case Member::Unknown:
            lua_pushnumber(L, dt);
            Call(target.id, "Update", 1);
            break;
        case Member::Absent:
            break;
        }
        lua_settop(L, indexKey);
    }
    lua_settop(L, handler - 1);
}

void ScriptRuntime::RebuildUpdateTargets()
{
    if (indexDirty) RebuildEntityIndex();
    m_UpdateTargets.clear();
    for (const auto& entry : idToScript) {
        if (entry.first >= GameInstanceId) break;  // the reserved ids sort last
        const auto index = idToIndex.find(entry.first);
        m_UpdateTargets.push_back(
            {entry.first, index != idToIndex.end() ? static_cast<std::size_t>(index->second) : kNoEntityIndex});
    }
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
    for (const auto& entry : scriptTimes) paths.push_back(entry.first);
    for (const std::string& path : paths) {
        const std::int64_t stamp = ScriptModTime(ProjectFile(path));
        const auto stored = scriptTimes.find(path);
        if (stamp == std::numeric_limits<std::int64_t>::min() || stored == scriptTimes.end() || stamp == stored->second)
            continue;
        stored->second = stamp;  // a failing reload waits for the next change

        lua_rawgeti(L, LUA_REGISTRYINDEX, classesRef);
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
    std::optional<std::string> level = std::move(pendingLevel);
    pendingLevel.reset();
    return level;
}

void ScriptRuntime::OnLevelLoaded(World* level, const std::string& name)
{
    if (L == nullptr) return;
    g_Rt = this;
    ScriptFrameScope frame(L);
    DropLevelInstances();
    world = level;
    levelName = name;
    StartLevelScripts();
    lua_pushlstring(L, name.data(), name.size());
    Call(GameInstanceId, "OnLevelLoaded", 1);
}

void ScriptRuntime::DropLevelInstances()
{
    lua_rawgeti(L, LUA_REGISTRYINDEX, instancesRef);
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
    pendingDestroy.clear();
    m_UpdateTargetsDirty = true;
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
