// The recorded gamepad play's states, its two forms, its probe and its checks.
#include "PadPlay.h"

#include "world/SceneFile.h"
#include "world/World.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <vector>

namespace qel::test {

namespace {

struct PadStep
{
    int frame;
    const char* state;  // "disconnected", or "connected" and what is held
};

// A pad comes, rests, walks, jumps, pauses the game for four frames,
// walks on and is unplugged while its stick is still pushed.
constexpr PadStep kSteps[] = {
    {1, "connected"},
    {3, "connected LeftY=-1"},
    {8, "connected LeftY=-1 A"},
    {9, "connected LeftY=-1"},
    {12, "connected LeftY=-1 Start"},
    {13, "connected LeftY=-1"},
    {16, "connected LeftY=-1 Start"},
    {17, "connected LeftY=-1"},
    {22, "disconnected"},
};
constexpr int kConnectFrame = 1;
constexpr int kWalkFrame = 3;
constexpr int kJumpFrame = 8;
constexpr int kPauseFrame = 12;
constexpr int kResumeFrame = 16;
constexpr int kUnplugFrame = 22;

constexpr const char* kPosMarker = "[Qel] [script] pos ";

struct Position
{
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
};

// The line index of the probe's line for a frame after the connection.
int LineOf(int frame)
{
    const int paused = frame >= kResumeFrame ? kResumeFrame - kPauseFrame : 0;
    return frame - kConnectFrame - paused;
}

} // namespace

std::string PadPlayRecording()
{
    std::string text;
    for (const PadStep& step : kSteps) text += std::to_string(step.frame) + " " + step.state + "\n";
    return text;
}

std::string PadPlayFakeGamepads(const std::string& name)
{
    // Each step as [frame, {held names and axis values}] or [frame, null].
    std::string steps;
    for (const PadStep& step : kSteps) {
        std::istringstream words(step.state);
        std::string word;
        words >> word;
        std::string held;
        if (word == "connected") {
            held = "{";
            while (words >> word) {
                const std::size_t equals = word.find('=');
                held += "'" + word.substr(0, equals) + "': " + (equals == std::string::npos ? "1" : word.substr(equals + 1)) + ", ";
            }
            held += "}";
        } else {
            held = "null";
        }
        steps += "[" + std::to_string(step.frame) + ", " + held + "], ";
    }
    return "(() => {\n"
           "  const steps = [" + steps + "];\n"
           "  // The standard mapping's buttons in order; the triggers are buttons 6 and 7.\n"
           "  const buttons = ['A', 'B', 'X', 'Y', 'LeftShoulder', 'RightShoulder', 'LeftTrigger', 'RightTrigger',\n"
           "    'Back', 'Start', 'LeftThumb', 'RightThumb', 'DPadUp', 'DPadDown', 'DPadLeft', 'DPadRight', 'Guide'];\n"
           "  const pad = (held) => ({ id: '" + name + "', index: 0, connected: true, mapping: 'standard',\n"
           "    timestamp: performance.now(),\n"
           "    axes: ['LeftX', 'LeftY', 'RightX', 'RightY'].map((a) => held[a] || 0),\n"
           "    buttons: buttons.map((b) => ({ pressed: !!held[b], touched: !!held[b], value: held[b] ? 1 : 0 })) });\n"
           "  Object.defineProperty(Navigator.prototype, 'getGamepads', { configurable: true, value: function () {\n"
           "    const frame = window.qelStats ? window.qelStats.frames : 0;\n"
           "    let held = null;\n"
           "    for (const [from, state] of steps) if (from <= frame) held = state;\n"
           "    return [held ? pad(held) : null];\n"
           "  } });\n"
           "})();\n";
}

std::string PadPlayProbe()
{
    return "local Probe = {}\n"
           "function Probe:Update(dt)\n"
           "    local x, y, z = Qel.GetPlayerPosition()\n"
           "    print(string.format('pos %.6f %.6f %.6f', x, y, z))\n"
           "end\n"
           "return Probe\n";
}

std::string PadPlayLevel()
{
    World level;
    Entity* ground = level.CreateEntity("Ground");
    ground->terrain.emplace();
    ground->terrain->size = 100.0f;
    ground->terrain->height = 0.0f;
    level.CreateEntity("Probe")->script = kPadPlayProbePath;
    return SceneToJson(level);
}

void ExpectPadPlay(const std::string& output, const std::string& name)
{
    const std::string connected = "[Qel] [script] Gamepad connected: " + name;
    const std::string disconnected = "[Qel] [script] Gamepad disconnected: " + name;
    // The probe's lines while the pad was in use, and after.
    std::vector<Position> during;
    std::vector<Position> after;
    int connects = 0;
    int drops = 0;
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) {
        if (line.find(connected) != std::string::npos) ++connects;
        if (line.find(disconnected) != std::string::npos) ++drops;
        const std::size_t at = line.find(kPosMarker);
        if (at == std::string::npos || connects == 0) continue;
        std::istringstream numbers(line.substr(at + std::string(kPosMarker).size()));
        Position p;
        numbers >> p.x >> p.y >> p.z;
        (drops == 0 ? during : after).push_back(p);
    }
    EXPECT_EQ(connects, 1) << output;
    EXPECT_EQ(drops, 1) << output;
    // One line a frame except while paused.
    ASSERT_EQ(static_cast<int>(during.size()), LineOf(kUnplugFrame)) << output;
    ASSERT_FALSE(after.empty()) << output;

    // Resting, then walking forward (-z) in every frame played: frames take
    // what time they take.
    EXPECT_EQ(during[LineOf(kWalkFrame) - 1].z, during[0].z);
    for (int i = LineOf(kWalkFrame); i < LineOf(kUnplugFrame); ++i)
        EXPECT_LT(during[i].z, during[i - 1].z) << "line " << i;
    // A jumped: the feet left the ground in the frames after its press.
    double highest = during[LineOf(kJumpFrame) - 1].y;
    for (int i = LineOf(kJumpFrame); i < LineOf(kPauseFrame); ++i) highest = std::max(highest, during[i].y);
    EXPECT_GT(highest, during[LineOf(kJumpFrame) - 1].y);
    // Unplugged mid-walk: the player stands still.
    for (const Position& p : after) {
        EXPECT_EQ(p.x, during.back().x);
        EXPECT_EQ(p.z, during.back().z);
    }
}

} // namespace qel::test
