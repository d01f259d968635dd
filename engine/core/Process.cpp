// posix_spawnp wrappers: wait-with-capture, detached start and reaping; and
// work run in a forked child with a time and a memory limit, forked by the
// fork server's thread where one is open.
#include "core/Process.h"

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <climits>
#include <cstdint>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <cstdlib>
#include <new>
#include <poll.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace qel {

namespace {

std::vector<pid_t> g_DetachedChildren;

// How a forked child tells that its work ran out of memory.
constexpr int kOutOfMemoryExitCode = 3;

// Set in a forked child when an allocation has failed, whether or not the
// work caught the failure (a loader that does may answer as if its input
// were only empty).
bool g_ChildOutOfMemory = false;

[[noreturn]] void NoteOutOfMemory()
{
    g_ChildOutOfMemory = true;
    throw std::bad_alloc();
}

// A fork asked of the open fork server, answered with the child's pid.
struct ForkRequest
{
    const std::function<pid_t()>* fork = nullptr;
    pid_t pid = -1;
    bool done = false;
};

// The fork server's state; g_ForkMutex guards all of it.
std::mutex g_ForkMutex;
std::condition_variable g_ForkDone;
bool g_ForkServerOpen = false;
std::thread::id g_ForkServerThread;
std::vector<ForkRequest*> g_ForkRequests;

// Runs fork on the open server's thread, else here. -1 when stop turned
// true before the server got to it.
pid_t ForkWhereSafe(const std::function<pid_t()>& fork, const std::atomic<bool>* stop)
{
    // How often a waiting caller looks at its stop.
    constexpr auto kStopLook = std::chrono::milliseconds(20);
    std::unique_lock<std::mutex> lock(g_ForkMutex);
    ForkRequest request;
    request.fork = &fork;
    if (g_ForkServerOpen && std::this_thread::get_id() != g_ForkServerThread) {
        g_ForkRequests.push_back(&request);
        while (!request.done && g_ForkServerOpen && !(stop != nullptr && stop->load()))
            g_ForkDone.wait_for(lock, kStopLook);
        if (request.done) return request.pid;
        g_ForkRequests.erase(std::find(g_ForkRequests.begin(), g_ForkRequests.end(), &request));
        if (stop != nullptr && stop->load()) return -1;
    }
    lock.unlock();
    return fork();
}

// RAII for the spawn attribute and file-action records.
struct SpawnSetup
{
    posix_spawnattr_t attr;
    posix_spawn_file_actions_t actions;

    SpawnSetup()
    {
        posix_spawnattr_init(&attr);
        posix_spawn_file_actions_init(&actions);
        sigset_t defaults;
        sigemptyset(&defaults);
        sigaddset(&defaults, SIGPIPE);
        posix_spawnattr_setsigdefault(&attr, &defaults);
        posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF);
    }
    ~SpawnSetup()
    {
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attr);
    }
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;
};

struct Fd
{
    int fd = -1;
    ~Fd() { Close(); }
    void Close()
    {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
};

pid_t Spawn(const std::vector<std::string>& argv, SpawnSetup& setup)
{
    if (argv.empty()) return -1;
    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawnp(&pid, args[0], &setup.actions, &setup.attr, args.data(), environ) != 0) return -1;
    return pid;
}

// The child's raw wait status; -1 when it cannot be collected.
int WaitStatus(pid_t pid)
{
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return -1;
    }
    return status;
}

int WaitFor(pid_t pid)
{
    const int status = WaitStatus(pid);
    return status >= 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool WriteAll(int fd, const std::string& text)
{
    for (std::size_t done = 0; done < text.size();) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// How long a wait for the child goes between looks at the stop request.
constexpr long long kStopCheckMilliseconds = 20;

// How a read of the child's answer ended.
enum class ReadEnd { Closed, Deadline, Stopped };

// Appends what fd delivers until its writer closes it, the deadline passes
// or stop turns true.
ReadEnd ReadUntilClosed(int fd, std::chrono::steady_clock::time_point deadline, const std::atomic<bool>* stop,
                        std::string& out)
{
    char buffer[4096];
    for (;;) {
        if (stop != nullptr && stop->load()) return ReadEnd::Stopped;
        const long long left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0) return ReadEnd::Deadline;
        const long long wait = stop != nullptr ? std::min(left, kStopCheckMilliseconds) : left;
        pollfd ready{fd, POLLIN, 0};
        const int polled = ::poll(&ready, 1, static_cast<int>(std::min<long long>(wait, INT32_MAX)));
        if (polled < 0 && errno != EINTR) return ReadEnd::Closed;  // nothing more can be read
        if (polled <= 0) continue;
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0) out.append(buffer, static_cast<std::size_t>(n));
        else if (n == 0 || errno != EINTR) return ReadEnd::Closed;
    }
}

// The private writable memory (heap, anonymous mappings) this process
// holds: what RLIMIT_DATA counts. 0 when it cannot be read.
std::uint64_t DataBytesInUse()
{
    std::FILE* statm = std::fopen("/proc/self/statm", "r");
    if (statm == nullptr) return 0;
    unsigned long long pages[6] = {};  // size, resident, shared, text, library, data
    const bool read = std::fscanf(statm, "%llu %llu %llu %llu %llu %llu", &pages[0], &pages[1], &pages[2],
                                  &pages[3], &pages[4], &pages[5]) == 6;
    std::fclose(statm);
    return read ? pages[5] * static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE)) : 0;
}

