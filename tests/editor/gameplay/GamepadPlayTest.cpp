// The player driven by recorded gamepad states, headless with fixed steps:
// a stick walks in proportion to how far it is pushed, a resting stick
// stays, unplugging mid-walk stops the player, A jumps, the left shoulder
// runs, the right stick looks. Also the button and axis names and the
// recording's own rules.
#include "gameplay/GamepadNames.h"
#include "gameplay/GamepadRecording.h"
#include "gameplay/PlayRuntime.h"

#include "core/Gamepad.h"
#include "core/Input.h"
#include "world/World.h"

#include <glm/geometric.hpp>
#include <gtest/gtest.h>
#include <imgui.h>

#include <string>
#include <vector>

namespace {

using namespace qel;

constexpr float kStep = 1.0f / 60.0f;

// A flat ground of terrain at height 0, the player at its centre facing -z.
World FlatWorld()
{
    World world;
    Entity* ground = world.CreateEntity("Ground");
    ground->terrain.emplace();
    ground->terrain->size = 400.0f;
    ground->terrain->height = 0.0f;
    return world;
}

std::string Number(float value) { return std::to_string(value); }

// The stick's value halfway through its travel beyond the dead zone.
const std::string kHalfway = Number(kStickDeadZone + (1.0f - kStickDeadZone) * 0.5f);

// A play of the flat world whose pad plays `recording`; the pad's notices
// are kept.
class PadPlay : public testing::Test
{
protected:
    void SetUp() override
    {
        ImGui::CreateContext();
        Restart();
    }
    void TearDown() override
    {
        Gamepad::Disable();
        Input::SetVirtualInputActive(false);
        ImGui::DestroyContext();
    }
    // A new play with no pad and nothing in the virtual record.
    void Restart()
    {
        Gamepad::Disable();
        Input::SetVirtualMove(glm::vec2(0.0f));
        Input::SetVirtualInputActive(false);
        Gamepad::Enable([this](const std::string& text) { notices.push_back(text); });
        notices.clear();
        world = FlatWorld();
        Camera camera;
        camera.position = {0.0f, 5.0f, 0.0f};
        play = PlayRuntime();
        play.Begin(world, camera);
    }
    void Record(const std::string& recording)
    {
        std::vector<RecordedPadChange> changes;
        std::string error;
        ASSERT_TRUE(ParseGamepadRecording(recording, changes, error)) << error;
        Gamepad::SetSource(RecordedGamepad(std::move(changes)));
    }
    // Frames as the application runs them: the pad, the snapshot, the play.
    void Frames(int count)
    {
        for (int i = 0; i < count; ++i) {
            Gamepad::BeginFrame(kStep);
            Input::Update();
            play.Update(world, kStep);
        }
    }
    // Metres walked on the ground in `count` frames.
    float Walked(int count)
    {
        const glm::vec3 from = play.feet;
        Frames(count);
        return glm::length(glm::vec2(play.feet.x - from.x, play.feet.z - from.z));
    }

