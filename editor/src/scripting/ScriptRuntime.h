// The Lua script host of a played level: one sandboxed Lua state per play,
// the script classes and one instance per scripted object, protected calls
// whose errors pause only the failing script, the frame update with the
// play runtime's events, timers and tweens, destroys, level changes and
// hot reload. The play's solids, touches, clocks and saved data live in the
// play session (gameplay/PlaySession.h) it shares with the player. g_Rt is
// the running host that the Lua API's native functions reach, through its
// functions and its session.
#pragma once

#include "gameplay/PlaySession.h"
#include "scripting/LuaLimits.h"
#include "scripting/ScriptTimers.h"
#include "scripting/SoundApi.h"
#include "world/Entity.h"
#include "world/World.h"

#include <glm/vec3.hpp>

#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

struct lua_State;

namespace qel {

class PlayRuntime;

// Reserved instance ids: they sort after every entity id.
constexpr std::uint32_t GameInstanceId = 0xFFFFFFF0u;
constexpr std::uint32_t GameModeId = 0xFFFFFFF1u;

// A memory bomb becomes a "not enough memory" script error well before the
// system would end the program; a loop that never returns is stopped after
// a second, and once a frame's calls have taken two together the rest wait
// for the next frame.
constexpr LuaLimits kScriptHostLimits{256u * 1024u * 1024u, 1.0, 2.0};

class ScriptRuntime
{
public:
    ScriptRuntime() = default;
    ~ScriptRuntime();
    ScriptRuntime(const ScriptRuntime&) = delete;
    ScriptRuntime& operator=(const ScriptRuntime&) = delete;

    // ---- State and entity index (ScriptRuntime.cpp) ----
    // Closes the state; safe when never started and when called twice.
    void Stop();
    // The live entity of id (null when gone, queued for destruction or
    // destroyed earlier in this frame's destroys), open for change and so
    // marked in the world's change log; valid until the list next changes.
    Entity* FindEntity(std::uint32_t id);
    void RebuildEntityIndex();
    // Takes the entities this frame's destroys are done with out of the
    // world, all in one pass that also brings the entity index up to date;
    // the API does before it looks at the list.
    void RemoveDestroyedEntities();
    // Positions, ascending, of the entities that API functions called every
    // frame look at: terrains (GroundHeight), collectibles
    // (CountCollectibles) and scripted objects (FindWithScript). Nothing
    // changes components or scripts during play, so the lists follow the
    // index through spawns and removals.
    struct EntityKinds
    {
        std::vector<std::size_t> terrains;
        std::vector<std::size_t> collectibles;
        std::vector<std::size_t> scripted;
    };
    const EntityKinds& Kinds();

    // The play session: the player's when the host plays with one, else
    // the host's own.
    PlaySession& Session();
    const std::string& LevelName() const { return m_LevelName; }
    // Counts level changes; each handle holds the count it was made at.
    std::uint32_t LevelGeneration() const { return m_LevelGeneration; }
    // The objects destroyed at the end of the frame (Qel.Destroy).
    void QueueDestroy(std::uint32_t id) { pendingDestroy.insert(id); }
    // The script files loaded in this play, with their write times.
    const std::map<std::string, std::int64_t>& ScriptTimes() const { return m_ScriptTimes; }

    // ---- Scripts, instances, calls and the start (ScriptInstances.cpp) ----
    // Starts play on a fresh Lua state: the Game Instance's Start, then the
    // level's scripts. root is the project folder script paths are relative
    // to. A play runtime given lends its session until Stop.
    void Start(World* world, PlayRuntime* play, const std::string& root, const std::string& levelName);
    // Leaves the class table on the stack, or logs and leaves nothing.
    bool LoadScript(const std::string& path);
    // props must not live in the world's entity list: loading the script
    // runs code that may move it.
    bool CreateInstance(std::uint32_t id, const std::string& scriptPath,
                        const std::map<std::string, ScriptProperty>& props, bool bindEntity);
    bool PushInstance(std::uint32_t id);
    // Calls the instance's member fn with the instance and the nargs values
    // pushed before; they are consumed in every case. True only when the
    // function exists and ran without error. Once the frame budget is spent
    // the call is kept, with its arguments, for the start of the next frame.
    // returned, when given, says whether the call ran to its end (or found
    // no such function), even if its time was found spent just after.
    bool Call(std::uint32_t id, const char* fn, int nargs, bool* returned = nullptr);
    void CallStart(std::uint32_t id);
    void StartLevelScripts();
    // The new entity's id, or 0 (logged) when the prefab cannot be read.
    std::uint32_t SpawnPrefab(const std::string& path, glm::vec3 position);

