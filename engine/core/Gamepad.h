// The gamepad: the first connected pad with a standard mapping (GLFW's
// gamepad API natively, the browser's Gamepad API in the page), read once a
// frame. It feeds the virtual input record (left stick walks, right stick
// looks, A jumps, the left shoulder runs), Dear ImGui's gamepad navigation
// (D-pad moves, A activates, B goes back) and the button and axis queries
// scripts make. A pad plugged in or out is taken or dropped with one notice.
// Off until a program enables it; tests replace the device with a source of
// recorded states.
#pragma once

#include <glm/vec2.hpp>

#include <array>
#include <functional>
#include <string>

namespace qel {

// ---- Types -------------------------------------------------------------------

// GLFW's gamepad layout; the browser's standard mapping is read into it.
enum class GamepadButton : int
{
    A,
    B,
    X,
    Y,
    LeftShoulder,
    RightShoulder,
    Back,
    Start,
    Guide,
    LeftThumb,
    RightThumb,
    DPadUp,
    DPadRight,
    DPadDown,
    DPadLeft,
};
inline constexpr int kGamepadButtonCount = 15;

enum class GamepadAxis : int
{
    LeftX,
    LeftY,
    RightX,
    RightY,
    LeftTrigger,
    RightTrigger,
};
inline constexpr int kGamepadAxisCount = 6;

// One reading of a pad: sticks -1..1 (x to the right, y down), triggers 0
// at rest to 1 pulled, before any dead zone.
struct GamepadState
{
    bool connected = false;
    int slot = -1;  // which of the system's pads it is
    std::string name;
    std::array<bool, kGamepadButtonCount> buttons{};
    std::array<float, kGamepadAxisCount> axes{};
};

// Reads the pad a frame uses: the first connected one with a standard
// mapping, or a state that is not connected.
using GamepadSource = std::function<GamepadState()>;
using GamepadNotice = std::function<void(const std::string& text)>;

// A stick closer than this to its centre reads as resting; beyond it the
// rest of its travel is stretched over 0..1, so a stick's reading grows
// evenly from the edge of the dead zone to full deflection.
inline constexpr float kStickDeadZone = 0.2f;

// The stick's reading with the radial dead zone applied.
glm::vec2 ApplyStickDeadZone(glm::vec2 stick);

// ---- The gamepad service ------------------------------------------------------

class Gamepad
{
public:
    // Starts reading pads; each pad taken or dropped is told through
    // `notice` in one line.
    static void Enable(GamepadNotice notice);
    // Stops reading: the pad in use is dropped silently and the device
    // reader comes back.
    static void Disable();
    // Replaces the device reader (tests feed recorded states); an empty
    // source reads the device again.
    static void SetSource(GamepadSource source);
    // Reads this frame's pad and feeds the virtual input record and Dear
    // ImGui's navigation; once a frame between the UI backend's new frame
    // and ImGui::NewFrame, before Input::Update. `dt`: the frame's step.
    static void BeginFrame(float dt);

    static bool Connected() { return now.connected; }
    static const std::string& Name() { return now.name; }
    static bool ButtonDown(GamepadButton button);
    // Down this frame and up the frame before.
    static bool ButtonPressed(GamepadButton button);
    // Sticks with the dead zone applied (-1..1), triggers 0..1; 0 without a pad.
    static float Axis(GamepadAxis axis);

private:
    static void Take(const GamepadState& pad);
    static void Drop();
    static void FeedVirtualInput(float dt);
    static void FeedNavigation();

    static inline bool enabled = false;
    static inline GamepadNotice notify;
    static inline GamepadSource source;
    static inline GamepadState now;
    static inline GamepadState before;
    static inline glm::vec2 leftStick{0.0f};
    static inline glm::vec2 rightStick{0.0f};
};

} // namespace qel