    World world;
    PlayRuntime play;
    std::vector<std::string> notices;
};

TEST_F(PadPlay, TheLeftStickWalksAsFarAsItIsPushed)
{
    constexpr int kFrames = 60;
    const float walk = world.settings.walkSpeed * kStep * kFrames;
    struct Case
    {
        std::string pad;
        float speed;  // of the walking speed
    };
    const std::vector<Case> cases = {
        {"LeftY=-1", 1.0f},
        {"LeftY=-" + kHalfway, 0.5f},
        {"LeftX=" + kHalfway, 0.5f},
        {"LeftX=0.12 LeftY=-0.12", 0.0f},  // resting in the dead zone
        {"LeftY=-" + kHalfway + " LeftShoulder", 0.5f * 1.8f},
    };
    for (const Case& c : cases) {
        Restart();
        Record("0 connected\n2 connected " + c.pad + "\n");
        Frames(2);
        EXPECT_NEAR(Walked(kFrames), walk * c.speed, 1e-3f) << c.pad;
        EXPECT_EQ(Input::IsVirtualInputActive(), c.speed > 0.0f) << c.pad;
    }
}

TEST_F(PadPlay, UnpluggedMidWalkThePlayerStops)
{
    Record("0 connected LeftY=-1\n30 disconnected\n");
    EXPECT_GT(Walked(30), 1.0f);
    EXPECT_LT(play.feet.z, -1.0f);  // forward is -z
    EXPECT_EQ(Walked(1), 0.0f);
    EXPECT_EQ(Walked(30), 0.0f);
    const std::vector<std::string> expected = {std::string("Gamepad connected: ") + kRecordedGamepadName,
                                               std::string("Gamepad disconnected: ") + kRecordedGamepadName};
    EXPECT_EQ(notices, expected);
}

TEST_F(PadPlay, AJumpsOncePerPress)
{
    Record("0 connected\n20 connected A\n");
    Frames(20);
    ASSERT_TRUE(play.grounded);
    const float ground = play.feet.y;
    Frames(1);
    EXPECT_GT(play.verticalSpeed, 0.0f);
    Frames(120);  // A still held: landed, no second jump
    EXPECT_TRUE(play.grounded);
    EXPECT_FLOAT_EQ(play.feet.y, ground);
}

TEST_F(PadPlay, TheRightStickLooks)
{
    Record("0 connected RightX=1 RightY=" + kHalfway + "\n");
    const float yaw = play.camera.yaw;
    Frames(10);
    EXPECT_GT(play.camera.yaw, yaw + 5.0f);
    EXPECT_LT(play.camera.pitch, -2.0f);  // pulled down looks down
    EXPECT_EQ(Walked(10), 0.0f);
}

TEST(GamepadNames, EveryStandardNameAndNothingElse)
{
    const std::vector<std::pair<std::string, int>> buttons = {
        {"A", 0},      {"B", 1},          {"X", 2},           {"Y", 3},          {"LeftShoulder", 4},
        {"RightShoulder", 5}, {"Back", 6}, {"Start", 7},      {"Guide", 8},      {"LeftThumb", 9},
        {"RightThumb", 10},   {"DPadUp", 11}, {"DPadRight", 12}, {"DPadDown", 13}, {"DPadLeft", 14},
        {"a", -1},     {"start", -1},     {"LeftX", -1},      {"", -1},          {"DpadUp", -1},
    };
    for (const auto& [name, number] : buttons) EXPECT_EQ(GamepadButtonFromName(name), number) << '"' << name << '"';
    const std::vector<std::pair<std::string, int>> axes = {
        {"LeftX", 0}, {"LeftY", 1}, {"RightX", 2}, {"RightY", 3}, {"LeftTrigger", 4}, {"RightTrigger", 5},
        {"A", -1},    {"leftx", -1}, {"", -1},
    };
    for (const auto& [name, number] : axes) EXPECT_EQ(GamepadAxisFromName(name), number) << '"' << name << '"';
}

TEST(GamepadRecording, ReadsChangesAndSaysWhatIsWrong)
{
    std::vector<RecordedPadChange> changes;
    std::string error;
    ASSERT_TRUE(ParseGamepadRecording("# a walk\n\n3 connected A LeftY=-0.5 RightTrigger=1\n9 disconnected\n",
                                      changes, error))
        << error;
    ASSERT_EQ(changes.size(), 2u);
    EXPECT_EQ(changes[0].frame, 3);
    EXPECT_TRUE(changes[0].state.connected);
    EXPECT_TRUE(changes[0].state.buttons[0]);
    EXPECT_FALSE(changes[0].state.buttons[1]);
    EXPECT_FLOAT_EQ(changes[0].state.axes[1], -0.5f);
    EXPECT_FLOAT_EQ(changes[0].state.axes[5], 1.0f);
    EXPECT_FALSE(changes[1].state.connected);

    GamepadSource source = RecordedGamepad(changes);
    std::vector<bool> connected;
    for (int frame = 0; frame < 11; ++frame) connected.push_back(source().connected);
    EXPECT_EQ(connected, (std::vector<bool>{false, false, false, true, true, true, true, true, true, false, false}));

    struct Bad
    {
        const char* text;
        const char* error;
    };
    const Bad bad[] = {
        {"connected A\n", "line 1: a frame number must come first"},
        {"5 connected\n2 connected\n", "line 2: frames must not go back"},
        {"1 plugged\n", "line 1: \"connected\" or \"disconnected\" must follow the frame"},
        {"1 connected Z\n", "line 1: unknown button or axis \"Z\""},
        {"1 connected LeftX=left\n", "line 1: unknown button or axis \"LeftX=left\""},
    };
    for (const Bad& b : bad) {
        changes.clear();
        EXPECT_FALSE(ParseGamepadRecording(b.text, changes, error)) << b.text;
        EXPECT_EQ(error, b.error);
    }
}

} // namespace
