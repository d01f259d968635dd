// Key names as scripts write them ("E", "Space", "F1") and the GLFW key codes
// the input snapshot is indexed by.
#pragma once

#include <string>

namespace qel {

// The GLFW key code of a name, or -1 for a name outside the table (the input
// queries answer false for it). One letter or digit in either case; other
// names are case-sensitive.
int KeyCodeFromName(const std::string& name);

} // namespace qel
