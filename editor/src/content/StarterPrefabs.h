// The six ready-made objects of a new project: coin, jump pad, spike trap,
// chaser, door and level exit. Each builder returns the object at the
// origin, id 0, without a prefab link; the scaffold saves them as prefab
// files and the starter levels place linked copies.
#pragma once

#include "world/Entity.h"

namespace qel {

Entity MakeCoinPrefab();
Entity MakeJumpPadPrefab();
Entity MakeSpikeTrapPrefab();
Entity MakeChaserPrefab();
Entity MakeDoorPrefab();
Entity MakeLevelExitPrefab();

} // namespace qel