    // ---- Frame update, level change and hot reload (ScriptUpdate.cpp) ----
    void Update(float dt);
    void HotReload();
    // The level a script asked for (Qel.LoadLevel), loaded by the scene
    // after the frame.
    void RequestLevel(std::string path) { m_PendingLevel = std::move(path); }
    const std::optional<std::string>& PendingLevel() const { return m_PendingLevel; }
    std::optional<std::string> TakePendingLevel();
    void OnLevelLoaded(World* world, const std::string& levelName);
    void DropLevelInstances();

    // ---- Timers and tweens (ScriptTimers.cpp) ----
    // The instance whose call is running, 0 outside one (a script file's
    // top level): the timers and tweens it makes are its.
    std::uint32_t CallingId() const { return m_CallingId; }
    ScriptTimers& Timers() { return m_Timers; }
    // Starts (or, at 0 seconds, finishes at once) a tween of the calling
    // script's on the entity; it replaces one of that kind already there.
    void StartTween(std::uint32_t entityId, TweenKind kind, const glm::vec3& to, double seconds, Easing easing);
    // ---- Sounds (SoundApi.cpp) ----
    // The sounds playing at objects, that follow them.
    std::vector<ObjectSound>& ObjectSounds() { return m_ObjectSounds; }
    // ---- Solid objects: rays and touches (ScriptSolids.cpp) ----
    // The solid boxes as they stand now, without the objects destroyed so
    // far (PlaySession::Solids).
    const SolidIndex& Solids();
    // After the frame's moves and destroys: OnTouch and OnTouchEnd of the
    // pairs of solid objects that began or stopped touching.
    void DispatchTouches();

    // Read by Start; tests shorten the budgets.
    LuaLimits limits = kScriptHostLimits;
    World* world = nullptr;
    PlayRuntime* play = nullptr;
    lua_State* L = nullptr;
    std::map<std::uint32_t, std::string> idToScript;
    std::set<std::uint32_t> paused;
    std::set<std::uint32_t> pendingDestroy;
    // Whether the entity index must be rebuilt before its next use.
    bool indexDirty = true;

private:
    // A call left for the next frame; its arguments wait in a registry table.
    struct DeferredCall
    {
        std::uint32_t id = 0;
        std::string fn;
        int argsRef = 0;
        int nargs = 0;
    };
    static constexpr std::size_t kNoEntityIndex = std::numeric_limits<std::size_t>::max();
    // A scripted object of the Update pass and where its entity was.
    struct UpdateTarget
    {
        std::uint32_t id = 0;
        std::size_t entityIndex = 0;
    };

    void CreateState();
    bool EntityIndexInStep() const;
    // Every entity's position into the index; the world must be there.
    void IndexPositions();
    // The entity at position into the kind lists it belongs to.
    void AddToKinds(std::size_t position);
    // The spawned object's Update joins the end of the pass's list when its
    // id is the highest there; otherwise the list is made again.
    void AddUpdateTarget(std::uint32_t id);
    // How the console names id: the object (or "GameInstance", "GameMode")
    // with its script, "Name (Scripts/Script.lua)".
    std::string ObjectLabel(std::uint32_t id);
    // Logs the error on the stack top for the call of fn on id and pauses id.
    void ReportCallError(std::uint32_t id, const char* fn);
    // Call without the look at the frame budget, for a loop that has just
    // looked: the watchdog may find the frame spent at any moment, and a
    // second look could defer a call the loop has already counted as made.
    bool CallNow(std::uint32_t id, const char* fn, int nargs, bool* returned = nullptr);
    void DeferCall(std::uint32_t id, const char* fn, int nargs);
    void RunDeferredCalls();
    // Sets the instance table's entry of id to nil and forgets its script.
    void DropInstance(std::uint32_t id);
    // A spawned object's instance and Start. When the spawning call runs
    // out of time in them, the object is left without an instance and its
    // script starts afresh in the next frame.
    void StartSpawnedScript(std::uint32_t id, const std::string& script,
                            const std::map<std::string, ScriptProperty>& props);
    void StartWaitingSpawns();
    // The callbacks of one play runtime event.
    void DispatchEvent(int kind, std::uint32_t id);
    // The Update calls of the scripted objects, in ascending id order; after
    // a frame whose budget was spent, from the object it did not reach,
    // round to the one before it.
    void UpdateObjects(float dt);
    // Under one protected call, (host, list of instances, "Update"): the
    // Update calls from m_PassNext to m_PassEnd, each member looked up just
    // before its call. An error ends it with m_PassNext at the object that
    // failed, a spent frame budget at the object that waits for the next frame.
    static int RunUpdatePass(lua_State* L);
    void RebuildUpdateTargets();
    // Whether the target's entity is there, not collected, not queued for
    // destruction and its script not paused.
    bool Updatable(const UpdateTarget& target);
    // Adds seconds to the frame's time of id.
    void CreditTime(std::uint32_t id, double seconds);
    // The error handler of the passes: an error reads as that of a direct call.
    static int PassErrorHandler(lua_State* L);
    // The clocks move on by the frame (the game clock only while the game
    // is not over); after the Update calls the due timers fire, in their
    // order, and the tweens move.
    void AdvanceClocks(float dt);
    void RunTimers();
    // Under one protected call, (host): the due timers' callbacks from
    // m_TimerNext on, as RunUpdatePass runs the Update calls.
    static int RunTimerPass(lua_State* L);
    void MoveTweens();
    // Whether id's script still runs: not paused, not destroyed, not dropped.
    bool OwnerRuns(std::uint32_t id) const;
    // The timers and tweens of the owners that match end.
    void EndTimersOf(const std::function<bool(std::uint32_t)>& match);
    // At a level change: every tween and every timer but the Game
    // Instance's end, and the level clock starts again.
    void EndLevelTimers();
    // At the end of a frame whose budget made calls wait: one console line
    // naming the objects that took most of it, at most every few seconds.
    void ReportWaitingCalls();

