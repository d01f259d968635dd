// The built-in level: sun, ground, grass, player start, a crate, a pillar,
// a rock, a lamp and three gems.
#pragma once

#include "world/World.h"

namespace qel {

World MakeDefaultWorld();

} // namespace qel
