// The geometry the editor and the game share on a level: boxes in world
// space, what an entity's box is made from (its pose) and the box that pose
// gives, the overlap of two boxes, rays against boxes, and the march of a
// ray down onto the ground that picking and the game's rays both take.
#pragma once

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

#include <algorithm>
#include <cmath>
#include <optional>

namespace qel {

struct Entity;

// ---- Types ----------------------------------------------------------------

// An axis-aligned box in world space.
struct Bounds
{
    glm::vec3 min{0.0f};
    glm::vec3 max{0.0f};
};

// What an entity's world box is made from: its transform and its local box.
// Equal poses give an equal box, so a box is made again only when its pose
// changed.
struct BoxPose
{
    glm::vec3 position{0.0f};
    glm::vec3 rotation{0.0f};
    glm::vec3 scale{0.0f};
    glm::vec3 localMin{0.0f};
    glm::vec3 localMax{0.0f};
};

// ---- Public functions -------------------------------------------------------

// Below this a direction component counts as parallel to its axis.
constexpr float kParallelDirection = 1e-12f;

// The entity's pose now, with its own local box (Entity::LocalBounds).
BoxPose PoseOf(const Entity& e);
bool SamePose(const BoxPose& a, const BoxPose& b);

// The axis-aligned box around the local box from min to max moved by model.
Bounds TransformedBounds(const glm::mat4& model, const glm::vec3& min, const glm::vec3& max);

// Whether the boxes overlap strictly on all six faces: boxes that only
// meet at a face do not.
bool BoxesOverlap(const Bounds& a, const Bounds& b);

// Narrows [t0, t1] to the part of the ray inside box (sides of infinite
// reach allowed); false when no part is.
bool ClipRayToBox(const glm::vec3& origin, const glm::vec3& direction, const Bounds& box, float& t0, float& t1);

// Whether the segment's slab test finds the ray entering box in (0, maxDistance];
// the distance when it does. A box holding the origin is not entered.
bool RayEntersBox(const glm::vec3& origin, const glm::vec3& direction, float maxDistance, const Bounds& box,
                  float& distance);

// Slab test of a ray against an axis-aligned box: the distance to the
// entry point, or to the exit point when the origin is inside; none when
// the box is missed or lies behind the origin.
std::optional<float> RayHitsBox(const glm::vec3& origin, const glm::vec3& direction, const glm::vec3& boxMin,
                                const glm::vec3& boxMax);

// Metres between two looks at the ground: below the finest bump of the
// terrain's noise.
constexpr float kGroundStep = 0.25f;
// Looks along one ray at most; a longer ray looks more coarsely.
constexpr int kMaxGroundSamples = 4096;
// Halvings of the step where the ray goes under the ground.
constexpr int kGroundRefinements = 16;

// Marches a ray from t0 to t1 in steps of kGroundStep; above(t) says
// whether its point at distance t is above the ground. Where it first goes
// from above to under, the step is halved kGroundRefinements times: the
// last distance found above. None when it never goes under; a ray that
// starts under the ground meets it only once it has come out above.
template <typename Above>
std::optional<float> MarchToGround(float t0, float t1, Above&& above)
{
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
            return lo;
        }
        wasAbove = isAbove;
        before = t;
    }
    return std::nullopt;
}

} // namespace qel
