// The per-frame keyboard and mouse snapshot, the queue of input events that
// feeds it, mouse capture and the virtual input record. Every key or button
// change and every typed character waits in the queue until a frame has
// shown it to Dear ImGui and to the snapshot, in the order it came, so a tap
// shorter than a slow frame still acts once, at the place it happened, and
// a text field gets its characters and editing keys as typed. Reads as idle
// while Dear ImGui wants the keyboard or mouse and the game does not hold
// the mouse, so typing in a panel never moves the player.
#pragma once

#include "core/ServerPressTimes.h"

#include <glm/vec2.hpp>

#include <array>
#include <bitset>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <limits>
#include <vector>

struct GLFWwindow;

namespace qel {

// ---- Types -------------------------------------------------------------------

// GLFW key codes 0..348 (only 32..348 are used) and mouse buttons 0..7.
inline constexpr int kInputKeyCount = 349;
inline constexpr int kInputButtonCount = 8;

// When a button event happened: the GLFW clock when it was polled, and the
// window system's own time where one is known.
struct EventTime
{
    double polled = 0.0;        // seconds on the GLFW clock
    std::uint32_t serverMs = 0;  // the X server's milliseconds (they wrap)
    bool hasServerTime = false;
};

// One event from the GLFW callbacks, with the pointer where it happened.
struct InputEvent
{
    enum class Kind { Key, Button, Move, Char, Scroll };
    Kind kind = Kind::Move;
    int code = 0;  // GLFW key or mouse button code, or the character
    bool down = false;
    glm::vec2 pointer{0.0f};
    EventTime time{};  // of a button event
    // A key press or release whose press typed a character, or a character
    // that a key press typed: the two go together through the queue.
    bool typed = false;
    // A key press the window system repeats while the key is held.
    bool repeat = false;
    glm::vec2 scroll{0.0f};  // wheel offsets of a scroll event
};

// A press of a mouse button as its event was stamped.
struct ButtonPress
{
    EventTime time{std::numeric_limits<double>::lowest()};  // never
    glm::vec2 pointer{0.0f};
};

// Seconds from one press to a later one: by the server's times when both
// have one, else by when they were polled.
double SecondsBetween(const ButtonPress& earlier, const ButtonPress& later);

// The keys, buttons and pointer one frame shows to Dear ImGui and the snapshot.
struct InputFrame
{
    std::array<bool, kInputKeyCount> keys{};
    std::array<bool, kInputButtonCount> buttons{};
    glm::vec2 pointer{0.0f};
    // The pointer is that of a press or release, or of an earlier moment
    // while later events wait, and wins over the window's current one.
    bool pointerFromQueue = false;
    // The characters typed for this frame, in order.
    std::vector<unsigned int> chars;
    // Keys the window system repeated for this frame, once or more (a key
    // let go later in the frame reads as up all the same).
    std::array<bool, kInputKeyCount> repeated{};
    // Presses and repeats of editing keys (Backspace, Delete, arrows, Home,
    // End) for the text field that holds the keyboard, in order: a run of
    // them comes in one frame, as typed characters do.
    std::vector<int> edits;
    // The wheel turned for this frame (x sideways, y up).
    glm::vec2 scroll{0.0f};
    // Any key, button, pointer, character or scroll event arrived for this frame.
    bool anyEvent = false;
    // The latest press of each button taken so far and the one before it:
    // together they tell a double-click by the events' own times, however
    // many frames lay between them.
    std::array<ButtonPress, kInputButtonCount> lastPress{};
    std::array<ButtonPress, kInputButtonCount> pressBefore{};
};

// Events in arrival order. A frame takes them in order and stops before one
// that would meet a state the frame does not show yet, or hide an earlier
// change from it:
// - a second change of the same key or button;
// - a pointer move after a button change, and a button change after a move
//   (a press acts where the pointer was shown to be, a drag's last move is
//   seen before its end);
// - after a key press (not a modifier), anything but a move or another
//   key's release: a shortcut or an editing key acts on the state the keys
//   before it left, and is seen with the modifiers held at its press;
// - after a button change, any key press, character or modifier change (a
//   click may give the keyboard to a text field);
// - after typed characters, a key press, a modifier press or a button
//   change; characters after a key press (Dear ImGui takes a frame's
//   characters before its keys, so a text field gets them in the order
//   they came);
// - a repeat of an editing key for the text field is a key press of its
//   own (every repeat is one edit however slow the frames); any other
//   repeat never stops a frame: every repeat waiting is taken in it, so a
//   key's state is what the hands do now and a release is never late;
// - while a text field holds the keyboard, editing keys and their repeats
//   go on in the frame of the editing keys before them (they act on the
//   field in order), and stop after text or a click like any key press;
// - a scroll after a button change, and a button change after a scroll (a
//   click acts on what the scrolls before it brought under the pointer).
// A key that types a character goes with it. While a text field holds the
// keyboard those keys, Shift and Alt are part of the typed run, so a run of
// characters arrives in one frame.
class InputQueue
{
public:
    // Beyond this many waiting events a frame takes them all at once.
    static constexpr std::size_t kMaxQueued = 1024;

