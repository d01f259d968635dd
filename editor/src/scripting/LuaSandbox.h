// A Lua state that untrusted script files may run in: only the safe
// libraries, only text chunks, a memory cap, a wall-clock budget per call
// from the host that a script's own pcall cannot swallow, and one per frame
// after which the host leaves the frame's remaining calls for the next.
// Used by the script host and by anything else that runs a project's scripts.
#pragma once

#include "scripting/LuaLimits.h"

#include <lua.hpp>

#include <atomic>
#include <cstddef>
#include <string>

namespace qel {

// ---- Types --------------------------------------------------------------

// Marks script code running: from construction to destruction the memory
// cap applies and the call's time budget runs. Every protected call into
// script code is made inside one (CallScript makes it); outside, no limit
// applies (nothing could catch the error). Scopes nest (a script spawning
// an object runs that object's Start in an inner scope); an inner scope
// shares the outermost one's budget, so nesting never buys more time.
// Script code runs without the budget hook: while a call runs long, the
// watchdog arms the hook every few milliseconds for one look at the clock,
// and a look that finds time left takes it off again. The clock is never
// read per call, and the budget counts from when the watchdog first saw
// the call running. Where nothing watches the calls (the web) the page's
// build of Lua arms the hook every so many loop turns and function starts
// instead (elsewhere it stays on, counting instructions); library
// functions whose work grows with their input count that work and look at
// the clock every so much of it (CountScriptWork), and the budget counts
// from the call's start.
class ScriptCallScope
{
public:
    explicit ScriptCallScope(lua_State* L);
    ~ScriptCallScope();
    ScriptCallScope(const ScriptCallScope&) = delete;
    ScriptCallScope& operator=(const ScriptCallScope&) = delete;

private:
    struct SandboxControl* m_Control;
};

// One frame of host calls: from construction to destruction the calls
// together may take the frame budget of the state's limits. Once it is
// spent the host leaves the frame's remaining calls for the next frame;
// no call is stopped for it, only for its own budget.
class ScriptFrameScope
{
public:
    explicit ScriptFrameScope(lua_State* L);
    ~ScriptFrameScope();
    ScriptFrameScope(const ScriptFrameScope&) = delete;
    ScriptFrameScope& operator=(const ScriptFrameScope&) = delete;

private:
    struct SandboxControl* m_Control;
    double m_SavedDeadline;
    bool m_SavedSpent;
};

// Work of the engine's own inside a script's call (decoding a sound, reading
// a prefab file): from construction to destruction its time is not the
// script's. The call's budget and the frame's move on by it, and it is not
// credited to the script, so a slow engine call never stops or blames the
// script that made it. Costs two reads of the clock: for engine calls that
// may take a while, not for every API call.
class EngineWorkScope
{
public:
    explicit EngineWorkScope(lua_State* L);
    ~EngineWorkScope();
    EngineWorkScope(const EngineWorkScope&) = delete;
    EngineWorkScope& operator=(const EngineWorkScope&) = delete;

private:
    struct SandboxControl* m_Control;
};

// Script calls made in turn by one host function under one CallScript,
// each with a budget of its own, as if each were a call of its own; cheaper
// than a protected call each. Trivially destructible: a script error may
// leave its frame without unwinding.
class ScriptCallSeries
{
public:
    explicit ScriptCallSeries(lua_State* L);

    // The next call's budget starts; false, starting none, once the frame's
    // budget is spent: the rest of the series waits for the next frame.
    bool Next();
    // Whether the last call was stopped for its time, or ran past it inside
    // a C function; the host function must then return at once, so that
    // CallScript reports the stop.
    bool Stopped() const;

private:
    struct SandboxControl* m_Control;
};

// CheckScriptTime for every step of a C loop, cheap enough for a sort's
// comparisons: a step looks at the clock when the watchdog asked for a look
// (so one slow step is caught right after it) and every so many steps
// besides (where nothing is watched nobody asks).
class ScriptTimePoll
{
public:
    explicit ScriptTimePoll(lua_State* L);

    void Step()
    {
        if (m_LookDue.load(std::memory_order_relaxed) || --m_StepsLeft == 0) Look();
    }

private:
    void Look();

    // Steps of a loop (elements moved, comparisons) between two looks at
    // the clock that nobody asked for.
    static constexpr unsigned kStepsPerLook = 1024;