// Lets the data memory grow by at most bytes from here. RLIMIT_DATA rather
// than RLIMIT_AS: the address sanitizer reserves terabytes of address space
// it never uses, and counting from what is held leaves the parent's heap
// (and the sanitizer's shadow) out of the budget.
void LimitDataGrowth(std::uint64_t bytes)
{
    rlimit limit{};
    if (::getrlimit(RLIMIT_DATA, &limit) != 0) return;
    limit.rlim_cur = std::min<rlim_t>(limit.rlim_max, DataBytesInUse() + bytes);
    ::setrlimit(RLIMIT_DATA, &limit);
}

} // namespace

bool IsOnPath(const std::string& program)
{
    const char* path = std::getenv("PATH");
    if (path == nullptr || program.empty()) return false;
    std::string dirs = path;
    std::size_t start = 0;
    while (start <= dirs.size()) {
        std::size_t end = dirs.find(':', start);
        if (end == std::string::npos) end = dirs.size();
        std::string dir = dirs.substr(start, end - start);
        if (dir.empty()) dir = ".";
        const std::string candidate = dir + "/" + program;
        struct stat st {};
        if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(candidate.c_str(), X_OK) == 0)
            return true;
        start = end + 1;
    }
    return false;
}

ProcessResult RunProcess(const std::vector<std::string>& argv, bool captureOutput)
{
    ProcessResult result;
    SpawnSetup setup;
    Fd readEnd, writeEnd;
    if (captureOutput) {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) return result;
        readEnd.fd = fds[0];
        writeEnd.fd = fds[1];
        posix_spawn_file_actions_adddup2(&setup.actions, writeEnd.fd, STDOUT_FILENO);
    }
    const pid_t pid = Spawn(argv, setup);
    writeEnd.Close();
    if (pid < 0) return result;
    result.started = true;
    if (captureOutput) {
        char buffer[4096];
        for (;;) {
            const ssize_t n = ::read(readEnd.fd, buffer, sizeof buffer);
            if (n > 0) result.output.append(buffer, static_cast<std::size_t>(n));
            else if (n == 0 || errno != EINTR) break;
        }
    }
    result.exitCode = WaitFor(pid);
    return result;
}

bool SpawnDetached(const std::vector<std::string>& argv)
{
    ReapChildren();
    SpawnSetup setup;
    const pid_t pid = Spawn(argv, setup);
    if (pid < 0) return false;
    g_DetachedChildren.push_back(pid);
    return true;
}

void ReapChildren()
{
    for (std::size_t i = 0; i < g_DetachedChildren.size();) {
        int status = 0;
        const pid_t r = waitpid(g_DetachedChildren[i], &status, WNOHANG);
        if (r == 0) {
            ++i;
        } else {
            g_DetachedChildren[i] = g_DetachedChildren.back();
            g_DetachedChildren.pop_back();
        }
    }
}

ProcessResult RunInChild(const std::function<std::string()>& work, std::chrono::milliseconds timeLimit,
                         std::uint64_t memoryLimit, const std::atomic<bool>* stop)
{
    ProcessResult result;
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return result;
    Fd readEnd, writeEnd;
    readEnd.fd = fds[0];
    writeEnd.fd = fds[1];
    const pid_t parent = ::getpid();
    const std::function<pid_t()> forkChild = [&]() -> pid_t {
        const pid_t pid = ::fork();
        if (pid != 0) return pid;
        // Nothing of the parent's is cleaned up here: _exit skips it all.
        ::close(fds[0]);
        // A killed editor takes its child along; one that died before the
        // request was made has left the child to another parent already.
        if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || ::getppid() != parent) ::_exit(1);
        LimitDataGrowth(memoryLimit);
        std::set_new_handler(NoteOutOfMemory);
        int code = 1;
        try {
            const std::string answer = work();
            if (!g_ChildOutOfMemory) code = WriteAll(fds[1], answer) ? 0 : 1;
        } catch (const std::bad_alloc&) {
            g_ChildOutOfMemory = true;
        } catch (...) {
        }
        ::_exit(g_ChildOutOfMemory ? kOutOfMemoryExitCode : code);
    };
    const pid_t pid = ForkWhereSafe(forkChild, stop);
    if (pid < 0) {
        result.stopped = stop != nullptr && stop->load();
        return result;
    }
    writeEnd.Close();
    result.started = true;
    const ReadEnd end = ReadUntilClosed(readEnd.fd, std::chrono::steady_clock::now() + timeLimit, stop, result.output);
    if (end != ReadEnd::Closed) {
        ::kill(pid, SIGKILL);
        result.timedOut = end == ReadEnd::Deadline;
        result.stopped = end == ReadEnd::Stopped;
    }
    const int status = WaitStatus(pid);
    if (status >= 0 && WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
    result.outOfMemory = result.exitCode == kOutOfMemoryExitCode;
    if (status >= 0 && WIFSIGNALED(status)) result.signal = WTERMSIG(status);
    return result;
}

// ---- Fork server ---------------------------------------------------------------

ForkServer::ForkServer()
{
    const std::lock_guard<std::mutex> lock(g_ForkMutex);
    g_ForkServerOpen = true;
    g_ForkServerThread = std::this_thread::get_id();
}

ForkServer::~ForkServer()
{
    const std::lock_guard<std::mutex> lock(g_ForkMutex);
    g_ForkServerOpen = false;
    g_ForkDone.notify_all();
}

void ForkServer::Serve()
{
    const std::lock_guard<std::mutex> lock(g_ForkMutex);
    if (g_ForkRequests.empty()) return;
    for (ForkRequest* request : g_ForkRequests) {
        request->pid = (*request->fork)();
        request->done = true;
    }
    g_ForkRequests.clear();
    g_ForkDone.notify_all();
}

} // namespace qel
