// The input event queue and the per-frame input snapshot it feeds.
#include "core/Input.h"

#include <GLFW/glfw3.h>
#include <glm/geometric.hpp>
#include <imgui.h>

#include <algorithm>
#include <bitset>
#include <iterator>
#include <utility>

#ifdef __EMSCRIPTEN__
#include <emscripten/html5.h>
#endif

namespace qel {

namespace {

constexpr int kFirstPolledKey = GLFW_KEY_SPACE;
// A stick deflection this small does not switch the virtual input on.
constexpr float kVirtualMoveDeadZone = 0.01f;

// Down now and up before (or the reverse); false outside the arrays.
template <int N>
bool Edge(const bool (&now)[N], const bool (&before)[N], int index, bool down)
{
    if (index < 0 || index >= N) return false;
    return now[index] == down && before[index] != down;
}

#ifdef __EMSCRIPTEN__
// The pointer lock was granted since the mouse was last captured.
bool g_PointerLockSeen = false;

bool PointerLocked()
{
    EmscriptenPointerlockChangeEvent status{};
    return emscripten_get_pointerlock_status(&status) == EMSCRIPTEN_RESULT_SUCCESS && status.isActive;
}
#endif

bool AnyButtonDown(const InputFrame& frame)
{
    return std::any_of(frame.buttons.begin(), frame.buttons.end(), [](bool down) { return down; });
}

} // namespace

// ---- Event queue -------------------------------------------------------------

void InputQueue::Push(const InputEvent& event)
{
    // Moves in a row only matter by their last position.
    if (event.kind == InputEvent::Kind::Move && !m_Events.empty() && m_Events.back().kind == InputEvent::Kind::Move) {
        m_Events.back().pointer = event.pointer;
        return;
    }
    m_Events.push_back(event);
}

bool InputQueue::TakeFrame(InputFrame& frame)
{
    const bool takeAll = m_Events.size() > kMaxQueued;
    std::bitset<kInputKeyCount> keysChanged;
    std::bitset<kInputButtonCount> buttonsChanged;
    bool moved = false;
    bool took = false;
    // A press or release shows where it happened, even when nothing waits
    // after it; a stop leaves an earlier moment on show too.
    const auto done = [&] {
        frame.pointerFromQueue = !m_Events.empty() || buttonsChanged.any();
        return took;
    };
    while (!m_Events.empty()) {
        const InputEvent& e = m_Events.front();
        switch (e.kind) {
        case InputEvent::Kind::Key: {
            if (e.code < 0 || e.code >= kInputKeyCount) break;
            const std::size_t key = static_cast<std::size_t>(e.code);
            if (frame.keys[key] == e.down) break;
            if (keysChanged[key] && !takeAll) return done();
            frame.keys[key] = e.down;
            keysChanged[key] = true;
            break;
        }
        case InputEvent::Kind::Button: {
            if (e.code < 0 || e.code >= kInputButtonCount) break;
            const std::size_t button = static_cast<std::size_t>(e.code);
            if (frame.buttons[button] == e.down) break;
            const bool dragEnd = moved && AnyButtonDown(frame);
            if ((buttonsChanged[button] || dragEnd) && !takeAll) return done();
            frame.buttons[button] = e.down;
            frame.pointer = e.pointer;
            buttonsChanged[button] = true;
            if (e.down) {
                frame.pressBefore[button] = frame.lastPress[button];
                frame.lastPress[button] = {e.time, e.pointer};
            }
            break;
        }
        case InputEvent::Kind::Move:
            if (e.pointer == frame.pointer) break;
            if (buttonsChanged.any() && !takeAll) return done();
            frame.pointer = e.pointer;
            moved = true;
            break;
        }
        m_Events.pop_front();
        took = true;
    }
    return done();
}

// ---- Callbacks ---------------------------------------------------------------

void GlfwScrollCallback(GLFWwindow*, double, double y)
{
    Input::scrollAccum += static_cast<float>(y);
    Input::otherEvent = true;
}

void GlfwKeyCallback(GLFWwindow*, int key, int, int action, int)
{
    if (action == GLFW_REPEAT) {
        Input::otherEvent = true;
        return;
    }
    Input::queue.Push({InputEvent::Kind::Key, key, action == GLFW_PRESS, Input::eventPointer});
}

void GlfwCharCallback(GLFWwindow*, unsigned int) { Input::otherEvent = true; }

void GlfwMouseButtonCallback(GLFWwindow*, int button, int action, int)
{
    Input::queue.Push({InputEvent::Kind::Button, button, action == GLFW_PRESS, Input::eventPointer, glfwGetTime()});
}

void GlfwCursorPosCallback(GLFWwindow*, double x, double y)
{
    Input::eventPointer = glm::vec2(static_cast<float>(x), static_cast<float>(y));
    Input::queue.Push({InputEvent::Kind::Move, 0, false, Input::eventPointer});
}

// ---- Input -------------------------------------------------------------------

void Input::Install(GLFWwindow* w)
{
    window = w;
    glfwSetScrollCallback(w, GlfwScrollCallback);
    glfwSetKeyCallback(w, GlfwKeyCallback);
    glfwSetCharCallback(w, GlfwCharCallback);
    glfwSetMouseButtonCallback(w, GlfwMouseButtonCallback);
    glfwSetCursorPosCallback(w, GlfwCursorPosCallback);
}

void Input::BeginFrame()
{
    frame.anyEvent = queue.TakeFrame(frame) || std::exchange(otherEvent, false);
    if (frame.pointerFromQueue) return;
    // The window's own pointer is the latest, also after a warp that sends
    // no event.
    double x = 0.0;
    double y = 0.0;
    glfwGetCursorPos(window, &x, &y);
    frame.pointer = glm::vec2(static_cast<float>(x), static_cast<float>(y));
    eventPointer = frame.pointer;
}

void Input::Update()
{
    virtualLook = std::exchange(virtualLookAccum, glm::vec2(0.0f));
    virtualJump = std::exchange(virtualJumpLatch, false);

    const ImGuiIO& io = ImGui::GetIO();
    const bool pollKeys = mouseCaptured || !io.WantCaptureKeyboard;
    const bool pollMouse = mouseCaptured || !io.WantCaptureMouse;

    std::copy(std::begin(keysDown), std::end(keysDown), std::begin(keysDownBefore));
    for (int key = kFirstPolledKey; key < kKeyCount; ++key)
        keysDown[key] = pollKeys && frame.keys[static_cast<std::size_t>(key)];
#ifdef __EMSCRIPTEN__
    // The browser keeps Esc for itself to release the pointer lock: a lock
    // lost while captured is the player's Esc.
    if (mouseCaptured) {
        const bool locked = PointerLocked();
        if (g_PointerLockSeen && !locked) keysDown[GLFW_KEY_ESCAPE] = true;
        g_PointerLockSeen = locked;
    }
#endif

    std::copy(std::begin(buttonsDown), std::end(buttonsDown), std::begin(buttonsDownBefore));
    for (int button = 0; button < kButtonCount; ++button)
        buttonsDown[button] = pollMouse && frame.buttons[static_cast<std::size_t>(button)];

    cursorPos = frame.pointer;
    if (resetDelta) {
        cursorDelta = glm::vec2(0.0f);
        resetDelta = false;
    } else {
        cursorDelta = cursorPos - lastCursorPos;
    }
    lastCursorPos = cursorPos;

    scrollDelta = pollMouse ? scrollAccum : 0.0f;
    scrollAccum = 0.0f;
}

bool Input::KeyDown(int key) { return key >= 0 && key < kKeyCount && keysDown[key]; }
bool Input::KeyPressed(int key) { return Edge(keysDown, keysDownBefore, key, true); }
bool Input::KeyReleased(int key) { return Edge(keysDown, keysDownBefore, key, false); }
bool Input::MouseDown(int button) { return button >= 0 && button < kButtonCount && buttonsDown[button]; }
bool Input::MousePressed(int button) { return Edge(buttonsDown, buttonsDownBefore, button, true); }
bool Input::MouseReleased(int button) { return Edge(buttonsDown, buttonsDownBefore, button, false); }

void Input::SetMouseCaptured(bool on)
{
    if (on == mouseCaptured) return;
    mouseCaptured = on;
    glfwSetInputMode(window, GLFW_CURSOR, on ? GLFW_CURSOR_DISABLED : GLFW_CURSOR_NORMAL);
#ifdef GLFW_RAW_MOUSE_MOTION  // GLFW 3.3; the browser's GLFW has no raw motion
    if (glfwRawMouseMotionSupported()) glfwSetInputMode(window, GLFW_RAW_MOUSE_MOTION, on ? GLFW_TRUE : GLFW_FALSE);
#endif
#ifdef __EMSCRIPTEN__
    g_PointerLockSeen = false;
#endif
    // Dear ImGui must neither react to the hidden cursor nor claim the mouse.
    ImGuiIO& io = ImGui::GetIO();
    if (on) io.ConfigFlags |= ImGuiConfigFlags_NoMouse;
    else io.ConfigFlags &= ~ImGuiConfigFlags_NoMouse;
    // The cursor may jump on a mode change; no camera may see that as
    // movement. A drag that starts with the capture keeps its moves, even
    // those already queued behind the press: they count from the press's
    // place, which this frame shows, and GLFW's hidden cursor goes on from
    // where the visible one was. A capture without a button held (Play
    // from a button or key) starts from zero as before.
    if (!(on && AnyButtonDown(frame))) resetDelta = true;
}

void Input::SetVirtualMove(glm::vec2 v)
{
    const float length = glm::length(v);
    if (length > 1.0f) {
        virtualMove = v / length;
        virtualActive = true;
    } else {
        virtualMove = v;
        if (length > kVirtualMoveDeadZone) virtualActive = true;
    }
}

void Input::AddVirtualLook(glm::vec2 d)
{
    virtualLookAccum += d;
    virtualActive = true;
}

void Input::PressVirtualJump()
{
    virtualJumpLatch = true;
    virtualActive = true;
}

} // namespace qel
