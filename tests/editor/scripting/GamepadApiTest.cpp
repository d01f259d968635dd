// Qel.GamepadDown and Qel.GamepadAxis inside a started script host, the pad
// fed from a state the test holds: every standard name reads its button or
// axis, an axis reported as no number reads 0, unknown names are argument
// errors that name them, and the guide's gamepad recipe plays as it says.
#include "ScriptHostFixture.h"

#include "../content/GuideBlocks.h"
#include "core/Gamepad.h"
#include "core/Input.h"

#include <lua.hpp>

#include <limits>

namespace qel::test {
namespace {

// One frame at 60 frames a second, used for both the pad and the updates.
constexpr float kStep = 1.0f / 60.0f;

class GamepadApiTest : public ScriptHostTest
{
protected:
    void SetUp() override
    {
        ScriptHostTest::SetUp();
        Gamepad::Enable(nullptr);
        // The source returns a copy of pad each time it is asked, so changes to pad show only
        // after the next BeginFrame.
        Gamepad::SetSource([this] { return pad; });
        pad.connected = true;
        pad.slot = 0;
        pad.name = "Test Pad";
        play.Begin(world, Camera{});
        // The host starts only after play has begun.
        Start();
    }
    void TearDown() override
    {
        // The pad is switched off and virtual input is cleared before the base fixture tears down.
        Gamepad::Disable();
        Input::SetVirtualInputActive(false);
        ScriptHostTest::TearDown();
    }
    // Runs code in the host's state: "" or the error without its position.
    std::string Lua(const std::string& code)
    {
        lua_State* L = host.L;
        std::string error;
        // Mode "t" accepts only text chunks, and the name "=test" makes error positions read
        // "test:1: ".
        if (luaL_loadbufferx(L, code.data(), code.size(), "=test", "t") != LUA_OK || lua_pcall(L, 0, 0, 0) != LUA_OK) {
            error = lua_tostring(L, -1);
            // Cuts through the first ": ", so "test:1: bad argument #1 ..." becomes "bad argument
            // #1 ...".
            error = error.substr(error.find(": ") + 2);
            lua_pop(L, 1);
        }
        return error;
    }
    void Hold(GamepadButton button, bool down = true) { pad.buttons[static_cast<std::size_t>(button)] = down; }
    void Tilt(GamepadAxis axis, float value) { pad.axes[static_cast<std::size_t>(axis)] = value; }
    // One frame as the game runs it: the pad, then the play and the scripts.
    void Frame()
    {
        // The pad is sampled first, so play and the scripts read this frame's state.
        Gamepad::BeginFrame(kStep);
        play.Update(world, kStep, PlayInput());
        host.Update(kStep);
    }

