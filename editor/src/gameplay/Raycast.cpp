// Rays against the boxes and the ground: the boxes first, then the shared
// march over the ground up to the nearest box, refined by halving where it
// crosses.
#include "gameplay/Raycast.h"

#include "world/Geometry.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace qel {

namespace {

// Metres between two looks at the ground: below the finest bump of the
// terrain's noise.
constexpr float kGroundStep = 0.25f;
// Looks along one ray at most; a longer ray looks more coarsely.
constexpr int kMaxGroundSamples = 4096;
// Halvings of the step where the ray goes under the ground.
constexpr int kGroundRefinements = 16;

} // namespace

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
    const auto under = [&](float t) {
        const glm::vec3 p = origin + direction * t;
        const HeightQuery ground = world.TerrainHeightAt(p.x, p.z, terrains);
        return ground.found && !(p.y >= ground.height);
    };
    const int samples = std::clamp(static_cast<int>(std::ceil((t1 - t0) / kGroundStep)), 1, kMaxGroundSamples);
    GroundMarch march;
    march.first = t0;
    march.step = (t1 - t0) / static_cast<float>(samples);
    march.limit = t1;
    march.lookAtLimit = true;
    march.fromAbove = true;
    march.halvings = kGroundRefinements;
    if (const std::optional<GroundCrossing> c = MarchUnderGround(march, under)) {
        // The last point found on or above the ground; a box at the same
        // distance is the answer already.
        if (box.hit && c->above >= box.distance) return box;
        return {true, 0, origin + direction * c->above, c->above};
    }
    return box;
}

} // namespace qel
