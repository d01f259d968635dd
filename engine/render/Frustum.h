// The volume a clip matrix can see, as six planes, and the test that tells a
// box wholly outside it, so draw passes skip what cannot reach the picture.
#pragma once

#include <glm/glm.hpp>

namespace qel {

// The six planes (a, b, c, d) of a clip matrix, normalised by |(a, b, c)|:
// left, right, bottom, top, near, far. A point p is inside a plane when
// a*p.x + b*p.y + c*p.z + d >= 0.
struct Frustum
{
    glm::vec4 planes[6];
};
Frustum ExtractFrustum(const glm::mat4& clip);

// True when the box lies wholly outside one plane by more than margin
// (world units); a box with a value that is not a number is never outside.
bool BoxOutsideFrustum(const Frustum& frustum, const glm::vec3& min, const glm::vec3& max, float margin = 0.0f);

} // namespace qel
