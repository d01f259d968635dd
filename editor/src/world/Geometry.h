// The geometry the editor and the game share on a level: boxes in world
// space, what an entity's box is made from (its pose) and the box that pose
// gives, the overlap of two boxes, and rays against boxes: the game's
// segment test and picking's slab test.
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

} // namespace qel
