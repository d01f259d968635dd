// The watch over script calls from the host that lets them run without the
// budget hook: one watchdog thread, shared by every sandboxed state, looks
// at the running calls every few milliseconds, notes when it first saw
// each one, and a call still running at two looks in a row is interrupted
// by a signal on its own thread at every look, which arms the hook there
// (and on the coroutine it runs) to look at the clock at the next
// instruction, and asks long C loops for a look. It also raises a flag
// once a frame's deadline has passed, for the host to look between calls.
// The web build has no threads or signals: nothing is watched and every
// call's budget starts with the call; there the page's own build of Lua
// arms the hook every so many loop turns and function starts instead
// (web/LuaStepCount.h), and elsewhere an unwatched state's hook stays on.
#pragma once

#include <lua.hpp>

#include <atomic>
#include <cstdint>
#include <limits>
#include <sys/types.h>
#include <time.h>

namespace qel {

// ---- Types --------------------------------------------------------------

// One state's calls as the watchdog sees them. The thread running the
// state's calls writes it (armed and lookDue also from a signal handler on
// that thread), except the call's start, which the watchdog writes.
struct CallWatch
{
    lua_State* L = nullptr;     // the main thread, where the host's calls run
    lua_Hook hook = nullptr;    // the budget hook armed on it
    // Whether the watchdog took the state; where not (the web, or no thread
    // to be had) the watchdog arms no hook (see HookStaysOn).
    bool watched = false;
    // Odd while a call from the host runs; every call gets a value of its own.
    std::atomic<std::uint32_t> serial{0};
    std::atomic<pid_t> thread{0};  // the OS thread running the call
    std::atomic<double> frameDeadline{std::numeric_limits<double>::infinity()};
    // Set with the hook on L; the host turns it off when the call ends.
    std::atomic<bool> armed{false};
    // Set by every signal, cleared by the next look at the clock.
    std::atomic<bool> lookDue{false};
    // Set by the watchdog once frameDeadline has passed, cleared by the
    // host's next look at the clock between calls.
    std::atomic<bool> frameDue{false};
    // Set by the watchdog at every look, cleared when the host next credits
    // the time since its last credit to the call that just ended; on for
    // good where nothing is watched.
    std::atomic<bool> sampleDue{false};
    // The coroutine running inside the call, if any.
    std::atomic<lua_State*> running{nullptr};
    // When the watchdog first saw the call of serial startSerial running.
    std::atomic<double> callStart{0.0};
    std::atomic<std::uint32_t> startSerial{0};
    CallWatch* outer = nullptr;  // the watched call this one runs inside
};

// Marks co as the coroutine running inside the watched call while it
// lives, so that a signal arms co's hook as well.
class RunningCoroutine
{
public:
    RunningCoroutine(CallWatch& watch, lua_State* co)
        : m_Watch(watch), m_Outer(watch.running.load(std::memory_order_relaxed))
    {
        watch.running.store(co, std::memory_order_relaxed);
    }
    ~RunningCoroutine() { m_Watch.running.store(m_Outer, std::memory_order_relaxed); }
    RunningCoroutine(const RunningCoroutine&) = delete;
    RunningCoroutine& operator=(const RunningCoroutine&) = delete;

private:
    CallWatch& m_Watch;
    lua_State* m_Outer;
};

// ---- Public functions ---------------------------------------------------

// Whether the budget hook stays on for good: where neither the watchdog
// nor the page's own build of Lua, which counts its steps, arms it.
inline bool HookStaysOn(const CallWatch& watch)
{
#ifdef __EMSCRIPTEN__
    static_cast<void>(watch);
    return false;
#else
    return !watch.watched;
#endif
}

// Puts the state's calls under the watchdog, started with the first state,
// and sets watch.watched; false where calls cannot be watched (the web, no
// thread to be had).
bool WatchCalls(CallWatch& watch, lua_State* L, lua_Hook hook);
// Takes the state from the watchdog before it closes.
void UnwatchCalls(CallWatch& watch);

// The host's outermost call into the state starts or ends on this thread.
void BeginWatchedCall(CallWatch& watch);
void EndWatchedCall(CallWatch& watch);

// Seconds on the clock every budget is counted in: the steady clock.
double BudgetClock();

#ifndef __EMSCRIPTEN__
// Counts budgets on another clock from now on, for tests that must not
// count a thread's pauses as script work: a thread's CPU clock
// (pthread_getcpuclockid). CLOCK_MONOTONIC is the steady clock again.
void UseBudgetClock(clockid_t clock);
#endif

// When the running call started: when the watchdog first saw it, at most
// one look after its start, or now when it has not seen it yet.
double WatchedCallStart(const CallWatch& watch, double now);

// Arms the hook on the state's main thread and on the coroutine running in
// the call, to look at the clock at their next instruction; from the
// script's own thread only.
void ArmWatchedHook(CallWatch& watch);

// Turns the hook on the main thread off again if it was armed: the calls
// after a long one run without it. A signal between the two leaves the
// hook off but armed set, which only costs the next disarm a call; the
// watchdog signals again if the call runs on.
inline void DisarmWatchedHook(CallWatch& watch)
{
    if (HookStaysOn(watch) || !watch.armed.load(std::memory_order_relaxed)) return;
    watch.armed.store(false, std::memory_order_relaxed);
    lua_sethook(watch.L, nullptr, 0, 0);
}

// The next call of a series starts inside the same outermost call.
inline void NextWatchedCall(CallWatch& watch)
{
    DisarmWatchedHook(watch);
    watch.serial.store(watch.serial.load(std::memory_order_relaxed) + 2, std::memory_order_release);
}

} // namespace qel
