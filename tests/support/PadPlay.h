// One recorded gamepad play shared by the native game and the web page, so
// both are held to the same results: the pad's states by frame (as a
// QEL_TEST_GAMEPAD recording and as a fake navigator.getGamepads for the
// page), a probe script that logs the player's position every frame, and
// the checks on what it logged.
#pragma once

#include <string>

namespace qel::test {

// Frames to run: the recording is over well before.
inline constexpr int kPadPlayFrames = 30;

// The recording for QEL_TEST_GAMEPAD.
std::string PadPlayRecording();
// A script for the page, run before its own, whose navigator.getGamepads
// serves the same states by the page's frame count, as a pad named
// `name` with the standard mapping.
std::string PadPlayFakeGamepads(const std::string& name);
// The probe's Lua script: "pos x y z" in every Update.
std::string PadPlayProbe();
// The probe's project path.
inline constexpr const char* kPadPlayProbePath = "Scripts/Probe.lua";
// The level played: flat ground and an object running the probe.
std::string PadPlayLevel();

// Checks the output of a game that ran the probe with the recorded pad
// named `name`: taken and dropped with one line each; resting, then
// walking forward in every frame played, A jumping, Start pausing for the
// recording's frames; after the pad is unplugged mid-walk, standing still.
void ExpectPadPlay(const std::string& output, const std::string& name);

} // namespace qel::test
