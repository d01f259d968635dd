// The input snapshot: query bounds, the idle rules while Dear ImGui wants
// input, mouse capture, the virtual input record, and the event queue that
// shows every key and button change for a frame at the place it happened.
#include "core/Input.h"
#include "core/Window.h"

#include <GLFW/glfw3.h>
#include <gtest/gtest.h>
#include <imgui.h>

#include <cctype>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

namespace {

using qel::Input;
using qel::InputEvent;
using qel::InputFrame;
using qel::InputQueue;

InputEvent Key(int key, bool down) { return {InputEvent::Kind::Key, key, down, {}}; }
InputEvent Button(int button, bool down, glm::vec2 at) { return {InputEvent::Kind::Button, button, down, at}; }
InputEvent Move(glm::vec2 to) { return {InputEvent::Kind::Move, 0, false, to}; }

// A press the window system repeats while the key is held.
InputEvent Repeat(int key)
{
    InputEvent e = Key(key, true);
    e.repeat = true;
    return e;
}

InputEvent Scroll(float notches)
{
    InputEvent e{InputEvent::Kind::Scroll, 0, false, {}};
    e.scroll = glm::vec2(0.0f, notches);
    return e;
}

// Typing `text` as GLFW reports it: each key's press, the character it
// typed, its release; capitals with Shift held around their key.
std::vector<InputEvent> Typed(const std::string& text)
{
    std::vector<InputEvent> events;
    for (const char c : text) {
        const bool capital = c >= 'A' && c <= 'Z';
        const int key = c == ' ' ? GLFW_KEY_SPACE : (c >= '0' && c <= '9') ? GLFW_KEY_0 + (c - '0') : GLFW_KEY_A + (std::tolower(c) - 'a');
        if (capital) events.push_back(Key(GLFW_KEY_LEFT_SHIFT, true));
        events.push_back(Key(key, true));
        events.push_back({InputEvent::Kind::Char, c, false, {}});
        events.push_back(Key(key, false));
        if (capital) events.push_back(Key(GLFW_KEY_LEFT_SHIFT, false));
    }
    return events;
}

// A key pressed and released.
std::vector<InputEvent> Tap(int key) { return {Key(key, true), Key(key, false)}; }

// A chord as xdotool sends it: both down, then both up in the same order.
std::vector<InputEvent> Chord(int modifier, int key)
{
    return {Key(modifier, true), Key(key, true), Key(modifier, false), Key(key, false)};
}

std::vector<InputEvent> Join(std::initializer_list<std::vector<InputEvent>> parts)
{
    std::vector<InputEvent> all;
    for (const std::vector<InputEvent>& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

// Pushes `events` in one poll and takes `count` frames, each handed to
// `check` with its number; the queue is empty after them.
template <typename Check>
void TakeFrames(InputQueue& queue, const std::vector<InputEvent>& events, const char* what, std::size_t count,
                bool typing, Check check)
{
    InputFrame frame;
    for (const InputEvent& e : events) queue.Push(e);
    for (std::size_t i = 0; i < count; ++i) {
        const std::string where = std::string(what) + ", frame " + std::to_string(i);
        EXPECT_TRUE(queue.TakeFrame(frame, typing)) << where;
        check(frame, i, where);
    }
    EXPECT_TRUE(queue.Empty()) << what;
}

// What one frame shows of a key, a button and the pointer, and whether
// that pointer wins over the window's current one.
struct Shown
{
    bool key;
    bool button;
    glm::vec2 pointer;
    bool pinned;
};

TEST(InputQueue, EveryChangeIsShownForAFrameAtItsPlace)
{
    const glm::vec2 a{10.0f, 20.0f};
    const glm::vec2 b{300.0f, 200.0f};
    const glm::vec2 c{50.0f, 60.0f};
    struct Case
    {
        const char* what;
        std::vector<InputEvent> events;  // all between two frames
        std::vector<Shown> frames;       // until the queue is empty
    };
    const Case cases[] = {
        {"a tap waits one frame for its release", {Key(GLFW_KEY_S, true), Key(GLFW_KEY_S, false)},
         {{true, false, {}, true}, {false, false, {}, false}}},
        {"two taps are two presses",
         {Key(GLFW_KEY_S, true), Key(GLFW_KEY_S, false), Key(GLFW_KEY_S, true), Key(GLFW_KEY_S, false)},
         {{true, false, {}, true}, {false, false, {}, true}, {true, false, {}, true}, {false, false, {}, false}}},
        {"a move is shown alone before the press that follows it, then the click where it was pressed",
         {Move(a), Button(0, true, a), Button(0, false, a), Move(b)},
         {{false, false, a, true}, {false, true, a, true}, {false, false, a, true}, {false, false, b, false}}},
        {"a drag shows its last move before its end",
         {Button(0, true, a), Move(c), Move(b), Button(0, false, b)},
         {{false, true, a, true}, {false, true, b, true}, {false, false, b, true}}},
        {"moves alone are one frame", {Move(a), Move(c), Move(b)}, {{false, false, b, false}}},
        {"a release of a key that is up changes nothing", {Key(GLFW_KEY_S, false), Move(a)},
         {{false, false, a, false}}},
    };
    for (const Case& c : cases) {
        InputQueue queue;
        const auto check = [&](const InputFrame& frame, std::size_t i, const std::string& where) {
            const Shown& want = c.frames[i];
            EXPECT_EQ(frame.keys[GLFW_KEY_S], want.key) << where;
            EXPECT_EQ(frame.buttons[0], want.button) << where;
            EXPECT_EQ(frame.pointer, want.pointer) << where;
            EXPECT_EQ(frame.pointerFromQueue, want.pinned) << where;
        };
        TakeFrames(queue, c.events, c.what, c.frames.size(), false, check);
        InputFrame after;
        EXPECT_FALSE(queue.TakeFrame(after)) << c.what;
    }
}

TEST(InputQueue, TextKeysAndClicksArriveInTheOrderTheyCame)
{
    // The keys a frame shows, among these, and the characters it types.
    const int watched[] = {GLFW_KEY_BACKSPACE, GLFW_KEY_LEFT,  GLFW_KEY_ENTER, GLFW_KEY_LEFT_CONTROL,
                           GLFW_KEY_A,         GLFW_KEY_S,     GLFW_KEY_G,     GLFW_KEY_W};
    struct Seen
    {
        std::string chars;
        std::vector<int> keys;
        bool right = false;
        std::vector<int> edits{};  // editing keys for the text field, in order
    };
    struct Case
    {
        const char* what;
        bool typing;  // a text field holds the keyboard
        std::vector<std::vector<InputEvent>> polls;  // a frame is taken after each
        std::vector<Seen> frames;                    // until the queue is empty
    };
    const InputEvent rightDown = Button(GLFW_MOUSE_BUTTON_RIGHT, true, {});
    const InputEvent rightUp = Button(GLFW_MOUSE_BUTTON_RIGHT, false, {});
    const Case cases[] = {
        {"a correction between two runs", true, {Join({Typed("pilx"), Tap(GLFW_KEY_BACKSPACE), Typed("lar")})},
         {{"pilx", {}}, {"", {}, false, {GLFW_KEY_BACKSPACE}}, {"lar", {}}}},
        {"an arrow between two runs", true, {Join({Typed("ac"), Tap(GLFW_KEY_LEFT), Typed("b")})},
         {{"ac", {}}, {"", {}, false, {GLFW_KEY_LEFT}}, {"b", {}}}},
        {"select all, then the text that replaces it", true,
         {Join({Chord(GLFW_KEY_LEFT_CONTROL, GLFW_KEY_A), Typed("xy")})},
         {{"", {GLFW_KEY_LEFT_CONTROL, GLFW_KEY_A}}, {"xy", {}}}},
        {"capitals stay in their run", true,
         {Join({Typed("Big Boxx"), Tap(GLFW_KEY_BACKSPACE), Typed(" 7"), Tap(GLFW_KEY_ENTER)})},
         {{"Big Boxx", {}}, {"", {}, false, {GLFW_KEY_BACKSPACE}}, {" 7", {}}, {"", {GLFW_KEY_ENTER}}, {"", {}}}},
        {"Ctrl after typed text waits for the next frame", true, {Join({Typed("ab"), Chord(GLFW_KEY_LEFT_CONTROL, GLFW_KEY_S)})},
         {{"ab", {}}, {"", {GLFW_KEY_LEFT_CONTROL, GLFW_KEY_S}}, {"", {}}}},
        {"Ctrl in one poll, the rest of Ctrl+S in the next", false,
         {{Key(GLFW_KEY_LEFT_CONTROL, true)},
          {Key(GLFW_KEY_S, true), Key(GLFW_KEY_LEFT_CONTROL, false), Key(GLFW_KEY_S, false)}},
         {{"", {GLFW_KEY_LEFT_CONTROL}}, {"", {GLFW_KEY_LEFT_CONTROL, GLFW_KEY_S}}, {"", {}}}},
        {"outside a field a shortcut's tap brings its character along", false, {Typed("g")},
         {{"g", {GLFW_KEY_G}}, {"", {}}}},
        {"keys after a right press come in the frame after it", false,
         {{rightDown, Key(GLFW_KEY_W, true), Key(GLFW_KEY_W, false), rightUp}},
         {{"", {}, true}, {"", {GLFW_KEY_W}, true}, {"", {}, false}}},
    };
    for (const Case& c : cases) {
        InputQueue queue;
        InputFrame frame;
        const auto check = [&](const Seen& want, std::size_t i) {
            const std::string where = std::string(c.what) + ", frame " + std::to_string(i);
            EXPECT_TRUE(queue.TakeFrame(frame, c.typing)) << where;
            EXPECT_EQ(std::string(frame.chars.begin(), frame.chars.end()), want.chars) << where;
            std::vector<int> keys;
            for (int key : watched)
                if (frame.keys[static_cast<std::size_t>(key)]) keys.push_back(key);
            EXPECT_EQ(keys, want.keys) << where;
            EXPECT_EQ(frame.buttons[GLFW_MOUSE_BUTTON_RIGHT], want.right) << where;
            EXPECT_EQ(frame.edits, want.edits) << where;
        };
        std::size_t i = 0;
        for (const std::vector<InputEvent>& poll : c.polls) {
            for (const InputEvent& e : poll) queue.Push(e);
            check(c.frames[i], i);
            ++i;
        }
        for (; i < c.frames.size(); ++i) check(c.frames[i], i);
        EXPECT_TRUE(queue.Empty()) << c.what;
    }
}

// Repeats of a held key never hold back what follows them: all that wait
// are taken in one frame, and a release right after them with them; in a
// field every repeat of an editing key is one edit. Scrolls and clicks are
// shown in the order they came.
TEST(InputQueue, RepeatsAndScrollsKeepTheirPlaceInTheOrder)
{
    const int watched[] = {GLFW_KEY_BACKSPACE, GLFW_KEY_LEFT, GLFW_KEY_LEFT_CONTROL, GLFW_KEY_X};
    struct Seen
    {
        std::string chars;
        std::vector<int> keys;     // down, among the watched
        std::vector<int> repeats;  // repeated, among the watched
        std::vector<int> edits;    // for the text field, in order
        bool left = false;
        float scroll = 0.0f;
    };
    struct Case
    {
        const char* what;
        bool typing;
        std::vector<InputEvent> events;  // in one poll
        std::vector<Seen> frames;        // until the queue is empty
    };
    const int bs = GLFW_KEY_BACKSPACE;
    const int left = GLFW_KEY_LEFT;
    const int ctrl = GLFW_KEY_LEFT_CONTROL;
    const InputEvent leftDown = Button(GLFW_MOUSE_BUTTON_LEFT, true, {});
    const InputEvent leftUp = Button(GLFW_MOUSE_BUTTON_LEFT, false, {});
    const Case cases[] = {
        // A repeat waiting in its key's own press frame is not marked: the
        // interface would read the press as a repeat and miss it.
        {"outside a field a held key's repeats and its release are one frame after its press", false,
         {Key(bs, true), Repeat(bs), Repeat(bs), Key(bs, false)},
         {{"", {bs}, {}, {}}, {"", {}, {}, {}}}},
        {"repeats hold back neither another key's press nor a release", false,
         {Key(bs, true), Repeat(bs), Key(left, true), Repeat(bs), Repeat(left), Repeat(bs), Key(bs, false)},
         {{"", {bs}, {}, {}}, {"", {left}, {bs}, {}}}},
        {"in a field a held key's repeats are edits of one frame", true,
         {Key(bs, true), Repeat(bs), Repeat(bs), Repeat(bs), Key(bs, false)},
         {{"", {}, {bs}, {bs, bs, bs, bs}}}},
        {"editing keys in a row come in one frame, between the texts around them", true,
         Join({Typed("ab"), Tap(left), Tap(left), {Key(bs, true), Repeat(bs), Key(bs, false)}, Typed("c")}),
         {{"ab", {}, {}, {}}, {"", {}, {bs}, {left, left, bs, bs}}, {"c", {}, {}, {}}}},
        {"a held letter's repeats type through their characters", true,
         {Key(GLFW_KEY_X, true), {InputEvent::Kind::Char, 'x', false, {}}, Repeat(GLFW_KEY_X),
          {InputEvent::Kind::Char, 'x', false, {}}, Repeat(GLFW_KEY_X), {InputEvent::Kind::Char, 'x', false, {}},
          Key(GLFW_KEY_X, false)},
         {{"xxx", {}, {}, {}}}},
        {"a held Ctrl repeats nothing", false, {Key(ctrl, true), Repeat(ctrl), Repeat(ctrl), Key(ctrl, false)},
         {{"", {ctrl}, {}, {}}, {"", {}, {}, {}}}},
        {"scrolls before a click are shown a frame before it", false, {Scroll(-1.0f), Scroll(-1.0f), leftDown, leftUp},
         {{"", {}, {}, {}, false, -2.0f}, {"", {}, {}, {}, true}, {"", {}, {}, {}, false}}},
        {"a scroll after a click waits for the click's frames", false, {leftDown, leftUp, Scroll(-1.0f)},
         {{"", {}, {}, {}, true}, {"", {}, {}, {}, false}, {"", {}, {}, {}, false, -1.0f}}},
    };
    for (const Case& c : cases) {
        InputQueue queue;
        const auto check = [&](const InputFrame& frame, std::size_t i, const std::string& where) {
            const Seen& want = c.frames[i];
            EXPECT_EQ(std::string(frame.chars.begin(), frame.chars.end()), want.chars) << where;
            std::vector<int> keys;
            std::vector<int> repeats;
            for (int key : watched) {
                if (frame.keys[static_cast<std::size_t>(key)]) keys.push_back(key);
                if (frame.repeated[static_cast<std::size_t>(key)]) repeats.push_back(key);
            }
            EXPECT_EQ(keys, want.keys) << where;
            EXPECT_EQ(repeats, want.repeats) << where;
            EXPECT_EQ(frame.edits, want.edits) << where;
            EXPECT_EQ(frame.buttons[GLFW_MOUSE_BUTTON_LEFT], want.left) << where;
            EXPECT_FLOAT_EQ(frame.scroll.y, want.scroll) << where;
        };
        TakeFrames(queue, c.events, c.what, c.frames.size(), c.typing, check);
    }
}

TEST(InputQueue, ModifiersAndTheirKeyArriveTogether)
{
    // Ctrl+S typed within one frame: Ctrl and S are down in the same frame.
    InputQueue queue;
    InputFrame frame;
    for (const InputEvent& e : {Key(GLFW_KEY_LEFT_CONTROL, true), Key(GLFW_KEY_S, true), Key(GLFW_KEY_S, false),
                                Key(GLFW_KEY_LEFT_CONTROL, false)})
        queue.Push(e);
    queue.TakeFrame(frame);
    EXPECT_TRUE(frame.keys[GLFW_KEY_LEFT_CONTROL]);
    EXPECT_TRUE(frame.keys[GLFW_KEY_S]);
    queue.TakeFrame(frame);
    EXPECT_FALSE(frame.keys[GLFW_KEY_LEFT_CONTROL]);
    EXPECT_FALSE(frame.keys[GLFW_KEY_S]);
    EXPECT_TRUE(queue.Empty());
}

TEST(InputQueue, AFullQueueIsTakenInOneFrame)
{
    InputQueue queue;
    InputFrame frame;
    for (std::size_t i = 0; i <= InputQueue::kMaxQueued; ++i) queue.Push(Key(GLFW_KEY_A, i % 2 == 0));
    EXPECT_TRUE(queue.TakeFrame(frame));
    EXPECT_TRUE(queue.Empty());
    EXPECT_TRUE(frame.keys[GLFW_KEY_A]);  // the last event, a press
}

TEST(InputQueue, CodesOutsideTheRangesAreIgnored)
{
    InputQueue queue;
    InputFrame frame;
    for (const InputEvent& e : {Key(-1, true), Key(qel::kInputKeyCount, true), Button(qel::kInputButtonCount, true, {})})
        queue.Push(e);
    queue.TakeFrame(frame);
    EXPECT_TRUE(queue.Empty());
    for (bool down : frame.keys) EXPECT_FALSE(down);
    for (bool down : frame.buttons) EXPECT_FALSE(down);
}

TEST(Input, QueriesOutsideTheRangesAreFalse)
{
    for (int key : {-1, 0, 31, Input::kKeyCount, 1000}) {
        EXPECT_FALSE(Input::KeyDown(key)) << key;
        EXPECT_FALSE(Input::KeyPressed(key)) << key;
        EXPECT_FALSE(Input::KeyReleased(key)) << key;
    }
    for (int button : {-1, Input::kButtonCount, 100}) {
        EXPECT_FALSE(Input::MouseDown(button)) << button;
        EXPECT_FALSE(Input::MousePressed(button)) << button;
        EXPECT_FALSE(Input::MouseReleased(button)) << button;
    }
}

TEST(Input, VirtualMove)
{
    Input::SetVirtualInputActive(false);
    Input::SetVirtualMove({0.005f, 0.0f});
    EXPECT_FLOAT_EQ(Input::GetVirtualMove().x, 0.005f);
    EXPECT_FALSE(Input::IsVirtualInputActive());
    Input::SetVirtualMove({3.0f, 4.0f});
    EXPECT_FLOAT_EQ(Input::GetVirtualMove().x, 0.6f);
    EXPECT_FLOAT_EQ(Input::GetVirtualMove().y, 0.8f);
    EXPECT_TRUE(Input::IsVirtualInputActive());
    Input::SetVirtualMove({0.0f, 0.0f});
    EXPECT_TRUE(Input::IsVirtualInputActive());  // only the setter switches it off
    Input::SetVirtualInputActive(false);
    EXPECT_FALSE(Input::IsVirtualInputActive());
}

// A real window with a Dear ImGui context, the input installed on it.
class InputWindow : public testing::Test
{
protected:
    void SetUp() override
    {
        qel::WindowConfig c;
        c.title = "qel-input-test";
        c.width = 320;
        c.height = 200;
        m_Window = std::make_unique<qel::Window>(c);
        ImGui::CreateContext();
        Input::Install(m_Window->GetHandle());
        Input::Update();
    }
    void TearDown() override
    {
        Input::SetMouseCaptured(false);
        ImGui::DestroyContext();
        m_Window.reset();
    }
    static void Scroll(double y) { qel::GlfwScrollCallback(nullptr, 0.0, y); }

    std::unique_ptr<qel::Window> m_Window;
};

TEST_F(InputWindow, ScrollIsIdleWhileTheUiWantsTheMouse)
{
    ImGuiIO& io = ImGui::GetIO();
    const auto frame = [] {
        Input::BeginFrame();
        Input::Update();
    };
    Scroll(1.0);
    Scroll(2.0);
    frame();
    EXPECT_FLOAT_EQ(Input::ScrollDelta(), 3.0f);
    frame();
    EXPECT_FLOAT_EQ(Input::ScrollDelta(), 0.0f);

    // Over a UI window the scroll is dropped, not carried into later frames.
    io.WantCaptureMouse = true;
    Scroll(1.0);
    frame();
    EXPECT_FLOAT_EQ(Input::ScrollDelta(), 0.0f);
    io.WantCaptureMouse = false;
    frame();
    EXPECT_FLOAT_EQ(Input::ScrollDelta(), 0.0f);
}

TEST_F(InputWindow, CapturedMouseIsPolledEvenWhenTheUiWantsIt)
{
    ImGuiIO& io = ImGui::GetIO();
    io.WantCaptureMouse = true;
    io.WantCaptureKeyboard = true;
    Input::SetMouseCaptured(true);
    Scroll(-2.0);
    Input::BeginFrame();
    Input::Update();
    EXPECT_FLOAT_EQ(Input::ScrollDelta(), -2.0f);
}

TEST_F(InputWindow, CaptureHidesTheCursorAndKeepsTheUiOffTheMouse)
{
    GLFWwindow* w = m_Window->GetHandle();
    ImGuiIO& io = ImGui::GetIO();
    EXPECT_FALSE(Input::IsMouseCaptured());
    Input::SetMouseCaptured(true);
    EXPECT_TRUE(Input::IsMouseCaptured());
    EXPECT_EQ(glfwGetInputMode(w, GLFW_CURSOR), GLFW_CURSOR_DISABLED);
    EXPECT_TRUE(io.ConfigFlags & ImGuiConfigFlags_NoMouse);

    Input::SetMouseCaptured(false);
    EXPECT_FALSE(Input::IsMouseCaptured());
    EXPECT_EQ(glfwGetInputMode(w, GLFW_CURSOR), GLFW_CURSOR_NORMAL);
    EXPECT_FALSE(io.ConfigFlags & ImGuiConfigFlags_NoMouse);
}

TEST_F(InputWindow, CaptureChangesMakeTheNextMovementZero)
{
    // The pointer is shared with other windows on the display, so wherever
    // it is, both mode changes must report no movement.
    GLFWwindow* w = m_Window->GetHandle();
    glfwSetCursorPos(w, 10.0, 10.0);
    Input::SetMouseCaptured(true);
    glfwSetCursorPos(w, 150.0, 90.0);
    Input::Update();
    EXPECT_EQ(Input::MouseDelta(), glm::vec2(0.0f));

    glfwSetCursorPos(w, 20.0, 20.0);
    Input::SetMouseCaptured(false);
    Input::Update();
    EXPECT_EQ(Input::MouseDelta(), glm::vec2(0.0f));
}

// A right press, a move and the release all queued for one frame: the frame
// that takes the press captures the mouse, and the move still counts.
TEST_F(InputWindow, ACaptureThatStartsADragKeepsTheMovesQueuedBehindThePress)
{
    GLFWwindow* w = m_Window->GetHandle();
    GLFWmousebuttonfun button = glfwSetMouseButtonCallback(w, nullptr);
    glfwSetMouseButtonCallback(w, button);
    GLFWcursorposfun move = glfwSetCursorPosCallback(w, nullptr);
    glfwSetCursorPosCallback(w, move);
    ASSERT_NE(button, nullptr);
    ASSERT_NE(move, nullptr);
    ImGui::GetIO().WantCaptureMouse = false;
    Input::BeginFrame();
    Input::Update();

    move(w, 40.0, 50.0);
    button(w, GLFW_MOUSE_BUTTON_RIGHT, GLFW_PRESS, 0);
    move(w, 140.0, 70.0);
    button(w, GLFW_MOUSE_BUTTON_RIGHT, GLFW_RELEASE, 0);
    // The move to the press's place is shown alone first.
    Input::BeginFrame();
    Input::Update();
    ASSERT_FALSE(Input::MouseDown(GLFW_MOUSE_BUTTON_RIGHT));
    Input::BeginFrame();
    Input::Update();
    ASSERT_TRUE(Input::MousePressed(GLFW_MOUSE_BUTTON_RIGHT));
    EXPECT_EQ(Input::MousePosition(), glm::vec2(40.0f, 50.0f));
    Input::SetMouseCaptured(true);

    Input::BeginFrame();
    Input::Update();
    EXPECT_TRUE(Input::MouseDown(GLFW_MOUSE_BUTTON_RIGHT));
    EXPECT_EQ(Input::MouseDelta(), glm::vec2(100.0f, 20.0f));
    Input::BeginFrame();
    Input::Update();
    EXPECT_TRUE(Input::MouseReleased(GLFW_MOUSE_BUTTON_RIGHT));
    EXPECT_EQ(Input::MouseDelta(), glm::vec2(0.0f));
}

TEST_F(InputWindow, VirtualLookAndJumpLastOneFrame)
{
    Input::AddVirtualLook({1.0f, 2.0f});
    Input::AddVirtualLook({0.5f, 0.0f});
    Input::PressVirtualJump();
    Input::Update();
    EXPECT_FLOAT_EQ(Input::GetVirtualLook().x, 1.5f);
    EXPECT_FLOAT_EQ(Input::GetVirtualLook().y, 2.0f);
    EXPECT_TRUE(Input::VirtualJumpPressed());
    Input::Update();
    EXPECT_FLOAT_EQ(Input::GetVirtualLook().x, 0.0f);
    EXPECT_FALSE(Input::VirtualJumpPressed());
    Input::SetVirtualInputActive(false);
}

// Events reach the queue through the callbacks installed on the window, and
// a tap between two frames is pressed in one and released in the next.
TEST_F(InputWindow, ATapBetweenTwoFramesIsPressedOnceThenReleased)
{
    GLFWwindow* w = m_Window->GetHandle();
    GLFWkeyfun installed = glfwSetKeyCallback(w, nullptr);
    glfwSetKeyCallback(w, installed);
    ASSERT_NE(installed, nullptr);
    ImGui::GetIO().WantCaptureKeyboard = false;
    // Whatever earlier tests left is taken first.
    Input::BeginFrame();
    Input::BeginFrame();
    Input::Update();
    ASSERT_FALSE(Input::AnyEventThisFrame());

    installed(w, GLFW_KEY_SPACE, 0, GLFW_PRESS, 0);
    installed(w, GLFW_KEY_SPACE, 0, GLFW_RELEASE, 0);
    const struct
    {
        bool pressed, down, released, event;
    } frames[] = {{true, true, false, true}, {false, false, true, true}, {false, false, false, false}};
    for (const auto& f : frames) {
        Input::BeginFrame();
        Input::Update();
        EXPECT_EQ(Input::KeyPressed(GLFW_KEY_SPACE), f.pressed);
        EXPECT_EQ(Input::KeyDown(GLFW_KEY_SPACE), f.down);
        EXPECT_EQ(Input::KeyReleased(GLFW_KEY_SPACE), f.released);
        EXPECT_EQ(Input::AnyEventThisFrame(), f.event);
    }
}

} // namespace