    std::string m_Root;
    std::string m_LevelName;
    int m_ClassesRef = -1;
    int m_InstancesRef = -1;
    std::map<std::string, std::int64_t> m_ScriptTimes;
    // Entity id to position in world->entities: kept up to date by the
    // host's own spawns and removals, rebuilt when dirty or when the list
    // changed behind the host's back.
    std::unordered_map<std::uint32_t, int> m_IdToIndex;
    std::optional<std::string> m_PendingLevel;
    float m_ReloadTimer = 0.0f;
    std::uint32_t m_LevelGeneration = 0;
    ScriptTimers m_Timers;
    std::vector<ObjectSound> m_ObjectSounds;
    // The session of a host playing without a player.
    PlaySession m_OwnSession;
    std::vector<DeferredCall> m_DeferredCalls;
    // The entity list the index was last brought up to date with.
    EntityListStamp m_IndexStamp;
    EntityKinds m_Kinds;
    bool m_KindsBuilt = false;
    // Ids, ascending, whose OnDestroy ran in this frame's destroys: gone
    // for handles at once, out of the world with the next removal pass.
    std::vector<std::uint32_t> m_Destroyed;
    // Spawned objects whose script start their spawner's stop cut short.
    std::vector<std::uint32_t> m_UnstartedSpawns;
    // The Update pass's objects, cached between frames until the instances,
    // the entity index or the paused scripts change; a registry table holds
    // their instances in the same order.
    std::vector<UpdateTarget> m_UpdateTargets;
    bool m_UpdateTargetsDirty = true;
    std::set<std::uint32_t> m_PausedAtBuild;
    int m_TargetInstancesRef = -1;
    // The running pass: the target it is at and the one it ends before,
    // counted on past the last target to wrap round to the first, and the
    // frame's time step.
    std::size_t m_PassNext = 0;
    std::size_t m_PassEnd = 0;
    float m_PassDt = 0.0f;
    // The id the next pass starts from (0: the first), once a frame's
    // budget ran out before the pass came round.
    std::uint32_t m_PassResumeId = 0;
    // The frame's time of each object, as far as it was credited.
    std::unordered_map<std::uint32_t, double> m_FrameTimes;
    // The running call's instance, and the timer pass's due timers with
    // the one it is at.
    std::uint32_t m_CallingId = 0;
    std::vector<ScriptTimers::Due> m_DueTimers;
    std::size_t m_TimerNext = 0;
    // When the last line about waiting calls was logged, in steady seconds.
    double m_LastWaitLine = -1e300;
    // Whether a loaded script class has OnTouch or OnTouchEnd.
    bool TouchCallbacksExist();
    // The full path of a project-relative script or prefab path.
    std::string ProjectFile(const std::string& path) const;
};

// The running host, set by Start, Update and OnLevelLoaded.
extern ScriptRuntime* g_Rt;

// A script file's last write time as an opaque stamp compared only for
// equality; INT64_MIN when it cannot be read.
std::int64_t ScriptModTime(const std::string& path);

} // namespace qel
