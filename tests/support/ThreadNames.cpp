// Thread names read from /proc.
#include "ThreadNames.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <thread>

namespace qel::test {

namespace {

// How often a wait looks again.
constexpr std::chrono::milliseconds kLookEvery{1};

// A comm file that cannot be opened, for example because its thread has just ended, yields an
// empty name rather than an error.
std::string CommOf(const std::filesystem::path& comm)
{
    std::ifstream file(comm);
    std::string name;
    std::getline(file, name);
    return name;
}

} // namespace

std::vector<std::string> LiveThreadNames()
{
    std::vector<std::string> names;
    std::error_code ec;
    // An error opening or stepping through the task folder ends the walk quietly, so the list
    // holds only the threads read before it, and a thread that ends mid-walk may appear as an
    // empty name.
    for (std::filesystem::directory_iterator it("/proc/self/task", ec), end; !ec && it != end; it.increment(ec))
        names.push_back(CommOf(it->path() / "comm"));
    return names;
}

bool IsThreadLive(const std::string& name)
{
    const std::vector<std::string> names = LiveThreadNames();
    return std::find(names.begin(), names.end(), name) != names.end();
}

// /proc/thread-self names the calling thread, whereas /proc/self/comm would give the main thread's
// name.
std::string ThisThreadName() { return CommOf("/proc/thread-self/comm"); }

bool WaitForThreadNamed(const std::string& name, std::chrono::milliseconds limit, const std::function<bool()>& giveUp)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    // The name is checked before the deadline, so a thread already live answers true even with a
    // zero limit; giveUp is consulted only after a miss.
    for (;;) {
        if (IsThreadLive(name)) return true;
        if ((giveUp && giveUp()) || std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(kLookEvery);
    }
}

} // namespace qel::test
