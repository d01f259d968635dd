// Rays against the boxes and the ground: the boxes first, then a march over
// the ground up to the nearest box, refined by halving where it crosses.
#include "gameplay/Raycast.h"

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
    const auto above = [&](float t) {
        const glm::vec3 p = origin + direction * t;
        const HeightQuery ground = world.TerrainHeightAt(p.x, p.z, terrains);
        return !ground.found || p.y >= ground.height;
    };
    const int samples = std::clamp(static_cast<int>(std::ceil((t1 - t0) / kGroundStep)), 1, kMaxGroundSamples);
    const float step = (t1 - t0) / static_cast<float>(samples);
    float before = t0;
    bool wasAbove = above(t0);
    for (int k = 1; k <= samples; ++k) {
        const float t = k == samples ? t1 : t0 + step * static_cast<float>(k);
        const bool isAbove = above(t);
        if (wasAbove && !isAbove) {
            float lo = before;
            float hi = t;
            for (int r = 0; r < kGroundRefinements; ++r) {
                const float mid = 0.5f * (lo + hi);
                (above(mid) ? lo : hi) = mid;
            }
            // The last point found on or above the ground; a box at the
            // same distance is the answer already.
            if (box.hit && lo >= box.distance) return box;
            return {true, 0, origin + direction * lo, lo};
        }
        wasAbove = isAbove;
        before = t;
    }
    return box;
}

} // namespace qel
