// Work run in a forked child: its answer, and every way it can end without one.
#include "core/Process.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <csignal>
#include <functional>
#include <new>
#include <stdexcept>
#include <string>
#include <thread>

#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;
using qel::test::kAddressSanitizer;

// Room for what the work of these tests allocates.
constexpr std::uint64_t kMemory = std::uint64_t{64} << 20;

TEST(RunInChild, AnswersWithTheTextTheWorkReturnedAndLeavesTheParentAlone)
{
    int counter = 1;
    const qel::ProcessResult r = qel::RunInChild(
        [&] {
            counter = 100;  // the child's copy
            return std::string("answer\0with a NUL", 17) + std::string(100000, 'x');
        },
        10s, kMemory);
    EXPECT_TRUE(r.started);
    EXPECT_FALSE(r.timedOut);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.output, std::string("answer\0with a NUL", 17) + std::string(100000, 'x'));
    EXPECT_EQ(counter, 1);
}

TEST(RunInChild, CrashesExceptionsAndOverrunsEndWithoutAnAnswer)
{
    struct Case
    {
        const char* what;
        std::function<std::string()> work;
        std::chrono::milliseconds timeLimit;
        int exitCode;
        int signal;
        bool timedOut;
    };
    const Case cases[] = {
        // SIGABRT: a sanitizer build turns a SIGSEGV into its own report and exit code.
        {"an abort", [] { std::raise(SIGABRT); return std::string("never"); }, 60s, -1, SIGABRT, false},
        {"an exception", []() -> std::string { throw std::runtime_error("bad input"); }, 60s, 1, 0, false},
        {"an overrun",
         [] {
             std::this_thread::sleep_for(30s);
             return std::string("too late");
         },
         300ms, -1, SIGKILL, true},
    };
    for (const Case& c : cases) {
        const qel::ProcessResult r = qel::RunInChild(c.work, c.timeLimit, kMemory);
        EXPECT_TRUE(r.started) << c.what;
        EXPECT_EQ(r.output, "") << c.what;
        EXPECT_EQ(r.exitCode, c.exitCode) << c.what;
        EXPECT_EQ(r.signal, c.signal) << c.what;
        EXPECT_EQ(r.timedOut, c.timedOut) << c.what;
    }
}

// Touches every page, so the memory is really taken.
std::string Allocate(std::uint64_t bytes)
{
    std::string block(static_cast<std::size_t>(bytes), 'x');
    return std::to_string(block.size());
}

TEST(RunInChild, TheWorksMemoryIsBoundedFromWhatTheProcessHolds)
{
    // The parent's own heap does not count against the child's limit.
    const std::string parentHeap(static_cast<std::size_t>(kMemory), 'p');
    const qel::ProcessResult within = qel::RunInChild([] { return Allocate(kMemory / 2); }, 60s, kMemory);
    EXPECT_EQ(within.exitCode, 0);
    EXPECT_FALSE(within.outOfMemory);
    EXPECT_EQ(within.output, std::to_string(kMemory / 2));

    const std::function<std::string()> overruns[] = {
        [] { return Allocate(kMemory * 2); },
        // Work that catches the failure and answers anyway: its answer is not trusted.
        [] {
            try {
                return Allocate(kMemory * 2);
            } catch (const std::bad_alloc&) {
                return std::string("nothing to read");
            }
        },
    };
    for (const auto& work : overruns) {
        const qel::ProcessResult over = qel::RunInChild(work, 60s, kMemory);
        EXPECT_EQ(over.output, "");
        EXPECT_FALSE(over.timedOut);
        if (kAddressSanitizer) {
            // The sanitizer's allocator reports and exits instead of throwing.
            EXPECT_FALSE(over.outOfMemory);
            EXPECT_EQ(over.exitCode, 1);
        } else {
            EXPECT_TRUE(over.outOfMemory);
        }
    }
    EXPECT_EQ(parentHeap.size(), kMemory);
}

TEST(RunInChild, TheChildEndsWhenItsParentDies)
{
    // A parent whose child would wait forever, killed the way a user kills
    // a hanging editor.
    const qel::test::ChildSubreaper adopter;
    int report[2];
    ASSERT_EQ(::pipe(report), 0);
    const pid_t parent = ::fork();
    ASSERT_GE(parent, 0);
    if (parent == 0) {
        qel::RunInChild(
            [&] {
                const pid_t self = ::getpid();
                if (::write(report[1], &self, sizeof self) != sizeof self) return std::string();
                for (;;) ::pause();
            },
            60s, kMemory);
        ::_exit(0);
    }
    ::close(report[1]);
    pid_t child = 0;
    const bool working = ::read(report[0], &child, sizeof child) == sizeof child;
    ::close(report[0]);
    ::kill(parent, SIGKILL);
    ASSERT_TRUE(qel::test::WaitForEnd(parent, 10s).has_value());
    ASSERT_TRUE(working);

    // Orphaned, the child comes to this process.
    const std::optional<int> ended = qel::test::EndedWithin(child, 10s);
    ASSERT_TRUE(ended.has_value()) << "the child outlived its parent";
    EXPECT_TRUE(WIFSIGNALED(*ended) && WTERMSIG(*ended) == SIGKILL);
}

} // namespace
