// The input event queue and the per-frame input snapshot it feeds.
#include "core/Input.h"

#include "core/ImGuiCompat.h"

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

// What a key event is to the rules of where a frame stops.
enum class KeyRole
{
    Text,          // a key that typed a character, while a field takes text
    TextModifier,  // Shift or Alt while a field takes text: characters carry them already
    Modifier,      // the other modifiers, and all of them outside a field
    Press,         // any other key going down
    Release,       // any other key going up
};

// Keys a text field takes as edits of its text and cursor.
bool IsEditingKey(int key)
{
    return key == GLFW_KEY_BACKSPACE || key == GLFW_KEY_DELETE || key == GLFW_KEY_LEFT || key == GLFW_KEY_RIGHT ||
           key == GLFW_KEY_HOME || key == GLFW_KEY_END;
}

bool IsModifier(int key) { return key >= GLFW_KEY_LEFT_SHIFT && key <= GLFW_KEY_RIGHT_SUPER; }

bool IsTextModifier(int key)
{
    return key == GLFW_KEY_LEFT_SHIFT || key == GLFW_KEY_RIGHT_SHIFT || key == GLFW_KEY_LEFT_ALT ||
           key == GLFW_KEY_RIGHT_ALT;
}

KeyRole RoleOf(const InputEvent& e, bool typing)
{
    if (typing && e.typed) return KeyRole::Text;
    if (typing && IsTextModifier(e.code)) return KeyRole::TextModifier;
    if (IsModifier(e.code)) return KeyRole::Modifier;
    return e.down ? KeyRole::Press : KeyRole::Release;
}

// What a frame's take has seen so far: whether the next event still
// belongs to the frame depends on it.
struct FrameTake
{
    bool typing = false;
    bool takeAll = false;  // the queue ran too long: every event goes into this frame
    std::bitset<kInputKeyCount> keysChanged;
    std::bitset<kInputButtonCount> buttonsChanged;
    bool moved = false;
    bool scrolled = false;
    bool keyPressed = false;        // a key of the Press role
    bool onlyEdits = true;          // every key pressed so far edits the text field
    bool typedText = false;
    bool afterTypingPress = false;  // the event just taken was a key press that typed a character

    // A stop leaves the event to the next frame, unless every event is taken.
    bool Ends(bool stop) const { return stop && !takeAll; }
};

// Each Take step below takes one event into the frame, or returns true when
// the event belongs to the next frame.

// A key's repeat: a key still held, or an edit or a character once more.
bool TakeKeyRepeat(FrameTake& t, InputFrame& frame, const InputEvent& e, KeyRole role, bool edit, bool editGoesOn)
{
    const std::size_t key = static_cast<std::size_t>(e.code);
    const bool clicked = t.buttonsChanged.any();
    // A held modifier needs no press of its own, and a key whose repeat
    // typed a character edits through the character.
    if (!frame.keys[key] || role == KeyRole::Modifier || role == KeyRole::TextModifier) return false;
    if (role == KeyRole::Text) {
        if (t.Ends(t.keyPressed || clicked)) return true;
        t.typedText = true;
        return false;
    }
    if (edit) {
        const bool stop = t.keysChanged[key] || t.keyPressed || clicked || t.typedText;
        if (t.Ends(stop && !editGoesOn)) return true;
        frame.repeated[key] = true;
        frame.edits.push_back(e.code);
        t.keyPressed = true;
        return false;
    }
    // Any other repeat only says the key is still held: it never ends a
    // frame, so a backlog of repeats cannot outlive the release. In a field
    // what follows it waits, as after a press. A repeat of a key pressed in
    // this very frame adds nothing: marked, it would hide the press from the
    // interface.
    if (!t.keysChanged[key]) frame.repeated[key] = true;
    t.keyPressed = t.keyPressed || t.typing;
    return false;
}

