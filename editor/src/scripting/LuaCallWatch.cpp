// The watchdog thread over every sandboxed state's calls, the signal that
// arms a state's budget hook on the thread running it, and the web build's
// stand-ins.
#include "scripting/LuaCallWatch.h"

#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#else
#include "core/ThreadName.h"

#include <chrono>
#include <condition_variable>
#include <csignal>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

namespace qel {

#ifndef __EMSCRIPTEN__

namespace {

// Time between two looks at the running calls: a call is armed after one
// to two of them.
constexpr std::chrono::milliseconds kPollInterval{10};
// The real-time signal, counted from SIGRTMIN, that arms a hook.
constexpr int kArmSignalOffset = 7;

// The watched call running on this thread, innermost first through outer.
thread_local std::atomic<CallWatch*> t_RunningCall{nullptr};
// This thread's kernel id, looked up once.
thread_local pid_t t_ThreadId = 0;

int ArmSignal();
void ArmOnSignal(int);
pid_t CurrentThreadId();

// ---- Types --------------------------------------------------------------

// Lives until the process ends, its thread detached: states may close
// while statics are destroyed, and a forked child has no copy of the thread.
class Watchdog
{
public:
    static Watchdog& Get()
    {
        static Watchdog* const watchdog = new Watchdog;
        return *watchdog;
    }

    bool Add(CallWatch& watch)
    {
        const std::lock_guard<std::mutex> lock(m_Mutex);
        if (!m_SignalReady || !StartThread()) return false;
        m_Watched.push_back({&watch, watch.serial.load(std::memory_order_relaxed)});
        // Only an idle watchdog is woken: an early look would arm calls early.
        if (m_Watched.size() == 1) m_Wake.notify_one();
        return true;
    }

    void Remove(CallWatch& watch)
    {
        const std::lock_guard<std::mutex> lock(m_Mutex);
        for (auto it = m_Watched.begin(); it != m_Watched.end(); ++it) {
            if (it->watch != &watch) continue;
            m_Watched.erase(it);
            return;
        }
    }

private:
    struct Watched
    {
        CallWatch* watch;
        std::uint32_t lastSerial;  // at the previous look
    };

    Watchdog()
    {
        struct sigaction action = {};
        action.sa_handler = ArmOnSignal;
        action.sa_flags = SA_RESTART;
        sigemptyset(&action.sa_mask);
        m_SignalReady = sigaction(ArmSignal(), &action, nullptr) == 0;
        // Whoever forks holds the lock over it, so the child's copy is free.
        // The child has only the forking thread: its watchdog starts anew,
        // on a wake-up that no copied waiter holds up.
        pthread_atfork([] { Get().m_Mutex.lock(); }, [] { Get().m_Mutex.unlock(); },
                       [] {
                           Watchdog& self = Get();
                           new (&self.m_Wake) std::condition_variable;
                           self.m_ThreadStarted = false;
                           t_ThreadId = 0;
                           self.m_Mutex.unlock();
                       });
    }

    // With the lock held.
    bool StartThread()
    {
        if (m_ThreadStarted) return true;
        try {
            std::thread([this] { Run(); }).detach();
        } catch (const std::system_error&) {
            return false;
        }
        m_ThreadStarted = true;
        return true;
    }

    void Run()
    {
        NameThisThread("qel-lua-watch");
        const pid_t process = getpid();
        std::unique_lock<std::mutex> lock(m_Mutex);
        for (;;) {
            if (m_Watched.empty()) m_Wake.wait(lock, [this] { return !m_Watched.empty(); });
            else m_Wake.wait_for(lock, kPollInterval);
            const double now = BudgetClock();
            for (Watched& entry : m_Watched) {
                CallWatch& watch = *entry.watch;
                if (now > watch.frameDeadline.load(std::memory_order_relaxed))
                    watch.frameDue.store(true, std::memory_order_relaxed);
                watch.sampleDue.store(true, std::memory_order_relaxed);
                const std::uint32_t serial = watch.serial.load(std::memory_order_acquire);
                const bool ranLong = serial == entry.lastSerial;
                entry.lastSerial = serial;
                if ((serial & 1u) == 0) continue;
                if (!ranLong) {
                    // Read after the serial: never before the call started.
                    watch.callStart.store(BudgetClock(), std::memory_order_relaxed);
                    watch.startSerial.store(serial, std::memory_order_release);
                }
                if (ranLong) {
                    // By thread id: the call's thread may have ended since.
                    syscall(SYS_tgkill, process, watch.thread.load(std::memory_order_relaxed), ArmSignal());
                }
            }
        }
    }

