// Threads show their names where top -H and a debugger read them: a name
// past the kernel's 15 characters is cut, not refused, and a JobThread's
// work runs under the name it was given.
#include "core/JobThread.h"
#include "core/ThreadName.h"

#include "ThreadNames.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

namespace qel::test {
namespace {

constexpr std::chrono::seconds kWaitLimit{30};

TEST(ThreadName, NamesTheCallingThreadCutToTheKernelsLength)
{
    struct Case
    {
        const char* given;
        const char* shown;
    };
    const Case cases[] = {
        {"qel-short", "qel-short"},
        {"exactly-15-char", "exactly-15-char"},
        {"a-name-longer-than-the-kernel-keeps", "a-name-longer-t"},
    };
    for (const Case& c : cases) {
        std::string shown;
        std::thread([&] {
            NameThisThread(c.given);
            shown = ThisThreadName();
        }).join();
        EXPECT_EQ(shown, c.shown) << c.given;
    }
}

TEST(ThreadName, AJobThreadsWorkRunsUnderItsNameUntilItEnds)
{
    std::atomic<bool> started{false}, release{false};
    std::string seenInside;
    JobThread job("qel-test-job", [&] {
        seenInside = ThisThreadName();
        started = true;
        while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    const auto deadline = std::chrono::steady_clock::now() + kWaitLimit;
    while (!started && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_TRUE(started);
    EXPECT_TRUE(IsThreadLive("qel-test-job"));
    release = true;
    job.Join();
    EXPECT_TRUE(job.Done());
    EXPECT_EQ(seenInside, "qel-test-job");
    EXPECT_FALSE(IsThreadLive("qel-test-job"));
}

} // namespace
} // namespace qel::test
