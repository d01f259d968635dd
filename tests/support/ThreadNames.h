// This process's threads by name, as top -H and a debugger show them
// (/proc/self/task/*/comm), for tests of the names the programs give.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace qel::test {

// The names of the threads alive now, one entry per thread.
std::vector<std::string> LiveThreadNames();

// Whether a thread alive now is named name.
bool IsThreadLive(const std::string& name);

// The calling thread's name.
std::string ThisThreadName();

// Waits until a live thread is named name; false when none is after limit
// or once giveUp (may be empty) turns true first.
bool WaitForThreadNamed(const std::string& name, std::chrono::milliseconds limit,
                        const std::function<bool()>& giveUp = {});

} // namespace qel::test
