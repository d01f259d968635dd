// A ray against what the player collides with in a played level: the solid
// objects' boxes (through the solid index) and the visible terrains' ground.
#pragma once

#include "gameplay/SolidIndex.h"
#include "world/World.h"

#include <glm/vec3.hpp>

#include <cstddef>
#include <vector>

namespace qel {

// The first box or ground the ray from origin along the unit direction
// meets within maxDistance; a box wins a tie with the ground. terrains are
// the positions (ascending) of every terrain in the world's list. Neither a
// box holding the origin nor the ground above an origin below it is hit.
RayHit CastRay(const World& world, const SolidIndex& solids, const std::vector<std::size_t>& terrains,
               const glm::vec3& origin, const glm::vec3& direction, float maxDistance);

} // namespace qel
