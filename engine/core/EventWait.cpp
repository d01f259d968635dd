// Waiting on the X connection and a wake counter at once. Kept apart from
// the window module: Xlib's macros (Window, None, ...) must not meet its names.
#include "core/EventWait.h"

#ifndef __EMSCRIPTEN__
#define GLFW_EXPOSE_NATIVE_X11
#include <GLFW/glfw3.h>
#include <GLFW/glfw3native.h>

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <mutex>

namespace qel {

#ifdef __EMSCRIPTEN__

// The browser runs the loop: nothing waits.
void WakeFrameLoop() {}
EventWait::EventWait() = default;
EventWait::~EventWait() = default;
EventWait::End EventWait::Wait(double) { return End::Woken; }
void EventWait::TakeWakes() {}

#else

namespace {

// The wake counter of the live waiter, -1 without one; the lock keeps a
// wake from writing to a counter being closed.
std::mutex g_WakeLock;
int g_WakeFd = -1;

} // namespace

void WakeFrameLoop()
{
    const std::lock_guard<std::mutex> lock(g_WakeLock);
    if (g_WakeFd < 0) return;
    const std::uint64_t one = 1;
    // A full counter already wakes the waiter.
    [[maybe_unused]] const ssize_t written = ::write(g_WakeFd, &one, sizeof one);
}

EventWait::EventWait() : m_WakeFd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
{
    const std::lock_guard<std::mutex> lock(g_WakeLock);
    g_WakeFd = m_WakeFd;
}

EventWait::~EventWait()
{
    const std::lock_guard<std::mutex> lock(g_WakeLock);
    if (g_WakeFd == m_WakeFd) g_WakeFd = -1;
    if (m_WakeFd >= 0) ::close(m_WakeFd);
}

EventWait::End EventWait::Wait(double seconds)
{
    using Clock = std::chrono::steady_clock;
    Display* display = glfwGetX11Display();
    const bool forever = std::isinf(seconds);
    const Clock::time_point end =
        forever ? Clock::time_point::max()
                : Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    for (;;) {
        // Events Xlib already read (while waiting for a reply) are in its
        // queue, not on the socket.
        if (display != nullptr && XPending(display) > 0) return End::Events;
        int timeoutMs = -1;
        if (!forever) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(end - Clock::now()).count();
            if (left <= 0) return End::TimedOut;
            timeoutMs = static_cast<int>(std::min<long long>(left, 60 * 60 * 1000));
        }
        pollfd fds[2] = {{m_WakeFd, POLLIN, 0}, {display != nullptr ? ConnectionNumber(display) : -1, POLLIN, 0}};
        const int ready = ::poll(fds, 2, timeoutMs);
        if (ready < 0 && errno != EINTR) return End::Woken;  // cannot wait: draw on
        if (ready > 0 && (fds[0].revents & POLLIN) != 0) {
            TakeWakes();
            return End::Woken;
        }
    }
}

void EventWait::TakeWakes()
{
    std::uint64_t count = 0;
    [[maybe_unused]] const ssize_t taken = ::read(m_WakeFd, &count, sizeof count);
}

#endif

} // namespace qel
