// Work run in a forked child: its answer, and every way it can end without one.
#include "core/Process.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>

namespace {

using namespace std::chrono_literals;

TEST(RunInChild, AnswersWithTheTextTheWorkReturnedAndLeavesTheParentAlone)
{
    int counter = 1;
    const qel::ProcessResult r = qel::RunInChild(
        [&] {
            counter = 100;  // the child's copy
            return std::string("answer\0with a NUL", 17) + std::string(100000, 'x');
        },
        10s);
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
        const qel::ProcessResult r = qel::RunInChild(c.work, c.timeLimit);
        EXPECT_TRUE(r.started) << c.what;
        EXPECT_EQ(r.output, "") << c.what;
        EXPECT_EQ(r.exitCode, c.exitCode) << c.what;
        EXPECT_EQ(r.signal, c.signal) << c.what;
        EXPECT_EQ(r.timedOut, c.timedOut) << c.what;
    }
}

} // namespace
