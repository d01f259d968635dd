// The page's warm-up of Lua's interpreter loop before any script runs, so
// that the browser optimises the loop from plain instructions (see the
// source for why that matters).
#pragma once

namespace qel {

// Runs a short pure-Lua loop in a state of its own, then closes it.
void WarmUpLuaInterpreter();

} // namespace qel
