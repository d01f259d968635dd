// Recorded gamepad states played back frame by frame in place of the
// device: the seam tests drive the gamepad through, in-process or, through
// QEL_TEST_GAMEPAD, in the real program. A recording is text, one line per
// change, each giving the whole pad from that frame on:
//   <frame> disconnected
//   <frame> connected [ButtonName | AxisName=value]...
// Frames count the gamepad's reads (one a frame) from 0; buttons not named
// are up and axes not named rest at 0 (sticks -1..1 with y down, triggers
// 0..1, before the dead zone). "#" starts a comment line.
#pragma once

#include "core/Gamepad.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qel {

// The name every recorded pad reports.
inline constexpr const char* kRecordedGamepadName = "Recorded Gamepad";

struct RecordedPadChange
{
    std::int64_t frame = 0;
    GamepadState state;
};

// The changes of a recording in frame order, or false with the line and
// what is wrong with it in `error`.
bool ParseGamepadRecording(const std::string& text, std::vector<RecordedPadChange>& changes, std::string& error);

// A source that gives, at its n-th read, the state of the last change at
// or before frame n (no pad before the first).
GamepadSource RecordedGamepad(std::vector<RecordedPadChange> changes);

// With QEL_TEST_GAMEPAD naming a recording, the gamepad reads it instead of
// the device; a recording that cannot be read is logged as an error.
void UseRecordedGamepadIfAsked();

} // namespace qel
