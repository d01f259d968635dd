// Plane extraction from a clip matrix and the box test.
#include "render/Frustum.h"

namespace qel {

Frustum ExtractFrustum(const glm::mat4& clip)
{
    const auto row = [&clip](int i) { return glm::vec4(clip[0][i], clip[1][i], clip[2][i], clip[3][i]); };
    const glm::vec4 r3 = row(3);
    Frustum f;
    for (int axis = 0; axis < 3; ++axis) {
        f.planes[axis * 2] = r3 + row(axis);
        f.planes[axis * 2 + 1] = r3 - row(axis);
    }
    for (glm::vec4& p : f.planes) p /= glm::length(glm::vec3(p));
    return f;
}

bool BoxOutsideFrustum(const Frustum& frustum, const glm::vec3& min, const glm::vec3& max, float margin)
{
    for (const glm::vec4& p : frustum.planes) {
        // The corner furthest along the plane's normal.
        const glm::vec3 corner(p.x > 0.0f ? max.x : min.x, p.y > 0.0f ? max.y : min.y, p.z > 0.0f ? max.z : min.z);
        if (p.x * corner.x + p.y * corner.y + p.z * corner.z + p.w < -margin) return true;
    }
    return false;
}

} // namespace qel
