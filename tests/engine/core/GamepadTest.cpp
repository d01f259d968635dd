// The gamepad fed from a state the test holds: the radial dead zone, pads
// taken and dropped with one notice each, what a pad feeds the virtual
// input record, and real frames of the application where Start pauses and
// the D-pad, A and B work the pause menu.
#include "core/Gamepad.h"
#include "core/Input.h"

#include "AppHarness.h"

#include <glm/geometric.hpp>
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

using qel::Gamepad;
using qel::GamepadAxis;
using qel::GamepadButton;
using qel::GamepadState;
using qel::Input;

constexpr float kStep = 1.0f / 60.0f;

GamepadState Pad(const std::string& name = "Test Pad", int slot = 0)
{
    GamepadState pad;
    pad.connected = true;
    pad.slot = slot;
    pad.name = name;
    return pad;
}

void Hold(GamepadState& pad, GamepadButton button, bool down = true)
{
    pad.buttons[static_cast<std::size_t>(button)] = down;
}

void Tilt(GamepadState& pad, GamepadAxis axis, float value) { pad.axes[static_cast<std::size_t>(axis)] = value; }

TEST(GamepadDeadZone, RestingSticksStayAndTheRestOfTheTravelIsStretched)
{
    const float dz = qel::kStickDeadZone;
    const float halfway = dz + (1.0f - dz) * 0.5f;
    struct Case
    {
        glm::vec2 stick;
        float length;  // of the reading; its direction is the stick's
    };
    const Case cases[] = {
        {{0.0f, 0.0f}, 0.0f},          {{dz * 0.9f, 0.0f}, 0.0f},   {{dz, 0.0f}, 0.0f},
        {{0.0f, -halfway}, 0.5f},      {{halfway * 0.6f, halfway * 0.8f}, 0.5f},
        {{1.0f, 0.0f}, 1.0f},          {{1.0f, 1.0f}, 1.0f},        {{-dz * 0.7f, dz * 0.7f}, 0.0f},
    };
    for (const Case& c : cases) {
        const glm::vec2 reading = qel::ApplyStickDeadZone(c.stick);
        EXPECT_NEAR(glm::length(reading), c.length, 1e-5f) << c.stick.x << ", " << c.stick.y;
        if (c.length > 0.0f) {
            EXPECT_NEAR(glm::dot(glm::normalize(reading), glm::normalize(c.stick)), 1.0f, 1e-5f);
        }
    }
}

// The gamepad service on its own (no window), with a UI context for the
// snapshot and the navigation it feeds.
class GamepadFeed : public testing::Test
{
protected:
    void SetUp() override
    {
        ImGui::CreateContext();
        Input::SetVirtualInputActive(false);
        Gamepad::Enable([this](const std::string& text) { notices.push_back(text); });
        Gamepad::SetSource([this] { return pad; });
    }
    void TearDown() override
    {
        Gamepad::Disable();
        Input::SetVirtualInputActive(false);
        ImGui::DestroyContext();
    }
    // One frame: the pad is read, then the snapshot taken.
    void Frame()
    {
        Gamepad::BeginFrame(kStep);
        Input::Update();
    }

    GamepadState pad;
    std::vector<std::string> notices;
};

TEST_F(GamepadFeed, APadIsTakenAndDroppedWithOneNoticeEach)
{
    Frame();
    EXPECT_FALSE(Gamepad::Connected());
    pad = Pad("Pad One");
    for (int i = 0; i < 3; ++i) Frame();
    EXPECT_TRUE(Gamepad::Connected());
    EXPECT_EQ(Gamepad::Name(), "Pad One");
    // Another pad in the first place is a change of pad.
    pad = Pad("Pad Two", 1);
    Frame();
    pad = GamepadState{};
    Frame();
    Frame();
    EXPECT_FALSE(Gamepad::Connected());
    const std::vector<std::string> expected = {"Gamepad connected: Pad One", "Gamepad disconnected: Pad One",
                                               "Gamepad connected: Pad Two", "Gamepad disconnected: Pad Two"};
    EXPECT_EQ(notices, expected);
}

TEST_F(GamepadFeed, OffItReadsNothing)
{
    Gamepad::Disable();
    pad = Pad();
    Hold(pad, GamepadButton::A);
    Tilt(pad, GamepadAxis::LeftX, 1.0f);
    Frame();
    EXPECT_FALSE(Gamepad::Connected());
    EXPECT_FALSE(Gamepad::ButtonDown(GamepadButton::A));
    EXPECT_EQ(Gamepad::Axis(GamepadAxis::LeftX), 0.0f);
    EXPECT_FALSE(Input::IsVirtualInputActive());
    EXPECT_TRUE(notices.empty());
}

