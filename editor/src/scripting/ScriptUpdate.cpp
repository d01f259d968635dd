// One frame of scripts (hot-reload check, the play runtime's events, the
// Update calls, the destroys of the frame) and the switch to a new level.
#include "scripting/ScriptRuntime.h"

#include "gameplay/ConsoleLog.h"
#include "gameplay/PlayRuntime.h"
#include "scripting/EntityHandle.h"
#include "world/World.h"

#include <lua.hpp>

#include <limits>
#include <vector>

namespace qel {

namespace {

// Seconds of play between two looks at the script files' times.
constexpr float kReloadInterval = 0.5f;

} // namespace

// ---- Frame update -------------------------------------------------------

void ScriptRuntime::Update(float dt)
{
    if (L == nullptr) return;
    g_Rt = this;
    time += dt;
    if (reloadTimer + dt > kReloadInterval) {
        reloadTimer = 0.0f;
        HotReload();
    } else {
        reloadTimer += dt;
    }

    if (play != nullptr) {
        // A copy: the calls below run scripts.
        const std::vector<ScriptEvent> events = play->events;
        for (const ScriptEvent& event : events) DispatchEvent(event.kind, event.entityId);
    }

    lua_pushnumber(L, dt);
    Call(GameInstanceId, "Update", 1);
    lua_pushnumber(L, dt);
    Call(GameModeId, "Update", 1);

    // A snapshot in ascending id order: objects spawned during the pass
    // get their first Update next frame.
    std::vector<std::uint32_t> ids;
    ids.reserve(idToScript.size());
    for (const auto& entry : idToScript)
        if (entry.first < GameInstanceId) ids.push_back(entry.first);
    for (const std::uint32_t id : ids) {
        const Entity* entity = FindEntity(id);
        if (entity == nullptr || entity->collected) continue;
        lua_pushnumber(L, dt);
        Call(id, "Update", 1);
    }

    if (pendingDestroy.empty()) return;
    // Destroys asked for from here on belong to the next frame.
    const std::set<std::uint32_t> destroyed = std::move(pendingDestroy);
    pendingDestroy.clear();
    for (const std::uint32_t id : destroyed) {
        Call(id, "OnDestroy", 0);
        lua_rawgeti(L, LUA_REGISTRYINDEX, instancesRef);
        lua_pushnil(L);
        lua_rawseti(L, -2, static_cast<lua_Integer>(id));
        lua_pop(L, 1);
        idToScript.erase(id);
        if (world != nullptr) world->RemoveEntity(id);
    }
    indexDirty = true;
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
    DropLevelInstances();
    ++levelGeneration;  // the old level's handles name nothing from now on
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
}

} // namespace qel
