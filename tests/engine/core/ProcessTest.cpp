// Work run in a child: its answer, and every way it can end without one.
#include "core/Process.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <new>
#include <stdexcept>
#include <string>
#include <thread>

#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;
using qel::test::kAddressSanitizer;

// Room for what the work of these tests allocates.
constexpr std::uint64_t kMemory = std::uint64_t{64} << 20;

// What this process holds in memory, from /proc; 0 when unknown.
std::uint64_t ResidentBytes()
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0) return std::strtoull(line.c_str() + 6, nullptr, 10) * 1024;
    return 0;
}

// The input back, then what the child holds; writes 42 into the shared memory.
const qel::ChildWork kEcho("test-echo", [](const std::string& input, int sharedFd) {
    if (sharedFd >= 0) {
        void* page = ::mmap(nullptr, sizeof(int), PROT_READ | PROT_WRITE, MAP_SHARED, sharedFd, 0);
        if (page == MAP_FAILED) throw std::runtime_error("no shared memory");
        *static_cast<int*>(page) = 42;
        ::munmap(page, sizeof(int));
    }
    return input + '\0' + std::to_string(ResidentBytes());
});

TEST(RunInChild, AnswersWithTheTextTheWorkReturnedAndSharesOnlyTheMemoryItIsGiven)
{
    // A started program, not a fork: the parent's pages are not the child's,
    // so what the parent writes later is never copied on its behalf.
    constexpr std::size_t kParentHeap = std::size_t{256} << 20;
    const std::string parentHeap(kParentHeap, 'p');
    const int shared = ::memfd_create("test-shared", MFD_CLOEXEC);
    ASSERT_GE(shared, 0);
    ASSERT_EQ(::ftruncate(shared, sizeof(int)), 0);
    const std::string input = std::string("input\0with a NUL", 16) + std::string(100000, 'x');

    const qel::ProcessResult r = qel::RunInChild(kEcho, input, 10s, kMemory, nullptr, shared);
    EXPECT_TRUE(r.started);
    EXPECT_FALSE(r.timedOut);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.signal, 0);
    ASSERT_GT(r.output.size(), input.size() + 1);
    EXPECT_EQ(r.output.substr(0, input.size() + 1), input + '\0');
    EXPECT_LT(std::stoull(r.output.substr(input.size() + 1)), kParentHeap / 2);
    int written = 0;
    EXPECT_EQ(::pread(shared, &written, sizeof written, 0), static_cast<ssize_t>(sizeof written));
    EXPECT_EQ(written, 42);
    ::close(shared);
    EXPECT_EQ(parentHeap.size(), kParentHeap);
}

const qel::ChildWork kAbort("test-abort", [](const std::string&, int) {
    std::raise(SIGABRT);
    return std::string("never");
});
const qel::ChildWork kThrow("test-throw", [](const std::string&, int) -> std::string {
    throw std::runtime_error("bad input");
});
const qel::ChildWork kOverrun("test-overrun", [](const std::string&, int) {
    std::this_thread::sleep_for(30s);
    return std::string("too late");
});

TEST(RunInChild, CrashesExceptionsAndOverrunsEndWithoutAnAnswer)
{
    struct Case
    {
        const char* what;
        const qel::ChildWork& work;
        std::chrono::milliseconds timeLimit;
        int exitCode;
        int signal;
        bool timedOut;
    };
    const Case cases[] = {
        // SIGABRT: a sanitizer build turns a SIGSEGV into its own report and exit code.
        {"an abort", kAbort, 60s, -1, SIGABRT, false},
        {"an exception", kThrow, 60s, 1, 0, false},
        {"an overrun", kOverrun, 300ms, -1, SIGKILL, true},
    };
    for (const Case& c : cases) {
        const qel::ProcessResult r = qel::RunInChild(c.work, "", c.timeLimit, kMemory);
        EXPECT_TRUE(r.started) << c.what;
        EXPECT_EQ(r.output, "") << c.what;
        EXPECT_EQ(r.exitCode, c.exitCode) << c.what;
        EXPECT_EQ(r.signal, c.signal) << c.what;
        EXPECT_EQ(r.timedOut, c.timedOut) << c.what;
    }
}

// Touches every page of input's count of bytes, so the memory is really taken.
std::string Allocate(const std::string& bytes)
{
    std::string block(static_cast<std::size_t>(std::stoull(bytes)), 'x');
    return std::to_string(block.size());
}

const qel::ChildWork kAllocate("test-allocate", [](const std::string& input, int) { return Allocate(input); });
// Work that catches the failure and answers anyway: its answer is not trusted.
const qel::ChildWork kAllocateCaught("test-allocate-caught", [](const std::string& input, int) {
    try {
        return Allocate(input);
    } catch (const std::bad_alloc&) {
        return std::string("nothing to read");
    }
});

TEST(RunInChild, TheWorksMemoryIsBounded)
{
    const qel::ProcessResult within = qel::RunInChild(kAllocate, std::to_string(kMemory / 2), 60s, kMemory);
    EXPECT_EQ(within.exitCode, 0);
    EXPECT_FALSE(within.outOfMemory);
    EXPECT_EQ(within.output, std::to_string(kMemory / 2));

    for (const qel::ChildWork* work : {&kAllocate, &kAllocateCaught}) {
        const qel::ProcessResult over = qel::RunInChild(*work, std::to_string(kMemory * 2), 60s, kMemory);
        EXPECT_EQ(over.output, "") << work->Name();
        EXPECT_FALSE(over.timedOut) << work->Name();
        if (kAddressSanitizer) {
            // The sanitizer's allocator reports and exits instead of throwing.
            EXPECT_FALSE(over.outOfMemory) << work->Name();
            EXPECT_EQ(over.exitCode, 1) << work->Name();
        } else {
            EXPECT_TRUE(over.outOfMemory) << work->Name();
        }
    }
}

// Writes the child's pid into the file the input names, then waits forever.
const qel::ChildWork kReportAndWait("test-report-and-wait", [](const std::string& input, int) {
    std::ofstream(input) << ::getpid();
    for (;;) ::pause();
    return std::string();
});

TEST(RunInChild, TheChildEndsWhenItsParentDies)
{
    // A parent whose child would wait forever, killed the way a user kills
    // a hanging editor.
    const qel::test::ChildSubreaper adopter;
    const qel::test::TempDir dir;
    const std::string report = (dir / "child.pid").string();
    const pid_t parent = ::fork();
    ASSERT_GE(parent, 0);
    if (parent == 0) {
        qel::RunInChild(kReportAndWait, report, 60s, kMemory);
        ::_exit(0);
    }
    pid_t child = 0;
    for (const auto until = std::chrono::steady_clock::now() + 20s;
         child == 0 && std::chrono::steady_clock::now() < until; std::this_thread::sleep_for(5ms))
        std::ifstream(report) >> child;
    ::kill(parent, SIGKILL);
    ASSERT_TRUE(qel::test::WaitForEnd(parent, 10s).has_value());
    ASSERT_NE(child, 0) << "the child never started its work";

    // Orphaned, the child comes to this process.
    const std::optional<int> ended = qel::test::EndedWithin(child, 10s);
    ASSERT_TRUE(ended.has_value()) << "the child outlived its parent";
    EXPECT_TRUE(WIFSIGNALED(*ended) && WTERMSIG(*ended) == SIGKILL);
}

} // namespace
