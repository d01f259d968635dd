// The gamepad in use, read from the device or a test's source, and what it
// feeds: the virtual input record and Dear ImGui's navigation.
#include "core/Gamepad.h"

#include "core/Input.h"

#include <GLFW/glfw3.h>
#include <glm/geometric.hpp>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <utility>

#ifdef __EMSCRIPTEN__
#include <emscripten/html5.h>

#include <cstring>
#endif

namespace qel {

namespace {

// Look units (as mouse pixels) a fully deflected right stick turns the view
// by per second: 150 degrees a second at the default mouse sensitivity.
constexpr float kStickLookPerSecond = 1250.0f;

float NavValue(bool down) { return down ? 1.0f : 0.0f; }

#ifdef __EMSCRIPTEN__
// The browser's standard mapping: where each of GLFW's buttons is, and the
// buttons that carry the triggers.
constexpr int kStandardButtons[kGamepadButtonCount] = {0, 1, 2, 3, 4, 5, 8, 9, 16, 10, 11, 12, 15, 13, 14};
constexpr int kStandardLeftTrigger = 6;
constexpr int kStandardRightTrigger = 7;
constexpr int kStandardStickAxes = 4;

// Reads the pad in `slot` when it is connected with the standard mapping.
bool ReadSlot(int slot, GamepadState& pad)
{
    EmscriptenGamepadEvent e{};
    if (emscripten_get_gamepad_status(slot, &e) != EMSCRIPTEN_RESULT_SUCCESS) return false;
    if (!e.connected || std::strcmp(e.mapping, "standard") != 0) return false;
    const auto button = [&e](int index) { return index < e.numButtons && e.digitalButton[index]; };
    const auto analog = [&e](int index) {
        return index < e.numButtons ? static_cast<float>(e.analogButton[index]) : 0.0f;
    };
    pad.connected = true;
    pad.slot = slot;
    pad.name = e.id;
    for (int b = 0; b < kGamepadButtonCount; ++b) pad.buttons[b] = button(kStandardButtons[b]);
    for (int a = 0; a < kStandardStickAxes && a < e.numAxes; ++a) pad.axes[a] = static_cast<float>(e.axis[a]);
    pad.axes[static_cast<int>(GamepadAxis::LeftTrigger)] = analog(kStandardLeftTrigger);
    pad.axes[static_cast<int>(GamepadAxis::RightTrigger)] = analog(kStandardRightTrigger);
    return true;
}

int SlotCount()
{
    return emscripten_sample_gamepad_data() == EMSCRIPTEN_RESULT_SUCCESS ? emscripten_get_num_gamepads() : 0;
}
#else
// Reads the pad in `slot` when GLFW knows its layout.
bool ReadSlot(int slot, GamepadState& pad)
{
    GLFWgamepadstate s{};
    if (!glfwJoystickIsGamepad(slot) || !glfwGetGamepadState(slot, &s)) return false;
    pad.connected = true;
    pad.slot = slot;
    const char* name = glfwGetGamepadName(slot);
    pad.name = name ? name : "";
    for (int b = 0; b < kGamepadButtonCount; ++b) pad.buttons[b] = s.buttons[b] == GLFW_PRESS;
    for (int a = 0; a < kGamepadAxisCount; ++a) pad.axes[a] = s.axes[a];
    // GLFW's triggers rest at -1.
    for (const GamepadAxis trigger : {GamepadAxis::LeftTrigger, GamepadAxis::RightTrigger}) {
        float& value = pad.axes[static_cast<int>(trigger)];
        value = (value + 1.0f) * 0.5f;
    }
    return true;
}

int SlotCount() { return GLFW_JOYSTICK_LAST + 1; }
#endif

// The pad in `keep` while it stays, else the first usable one: a second
// pad plugged in never takes over from the one in use.
GamepadState ReadDevice(int keep)
{
    GamepadState pad;
    const int count = SlotCount();
    if (keep >= 0 && keep < count && ReadSlot(keep, pad)) return pad;
    for (int slot = 0; slot < count; ++slot)
        if (slot != keep && ReadSlot(slot, pad)) return pad;
    return GamepadState{};
}

} // namespace

glm::vec2 ApplyStickDeadZone(glm::vec2 stick)
{
    const float length = glm::length(stick);
    if (!(length > kStickDeadZone)) return glm::vec2(0.0f);
    const float live = std::min((length - kStickDeadZone) / (1.0f - kStickDeadZone), 1.0f);
    return stick / length * live;
}

// ---- Gamepad -------------------------------------------------------------------

void Gamepad::Enable(GamepadNotice notice)
{
    enabled = true;
    notify = std::move(notice);
}

void Gamepad::Disable()
{
    notify = nullptr;  // the pad in use is dropped silently
    if (now.connected) Drop();
    enabled = false;
    source = nullptr;
    before = GamepadState{};
    FeedNavigation();
}

void Gamepad::SetSource(GamepadSource s) { source = std::move(s); }

void Gamepad::BeginFrame(float dt)
{
    if (!enabled) return;
    GamepadState pad = source ? source() : ReadDevice(now.slot);
    if (!pad.connected) pad = GamepadState{};
    // A device may report any float: one that is no number rests, so no
    // stick or trigger ever reads NaN or infinity.
    for (float& axis : pad.axes)
        if (!std::isfinite(axis)) axis = 0.0f;
    const bool same = pad.connected && now.connected && pad.slot == now.slot && pad.name == now.name;
    if (now.connected && !same) Drop();
    // A pad just taken shows no press in its first frame: a button held as
    // it is plugged in does not act.
    before = now.connected ? now : pad;
    if (pad.connected && !same) Take(pad);
    now = std::move(pad);
    const auto raw = [](GamepadAxis axis) { return now.axes[static_cast<int>(axis)]; };
    leftStick = ApplyStickDeadZone({raw(GamepadAxis::LeftX), raw(GamepadAxis::LeftY)});
    rightStick = ApplyStickDeadZone({raw(GamepadAxis::RightX), raw(GamepadAxis::RightY)});
    if (now.connected) FeedVirtualInput(dt);
    FeedNavigation();
}

bool Gamepad::ButtonDown(GamepadButton button) { return now.buttons[static_cast<int>(button)]; }

bool Gamepad::ButtonPressed(GamepadButton button)
{
    const int b = static_cast<int>(button);
    return now.buttons[b] && !before.buttons[b];
}

float Gamepad::Axis(GamepadAxis axis)
{
    switch (axis) {
    case GamepadAxis::LeftX: return leftStick.x;
    case GamepadAxis::LeftY: return leftStick.y;
    case GamepadAxis::RightX: return rightStick.x;
    case GamepadAxis::RightY: return rightStick.y;
    case GamepadAxis::LeftTrigger:
    case GamepadAxis::RightTrigger: return std::clamp(now.axes[static_cast<int>(axis)], 0.0f, 1.0f);
    }
    return 0.0f;
}

void Gamepad::Take(const GamepadState& pad)
{
    if (notify) notify("Gamepad connected: " + pad.name);
}

void Gamepad::Drop()
{
    if (notify) notify("Gamepad disconnected: " + now.name);
    // The player stops with the pad: nothing it held goes on acting.
    Input::SetVirtualMove(glm::vec2(0.0f));
    Input::SetVirtualRun(false);
    Input::SetVirtualInputActive(false);
    now = GamepadState{};
    leftStick = rightStick = glm::vec2(0.0f);
}

void Gamepad::FeedVirtualInput(float dt)
{
    // Screen y points down, the record's forward is up the stick.
    Input::SetVirtualMove({leftStick.x, -leftStick.y});
    if (rightStick != glm::vec2(0.0f)) Input::AddVirtualLook(rightStick * kStickLookPerSecond * dt);
    if (ButtonPressed(GamepadButton::A)) Input::PressVirtualJump();
    Input::SetVirtualRun(ButtonDown(GamepadButton::LeftShoulder));
}

void Gamepad::FeedNavigation()
{
    if (ImGui::GetCurrentContext() == nullptr) return;
    ImGuiIO& io = ImGui::GetIO();
    // The UI backend reads the system's first joystick by its raw layout;
    // the pad in use replaces all of that.
    std::fill(std::begin(io.NavInputs), std::end(io.NavInputs), 0.0f);
    if (!now.connected) {
        io.ConfigFlags &= ~ImGuiConfigFlags_NavEnableGamepad;
        io.BackendFlags &= ~ImGuiBackendFlags_HasGamepad;
        return;
    }
    io.ConfigFlags |= ImGuiConfigFlags_NavEnableGamepad;
    io.BackendFlags |= ImGuiBackendFlags_HasGamepad;
    io.NavInputs[ImGuiNavInput_Activate] = NavValue(ButtonDown(GamepadButton::A));
    io.NavInputs[ImGuiNavInput_Cancel] = NavValue(ButtonDown(GamepadButton::B));
    io.NavInputs[ImGuiNavInput_DpadUp] = NavValue(ButtonDown(GamepadButton::DPadUp));
    io.NavInputs[ImGuiNavInput_DpadDown] = NavValue(ButtonDown(GamepadButton::DPadDown));
    io.NavInputs[ImGuiNavInput_DpadLeft] = NavValue(ButtonDown(GamepadButton::DPadLeft));
    io.NavInputs[ImGuiNavInput_DpadRight] = NavValue(ButtonDown(GamepadButton::DPadRight));
    // A pad shows no pointer: the item a menu focuses as it opens answers
    // the pad's first press, as Dear ImGui lets a highlighted one do.
    for (const GamepadButton b : {GamepadButton::A, GamepadButton::B, GamepadButton::DPadUp, GamepadButton::DPadDown,
                                  GamepadButton::DPadLeft, GamepadButton::DPadRight})
        if (ButtonPressed(b)) GImGui->NavDisableHighlight = false;
}

} // namespace qel