TEST_F(GamepadFeed, SticksButtonsAndTriggersReachTheVirtualRecord)
{
    pad = Pad();
    Frame();
    EXPECT_FALSE(Input::IsVirtualInputActive());  // a resting pad switches nothing on
    Tilt(pad, GamepadAxis::LeftX, 1.0f);
    Tilt(pad, GamepadAxis::LeftY, -0.1f);         // within the dead zone's width, not alone
    Tilt(pad, GamepadAxis::RightY, 0.1f);         // within the dead zone
    Tilt(pad, GamepadAxis::RightTrigger, 0.75f);
    Hold(pad, GamepadButton::LeftShoulder);
    Hold(pad, GamepadButton::A);
    Frame();
    EXPECT_TRUE(Input::IsVirtualInputActive());
    const glm::vec2 move = Input::GetVirtualMove();
    EXPECT_GT(move.x, 0.9f);
    EXPECT_GT(move.y, 0.0f);  // stick up is forward
    EXPECT_EQ(Input::GetVirtualLook(), glm::vec2(0.0f));
    EXPECT_TRUE(Input::VirtualJumpPressed());
    EXPECT_TRUE(Input::VirtualRunDown());
    EXPECT_FLOAT_EQ(Gamepad::Axis(GamepadAxis::RightTrigger), 0.75f);
    EXPECT_EQ(Gamepad::Axis(GamepadAxis::RightY), 0.0f);
    // A held is one jump; the right stick turns the view a little each frame.
    Tilt(pad, GamepadAxis::RightX, 1.0f);
    Frame();
    EXPECT_FALSE(Input::VirtualJumpPressed());
    EXPECT_TRUE(Gamepad::ButtonDown(GamepadButton::A));
    EXPECT_FALSE(Gamepad::ButtonPressed(GamepadButton::A));
    EXPECT_GT(Input::GetVirtualLook().x, 0.0f);
    // Dropped mid-walk: nothing it held acts on.
    pad = GamepadState{};
    Frame();
    EXPECT_EQ(Input::GetVirtualMove(), glm::vec2(0.0f));
    EXPECT_FALSE(Input::VirtualRunDown());
    EXPECT_FALSE(Input::IsVirtualInputActive());
}

TEST_F(GamepadFeed, AButtonHeldAsThePadIsPluggedInDoesNotAct)
{
    pad = Pad();
    Hold(pad, GamepadButton::Start);
    Frame();
    EXPECT_TRUE(Gamepad::ButtonDown(GamepadButton::Start));
    EXPECT_FALSE(Gamepad::ButtonPressed(GamepadButton::Start));
    Hold(pad, GamepadButton::Start, false);
    Frame();
    Hold(pad, GamepadButton::Start);
    Frame();
    EXPECT_TRUE(Gamepad::ButtonPressed(GamepadButton::Start));
}

TEST_F(GamepadFeed, TheUiNavigatesWithThePadInUseOnly)
{
    ImGuiIO& io = ImGui::GetIO();
    io.NavInputs[ImGuiNavInput_Input] = 1.0f;  // as the UI backend may read a raw joystick
    pad = Pad();
    Hold(pad, GamepadButton::DPadDown);
    Hold(pad, GamepadButton::B);
    Frame();
    EXPECT_TRUE(io.ConfigFlags & ImGuiConfigFlags_NavEnableGamepad);
    EXPECT_TRUE(io.BackendFlags & ImGuiBackendFlags_HasGamepad);
    EXPECT_EQ(io.NavInputs[ImGuiNavInput_DpadDown], 1.0f);
    EXPECT_EQ(io.NavInputs[ImGuiNavInput_Cancel], 1.0f);
    EXPECT_EQ(io.NavInputs[ImGuiNavInput_Activate], 0.0f);
    EXPECT_EQ(io.NavInputs[ImGuiNavInput_Input], 0.0f);
    pad = GamepadState{};
    Frame();
    EXPECT_FALSE(io.ConfigFlags & ImGuiConfigFlags_NavEnableGamepad);
    EXPECT_EQ(io.NavInputs[ImGuiNavInput_DpadDown], 0.0f);
}

// ---- The application's frames ------------------------------------------------

class QuietScene : public qel::Scene
{
public:
    const char* GetName() const override { return "Quiet"; }
    void OnUpdate(float) override { ++updates; }
    int updates = 0;
};

class GamepadApp : public testing::Test
{
protected:
    void SetUp() override
    {
        qel::AppConfig config;
        config.showHome = false;
        config.showMenus = true;
        h.Start(config, {"--size", "800x600"});
        auto scene = std::make_unique<QuietScene>();
        quiet = scene.get();
        h.Add(std::move(scene));
        Gamepad::Enable(nullptr);
        Gamepad::SetSource([this] { return pad; });
        pad = Pad();
        h.Frames(2);
    }
    void TearDown() override
    {
        Gamepad::Disable();
        Input::SetVirtualInputActive(false);
    }
    // The button held for one frame, then let go for two.
    void Tap(GamepadButton button)
    {
        Hold(pad, button);
        h.Frames(1);
        Hold(pad, button, false);
        h.Frames(2);
    }

    qel::test::AppHarness h;
    QuietScene* quiet = nullptr;
    GamepadState pad;
};

TEST_F(GamepadApp, StartPausesAndResumes)
{
    Tap(GamepadButton::Start);
    EXPECT_TRUE(h.App().paused);
    const int updates = quiet->updates;
    h.Frames(3);
    EXPECT_EQ(quiet->updates, updates);
    Tap(GamepadButton::Start);
    EXPECT_FALSE(h.App().paused);
    EXPECT_GT(quiet->updates, updates);
}

TEST_F(GamepadApp, ThePauseMenuWorksWithTheDPadAAndB)
{
    // Resume comes first: A on it plays on.
    Tap(GamepadButton::Start);
    Tap(GamepadButton::A);
    EXPECT_FALSE(h.App().paused);
    // Down twice from Resume, past Restart, is How to play; B goes back to
    // the menu, and B again back to the game.
    Tap(GamepadButton::Start);
    Tap(GamepadButton::DPadDown);
    Tap(GamepadButton::DPadDown);
    Tap(GamepadButton::A);
    EXPECT_TRUE(h.App().paused);
    EXPECT_EQ(h.App().overlay, qel::Overlay::HowToPlay);
    Tap(GamepadButton::B);
    EXPECT_EQ(h.App().overlay, qel::Overlay::None);
    EXPECT_TRUE(h.App().paused);
    Tap(GamepadButton::B);
    EXPECT_FALSE(h.App().paused);
    // B outside a menu is the game's.
    Tap(GamepadButton::B);
    EXPECT_FALSE(h.App().paused);
}

} // namespace
