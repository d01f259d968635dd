// The script host's lifecycle: its Lua state with the API registered,
// start and stop, and the entity index behind every handle.
#include "scripting/ScriptRuntime.h"

#include "gameplay/PlayRuntime.h"
#include "scripting/EntityHandle.h"
#include "scripting/HandleMetatable.h"
#include "scripting/LuaReadOnly.h"
#include "scripting/LuaSandbox.h"
#include "scripting/ScriptApi.h"
#include "scripting/SoundApi.h"
#include "world/ProjectFiles.h"
#include "world/World.h"

#include <lua.hpp>

#include <algorithm>
#include <filesystem>
#include <limits>

namespace qel {

// Stop resets this only while it points at the runtime being stopped, so stopping another runtime
// leaves it alone.
ScriptRuntime* g_Rt = nullptr;

namespace {

// Counts records up to the one with a null name; that terminator is not counted.
int CountRecords(const luaL_Reg* records)
{
    int count = 0;
    while (records[count].name != nullptr) ++count;
    return count;
}

// A new table holding the records' functions, on the stack top.
void PushFunctionTable(lua_State* L, const luaL_Reg* records)
{
    // The count sizes the table's hash part up front; the functions get no upvalues.
    lua_createtable(L, 0, CountRecords(records));
    luaL_setfuncs(L, records, 0);
}

} // namespace

// ---- Lifecycle ----------------------------------------------------------

ScriptRuntime::~ScriptRuntime()
{
    // Closes the Lua state if one is open and clears the play bookkeeping.
    Stop();
}

void ScriptRuntime::CreateState()
{
    L = NewSandboxState(limits);
    OpenSafeLibs(L);
    lua_pushglobaltable(L);
    // The global table stays at -1 while print, the entity metatable and Qel are set, and is
    // popped only once Qel is in place.
    lua_pushcfunction(L, F_Log);
    lua_setfield(L, -2, "print");

    static const luaL_Reg kEntityMetamethods[] = {{"__eq", E_Eq}, {"__tostring", E_ToString}, {nullptr, nullptr}};
    RegisterHandleMetatable(L, kEntityMetatable, entityMethods, kEntityMetamethods);

    PushFunctionTable(L, qelFuncs);
    lua_setfield(L, -2, "Qel");
    lua_pop(L, 1);
    // One script must not take the API or print away from the others.
    ProtectHostGlobals(L);

    // The class, instance and update-target tables live in the registry behind refs that belong to
    // this state; Stop closes it.
    lua_newtable(L);
    m_ClassesRef = luaL_ref(L, LUA_REGISTRYINDEX);
    lua_newtable(L);
    m_InstancesRef = luaL_ref(L, LUA_REGISTRYINDEX);

    lua_newtable(L);
    m_TargetInstancesRef = luaL_ref(L, LUA_REGISTRYINDEX);
    OpenScriptTimers(L, m_Timers);
    OpenSoundHandles(L);
    m_UpdateTargetsDirty = true;
}

void ScriptRuntime::Stop()
{
    if (L != nullptr) {
        CloseSandboxState(L);
        L = nullptr;
    }
    if (g_Rt == this) g_Rt = nullptr;
    // Taken before play is cleared at the end, so with a PlayRuntime attached this resets that
    // runtime's session, not the own one.
    PlaySession& session = Session();
    session.savedData.Close();
    session.clock = {};
    session.SetExcluded(nullptr);
    session.ForgetSolids();
    idToScript.clear();
    m_DeferredCalls.clear();  // their argument tables went with the state
    m_Timers.Clear();         // and so did the timers' callbacks
    StopObjectSounds(*this);
    m_DueTimers.clear();
    m_CallingId = 0;
    m_Destroyed.clear();
    m_UnstartedSpawns.clear();
    m_PassResumeId = 0;
    m_UpdateTargetsDirty = true;
    m_ScriptTimes.clear();
    paused.clear();
    pendingDestroy.clear();
    m_PendingLevel.reset();
    world = nullptr;
    play = nullptr;
}

PlaySession& ScriptRuntime::Session()
{
    return play != nullptr ? play->session : m_OwnSession;
}

std::string ScriptRuntime::ProjectFile(const std::string& path) const
{
    return ResolveProjectPath(m_Root, path);
}

// ---- Entity index -------------------------------------------------------

Entity* ScriptRuntime::FindEntity(std::uint32_t id)
{
    if (world == nullptr) return nullptr;
    // binary_search needs m_Destroyed sorted by id. A destroyed id is hidden here before it leaves
    // the list.
    if (!m_Destroyed.empty() && std::binary_search(m_Destroyed.begin(), m_Destroyed.end(), id)) return nullptr;
    // rebuilt records whether this call already rebuilt, so a stale slot costs at most one
    // rebuild.
    const bool rebuilt = !EntityIndexInStep();
    if (rebuilt) RebuildEntityIndex();
    auto valid = [&](std::unordered_map<std::uint32_t, int>::const_iterator it) {
        // A slot is valid when it lies inside the list and the entity there still carries the id.
        return it != m_IdToIndex.end() && it->second >= 0 &&
               static_cast<std::size_t>(it->second) < world->entities.size() &&
               world->entities[static_cast<std::size_t>(it->second)].id == id;
    };
    // The index follows the list: an id it lacks is not in the world.
    auto it = m_IdToIndex.find(id);
    if (it == m_IdToIndex.end()) return nullptr;
    if (!valid(it)) {
        // Changed in place behind the host's back: one rebuild, one more look.
        if (!rebuilt) RebuildEntityIndex();
        it = m_IdToIndex.find(id);
        if (!valid(it)) return nullptr;
    }
    // Entities waiting for destruction are still in the list but are no longer found.
    if (pendingDestroy.count(id) != 0) return nullptr;
    Session().NoteReached(id);
    return &world->EditEntityAt(static_cast<std::size_t>(it->second));
}

void ScriptRuntime::RebuildEntityIndex()
{
    // Kinds and update targets hold positions, so a rebuild marks both for rebuilding.
    m_IdToIndex.clear();
    if (world != nullptr) {
        m_IdToIndex.reserve(world->entities.size());
        IndexPositions();
    }
    indexDirty = false;
    m_KindsBuilt = false;
    m_UpdateTargetsDirty = true;
}

void ScriptRuntime::IndexPositions()
{
    // In list order, so of two entities with one id the later wins.
    for (std::size_t i = 0; i < world->entities.size(); ++i) m_IdToIndex[world->entities[i].id] = static_cast<int>(i);
    // The stamp is taken after the loop, so EntityIndexInStep compares against the list as
    // indexed. With ids [1, 2, 1], id 1 maps to position 2.
    m_IndexStamp.Take(world->entities);
}

bool ScriptRuntime::EntityIndexInStep() const
{
    return !indexDirty && world != nullptr && m_IndexStamp.Matches(world->entities);
}

void ScriptRuntime::RemoveDestroyedEntities()
{
    if (m_Destroyed.empty()) return;
    if (world != nullptr) {
        // Checked before removing, since the removal changes the list and the old stamp would then
        // no longer match.
        const bool inStep = EntityIndexInStep();
        world->RemoveEntities(m_Destroyed);
        Session().NoteRemoved();
        if (inStep) {
            // The positions after each removed entity moved down: one pass.
            for (const std::uint32_t id : m_Destroyed) m_IdToIndex.erase(id);
            // Removing the entity at position 1 of 4 moves positions 2 and 3 to 1 and 2. One full
            // pass re-indexes them and takes a fresh stamp.
            IndexPositions();
            m_KindsBuilt = false;
            m_UpdateTargetsDirty = true;
        } else {
            indexDirty = true;
        }
    }
    m_Destroyed.clear();
}

const ScriptRuntime::EntityKinds& ScriptRuntime::Kinds()
{
    if (!EntityIndexInStep()) RebuildEntityIndex();
    // Built lazily; a rebuild or a removal clears m_KindsBuilt, so the lists are collected again.
    if (!m_KindsBuilt) {
        m_Kinds = {};
        if (world != nullptr)
            for (std::size_t i = 0; i < world->entities.size(); ++i) AddToKinds(i);
        m_KindsBuilt = true;
    }
    return m_Kinds;
}

void ScriptRuntime::AddToKinds(std::size_t position)
{
    // One entity can land in several lists, such as a scripted terrain.
    const Entity& e = world->entities[position];
    if (e.terrain) m_Kinds.terrains.push_back(position);
    if (e.behaviour && e.behaviour->collectible) m_Kinds.collectibles.push_back(position);
    if (!e.script.empty()) m_Kinds.scripted.push_back(position);
}

// ---- Script files ------------------------------------------------------

std::int64_t ScriptModTime(const std::string& path)
{
    std::error_code ec;
    const auto stamp = std::filesystem::last_write_time(std::filesystem::u8path(path), ec);
    // Any error, such as a missing file, gives the minimum int64, which ReadScriptProperties
    // reports as "File not found".
    if (ec) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(stamp.time_since_epoch().count());
}

} // namespace qel
