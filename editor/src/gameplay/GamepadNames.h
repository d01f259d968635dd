// Gamepad button and axis names as scripts write them ("A", "Start",
// "LeftX") and the gamepad's button and axis numbers they stand for.
#pragma once

#include <string>

namespace qel {

// The button's number (GamepadButton), or -1 for a name outside the table.
// Names are case-sensitive.
int GamepadButtonFromName(const std::string& name);
// The axis's number (GamepadAxis), or -1 for a name outside the table.
int GamepadAxisFromName(const std::string& name);

} // namespace qel