    std::mutex m_Mutex;
    std::condition_variable m_Wake;
    std::vector<Watched> m_Watched;
    bool m_SignalReady = false;
    bool m_ThreadStarted = false;
};

} // namespace

#endif

// ---- Public functions ---------------------------------------------------

#ifndef __EMSCRIPTEN__

bool WatchCalls(CallWatch& watch, lua_State* L, lua_Hook hook)
{
    watch.L = L;
    watch.hook = hook;
    watch.watched = Watchdog::Get().Add(watch);
    return watch.watched;
}

void UnwatchCalls(CallWatch& watch)
{
    Watchdog::Get().Remove(watch);
}

void BeginWatchedCall(CallWatch& watch)
{
    watch.thread.store(CurrentThreadId(), std::memory_order_relaxed);
    watch.outer = t_RunningCall.load(std::memory_order_relaxed);
    t_RunningCall.store(&watch, std::memory_order_relaxed);
    watch.serial.store(watch.serial.load(std::memory_order_relaxed) + 1, std::memory_order_release);
}

void EndWatchedCall(CallWatch& watch)
{
    watch.serial.store(watch.serial.load(std::memory_order_relaxed) + 1, std::memory_order_release);
    // No signal arms this state's hook from here on, so none outlives the disarm.
    t_RunningCall.store(watch.outer, std::memory_order_relaxed);
    DisarmWatchedHook(watch);
}

#else

// The web: no threads, no signals, nothing watched.
bool WatchCalls(CallWatch& watch, lua_State* L, lua_Hook hook)
{
    watch.L = L;
    watch.hook = hook;
    return false;
}

void UnwatchCalls(CallWatch&) {}

void BeginWatchedCall(CallWatch&) {}

void EndWatchedCall(CallWatch&) {}

#endif

#ifdef __EMSCRIPTEN__

double BudgetClock()
{
    // The browser's own steady clock, without the C library's conversions.
    return emscripten_get_now() / 1000.0;
}

#else

namespace {
std::atomic<clockid_t> g_BudgetClock{CLOCK_MONOTONIC};
}

double BudgetClock()
{
    timespec now{};
    clock_gettime(g_BudgetClock.load(std::memory_order_relaxed), &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

void UseBudgetClock(clockid_t clock)
{
    g_BudgetClock.store(clock, std::memory_order_relaxed);
}

#endif

double WatchedCallStart(const CallWatch& watch, double now)
{
    // On the web nothing is watched and the serial stays at 0, like startSerial.
    const std::uint32_t serial = watch.serial.load(std::memory_order_relaxed);
    if ((serial & 1u) == 0 || watch.startSerial.load(std::memory_order_acquire) != serial) return now;
    return watch.callStart.load(std::memory_order_relaxed);
}

void ArmWatchedHook(CallWatch& watch)
{
    watch.armed.store(true, std::memory_order_relaxed);
    lua_sethook(watch.L, watch.hook, LUA_MASKCOUNT, 1);
    if (lua_State* co = watch.running.load(std::memory_order_relaxed)) lua_sethook(co, watch.hook, LUA_MASKCOUNT, 1);
}

// ---- Helpers ------------------------------------------------------------

#ifndef __EMSCRIPTEN__

namespace {

int ArmSignal()
{
    return SIGRTMIN + kArmSignalOffset;
}

// Runs on the thread the watchdog signalled, wherever it was interrupted:
// lua_sethook is safe there, on the states running on that very thread.
// Every signal arms the hook with a count of 1 again, so that after a slow
// C function the next instruction looks at the clock, however often the
// hook has looked before.
void ArmOnSignal(int)
{
    CallWatch* watch = t_RunningCall.load(std::memory_order_relaxed);
    if (watch == nullptr) return;
    watch->lookDue.store(true, std::memory_order_relaxed);
    ArmWatchedHook(*watch);
}

// The first call on a thread also unblocks the signal there, in case the
// thread was made with every signal blocked.
pid_t CurrentThreadId()
{
    if (t_ThreadId != 0) return t_ThreadId;
    sigset_t arm;
    sigemptyset(&arm);
    sigaddset(&arm, ArmSignal());
    pthread_sigmask(SIG_UNBLOCK, &arm, nullptr);
    t_ThreadId = static_cast<pid_t>(syscall(SYS_gettid));
    return t_ThreadId;
}

} // namespace

#endif

} // namespace qel
