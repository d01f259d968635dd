// Rays against the boxes and the ground: the boxes first, then the ground's
// march (world/Geometry.h) up to the nearest box.
#include "gameplay/Raycast.h"

#include <cmath>
#include <limits>
#include <optional>

namespace qel {

RayHit CastRay(const World& world, const SolidIndex& solids, const std::vector<std::size_t>& terrains,
               const glm::vec3& origin, const glm::vec3& direction, float maxDistance)
{
    const RayHit box = solids.Raycast(origin, direction, maxDistance);
    float t0 = 0.0f;
    float t1 = box.hit ? box.distance : maxDistance;

    // Where any ground can be: the squares of the visible terrains, up to
    // their highest possible top.
    Bounds reach{glm::vec3(std::numeric_limits<float>::infinity()), glm::vec3(-std::numeric_limits<float>::infinity())};
    for (const std::size_t i : terrains) {
        const Entity& e = world.entities[i];
        if (!e.terrain || !e.visible) continue;
        const float half = 0.5f * e.terrain->size;
        reach.min = glm::min(reach.min, glm::vec3(e.position.x - half, -std::numeric_limits<float>::infinity(),
                                                  e.position.z - half));
        reach.max = glm::max(reach.max, glm::vec3(e.position.x + half, e.position.y + std::fabs(e.terrain->height),
                                                  e.position.z + half));
    }
    const bool noGround = reach.min.x > reach.max.x;
    if (noGround || !ClipRayToBox(origin, direction, reach, t0, t1) || !std::isfinite(t1 - t0)) return box;

    // On the ground counts as above it: the ray meets the ground where it
    // first goes under.
    const auto above = [&](float t) {
        const glm::vec3 p = origin + direction * t;
        const HeightQuery ground = world.TerrainHeightAt(p.x, p.z, terrains);
        return !ground.found || p.y >= ground.height;
    };
    const std::optional<float> ground = MarchToGround(t0, t1, above);
    // The last point found on or above the ground; a box at the same
    // distance is the answer already.
    if (!ground || (box.hit && *ground >= box.distance)) return box;
    return {true, 0, origin + direction * *ground, *ground};
}

} // namespace qel