    lua_State* m_L;
    const std::atomic<bool>& m_LookDue;
    unsigned m_StepsLeft = kStepsPerLook;
};

// Who spent a frame's time, at no look at the clock per call: after each
// call the host takes the seconds to credit to it. Where calls are watched
// that is, once the watchdog has looked since (every few milliseconds), all
// the time since the last credit, and nothing otherwise; so a long call is
// credited its whole time and short ones about theirs on average. Where
// nothing is watched every call is timed.
class ScriptTimeSampler
{
public:
    explicit ScriptTimeSampler(lua_State* L);

    double Take() { return m_Due.load(std::memory_order_relaxed) ? Sample() : 0.0; }

private:
    double Sample();

    struct SandboxControl* m_Control;
    const std::atomic<bool>& m_Due;
};

// ---- Public functions ---------------------------------------------------

// A new state with the counting allocator, its calls watched for the budget
// hook (on for good where nothing arms it, see HookStaysOn) and a panic
// handler that logs before the process ends. No library is opened yet.
// Null when even the empty state cannot be allocated.
lua_State* NewSandboxState(const LuaLimits& limits);
// Closes a state made by NewSandboxState and frees its control block.
void CloseSandboxState(lua_State* L);

// lua_pcall of the function below the nargs arguments, inside a call
// scope. A call that ran out of time returns LUA_ERRRUN with the
// script-stopped error in place of its results or of any other error, also
// when the stop was swallowed on the way out (a coroutine the budget
// suspended returns to its resumer normally) or the time ran out in a C
// function at its very end. returned, when given, says whether the function
// itself ran to its end, whatever was found after it.
int CallScript(lua_State* L, int nargs, int nresults, int handler, bool* returned = nullptr);

// Raises the script-stopped error when the running host call's time is spent; long C functions call it as they work.
void CheckScriptTime(lua_State* L);

// Work a library function does that runs no instruction: units of bytes
// read, copied or allocated, or of values pushed. Where nothing watches the
// calls, every so many units are a look at the clock, as CheckScriptTime;
// where the watchdog does, it signals a long call itself and this is free.
void CountScriptWork(lua_State* L, std::size_t units);

// Work the interpreter does inside one instruction on this thread: bytes
// of a string converted to a number or of strings compared, reported by
// the web page's build of Lua. Where nothing watches the calls, every so
// much of it arms the budget hook to look at the clock at the next
// instruction, as the watchdog's signal does; elsewhere it is free.
void CountInterpreterWork(std::size_t bytes);

// The budget hook to arm on thread L for one look at the clock, as the
// watchdog's signal arms it, when L runs the unwatched call on this thread;
// null otherwise. The page's build of Lua asks every so many steps.
lua_Hook InterpreterLookHook(lua_State* L);

// Whether the call that just returned ran inside another whose time is
// spent: the time was the outermost call's to spend, so the stop is that
// call's to report, and the inner script is not at fault.
bool OuterCallStopped(lua_State* L);

// True once the running frame's budget was spent: the host leaves the rest
// of the frame's calls for the next frame. Cheap between any two calls: the
// clock is read only once the watchdog saw the deadline pass (where nothing
// is watched, at every look).
bool ScriptFrameSpent(lua_State* L);

// Opens base, table, string, math, utf8 and coroutine as globals, removes
// dofile and loadfile, makes load accept text chunks only, guards the
// handler of xpcall against a call that ran out of time, refuses
// finalizers (a metatable with "__gc") in setmetatable and changes of the
// shared collector ("stop", "incremental", "generational", "setpause",
// "setstepmul") in collectgarbage, gives every coroutine the budget hook
// for good where it stays on, keeps coroutine.close and
// coroutine.wrap from closing a coroutine that the time budget stopped or
// closing coroutines nested deeper than the C stack holds, marks the
// coroutine running for the watchdog, gives string matching, string.rep,
// table.insert, remove, concat, move and sort the time budget too, and
// locks the string metatable (getmetatable("") is "string"). Where calls
// are not watched, load, collectgarbage, the library functions of
// InstallCountedCalls and every allocation count their work as well.
void OpenSafeLibs(lua_State* L);

// Loads a script file as a text chunk named after the file; anything but a
// regular file (a folder, a FIFO, a device) is refused like a missing one,
// and a read error is "Could not read PATH: <system text>". Returns a Lua
// load status with the chunk or the message pushed.
int LoadScriptFile(lua_State* L, const std::string& file);

// The message handler of every protected call into scripts: the error's
// text with a stack traceback appended.
int ScriptErrorHandler(lua_State* L);

} // namespace qel