    GamepadState pad;
};

TEST_F(GamepadApiTest, EveryStandardNameReadsThePadInUse)
{
    Hold(GamepadButton::B);
    Hold(GamepadButton::Start);
    Hold(GamepadButton::DPadLeft);
    Tilt(GamepadAxis::LeftX, 0.1f);  // the stick rests inside the dead zone
    Tilt(GamepadAxis::LeftY, 0.1f);
    Tilt(GamepadAxis::RightY, -1.0f);
    Tilt(GamepadAxis::LeftTrigger, 0.25f);
    // The pad's edits reach the scripts only through this sample.
    Gamepad::BeginFrame(kStep);
    const std::pair<const char*, bool> buttons[] = {
        {"A", false},          {"B", true},          {"X", false},         {"Y", false},
        {"LeftShoulder", false}, {"RightShoulder", false}, {"Back", false}, {"Start", true},
        {"Guide", false},      {"LeftThumb", false}, {"RightThumb", false}, {"DPadUp", false},
        {"DPadRight", false},  {"DPadDown", false},  {"DPadLeft", true},
    };
    for (const auto& [name, down] : buttons) {
        ClearLines();
        // ClearLines before each print leaves just that one line in the console.
        ASSERT_EQ(Lua(std::string("print(Qel.GamepadDown('") + name + "'))"), "") << name;
        EXPECT_EQ(Console(), std::vector<std::string>{down ? "true" : "false"}) << name;
    }
    // LeftX and LeftY held 0.1 but read 0.0 because of the dead zone; RightY at -1 and the trigger
    // at 0.25 pass through unchanged.
    const std::pair<const char*, const char*> axes[] = {
        {"LeftX", "0.0"},       {"LeftY", "0.0"},        {"RightX", "0.0"},
        {"RightY", "-1.0"},     {"LeftTrigger", "0.25"}, {"RightTrigger", "0.0"},
    };
    for (const auto& [name, value] : axes) {
        ClearLines();
        ASSERT_EQ(Lua(std::string("print(Qel.GamepadAxis('") + name + "'))"), "") << name;
        EXPECT_EQ(Console(), std::vector<std::string>{value}) << name;
    }
    // Without a pad everything rests.
    pad = GamepadState{};
    Gamepad::BeginFrame(kStep);
    ClearLines();
    ASSERT_EQ(Lua("print(Qel.GamepadDown('B'), Qel.GamepadAxis('RightY'))"), "");
    // print puts two spaces between its values.
    EXPECT_EQ(Console(), std::vector<std::string>{"false  0.0"});
}

TEST_F(GamepadApiTest, AnAxisThatIsNoNumberReadsZero)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // One stick or trigger at a time; every axis reads 0 and moves nothing.
    const std::pair<GamepadAxis, float> cases[] = {
        {GamepadAxis::LeftX, inf},  {GamepadAxis::LeftY, -inf},      {GamepadAxis::RightX, nan},
        {GamepadAxis::RightY, inf}, {GamepadAxis::LeftTrigger, inf}, {GamepadAxis::RightTrigger, nan},
    };
    for (const auto& [axis, value] : cases) {
        SCOPED_TRACE(static_cast<int>(axis));
        // Clearing every axis first leaves only one value that is not a number in each case.
        pad.axes = {};
        Tilt(axis, value);
        Gamepad::BeginFrame(kStep);
        ClearLines();
        ASSERT_EQ(Lua("print(Qel.GamepadAxis('LeftX'), Qel.GamepadAxis('LeftY'), Qel.GamepadAxis('RightX'), "
                      "Qel.GamepadAxis('RightY'), Qel.GamepadAxis('LeftTrigger'), Qel.GamepadAxis('RightTrigger'))"),
                  "");
        // All six read 0.0, so the bad value neither shows on its own axis nor moves any other.
        EXPECT_EQ(Console(), std::vector<std::string>{"0.0  0.0  0.0  0.0  0.0  0.0"});
    }
}

TEST_F(GamepadApiTest, UnknownNamesAreArgumentErrorsThatNameThem)
{
    // Names are case-sensitive ('a' is not 'A'), axis names are not buttons and button names are
    // not axes, and every error names the function that raised it.
    const std::pair<const char*, const char*> cases[] = {
        {"Qel.GamepadDown('Jump')", "bad argument #1 to 'GamepadDown' (unknown gamepad button \"Jump\")"},
        {"Qel.GamepadDown('LeftX')", "bad argument #1 to 'GamepadDown' (unknown gamepad button \"LeftX\")"},
        {"Qel.GamepadDown('a')", "bad argument #1 to 'GamepadDown' (unknown gamepad button \"a\")"},
        {"Qel.GamepadAxis('A')", "bad argument #1 to 'GamepadAxis' (unknown gamepad axis \"A\")"},
        {"Qel.GamepadAxis('')", "bad argument #1 to 'GamepadAxis' (unknown gamepad axis \"\")"},
        {"Qel.GamepadDown()", "bad argument #1 to 'GamepadDown' (string expected, got no value)"},
        {"Qel.GamepadAxis({})", "bad argument #1 to 'GamepadAxis' (string expected, got table)"},
    };
    for (const auto& [code, error] : cases) EXPECT_EQ(Lua(code), error) << code;
}

TEST_F(GamepadApiTest, TheGuidesGamepadRecipePlays)
{
    std::string recipe;
    for (const std::string& block : FencedBlocks(ScriptingGuide(), "lua"))
        if (block.find("Qel.GamepadAxis") != std::string::npos) recipe = block;
    ASSERT_NE(recipe, "");
    // The host is stopped before the world is replaced, then play and the host start again on the
    // new world.
    host.Stop();
    world = World();
    Add("Booster", Script("Booster.lua", recipe));
    play.Begin(world, Camera{});
    Start();
    const float walk = world.settings.walkSpeed;
    Frame();
    // With the trigger at rest, a frame leaves the walk speed unchanged.
    EXPECT_FLOAT_EQ(world.settings.walkSpeed, walk);
    Tilt(GamepadAxis::RightTrigger, 0.5f);
    Frame();
    // A trigger at 0.5 makes the walk speed 1.5 times the base, that is the base times one plus
    // the trigger.
    EXPECT_FLOAT_EQ(world.settings.walkSpeed, walk * 1.5f);
    Hold(GamepadButton::Y);
    Frame();
    Frame();  // held: one message
    EXPECT_EQ(play.message, "Boost: 50%");
    play.message.clear();
    Frame();
    // Y is still held, yet no new message appears: the recipe writes it only on the press.
    EXPECT_EQ(play.message, "");
    // The recipe ran without a single console error.
    EXPECT_TRUE(Console(kConsoleError).empty());
}

} // namespace
} // namespace qel::test