bool TakeKey(FrameTake& t, InputFrame& frame, const InputEvent& e)
{
    if (e.code < 0 || e.code >= kInputKeyCount) return false;
    const std::size_t key = static_cast<std::size_t>(e.code);
    const bool clicked = t.buttonsChanged.any();
    const KeyRole role = RoleOf(e, t.typing);
    // An editing key for the field goes on after the editing keys before it
    // (Shift+Delete cuts to the clipboard: the field's own).
    const bool shift = frame.keys[GLFW_KEY_LEFT_SHIFT] || frame.keys[GLFW_KEY_RIGHT_SHIFT];
    const bool edit = t.typing && IsEditingKey(e.code) && !(e.code == GLFW_KEY_DELETE && shift);
    const bool editGoesOn = edit && t.onlyEdits && !clicked && !t.typedText;
    if (e.repeat) return TakeKeyRepeat(t, frame, e, role, edit, editGoesOn);
    if (frame.keys[key] == e.down) return false;
    bool stop = false;
    switch (role) {
    case KeyRole::Text: stop = e.down && (t.keyPressed || clicked); break;
    case KeyRole::TextModifier: stop = t.keyPressed || clicked; break;
    case KeyRole::Modifier: stop = t.keysChanged[key] || t.keyPressed || clicked || (t.typedText && e.down); break;
    case KeyRole::Press: stop = !editGoesOn && (t.keysChanged[key] || t.keyPressed || clicked || t.typedText); break;
    case KeyRole::Release: stop = !edit && t.keysChanged[key]; break;
    }
    if (t.Ends(stop)) return true;
    frame.keys[key] = e.down;
    t.keysChanged[key] = true;
    t.typedText = t.typedText || role == KeyRole::Text;
    t.keyPressed = t.keyPressed || role == KeyRole::Press;
    if (role == KeyRole::Press) {
        if (edit) frame.edits.push_back(e.code);
        else t.onlyEdits = false;
    }
    return false;
}

bool TakeChar(FrameTake& t, InputFrame& frame, const InputEvent& e)
{
    // A key's own character goes with it; others are typed text.
    if (!(e.typed && t.afterTypingPress)) {
        if (t.Ends(t.keyPressed || t.buttonsChanged.any())) return true;
        t.typedText = true;
    }
    frame.chars.push_back(static_cast<unsigned int>(e.code));
    return false;
}

bool TakeButton(FrameTake& t, InputFrame& frame, const InputEvent& e)
{
    if (e.code < 0 || e.code >= kInputButtonCount) return false;
    const std::size_t button = static_cast<std::size_t>(e.code);
    if (frame.buttons[button] == e.down) return false;
    if (t.Ends(t.buttonsChanged[button] || t.moved || t.scrolled || t.keyPressed || t.typedText)) return true;
    frame.buttons[button] = e.down;
    frame.pointer = e.pointer;
    t.buttonsChanged[button] = true;
    if (e.down) {
        frame.pressBefore[button] = frame.lastPress[button];
        frame.lastPress[button] = {e.time, e.pointer};
    }
    return false;
}

bool TakeEvent(FrameTake& t, InputFrame& frame, const InputEvent& e)
{
    const bool clicked = t.buttonsChanged.any();
    switch (e.kind) {
    case InputEvent::Kind::Key: return TakeKey(t, frame, e);
    case InputEvent::Kind::Char: return TakeChar(t, frame, e);
    case InputEvent::Kind::Button: return TakeButton(t, frame, e);
    case InputEvent::Kind::Move:
        if (e.pointer == frame.pointer) return false;
        if (t.Ends(clicked)) return true;
        frame.pointer = e.pointer;
        t.moved = true;
        return false;
    case InputEvent::Kind::Scroll:
        if (t.Ends(clicked)) return true;
        frame.scroll += e.scroll;
        t.scrolled = true;
        return false;
    }
    return false;
}

} // namespace

double SecondsBetween(const ButtonPress& earlier, const ButtonPress& later)
{
    if (earlier.time.hasServerTime && later.time.hasServerTime) {
        constexpr double kSecondsPerMs = 0.001;
        // Unsigned, so a wrap of the server's clock between them still counts forward.
        return static_cast<double>(static_cast<std::uint32_t>(later.time.serverMs - earlier.time.serverMs)) *
               kSecondsPerMs;
    }
    return later.time.polled - earlier.time.polled;
}

// ---- Event queue -------------------------------------------------------------

void InputQueue::Push(const InputEvent& event)
{
    InputEvent e = event;
    const bool isKey = e.kind == InputEvent::Kind::Key && e.code >= 0 && e.code < kInputKeyCount;
    if (e.kind == InputEvent::Kind::Move && !m_Events.empty() && m_Events.back().kind == InputEvent::Kind::Move) {
        // Moves in a row only matter by their last position.
        m_Events.back().pointer = e.pointer;
        return;
    }
    if (e.kind == InputEvent::Kind::Scroll && !m_Events.empty() && m_Events.back().kind == InputEvent::Kind::Scroll) {
        // Notches in a row add up.
        m_Events.back().scroll += e.scroll;
        return;
    }
    if (e.kind == InputEvent::Kind::Char && !m_Events.empty()) {
        // GLFW reports the character a key typed right after the key's press.
        InputEvent& press = m_Events.back();
        if (press.kind == InputEvent::Kind::Key && press.down && !press.typed && press.code >= 0 &&
            press.code < kInputKeyCount) {
            press.typed = true;
            m_TypingKeys.set(static_cast<std::size_t>(press.code));
            e.typed = true;
        }
    }
    if (isKey) {
        const std::size_t key = static_cast<std::size_t>(e.code);
        e.typed = !e.down && m_TypingKeys[key];
        m_TypingKeys.reset(key);
    }
    m_Events.push_back(e);
}