    void Push(const InputEvent& event);
    // Moves the next frame's events into `frame` and says whether its pointer
    // is theirs; true when any was taken. `typing`: a text field holds the
    // keyboard as the frame begins. `hold`: the frame takes nothing (the
    // keyboard focus moves in it, so what comes next waits for its place).
    bool TakeFrame(InputFrame& frame, bool typing = false, bool hold = false);
    bool Empty() const { return m_Events.empty(); }
    void Clear() { m_Events.clear(); }

private:
    std::deque<InputEvent> m_Events;
    // Keys whose latest queued press typed a character.
    std::bitset<kInputKeyCount> m_TypingKeys;
};

// ---- The input module ----------------------------------------------------------

void GlfwScrollCallback(GLFWwindow* window, double x, double y);
void GlfwKeyCallback(GLFWwindow* window, int key, int scancode, int action, int mods);
void GlfwCharCallback(GLFWwindow* window, unsigned int codepoint);
void GlfwMouseButtonCallback(GLFWwindow* window, int button, int action, int mods);
void GlfwCursorPosCallback(GLFWwindow* window, double x, double y);

class Input
{
public:
    static constexpr int kKeyCount = kInputKeyCount;
    static constexpr int kButtonCount = kInputButtonCount;

    // Remembers the window and installs the event callbacks; must come
    // before the Dear ImGui backend so that it chains to ours.
    static void Install(GLFWwindow* window);
    // Reads the server's times of the button presses the next poll
    // delivers; just before each poll.
    static void PeekPressTimes();
    // A press of `button` at server time `ms`, waiting for the next poll, as
    // PeekPressTimes finds it; tests stand in for the server with it.
    static void NotePressTime(int button, std::uint32_t ms);
    // Takes this frame's events from the queue; once per frame, after the
    // events were polled and before Dear ImGui's frame begins.
    static void BeginFrame();
    // What this frame shows; Dear ImGui is fed from it.
    static const InputFrame& Frame() { return frame; }
    // Any input event arrived for this frame (a quiet frame changes nothing).
    static bool AnyEventThisFrame() { return frame.anyEvent; }
    // Events still wait for later frames.
    static bool EventsWaiting() { return !queue.Empty(); }
    // Takes the snapshot; once per frame, after the Dear ImGui frame began.
    static void Update();

    static bool KeyDown(int key);
    static bool KeyPressed(int key);
    static bool KeyReleased(int key);
    static bool MouseDown(int button);
    static bool MousePressed(int button);
    static bool MouseReleased(int button);
    static glm::vec2 MousePosition() { return cursorPos; }
    static glm::vec2 MouseDelta() { return cursorDelta; }
    static float ScrollDelta() { return scrollDelta; }

    static void SetMouseCaptured(bool on);
    static bool IsMouseCaptured() { return mouseCaptured; }

    // Another input source may drive the player through these.
    static void SetVirtualInputActive(bool on) { virtualActive = on; }
    static bool IsVirtualInputActive() { return virtualActive; }
    static void SetVirtualMove(glm::vec2 v);
    static void AddVirtualLook(glm::vec2 d);
    static void PressVirtualJump();
    static void SetVirtualRun(bool on) { virtualRun = on; }
    static glm::vec2 GetVirtualMove() { return virtualMove; }
    static glm::vec2 GetVirtualLook() { return virtualLook; }
    static bool VirtualJumpPressed() { return virtualJump; }
    static bool VirtualRunDown() { return virtualRun; }

private:
    friend void GlfwScrollCallback(GLFWwindow*, double, double);
    friend void GlfwKeyCallback(GLFWwindow*, int, int, int, int);
    friend void GlfwCharCallback(GLFWwindow*, unsigned int);
    friend void GlfwMouseButtonCallback(GLFWwindow*, int, int, int);
    friend void GlfwCursorPosCallback(GLFWwindow*, double, double);

    static inline GLFWwindow* window = nullptr;
    static inline InputQueue queue;
    static inline InputFrame frame;
    // Where the pointer was at the latest event (or frame start).
    static inline glm::vec2 eventPointer{0.0f};
    // Server times of the presses the current poll delivers, in order.
    static inline std::deque<ServerPress> pressTimes;
    // Frames in a row that held the queue while the keyboard focus moved.
    static inline int focusHolds = 0;
    static inline bool keysDown[kKeyCount] = {};
    static inline bool keysDownBefore[kKeyCount] = {};
    static inline bool buttonsDown[kButtonCount] = {};
    static inline bool buttonsDownBefore[kButtonCount] = {};
    static inline glm::vec2 cursorPos{0.0f};
    static inline glm::vec2 lastCursorPos{0.0f};
    static inline glm::vec2 cursorDelta{0.0f};
    static inline float scrollDelta = 0.0f;
    static inline bool mouseCaptured = false;
    static inline bool resetDelta = true;
    static inline bool virtualActive = false;
    static inline glm::vec2 virtualMove{0.0f};
    static inline glm::vec2 virtualLookAccum{0.0f};
    static inline glm::vec2 virtualLook{0.0f};
    static inline bool virtualJumpLatch = false;
    static inline bool virtualJump = false;
    static inline bool virtualRun = false;
};

} // namespace qel
