// The boxes poses give, box overlap and rays against boxes.
#include "world/Geometry.h"

#include <glm/common.hpp>

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace qel {

// ---- Boxes ----------------------------------------------------------

Bounds TransformedBounds(const glm::mat4& model, const glm::vec3& min, const glm::vec3& max)
{
    // Min starts at +1e9 and max at -1e9, so the first transformed corner replaces both ends and
    // later corners only widen the box.
    constexpr float kEmptyBoxExtent = 1e9f;
    Bounds box{glm::vec3(kEmptyBoxExtent), glm::vec3(-kEmptyBoxExtent)};
    for (int i = 0; i < 8; ++i) {
        // Bits 0, 1 and 2 of i choose max over min for x, y and z: i = 5 (binary 101) gives
        // (max.x, min.y, max.z). All eight corners are taken, since after a rotation any of them
        // can be the extreme.
        const glm::vec3 corner((i & 1) ? max.x : min.x, (i & 2) ? max.y : min.y, (i & 4) ? max.z : min.z);
        const glm::vec3 p(model * glm::vec4(corner, 1.0f));
        box.min = glm::min(box.min, p);
        box.max = glm::max(box.max, p);
    }
    return box;
}

bool BoxesOverlap(const Bounds& a, const Bounds& b)
{
    for (int i = 0; i < 3; ++i)
        if (!(a.min[i] < b.max[i] && a.max[i] > b.min[i])) return false;
    return true;
}

// ---- Rays ---------------------------------------------------------------------

bool ClipRayToBox(const glm::vec3& origin, const glm::vec3& direction, const Bounds& box, float& t0, float& t1)
{
    for (int i = 0; i < 3; ++i) {
        // A component this small never crosses the slab's planes, so the ray lies in the slab for
        // every t or for none, and the origin decides which.
        if (std::fabs(direction[i]) < kParallelDirection) {
            if (origin[i] < box.min[i] || origin[i] > box.max[i]) return false;
            continue;
        }
        float a = (box.min[i] - origin[i]) / direction[i];
        float b = (box.max[i] - origin[i]) / direction[i];
        // A negative component makes the max plane the near one; the swap keeps a as the slab's
        // entry.
        if (a > b) std::swap(a, b);
        t0 = std::max(t0, a);
        t1 = std::min(t1, b);
    }
    return t0 <= t1;
}

bool RayEntersBox(const glm::vec3& origin, const glm::vec3& direction, float maxDistance, const Bounds& box,
                  float& distance)
{
    float enter = -std::numeric_limits<float>::infinity();
    float leave = std::numeric_limits<float>::infinity();
    // enter <= 0 rejects a box that holds the origin or lies behind it, as both give a
    // non-positive entry.
    if (!ClipRayToBox(origin, direction, box, enter, leave) || enter <= 0.0f || enter > maxDistance) return false;
    distance = enter;
    return true;
}

std::optional<float> RayHitsBox(const glm::vec3& origin, const glm::vec3& direction, const glm::vec3& boxMin,
                                const glm::vec3& boxMax)
{
    constexpr float kParallel = 1e-8f;
    float tNear = -1e30f;
    float tFar = 1e30f;
    for (int axis = 0; axis < 3; ++axis) {
        const float o = origin[axis];
        const float d = direction[axis];
        if (std::fabs(d) < kParallel) {
            if (o < boxMin[axis] || o > boxMax[axis]) return std::nullopt;
            continue;
        }
        float t1 = (boxMin[axis] - o) / d;
        float t2 = (boxMax[axis] - o) / d;
        if (t1 > t2) std::swap(t1, t2);
        tNear = std::max(tNear, t1);
        tFar = std::min(tFar, t2);
        if (tFar < tNear) return std::nullopt;
    }
    if (tFar < 0.0f) return std::nullopt;
    // An origin inside gives a negative tNear, so the exit is returned: origin 0, direction +x,
    // box x from -1 to 2 gives tNear -1 and tFar 2, hence 2.
    return tNear >= 0.0f ? tNear : tFar;
}

} // namespace qel
