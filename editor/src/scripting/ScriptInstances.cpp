// Script modules and instances: loading a script file into its class table,
// one instance per scripted object with its property values, protected
// calls that pause only the failing script, and the start of a level.
#include "scripting/ScriptRuntime.h"

#include "gameplay/ConsoleLog.h"
#include "gameplay/PlayRuntime.h"
#include "scripting/EntityHandle.h"
#include "scripting/LuaSandbox.h"
#include "scripting/ScriptProperties.h"
#include "world/Prefabs.h"
#include "world/World.h"

#include <lua.hpp>

#include <cstring>
#include <vector>

namespace qel {

namespace {

using PropertyMap = std::map<std::string, ScriptProperty>;

// Stack slots Call and CreateInstance push beside the caller's arguments.
constexpr int kCallSlots = 8;

// Runs inside a protected call, so a lookup through an erroring "__index"
// is a script error and not an unprotected one. Arguments: the instance,
// the member's name, then the call's own arguments. Returns whether the
// member was a function (and so ran).
int CallMember(lua_State* L)
{
    lua_pushvalue(L, 2);
    lua_gettable(L, 1);
    if (!lua_isfunction(L, -1)) {
        lua_pushboolean(L, 0);
        return 1;
    }
    lua_insert(L, 1);  // function, instance, name, arguments
    lua_remove(L, 3);
    lua_call(L, lua_gettop(L) - 1, 0);
    lua_pushboolean(L, 1);
    return 1;
}

// Runs inside a protected call: reading Properties may meet "__index" and
// "__len" of the script's own. Arguments: the class table, the overrides
// (light userdata), whether to bind the entity, the id. Returns the instance.
int BuildInstance(lua_State* L)
{
    constexpr int kClass = 1;
    constexpr int kInstance = 5;
    constexpr int kProperties = 6;
    const auto& overrides = *static_cast<const PropertyMap*>(lua_touserdata(L, 2));
    const bool bindEntity = lua_toboolean(L, 3) != 0;
    const auto id = static_cast<std::uint32_t>(lua_tointeger(L, 4));

    lua_newtable(L);
    lua_createtable(L, 0, 1);
    lua_pushvalue(L, kClass);
    lua_setfield(L, -2, "__index");
    lua_setmetatable(L, kInstance);
    if (bindEntity) {
        PushEntityHandle(L, id);
        lua_setfield(L, kInstance, "entity");
    }

    lua_getfield(L, kClass, "Properties");
    if (lua_istable(L, kProperties)) {
        lua_pushnil(L);
        while (lua_next(L, kProperties) != 0) {
            if (lua_type(L, -2) == LUA_TSTRING) {
                std::size_t length = 0;
                const char* key = lua_tolstring(L, -2, &length);
                const std::string name(key, length);
                lua_pushvalue(L, -2);
                ScriptProperty value;
                lua_pushvalue(L, -2);
                const bool readable = ReadScriptProperty(L, value);
                if (readable) {
                    lua_pop(L, 1);
                    const auto it = overrides.find(name);
                    PushScriptProperty(L, it != overrides.end() && it->second.type == value.type ? it->second : value);
                }
                // Unreadable defaults (nested tables, functions) are shared as they are.
                lua_rawset(L, kInstance);
            }
            lua_pop(L, 1);
        }
    }
    lua_settop(L, kInstance);
    return 1;
}

// Sets a global without metamethods: a script may have given _G an
// erroring "__newindex", and this runs outside any protected call.
void SetGlobalRaw(lua_State* L, const char* name)
{
    lua_pushglobaltable(L);
    lua_pushstring(L, name);
    lua_pushvalue(L, -3);
    lua_rawset(L, -3);
    lua_pop(L, 2);
}

const char* ErrorText(lua_State* L, const char* fallback)
{
    return lua_type(L, -1) == LUA_TSTRING ? lua_tostring(L, -1) : fallback;
}

} // namespace

// ---- Script modules -----------------------------------------------------

bool ScriptRuntime::LoadScript(const std::string& path)
{
    lua_rawgeti(L, LUA_REGISTRYINDEX, m_ClassesRef);
    lua_pushlstring(L, path.data(), path.size());
    lua_rawget(L, -2);
    if (lua_istable(L, -1)) {
        lua_remove(L, -2);
        return true;
    }
    lua_pop(L, 2);

    const std::string file = ProjectFile(path);
    lua_pushcfunction(L, ScriptErrorHandler);
    const int handler = lua_gettop(L);
    int status = LoadScriptFile(L, file);
    // A file's top level belongs to no instance.
    const std::uint32_t caller = m_CallingId;
    m_CallingId = 0;
    if (status == LUA_OK) status = CallScript(L, 0, 1, handler);
    m_CallingId = caller;
    if (status != LUA_OK) {
        // A spawner's stop that came during the load is the spawner's to report.
        if (!OuterCallStopped(L)) ConsoleScriptError(path + ": " + ErrorText(L, "load error"));
        lua_settop(L, handler - 1);
        return false;
    }
    lua_remove(L, handler);
    if (!lua_istable(L, -1)) {
        ConsoleScriptError(path + ": the script must end with 'return <YourTable>'");
        lua_pop(L, 1);
        return false;
    }
    lua_rawgeti(L, LUA_REGISTRYINDEX, m_ClassesRef);
    lua_pushlstring(L, path.data(), path.size());
    lua_pushvalue(L, -3);
    lua_rawset(L, -3);
    lua_pop(L, 1);
    m_ScriptTimes[path] = ScriptModTime(file);
    return true;
}

// ---- Instances ----------------------------------------------------------

bool ScriptRuntime::CreateInstance(std::uint32_t id, const std::string& scriptPath,
                                   const std::map<std::string, ScriptProperty>& props, bool bindEntity)
{
    if (!lua_checkstack(L, kCallSlots) || !LoadScript(scriptPath)) return false;
    const int classIndex = lua_gettop(L);
    lua_pushcfunction(L, ScriptErrorHandler);
    lua_pushcfunction(L, BuildInstance);
    lua_pushvalue(L, classIndex);
    lua_pushlightuserdata(L, const_cast<PropertyMap*>(&props));
    lua_pushboolean(L, bindEntity);
    lua_pushinteger(L, static_cast<lua_Integer>(id));
    if (CallScript(L, 4, 1, classIndex + 1) != LUA_OK) {
        if (!OuterCallStopped(L)) ConsoleScriptError(scriptPath + ": " + ErrorText(L, "error"));
        lua_settop(L, classIndex - 1);
        return false;
    }

    lua_rawgeti(L, LUA_REGISTRYINDEX, m_InstancesRef);
    lua_pushvalue(L, -2);
    lua_rawseti(L, -2, static_cast<lua_Integer>(id));
    lua_pop(L, 1);
    if (id == GameInstanceId) SetGlobalRaw(L, "GameInstance");
    else if (id == GameModeId) SetGlobalRaw(L, "GameMode");
    lua_settop(L, classIndex - 1);

    idToScript[id] = scriptPath;
    if (paused.erase(id) != 0) m_UpdateTargetsDirty = true;
    AddUpdateTarget(id);
    return true;
}

void ScriptRuntime::AddUpdateTarget(std::uint32_t id)
{
    if (id >= GameInstanceId || m_UpdateTargetsDirty) return;  // the reserved ids have no place in it
    if (!m_UpdateTargets.empty() && id <= m_UpdateTargets.back().id) {
        m_UpdateTargetsDirty = true;
        return;
    }
    std::size_t entityIndex = kNoEntityIndex;
    if (EntityIndexInStep()) {
        const auto at = m_IdToIndex.find(id);
        if (at != m_IdToIndex.end()) entityIndex = static_cast<std::size_t>(at->second);
    }
    lua_rawgeti(L, LUA_REGISTRYINDEX, m_TargetInstancesRef);
    if (!PushInstance(id)) {
        lua_pop(L, 1);
        m_UpdateTargetsDirty = true;
        return;
    }
    lua_rawseti(L, -2, static_cast<lua_Integer>(m_UpdateTargets.size() + 1));
    lua_pop(L, 1);
    m_UpdateTargets.push_back({id, entityIndex});
}

bool ScriptRuntime::PushInstance(std::uint32_t id)
{
    lua_rawgeti(L, LUA_REGISTRYINDEX, m_InstancesRef);
    lua_rawgeti(L, -1, static_cast<lua_Integer>(id));
    lua_remove(L, -2);
    if (!lua_isnil(L, -1)) return true;
    lua_pop(L, 1);
    return false;
}

// ---- Calls --------------------------------------------------------------

bool ScriptRuntime::Call(std::uint32_t id, const char* fn, int nargs, bool* returned)
{
    if (lua_checkstack(L, kCallSlots) && ScriptFrameSpent(L)) {
        DeferCall(id, fn, nargs);
        return false;
    }
    return CallNow(id, fn, nargs, returned);
}

bool ScriptRuntime::CallNow(std::uint32_t id, const char* fn, int nargs, bool* returned)
{
    const bool skipped = (pendingDestroy.count(id) != 0 && std::strcmp(fn, "OnDestroy") != 0) || paused.count(id) != 0;
    if (skipped || !lua_checkstack(L, kCallSlots) || !PushInstance(id)) {
        lua_pop(L, nargs);
        return false;
    }
    const int base = lua_gettop(L) - nargs;  // the first argument
    lua_pushcfunction(L, ScriptErrorHandler);
    lua_insert(L, -2);
    lua_pushcfunction(L, CallMember);
    lua_insert(L, -2);
    lua_pushstring(L, fn);
    lua_rotate(L, base, 4);  // handler, CallMember, instance, name, arguments
    bool ran = false;
    const std::uint32_t caller = m_CallingId;
    m_CallingId = id;
    const int status = CallScript(L, nargs + 2, 1, base, returned);
    m_CallingId = caller;
    if (const double seconds = ScriptTimeSampler(L).Take(); seconds > 0.0) CreditTime(id, seconds);
    if (status == LUA_OK)
        ran = lua_toboolean(L, -1) != 0;
    else if (!OuterCallStopped(L))
        ReportCallError(id, fn);
    lua_settop(L, base - 1);
    return ran;
}

std::string ScriptRuntime::ObjectLabel(std::uint32_t id)
{
    std::string subject;
    if (id == GameInstanceId) subject = "GameInstance";
    else if (id == GameModeId) subject = "GameMode";
    else if (const Entity* entity = FindEntity(id)) subject = entity->name;
    const auto script = idToScript.find(id);
    return subject + " (" + (script != idToScript.end() ? script->second : std::string()) + ")";
}

void ScriptRuntime::ReportCallError(std::uint32_t id, const char* fn)
{
    ConsoleScriptError(ObjectLabel(id) + " in " + fn + ": " + ErrorText(L, "error") +
                       "\n-> this script is paused until you save its file or stop and play again.");
    paused.insert(id);
    EndTimersOf([id](std::uint32_t owner) { return owner == id; });
}

void ScriptRuntime::DeferCall(std::uint32_t id, const char* fn, int nargs)
{
    const int first = lua_gettop(L) - nargs + 1;
    lua_createtable(L, nargs, 0);
    for (int i = 0; i < nargs; ++i) {
        lua_pushvalue(L, first + i);
        lua_rawseti(L, -2, i + 1);
    }
    const int argsRef = luaL_ref(L, LUA_REGISTRYINDEX);
    lua_settop(L, first - 1);
    m_DeferredCalls.push_back({id, fn, argsRef, nargs});
}

void ScriptRuntime::RunDeferredCalls()
{
    // Calls deferred again go to a fresh list, in their order.
    const std::vector<DeferredCall> calls = std::move(m_DeferredCalls);
    m_DeferredCalls.clear();
    for (const DeferredCall& call : calls) {
        lua_rawgeti(L, LUA_REGISTRYINDEX, call.argsRef);
        luaL_unref(L, LUA_REGISTRYINDEX, call.argsRef);
        const int args = lua_gettop(L);
        for (int i = 1; i <= call.nargs; ++i) lua_rawgeti(L, args, i);
        lua_remove(L, args);
        Call(call.id, call.fn.c_str(), call.nargs);
    }
}

void ScriptRuntime::DropInstance(std::uint32_t id)
{
    lua_rawgeti(L, LUA_REGISTRYINDEX, m_InstancesRef);
    lua_pushnil(L);
    lua_rawseti(L, -2, static_cast<lua_Integer>(id));
    lua_pop(L, 1);
    idToScript.erase(id);
}

void ScriptRuntime::CallStart(std::uint32_t id)
{
    Call(id, "Start", 0);
}

// ---- Start of play and of a level ---------------------------------------

void ScriptRuntime::Start(World* level, PlayRuntime* runtime, const std::string& projectRoot, const std::string& name)
{
    Stop();
    world = level;
    play = runtime;
    m_Root = projectRoot;
    m_LevelName = name;
    g_Rt = this;
    Session().SetExcluded(&pendingDestroy);
    CreateState();
    ScriptFrameScope frame(L);

    const std::string instanceScript = world->settings.gameInstanceScript;
    if (!instanceScript.empty() && CreateInstance(GameInstanceId, instanceScript, {}, false)) {
        CallStart(GameInstanceId);
    } else {
        lua_newtable(L);
        SetGlobalRaw(L, "GameInstance");
    }
    StartLevelScripts();
    ReportWaitingCalls();
}

void ScriptRuntime::StartLevelScripts()
{
    indexDirty = true;
    const std::string modeScript = world->settings.gameModeScript;
    const bool hasMode = !modeScript.empty() && CreateInstance(GameModeId, modeScript, {}, false);
    if (!hasMode) {
        lua_newtable(L);
        SetGlobalRaw(L, "GameMode");
    }

    // Ids first: a script's top level may spawn and so move the entity list.
    std::vector<std::uint32_t> scripted;
    for (const Entity& e : world->entities)
        if (!e.script.empty()) scripted.push_back(e.id);
    std::vector<std::uint32_t> created;
    for (const std::uint32_t id : scripted) {
        // An object spawned by an earlier Start has its instance and its Start already.
        if (idToScript.count(id) != 0) continue;
        const Entity* entity = FindEntity(id);
        if (entity == nullptr || entity->script.empty()) continue;
        const std::string script = entity->script;
        const PropertyMap props = entity->scriptProps;
        if (CreateInstance(id, script, props, true)) created.push_back(id);
    }
    for (const std::uint32_t id : created) CallStart(id);
    if (hasMode) CallStart(GameModeId);
}

// ---- Prefab spawning ----------------------------------------------------

std::uint32_t ScriptRuntime::SpawnPrefab(const std::string& path, glm::vec3 position)
{
    Entity entity;
    std::string error;
    bool loaded = false;
    {
        const EngineWorkScope engine(L);
        loaded = LoadPrefabFile(ProjectFile(path), entity, &error);
    }
    if (!loaded) {
        ConsoleScriptError("Qel.Spawn: " + error);
        return 0;
    }
    entity.basePosition = position;
    RemoveDestroyedEntities();  // their names are free again
    const bool indexInStep = EntityIndexInStep();
    InsertEntityCopy(*world, entity, path, position)->basePosition = position;
    if (indexInStep) {
        m_IdToIndex[entity.id] = static_cast<int>(world->entities.size() - 1);
        m_IndexStamp.Take(world->entities);
        if (m_KindsBuilt) AddToKinds(world->entities.size() - 1);
    } else {
        indexDirty = true;
    }
    if (play != nullptr && entity.behaviour && entity.behaviour->collectible) ++play->total;
    if (m_TouchChain != 0) {
        m_ChainOf[entity.id] = m_TouchChain;
        if (m_TouchChainLinked) ++m_ChainSpawns[m_TouchChain];
    }
    // The local copy, not the stored one: the script's Start may move the list.
    if (!entity.script.empty()) StartSpawnedScript(entity.id, entity.script, entity.scriptProps);
    return entity.id;
}

void ScriptRuntime::StartSpawnedScript(std::uint32_t id, const std::string& script, const PropertyMap& props)
{
    bool returned = false;
    if (CreateInstance(id, script, props, true)) Call(id, "Start", 0, &returned);
    // The spawner's time ran out in here: a Start cut short would leave the
    // object half set up, and the stop is the spawner's alone. A Start that
    // ran to its end is done, even when the time was found spent after it.
    if (returned || !OuterCallStopped(L)) return;
    DropInstance(id);
    m_UpdateTargetsDirty = true;
    m_UnstartedSpawns.push_back(id);
}

void ScriptRuntime::StartWaitingSpawns()
{
    const std::vector<std::uint32_t> ids = std::move(m_UnstartedSpawns);
    m_UnstartedSpawns.clear();
    for (const std::uint32_t id : ids) {
        const Entity* entity = FindEntity(id);
        if (entity == nullptr || entity->script.empty() || idToScript.count(id) != 0) continue;
        // Copies: loading the script runs code that may move the entity list.
        const std::string script = entity->script;
        const PropertyMap props = entity->scriptProps;
        StartSpawnedScript(id, script, props);
    }
}

} // namespace qel
