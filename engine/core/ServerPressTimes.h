// The window system's own times of the mouse button presses that the next
// poll delivers. GLFW 3.3 gives an event no time; on X11 every button event
// carries the server's time in milliseconds, read here from the events
// already queued, without taking any of them from the queue.
#pragma once

#include <cstdint>
#include <vector>

struct GLFWwindow;

namespace qel {

// One queued press of a mouse button (GLFW code) at a server time (ms).
struct ServerPress
{
    int button = 0;
    std::uint32_t ms = 0;
};

// The presses of `window`'s buttons waiting in the window system's queue, in
// the order the next poll delivers them; empty where no server time is known
// (not X11, or the browser).
std::vector<ServerPress> PeekServerPresses(GLFWwindow* window);

} // namespace qel
