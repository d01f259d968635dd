// The two levels of a new project: "Levels/Main.qel", a daytime yard whose
// door opens once five coins are collected, and "Levels/Level2.qel", a
// night level with three more coins. Prefab objects are linked copies of
// the starter prefabs; heights follow the terrain placed before them.
#pragma once

#include "world/World.h"

#include <glm/vec3.hpp>

namespace qel {

// The main level: the built-in level without its gems, five coins, a jump
// pad, a spike trap, a chaser, the door in a walled yard, the level exit
// and a pond.
World BuildStarterLevel();

// The night level the main level's exit leads to.
World BuildSecondStarterLevel();

// Appends a solid grey wall 4.6 m high centred at (x, z), sunk 0.3 m into
// the ground.
void AddStarterWall(World& world, float x, float z, const glm::vec3& size);

} // namespace qel
