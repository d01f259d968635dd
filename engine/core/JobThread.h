// Work on a thread of its own that a frame polls: whether it has ended and
// how long it has run. Its end wakes a resting frame loop. The owner asks
// its work to stop, if it can, before the JobThread goes, which waits for
// the work to end.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

namespace qel {

class JobThread
{
public:
    // Starts work at once on a thread named name (core/ThreadName.h).
    JobThread(const char* name, std::function<void()> work);
    // Waits for the work to end.
    ~JobThread();
    JobThread(const JobThread&) = delete;
    JobThread& operator=(const JobThread&) = delete;

    // True once the work has ended; what it wrote is then visible.
    bool Done() const { return m_Done.load(std::memory_order_acquire); }
    double Seconds() const;
    // Waits for the work to end.
    void Join();

private:
    std::chrono::steady_clock::time_point m_Start = std::chrono::steady_clock::now();
    std::atomic<bool> m_Done{false};
    std::thread m_Thread;  // last: started once everything it uses exists
};

} // namespace qel