bool InputQueue::TakeFrame(InputFrame& frame, bool typing, bool hold)
{
    FrameTake take;
    take.typing = typing;
    take.takeAll = m_Events.size() > kMaxQueued;
    bool took = false;
    frame.chars.clear();
    frame.repeated.fill(false);
    frame.edits.clear();
    frame.scroll = glm::vec2(0.0f);
    // A press or release shows where it happened, even when nothing waits
    // after it; a stop leaves an earlier moment on show too.
    const auto done = [&] {
        frame.pointerFromQueue = !m_Events.empty() || take.buttonsChanged.any();
        return took;
    };
    if (hold && !take.takeAll) return done();
    while (!m_Events.empty()) {
        const InputEvent& e = m_Events.front();
        if (TakeEvent(take, frame, e)) return done();
        take.afterTypingPress = e.kind == InputEvent::Kind::Key && e.down && e.typed;
        m_Events.pop_front();
        took = true;
    }
    return done();
}

// ---- Callbacks ---------------------------------------------------------------

void GlfwScrollCallback(GLFWwindow*, double x, double y)
{
    InputEvent e{InputEvent::Kind::Scroll, 0, false, Input::eventPointer};
    e.scroll = glm::vec2(static_cast<float>(x), static_cast<float>(y));
    Input::queue.Push(e);
}

void GlfwKeyCallback(GLFWwindow*, int key, int, int action, int)
{
    InputEvent e{InputEvent::Kind::Key, key, action != GLFW_RELEASE, Input::eventPointer};
    e.repeat = action == GLFW_REPEAT;
    Input::queue.Push(e);
}

void GlfwCharCallback(GLFWwindow*, unsigned int codepoint)
{
    Input::queue.Push({InputEvent::Kind::Char, static_cast<int>(codepoint), false, Input::eventPointer});
}

void GlfwMouseButtonCallback(GLFWwindow*, int button, int action, int)
{
    InputEvent e{InputEvent::Kind::Button, button, action == GLFW_PRESS, Input::eventPointer};
    e.time.polled = glfwGetTime();
    // The presses were peeked in the order this poll delivers them; one that
    // came after the peek has no server time.
    while (e.down && !Input::pressTimes.empty()) {
        const ServerPress press = Input::pressTimes.front();
        Input::pressTimes.pop_front();
        if (press.button != button) continue;
        e.time.serverMs = press.ms;
        e.time.hasServerTime = true;
        break;
    }
    Input::queue.Push(e);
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

void Input::PeekPressTimes()
{
    const std::vector<ServerPress> presses = PeekServerPresses(window);
    pressTimes.assign(presses.begin(), presses.end());
}

void Input::NotePressTime(int button, std::uint32_t ms) { pressTimes.push_back({button, ms}); }

void Input::BeginFrame()
{
    // Times peeked for a poll belong to it alone.
    pressTimes.clear();
    const bool ui = ImGui::GetCurrentContext() != nullptr;
    const bool typing = ui && compat::TextFieldHasKeyboard();
    // While the keyboard focus moves to a field (a popup that opens with
    // one, Tab), keys and characters typed meanwhile wait until the field
    // holds it, as if it had been open when they were typed. A focus that
    // never settles holds them no longer than a few frames.
    constexpr int kMaxFocusHolds = 3;
    const bool hold = ui && compat::KeyboardFocusMoving() && focusHolds < kMaxFocusHolds;
    focusHolds = hold ? focusHolds + 1 : 0;
    frame.anyEvent = queue.TakeFrame(frame, typing, hold) || (hold && !queue.Empty());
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

    scrollDelta = pollMouse ? frame.scroll.y : 0.0f;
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
    if (on) {
        // Motion the window system holds from before the capture is read
        // now, where it happened: once the cursor is hidden it reads only
        // motion made after, so a flick whose press alone woke a resting
        // loop would lose its drag. The frames take it in order as ever.
        PeekPressTimes();
        glfwPollEvents();
    }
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
