// The frame loop's rest: waiting until the window system has events for
// the window, or another thread wakes the loop. The waiter takes no event:
// the loop decides whether they need a frame. Jobs, file watchers and
// timers wake the loop with WakeFrameLoop.
#pragma once

#include <limits>

namespace qel {

// Waits with no time limit.
inline constexpr double kWaitForEvents = std::numeric_limits<double>::infinity();

// Wakes the frame loop if it waits; from any thread. Nothing happens while
// no window exists.
void WakeFrameLoop();

// The one waiter of the window's loop; lives as long as the window.
class EventWait
{
public:
    EventWait();
    ~EventWait();
    EventWait(const EventWait&) = delete;
    EventWait& operator=(const EventWait&) = delete;

    enum class End
    {
        Woken,   // a wake came (taken)
        Events,  // window system events wait to be polled
        TimedOut,
    };
    // Until an event waits or a wake comes, at most `seconds`.
    End Wait(double seconds);
    // Takes the wakes that came so far: a frame that begins after them sees
    // what they announce.
    void TakeWakes();

private:
    [[maybe_unused]] int m_WakeFd = -1;  // unused in the browser
};

} // namespace qel
