// posix_spawnp wrappers: wait-with-capture, detached start and reaping; and
// work run in a new start of this program with a time and a memory limit.
#include "core/Process.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <poll.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace qel {

namespace {

std::vector<pid_t> g_DetachedChildren;

// How a child tells that its work ran out of memory.
constexpr int kOutOfMemoryExitCode = 3;

// Set in a child when an allocation has failed, whether or not the
// work caught the failure (a loader that does may answer as if its input
// were only empty).
bool g_ChildOutOfMemory = false;

[[noreturn]] void NoteOutOfMemory()
{
    g_ChildOutOfMemory = true;
    throw std::bad_alloc();
}

// Marks a start of this program as a child of RunInChild.
constexpr const char* kChildWorkFlag = "--qel-child-work";
// Where a child finds its answer pipe and the shared memory; its input is
// its standard input.
constexpr int kAnswerFd = 3;
constexpr int kSharedFd = 4;
// The fds handed to a child are first moved up to here, so no move down
// into its place overwrites the source of another.
constexpr int kFirstSourceFd = 5;

// Set by RunChildWorkIfAsked in a program that is not itself a child: only
// such a program handles the child's start.
std::atomic<bool> g_ChildrenEnabled{false};

std::vector<const ChildWork*>& ChildWorks()
{
    static std::vector<const ChildWork*> works;
    return works;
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

// Runs program (looked up on PATH unless it holds a slash) with argv.
pid_t Spawn(const char* program, const std::vector<std::string>& argv, SpawnSetup& setup)
{
    if (argv.empty()) return -1;
    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawnp(&pid, program, &setup.actions, &setup.attr, args.data(), environ) != 0) return -1;
    return pid;
}

pid_t Spawn(const std::vector<std::string>& argv, SpawnSetup& setup)
{
    return argv.empty() ? -1 : Spawn(argv[0].c_str(), argv, setup);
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

// Appends what fd delivers until its end; false on an error.
bool ReadAll(int fd, std::string& out)
{
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0) out.append(buffer, static_cast<std::size_t>(n));
        else if (n == 0) return true;
        else if (errno != EINTR) return false;
    }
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
// it never uses, and counting from what is held leaves the program's own
// start (and the sanitizer's shadow) out of the budget.
void LimitDataGrowth(std::uint64_t bytes)
{
    rlimit limit{};
    if (::getrlimit(RLIMIT_DATA, &limit) != 0) return;
    limit.rlim_cur = std::min<rlim_t>(limit.rlim_max, DataBytesInUse() + bytes);
    ::setrlimit(RLIMIT_DATA, &limit);
}

// An fd of this process's own, moved up to kFirstSourceFd or above; -1
// when it cannot be.
int DuplicateAbove(int fd) { return ::fcntl(fd, F_DUPFD_CLOEXEC, kFirstSourceFd); }

// A memfd holding text, read from its start.
int TextFd(const std::string& text)
{
    Fd file;
    file.fd = ::memfd_create("qel-child-input", MFD_CLOEXEC);
    if (file.fd < 0 || !WriteAll(file.fd, text) || ::lseek(file.fd, 0, SEEK_SET) != 0) return -1;
    const int fd = file.fd;
    file.fd = -1;
    return fd;
}

// The child's half of RunInChild: argv is {program, flag, work, parent pid,
// memory limit, "1" when memory is shared}. Answers the exit code.
int RunChildWork(int argc, char** argv)
{
    constexpr int kChildArgs = 6;
    if (argc != kChildArgs) return 1;
    // A killed editor takes its child along; one that died before the
    // request was made has left the child to another parent already.
    if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || ::getppid() != std::atoi(argv[3])) return 1;
    const auto& works = ChildWorks();
    const auto work = std::find_if(works.begin(), works.end(),
                                   [&](const ChildWork* w) { return std::strcmp(w->Name(), argv[2]) == 0; });
    if (work == works.end()) return 1;
    std::string input;
    if (!ReadAll(STDIN_FILENO, input)) return 1;
    LimitDataGrowth(std::strtoull(argv[4], nullptr, 10));
    std::set_new_handler(NoteOutOfMemory);
    int code = 1;
    try {
        const std::string answer = (*work)->Function()(input, std::strcmp(argv[5], "1") == 0 ? kSharedFd : -1);
        if (!g_ChildOutOfMemory) code = WriteAll(kAnswerFd, answer) ? 0 : 1;
    } catch (const std::bad_alloc&) {
        g_ChildOutOfMemory = true;
    } catch (...) {
    }
    return g_ChildOutOfMemory ? kOutOfMemoryExitCode : code;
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
    if (captureOutput) ReadAll(readEnd.fd, result.output);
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

ChildWork::ChildWork(const char* name, ChildWorkFunction run) : m_Name(name), m_Run(run)
{
    ChildWorks().push_back(this);
}

ProcessResult RunInChild(const ChildWork& work, const std::string& input, std::chrono::milliseconds timeLimit,
                         std::uint64_t memoryLimit, const std::atomic<bool>* stop, int sharedFd)
{
    ProcessResult result;
    if (!g_ChildrenEnabled) return result;
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return result;
    Fd answerRead, answerWrite, childInput, childAnswer, childShared;
    answerRead.fd = fds[0];
    answerWrite.fd = fds[1];
    childInput.fd = TextFd(input);
    childAnswer.fd = DuplicateAbove(answerWrite.fd);
    answerWrite.Close();
    if (sharedFd >= 0) childShared.fd = DuplicateAbove(sharedFd);
    if (childInput.fd < 0 || childAnswer.fd < 0 || (sharedFd >= 0 && childShared.fd < 0)) return result;

    SpawnSetup setup;
    posix_spawn_file_actions_adddup2(&setup.actions, childInput.fd, STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&setup.actions, childAnswer.fd, kAnswerFd);
    if (sharedFd >= 0) posix_spawn_file_actions_adddup2(&setup.actions, childShared.fd, kSharedFd);
    const std::vector<std::string> argv = {"qel-child", kChildWorkFlag, work.Name(), std::to_string(::getpid()),
                                           std::to_string(memoryLimit), sharedFd >= 0 ? "1" : "0"};
    // This program's own file, even when it was replaced on disk since.
    const pid_t pid = Spawn("/proc/self/exe", argv, setup);
    childAnswer.Close();
    if (pid < 0) return result;
    result.started = true;
    const ReadEnd end =
        ReadUntilClosed(answerRead.fd, std::chrono::steady_clock::now() + timeLimit, stop, result.output);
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

void RunChildWorkIfAsked(int argc, char** argv)
{
    if (argc > 1 && std::strcmp(argv[1], kChildWorkFlag) == 0) ::_exit(RunChildWork(argc, argv));
    g_ChildrenEnabled = true;
}

} // namespace qel
