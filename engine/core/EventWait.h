// The frame loop's rest: waiting until the window system has an event for
// the window, or another thread wakes the loop, without taking the event,
// so the next frame polls it as any other (button presses keep their server
// times). Jobs, file watchers and timers wake the loop with WakeFrameLoop.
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

    // True as soon as an event waits or a wake came (which it consumes);
    // false once `seconds` passed without either.
    bool Wait(double seconds);

private:
    [[maybe_unused]] int m_WakeFd = -1;  // unused in the browser
};

} // namespace qel
