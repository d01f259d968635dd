// The sandboxed Lua state: counting allocator, budget hook, panic logger,
// safe libraries, text-only loading and the script error handler.
#include "scripting/LuaSandbox.h"

#include "core/FileRead.h"
#include "core/Log.h"
#include "scripting/LuaBoundedCalls.h"
#include "scripting/LuaCallWatch.h"
#include "scripting/LuaCountedCalls.h"
#include "scripting/LuaPatterns.h"

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <string_view>

namespace qel {

// ---- Types --------------------------------------------------------------

// Lives beside the state as its allocator's user data, so every thread of
// the state (coroutines included) reaches it through lua_getallocf.
struct SandboxControl
{
    LuaLimits limits;
    std::size_t used = 0;
    int callDepth = 0;  // > 0 while script code runs inside a call scope
    // The running call's deadline is set at its first look at the clock,
    // from when the call started.
    bool clockStarted = false;
    double deadline = 0.0;
    // Set once the running call is out of time; every later hook raises
    // again until the host is back in control, so pcall cannot swallow it.
    bool expired = false;
    // Set once the running frame's budget is spent, at a look between calls.
    bool frameSpent = false;
    // Where nothing watches the calls: library work counted since the last
    // look it caused (see CountScriptWork).
    std::size_t workSinceLook = 0;
    double lastSample = 0.0;  // when the time credited to calls was last taken
    // Engine work inside the running call (see EngineWorkScope): its time so
    // far, and when the open scope began.
    double engineSeconds = 0.0;
    double engineStart = 0.0;
    int engineDepth = 0;
    int closeDepth = 0;  // coroutine closes running inside one another
    int stoppedMessageRef = LUA_NOREF;  // made up front: reporting must not allocate
    std::string stoppedMessage;         // its text, to know the stop among errors
    // The running calls as the watchdog sees them, and the frame's deadline.
    CallWatch watch;
    // Where nothing watches the calls: the state whose call ran on this
    // thread when this state's call started.
    SandboxControl* outerUnwatched = nullptr;
};

namespace {

// Instructions between two looks at the clock.
constexpr int kHookInstructions = 1000;
// Blocks from this size on are a look at the clock as well.
constexpr std::size_t kClockCheckBytes = 1u << 20;
// Where nothing watches the calls: units of library work (bytes read,
// copied or allocated, values pushed) between two looks at the clock, a
// fraction of a millisecond of copying and tens of values read through a
// metamethod.
constexpr std::size_t kWorkPerLook = std::size_t{1} << 16;
constexpr const char* kStoppedText = "script stopped: it ran longer than %f seconds without returning";
// Each close of a coroutine runs its handlers on a C stack frame of its
// own that Lua does not count; well inside Lua's own 200 C levels.
constexpr int kMaxNestedCloses = 100;
constexpr const char* kTooManyCloses = "too many nested closes";

// Where nothing watches the calls: the state whose call runs on this
// thread, for the interpreter's own work to be counted against.
thread_local SandboxControl* t_UnwatchedCall = nullptr;

SandboxControl& Control(lua_State* L)
{
    void* ud = nullptr;
    lua_getallocf(L, &ud);
    return *static_cast<SandboxControl*>(ud);
}

bool OutOfTime(SandboxControl& control);
void Expire(lua_State* L, SandboxControl& control);

// Counts library work where nothing watches the calls, the stand-in for the
// watchdog's signal there: true when it is time for a look at the clock.
bool WorkDue(SandboxControl& control, std::size_t units)
{
    if (control.watch.watched) return false;
    control.workSinceLook += std::min(units, kWorkPerLook);
    if (control.workSinceLook < kWorkPerLook) return false;
    control.workSinceLook = 0;
    return true;
}

void* CountingAlloc(void* ud, void* ptr, std::size_t osize, std::size_t nsize)
{
    auto& control = *static_cast<SandboxControl*>(ud);
    // Without a block, osize names the kind of object, not a size.
    const std::size_t old = ptr != nullptr ? osize : 0;
    if (nsize == 0) {
        std::free(ptr);
        control.used -= old;
        return nullptr;
    }
    if (nsize > old && control.callDepth > 0) {
        // Lua turns a refusal into a "not enough memory" error.
        if (control.used + (nsize - old) > control.limits.memoryBytes) return nullptr;
        // A few instructions copying huge strings can outlast the hook's
        // interval many times over, so a large block is a look at the clock
        // too, and so is any block once the watchdog asked for a look: C
        // functions calling C functions run no instruction. Where nothing
        // watches, what is allocated counts as the work that fills it. A call
        // out of time gets no more blocks, and its next instruction stops it.
        const bool look = nsize >= kClockCheckBytes || control.watch.lookDue.load(std::memory_order_relaxed) ||
                          WorkDue(control, nsize - old);
        if (look && OutOfTime(control)) {
            Expire(control.watch.L, control);
            return nullptr;
        }
    }
    void* block = std::realloc(ptr, nsize);
    if (block != nullptr) control.used = control.used - old + nsize;
    return block;
}

int LogPanic(lua_State* L)
{
    const char* message = lua_tostring(L, -1);
    LogError("Lua error outside a protected call: {}", message != nullptr ? message : "(no message)");
    return 0;
}

// Marks, in a thread's extra space, a coroutine the budget hook stopped.
// New threads copy the main thread's extra space, which is never marked.
const char kStoppedMark = 0;

bool StoppedByBudget(lua_State* co)
{
    return *static_cast<const void**>(lua_getextraspace(co)) == &kStoppedMark;
}

void BudgetHook(lua_State* L, lua_Debug*);

// Whether the running call is out of time. The call's deadline is set at
// its first look at the clock, so calls that never get that far never read
// it, but counts from when the call started.
bool OutOfTime(SandboxControl& control)
{
    control.watch.lookDue.store(false, std::memory_order_relaxed);
    if (control.expired) return true;
    const double now = BudgetClock();
    if (!control.clockStarted) {
        control.deadline = WatchedCallStart(control.watch, now) + control.limits.callSeconds;
        control.clockStarted = true;
    }
    // The engine's own work is not the call's to pay for.
    const double scriptNow = (control.engineDepth > 0 ? control.engineStart : now) - control.engineSeconds;
    return scriptNow > control.deadline;
}

// A new budget; its clock starts at the first look, or at once where no
// watchdog notes when the call started.
void StartBudget(SandboxControl& control)
{
    control.clockStarted = !control.watch.watched;
    if (!control.watch.watched) control.deadline = BudgetClock() + control.limits.callSeconds;
    control.expired = false;
    control.workSinceLook = 0;
    control.engineSeconds = 0.0;
}

// Whether the running frame's budget is spent. Where calls are watched the
// clock is read only once the watchdog saw the deadline pass; where nothing
// is watched nobody raises that flag, and it is read at every look.
bool FrameSpent(SandboxControl& control)
{
    if (!control.frameSpent && (!control.watch.watched || control.watch.frameDue.load(std::memory_order_relaxed))) {
        control.watch.frameDue.store(false, std::memory_order_relaxed);
        control.frameSpent = BudgetClock() > control.watch.frameDeadline.load(std::memory_order_relaxed);
    }
    return control.frameSpent;
}

// Script code starts running; only the outermost call starts a budget.
void EnterCall(SandboxControl& control)
{
    if (control.callDepth++ != 0) return;
    StartBudget(control);
    BeginWatchedCall(control.watch);
    if (control.watch.watched) return;
    control.outerUnwatched = t_UnwatchedCall;
    t_UnwatchedCall = &control;
}

void LeaveCall(SandboxControl& control)
{
    if (--control.callDepth != 0) return;
    EndWatchedCall(control.watch);
    if (!control.watch.watched) t_UnwatchedCall = control.outerUnwatched;
}

// Arms the hook on thread L to look at the clock at its next instruction.
void ArmHook(lua_State* L)
{
    lua_sethook(L, BudgetHook, LUA_MASKCOUNT, 1);
}

// Marks the call stopped: every instruction of this thread stops from now
// on, and of the host's thread once a coroutine gives control back to it.
void Expire(lua_State* L, SandboxControl& control)
{
    control.expired = true;
    ArmWatchedHook(control.watch);
    if (L != control.watch.L) ArmHook(L);
}

// After a look that found time left. Any hook sends every instruction of
// its thread through the slow path, so where something arms it the hook
// comes off until the next arming (the watchdog's signal, the page's step
// count), or at once again when a signal came during the look; elsewhere
// it looks again after a while.
void RestHook(lua_State* L, const SandboxControl& control)
{
    if (HookStaysOn(control.watch)) {
        if (lua_gethookcount(L) != kHookInstructions) lua_sethook(L, BudgetHook, LUA_MASKCOUNT, kHookInstructions);
        return;
    }
    lua_sethook(L, nullptr, 0, 0);
    if (control.watch.lookDue.load(std::memory_order_relaxed)) ArmHook(L);
}

// A coroutine that the budget stopped was suspended and gave control back
// to L: L stops at its next instruction, whatever thread it is.
void StopResumerIfExpired(lua_State* L, const SandboxControl& control)
{
    if (control.expired) ArmHook(L);
}

// Whether the call that just ended is stopped. One the watchdog armed may
// have spent its time in a C function with no instruction after it: that
// call is the one stopped, not the next. Only armed calls look at the
// clock here; short ones pay a load or two.
bool StoppedAtEnd(SandboxControl& control)
{
    if (!control.watch.armed.load(std::memory_order_relaxed)) return control.expired;
    if (!control.expired && OutOfTime(control)) Expire(control.watch.L, control);
    return control.expired;
}

// Whether the error on the stack top is the stop's own, raised with its
// place and traceback; once a call is out of time, any other error (a
// refused allocation, or one raised over it) is reported as the stop.
bool StopReported(lua_State* L, int status, const SandboxControl& control)
{
    if (status != LUA_ERRRUN || lua_type(L, -1) != LUA_TSTRING) return false;
    std::size_t length = 0;
    const char* text = lua_tolstring(L, -1, &length);
    return std::string_view(text, length).find(control.stoppedMessage) != std::string_view::npos;
}

// The error of a stopped script. A coroutine dies marked, and its
// to-be-closed variables, which would run unchecked, are never closed.
void RaiseStopped(lua_State* L, const SandboxControl& control)
{
    if (lua_pushthread(L) == 0) *static_cast<const void**>(lua_getextraspace(L)) = &kStoppedMark;
    lua_pop(L, 1);
    luaL_error(L, kStoppedText, control.limits.callSeconds);
}

void BudgetHook(lua_State* L, lua_Debug*)
{
    SandboxControl& control = Control(L);
    // Outside a call scope no protected call would catch the error.
    if (control.callDepth == 0) return;
    if (OutOfTime(control)) {
        Expire(L, control);
        // An error raised in a hook leaves hooks off on its thread until a
        // protected call catches it; a coroutine never gets there once dead,
        // so it is suspended instead and its resumer stops in turn.
        if (lua_isyieldable(L)) {
            lua_yield(L, 0);
            return;
        }
        RaiseStopped(L, control);
    }
    RestHook(L, control);
}

// A reader function given to load, upvalue 1, counting the bytes of each
// piece it returns: the piece is parsed next.
int CountedReader(lua_State* L)
{
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_call(L, 0, 1);
    if (lua_type(L, -1) == LUA_TSTRING) CountScriptWork(L, lua_rawlen(L, -1));
    return 1;
}

// load with the caller's mode replaced by "t": a crafted binary chunk can
// corrupt the interpreter's memory. Parsing is work in proportion to the
// chunk: where nothing watches the calls a text counts its bytes, and a
// reader function each piece's. The original load is upvalue 1.
int TextOnlyLoad(lua_State* L)
{
    constexpr int kModeArg = 3;
    if (!Control(L).watch.watched) {
        if (lua_type(L, 1) == LUA_TSTRING) {
            CountScriptWork(L, lua_rawlen(L, 1));
        } else if (lua_type(L, 1) == LUA_TFUNCTION) {
            lua_pushvalue(L, 1);
            lua_pushcclosure(L, CountedReader, 1);
            lua_replace(L, 1);
        }
    }
    if (lua_gettop(L) < kModeArg) lua_settop(L, kModeArg);  // keeps an absent env absent
    lua_pushliteral(L, "t");
    lua_replace(L, kModeArg);
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_insert(L, 1);
    lua_call(L, lua_gettop(L) - 1, LUA_MULTRET);
    return lua_gettop(L);
}

// The message handler xpcall is given, wrapped: once the call is out of
// time the error comes from the budget hook, where hooks are off, so the
// script's own handler would run unchecked. Upvalue 1 is that handler.
int GuardedHandler(lua_State* L)
{
    if (Control(L).expired) return lua_gettop(L);
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_insert(L, 1);
    lua_call(L, lua_gettop(L) - 1, LUA_MULTRET);
    return lua_gettop(L);
}

// Returns whatever the wrapped call left on the stack, also after a yield.
int ReturnAll(lua_State* L, int, lua_KContext)
{
    return lua_gettop(L);
}

// xpcall with its handler guarded. The original xpcall is upvalue 1.
int GuardedXpcall(lua_State* L)
{
    constexpr int kHandlerArg = 2;
    luaL_checktype(L, kHandlerArg, LUA_TFUNCTION);
    lua_pushvalue(L, kHandlerArg);
    lua_pushcclosure(L, GuardedHandler, 1);
    lua_replace(L, kHandlerArg);
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_insert(L, 1);
    lua_callk(L, lua_gettop(L) - 1, LUA_MULTRET, 0, ReturnAll);
    return ReturnAll(L, LUA_OK, 0);
}

// setmetatable refusing a metatable with "__gc": Lua runs finalizers with
// hooks off, so one that never returns could not be stopped, and they run
// at any allocation. The original setmetatable is upvalue 1.
int SetMetatableWithoutFinalizer(lua_State* L)
{
    constexpr int kMetatableArg = 2;
    if (lua_type(L, kMetatableArg) == LUA_TTABLE) {
        lua_pushliteral(L, "__gc");
        const bool finalizer = lua_rawget(L, kMetatableArg) != LUA_TNIL;
        lua_pop(L, 1);
        if (finalizer) return luaL_error(L, "finalizers (__gc) are not available to scripts");
    }
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_insert(L, 1);
    lua_call(L, lua_gettop(L) - 1, LUA_MULTRET);
    return lua_gettop(L);
}

// collectgarbage refusing the options that would change the collector of
// the one state every script shares, for the others and after this script
// is paused; a collection, a step and the count stay. The original
// collectgarbage, upvalue 1, runs in this very call, so its argument
// errors name collectgarbage as Lua's do.
int CollectGarbageWithoutChanges(lua_State* L)
{
    static const char* const kOptions[] = {"collect", "count", "step", "isrunning", "restart",
                                           "stop", "incremental", "generational", "setpause", "setstepmul",
                                           nullptr};
    constexpr int kCollect = 0;
    constexpr int kStep = 2;
    constexpr int kFirstRefused = 5;
    const int option = luaL_checkoption(L, 1, "collect", kOptions);
    if (option >= kFirstRefused)
        return luaL_error(L, "collectgarbage(\"%s\") is not available to scripts", kOptions[option]);
    // A collection, and a step of one at most, goes through the whole heap.
    if (option == kCollect || option == kStep) CountScriptWork(L, Control(L).used);
    return lua_tocfunction(L, lua_upvalueindex(1))(L);
}

int PushFailure(lua_State* L, const char* reason)
{
    lua_pushboolean(L, 0);
    lua_pushstring(L, reason);
    return 2;
}

// coroutine.resume with the coroutine marked running, so that the
// watchdog's signal arms its hook. Lua's own resume, upvalue 1, runs in
// this very call: its errors read as they do without the mark.
int MarkedResume(lua_State* L)
{
    const lua_CFunction resume = lua_tocfunction(L, lua_upvalueindex(1));
    lua_State* co = lua_tothread(L, 1);
    if (co == nullptr) return resume(L);
    SandboxControl& control = Control(L);
    int results = 0;
    {
        const RunningCoroutine running(control.watch, co);
        results = resume(L);
    }
    StopResumerIfExpired(L, control);
    return results;
}

// coroutine.close leaving a coroutine the budget stopped unclosed and
// refusing closes nested too deep; the handlers it runs run marked. The
// original close is upvalue 1.
int GuardedClose(lua_State* L)
{
    luaL_checktype(L, 1, LUA_TTHREAD);
    lua_State* co = lua_tothread(L, 1);
    if (StoppedByBudget(co)) return PushFailure(L, "script stopped");
    SandboxControl& control = Control(L);
    if (control.closeDepth >= kMaxNestedCloses) return PushFailure(L, kTooManyCloses);
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_insert(L, 1);
    const RunningCoroutine running(control.watch, co);
    // Protected so the depth comes down on an error too; the error goes on.
    ++control.closeDepth;
    const int status = lua_pcall(L, lua_gettop(L) - 1, LUA_MULTRET, 0);
    --control.closeDepth;
    StopResumerIfExpired(L, control);
    if (status != LUA_OK) return lua_error(L);
    return lua_gettop(L);
}

// The function coroutine.wrap returns: resumes the coroutine (upvalue 1)
// with coroutine.resume (upvalue 2) and raises its error, closing a failed
// coroutine first unless the budget stopped it.
int WrappedCoroutine(lua_State* L)
{
    lua_State* co = lua_tothread(L, lua_upvalueindex(1));
    lua_pushvalue(L, lua_upvalueindex(2));
    lua_insert(L, 1);
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_insert(L, 2);
    lua_call(L, lua_gettop(L) - 1, LUA_MULTRET);
    if (lua_toboolean(L, 1)) {
        lua_remove(L, 1);
        return lua_gettop(L);
    }
    lua_settop(L, 2);
    int status = lua_status(co);
    if (status != LUA_OK && status != LUA_YIELD && !StoppedByBudget(co)) {
        SandboxControl& control = Control(L);
        if (control.closeDepth >= kMaxNestedCloses) {
            lua_pushstring(L, kTooManyCloses);
        } else {
            ++control.closeDepth;
            {
                const RunningCoroutine running(control.watch, co);
                status = lua_resetthread(co);
            }
            --control.closeDepth;
            StopResumerIfExpired(L, control);
            lua_xmove(co, L, 1);
        }
    }
    if (status != LUA_ERRMEM && lua_type(L, -1) == LUA_TSTRING) {
        luaL_where(L, 1);
        lua_insert(L, -2);
        lua_concat(L, 2);
    }
    return lua_error(L);
}

// coroutine.create giving every coroutine the budget hook for good, where
// it stays on. The original create is upvalue 1.
int HookedCreate(lua_State* L)
{
    luaL_checktype(L, 1, LUA_TFUNCTION);
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_pushvalue(L, 1);
    lua_call(L, 1, 1);
    lua_sethook(lua_tothread(L, -1), BudgetHook, LUA_MASKCOUNT, kHookInstructions);
    return 1;
}

// coroutine.wrap over the guarded resume and close. Upvalue 1 is
// coroutine.create, upvalue 2 the marked coroutine.resume.
int GuardedWrap(lua_State* L)
{
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_insert(L, 1);
    lua_call(L, lua_gettop(L) - 1, 1);
    lua_pushvalue(L, lua_upvalueindex(2));
    lua_pushcclosure(L, WrappedCoroutine, 2);
    return 1;
}

// Replaces the function name of the table on the stack top with a closure
// of wrapper over it.
void WrapGlobal(lua_State* L, const char* name, lua_CFunction wrapper)
{
    lua_getfield(L, -1, name);
    lua_pushcclosure(L, wrapper, 1);
    lua_setfield(L, -2, name);
}

} // namespace

// ---- Public functions ---------------------------------------------------

ScriptCallScope::ScriptCallScope(lua_State* L) : m_Control(&Control(L))
{
    EnterCall(*m_Control);
}

ScriptCallScope::~ScriptCallScope()
{
    LeaveCall(*m_Control);
}

ScriptFrameScope::ScriptFrameScope(lua_State* L)
    : m_Control(&Control(L)), m_SavedDeadline(m_Control->watch.frameDeadline.load(std::memory_order_relaxed)),
      m_SavedSpent(m_Control->frameSpent)
{
    const double seconds = m_Control->limits.frameSeconds;
    const double now = BudgetClock();
    const double deadline = seconds > 0.0 ? now + seconds : std::numeric_limits<double>::infinity();
    m_Control->watch.frameDeadline.store(deadline, std::memory_order_relaxed);
    m_Control->frameSpent = false;
    // Time between frames is nobody's.
    m_Control->lastSample = now;
    if (m_Control->watch.watched) m_Control->watch.sampleDue.store(false, std::memory_order_relaxed);
}

ScriptFrameScope::~ScriptFrameScope()
{
    m_Control->watch.frameDeadline.store(m_SavedDeadline, std::memory_order_relaxed);
    m_Control->frameSpent = m_SavedSpent;
}

EngineWorkScope::EngineWorkScope(lua_State* L) : m_Control(&Control(L))
{
    if (m_Control->engineDepth++ == 0) m_Control->engineStart = BudgetClock();
}

EngineWorkScope::~EngineWorkScope()
{
    if (--m_Control->engineDepth != 0) return;
    const double seconds = BudgetClock() - m_Control->engineStart;
    m_Control->engineSeconds += seconds;
    m_Control->lastSample += seconds;
    std::atomic<double>& frameDeadline = m_Control->watch.frameDeadline;
    frameDeadline.store(frameDeadline.load(std::memory_order_relaxed) + seconds, std::memory_order_relaxed);
}

ScriptTimeSampler::ScriptTimeSampler(lua_State* L) : m_Control(&Control(L)), m_Due(m_Control->watch.sampleDue) {}

double ScriptTimeSampler::Sample()
{
    if (m_Control->watch.watched) m_Control->watch.sampleDue.store(false, std::memory_order_relaxed);
    const double now = BudgetClock();
    const double seconds = now - m_Control->lastSample;
    m_Control->lastSample = now;
    return seconds;
}

ScriptCallSeries::ScriptCallSeries(lua_State* L) : m_Control(&Control(L)) {}

bool ScriptCallSeries::Next()
{
    if (FrameSpent(*m_Control)) return false;
    StartBudget(*m_Control);
    NextWatchedCall(m_Control->watch);
    return true;
}

bool ScriptCallSeries::Stopped() const
{
    return StoppedAtEnd(*m_Control);
}

lua_State* NewSandboxState(const LuaLimits& limits)
{
    auto* control = new SandboxControl;
    control->limits = limits;
    lua_State* L = lua_newstate(CountingAlloc, control);
    if (L == nullptr) {
        delete control;
        return nullptr;
    }
    lua_atpanic(L, LogPanic);
    if (!WatchCalls(control->watch, L, BudgetHook)) {
        if (HookStaysOn(control->watch)) lua_sethook(L, BudgetHook, LUA_MASKCOUNT, kHookInstructions);
        control->watch.sampleDue.store(true, std::memory_order_relaxed);
    }
    lua_pushfstring(L, kStoppedText, limits.callSeconds);
    control->stoppedMessage = lua_tostring(L, -1);
    control->stoppedMessageRef = luaL_ref(L, LUA_REGISTRYINDEX);
    return L;
}

void CloseSandboxState(lua_State* L)
{
    SandboxControl* control = &Control(L);
    UnwatchCalls(control->watch);
    lua_close(L);
    delete control;
}

void OpenSafeLibs(lua_State* L)
{
    static const luaL_Reg kLibs[] = {
        {LUA_GNAME, luaopen_base},          {LUA_TABLIBNAME, luaopen_table}, {LUA_STRLIBNAME, luaopen_string},
        {LUA_MATHLIBNAME, luaopen_math},    {LUA_UTF8LIBNAME, luaopen_utf8}, {LUA_COLIBNAME, luaopen_coroutine},
    };
    for (const luaL_Reg& lib : kLibs) {
        luaL_requiref(L, lib.name, lib.func, 1);
        lua_pop(L, 1);
    }
    lua_pushglobaltable(L);
    lua_pushnil(L);
    lua_setfield(L, -2, "dofile");
    lua_pushnil(L);
    lua_setfield(L, -2, "loadfile");
    WrapGlobal(L, "load", TextOnlyLoad);
    WrapGlobal(L, "xpcall", GuardedXpcall);
    WrapGlobal(L, "setmetatable", SetMetatableWithoutFinalizer);
    WrapGlobal(L, "collectgarbage", CollectGarbageWithoutChanges);
    lua_getfield(L, -1, LUA_COLIBNAME);
    WrapGlobal(L, "close", GuardedClose);
    // Where something arms the hook, it arms the coroutine running in a
    // long call as it arms the host's thread.
    if (HookStaysOn(Control(L).watch)) WrapGlobal(L, "create", HookedCreate);
    WrapGlobal(L, "resume", MarkedResume);
    lua_getfield(L, -1, "create");
    lua_getfield(L, -2, "resume");
    lua_pushcclosure(L, GuardedWrap, 2);
    lua_setfield(L, -2, "wrap");
    lua_pop(L, 1);
    lua_getfield(L, -1, LUA_STRLIBNAME);
    lua_getfield(L, -2, LUA_TABLIBNAME);
    InstallPatternFunctions(L, -2);
    InstallBoundedCalls(L, -2, -1);
    lua_pop(L, 2);
    // Where calls are watched, a long call is signalled wherever it runs.
    if (!Control(L).watch.watched) InstallCountedCalls(L);
    // Every script's strings share this metatable: no script may change it.
    lua_pushliteral(L, "");
    lua_getmetatable(L, -1);
    lua_pushliteral(L, "string");
    lua_setfield(L, -2, "__metatable");
    lua_pop(L, 3);
}

int CallScript(lua_State* L, int nargs, int nresults, int handler, bool* returned)
{
    // The scope's work done by hand: this is every script call's path.
    const int function = lua_gettop(L) - nargs;
    SandboxControl& control = Control(L);
    EnterCall(control);
    int status = lua_pcall(L, nargs, nresults, handler);
    if (returned != nullptr) *returned = status == LUA_OK;
    if (status == LUA_OK) StoppedAtEnd(control);
    LeaveCall(control);
    if (control.expired && !StopReported(L, status, control)) {
        lua_settop(L, function - 1);
        lua_rawgeti(L, LUA_REGISTRYINDEX, control.stoppedMessageRef);
        status = LUA_ERRRUN;
    }
    return status;
}

void CheckScriptTime(lua_State* L)
{
    SandboxControl& control = Control(L);
    if (control.callDepth == 0 || !OutOfTime(control)) return;
    Expire(L, control);
    RaiseStopped(L, control);
}

void CountScriptWork(lua_State* L, std::size_t units)
{
    SandboxControl& control = Control(L);
    if (control.callDepth != 0 && WorkDue(control, units)) CheckScriptTime(L);
}

void CountInterpreterWork(std::size_t bytes)
{
    SandboxControl* control = t_UnwatchedCall;
    if (control == nullptr || !WorkDue(*control, bytes)) return;
    // As the watchdog's signal: the next instruction looks at the clock.
    control->watch.lookDue.store(true, std::memory_order_relaxed);
    ArmWatchedHook(control->watch);
}

lua_Hook InterpreterLookHook(lua_State* L)
{
    const SandboxControl* control = t_UnwatchedCall;
    return control != nullptr && &Control(L) == control ? BudgetHook : nullptr;
}

bool OuterCallStopped(lua_State* L)
{
    const SandboxControl& control = Control(L);
    return control.callDepth > 0 && control.expired;
}

ScriptTimePoll::ScriptTimePoll(lua_State* L) : m_L(L), m_LookDue(Control(L).watch.lookDue) {}

void ScriptTimePoll::Look()
{
    m_StepsLeft = kStepsPerLook;
    CheckScriptTime(m_L);
}

bool ScriptFrameSpent(lua_State* L)
{
    return FrameSpent(Control(L));
}

int LoadScriptFile(lua_State* L, const std::string& file)
{
    const FileRead read = ReadFileBytes(file);
    if (!read.opened) {
        const char* why = read.missing              ? "not found"
                          : read.systemText.empty() ? "not a regular file"
                                                    : read.systemText.c_str();
        lua_pushfstring(L, "cannot open %s: %s", file.c_str(), why);
        return LUA_ERRFILE;
    }
    if (!read.ok) {
        lua_pushstring(L, read.error.c_str());
        return LUA_ERRFILE;
    }
    // As Lua's own file loader: a UTF-8 byte order mark is skipped and a
    // first line starting with "#" is blanked, keeping the line numbers.
    constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
    std::string_view text = read.text;
    if (text.substr(0, kByteOrderMark.size()) == kByteOrderMark) text.remove_prefix(kByteOrderMark.size());
    std::string chunk;
    if (!text.empty() && text.front() == '#') {
        const std::size_t lineEnd = text.find('\n');
        chunk = "\n";
        if (lineEnd != std::string_view::npos) chunk.append(text.substr(lineEnd + 1));
        text = chunk;
    }
    const std::string name = "@" + file;
    return luaL_loadbufferx(L, text.data(), text.size(), name.c_str(), "t");
}

int ScriptErrorHandler(lua_State* L)
{
    const char* message = lua_tostring(L, 1);
    if (message == nullptr) message = luaL_tolstring(L, 1, nullptr);
    luaL_traceback(L, L, message, 1);
    return 1;
}

} // namespace qel
