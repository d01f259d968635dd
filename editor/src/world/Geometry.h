// The geometry the editor and the game share on a level: boxes in world
// space, what an entity's box is made from (its pose) and the box that pose
// gives, the overlap of two boxes, and rays against boxes: the game's
// segment test and picking's slab test, and the march along a ray that
// finds where it goes under the ground.
#pragma once

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

#include <optional>

namespace qel {

// ---- Types ----------------------------------------------------------------

// An axis-aligned box in world space.
struct Bounds
{
    glm::vec3 min{0.0f};
    glm::vec3 max{0.0f};
};

// Which of an entity's boxes a question asks. The widened box (a mesh's
// grown by 0.01 on every side, and scaled with the object) keeps outlines
// out of faces and is what picking and the player's own collisions use.
// Rays, touches and the platform carry ask the drawn box, so objects whose
// faces only meet (side by side, stacked, standing on a floor) never touch
// and a ray meets the face as drawn.
enum class BoxKind { kWidened, kDrawn };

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

// How a march looks along a ray for the ground: at first + k * step for
// k = 0, 1, ... while that is below limit, then at limit itself when
// lookAtLimit.
struct GroundMarch
{
    float first = 0.0f;
    float step = 0.0f;
    float limit = 0.0f;
    bool lookAtLimit = false;
    // A ray that starts under the ground meets it only once a look found
    // it above again (a game's ray from inside a hill); otherwise the
    // first look under is the meeting (picking from under the ground).
    bool fromAbove = false;
    // Halvings of the step between the last look above and the first
    // under, that narrow where the ray crosses.
    int halvings = 0;
};

// Where a march found the ray going under: the last distance found on or
// above the ground (the first look itself when that is under) and the
// first found under it.
struct GroundCrossing
{
    float above = 0.0f;
    float under = 0.0f;
};

// ---- Public functions -------------------------------------------------------

// Below this a direction component counts as parallel to its axis.
constexpr float kParallelDirection = 1e-12f;

// Whether two poses give the same box; inline, as every look compares
// the pose of every object it looks at.
inline bool SamePose(const BoxPose& a, const BoxPose& b)
{
    return a.position == b.position && a.rotation == b.rotation && a.scale == b.scale && a.localMin == b.localMin &&
           a.localMax == b.localMax;
}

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

// Marches along a ray; under(t) says whether the point at distance t is
// under the ground. Inline, as the game's rays take it for every ray.
template <typename Under>
std::optional<GroundCrossing> MarchUnderGround(const GroundMarch& march, const Under& under)
{
    bool armed = !march.fromAbove;
    float before = march.first;
    const auto look = [&](float t) -> std::optional<GroundCrossing> {
        if (!under(t)) {
            armed = true;
            before = t;
            return std::nullopt;
        }
        if (!armed) {
            before = t;
            return std::nullopt;
        }
        GroundCrossing c{before, t};
        for (int r = 0; r < march.halvings; ++r) {
            const float mid = 0.5f * (c.above + c.under);
            (under(mid) ? c.under : c.above) = mid;
        }
        return c;
    };
    for (int k = 0;; ++k) {
        const float t = march.first + march.step * static_cast<float>(k);
        if (!(t < march.limit)) break;
        if (const std::optional<GroundCrossing> c = look(t)) return c;
        if (!(march.step > 0.0f)) break;
    }
    if (march.lookAtLimit) return look(march.limit);
    return std::nullopt;
}

} // namespace qel
