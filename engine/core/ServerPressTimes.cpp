// Queued X11 button presses and their server times, read through GLFW's
// native access. Kept apart from the input module: Xlib's macros (None,
// ButtonPress, ...) must not meet its names.
#include "core/ServerPressTimes.h"

#ifndef __EMSCRIPTEN__
#define GLFW_EXPOSE_NATIVE_X11
#include <GLFW/glfw3.h>
#include <GLFW/glfw3native.h>
#endif

namespace qel {

#ifdef __EMSCRIPTEN__

std::vector<ServerPress> PeekServerPresses(GLFWwindow*) { return {}; }

#else

namespace {

// X buttons 4 to 7 are the wheel; GLFW numbers the rest as below.
constexpr unsigned int kFirstWheelButton = 4;
constexpr unsigned int kLastWheelButton = 7;

struct Peek
{
    ::Window window;
    std::vector<ServerPress>* presses;
};

int GlfwButton(unsigned int xButton)
{
    switch (xButton) {
    case Button1: return GLFW_MOUSE_BUTTON_LEFT;
    case Button2: return GLFW_MOUSE_BUTTON_MIDDLE;
    case Button3: return GLFW_MOUSE_BUTTON_RIGHT;
    default: return static_cast<int>(xButton - Button1) - 4;
    }
}

// Records a press of the window's buttons and takes nothing: XCheckIfEvent
// shows every queued event once and removes only those this accepts.
Bool RecordPress(Display*, XEvent* event, XPointer arg)
{
    const Peek& peek = *reinterpret_cast<const Peek*>(arg);
    if (event->type != ButtonPress || event->xbutton.window != peek.window) return False;
    const unsigned int button = event->xbutton.button;
    if (button >= kFirstWheelButton && button <= kLastWheelButton) return False;
    peek.presses->push_back({GlfwButton(button), static_cast<std::uint32_t>(event->xbutton.time)});
    return False;
}

} // namespace

std::vector<ServerPress> PeekServerPresses(GLFWwindow* window)
{
    std::vector<ServerPress> presses;
    Display* display = glfwGetX11Display();
    if (display == nullptr || window == nullptr) return presses;
    Peek peek{glfwGetX11Window(window), &presses};
    XEvent unused;
    XCheckIfEvent(display, &unused, RecordPress, reinterpret_cast<XPointer>(&peek));
    return presses;
}

#endif

} // namespace qel
