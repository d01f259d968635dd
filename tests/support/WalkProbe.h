// A player walking on a flat level, watched by a Game Mode script: the
// level, the script that prints each frame whose W or feet changed, and
// those printed frames read back from a program's or page's output.
#pragma once

#include "world/World.h"

#include <string>
#include <vector>

namespace qel::test {

// Flat ground far wider than a few seconds' walk, played with the Game
// Mode script at `gameModeScript` (a project path such as "Scripts/Probe.lua").
World FlatWalkLevel(const std::string& gameModeScript);

// The probe: when `slow`, keeps each frame busy with a loop it grows until
// frames take a tenth of a second or more (slower than a keyboard repeats,
// on any machine); frees the cursor when asked (the keys walk without a
// captured mouse); prints "probe <frame> <down|up> <x> <z>" for each frame
// whose W or feet differ from the frame before.
std::string WalkProbeScript(bool slow, bool freeCursor);

struct WalkStep
{
    long frame = 0;  // the script's own count, from 1
    bool down = false;
    double x = 0.0;
    double z = 0.0;
};

// The probe's lines found in `lines`, in order.
std::vector<WalkStep> WalkSteps(const std::vector<std::string>& lines);

} // namespace qel::test
