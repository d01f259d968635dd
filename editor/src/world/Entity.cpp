// The entity's model matrix, facing direction and world box, and the
// placement record of its mesh.
#include "world/Entity.h"

#include <glm/geometric.hpp>
#include <glm/mat3x3.hpp>

#include <cfloat>
#include <cmath>

namespace qel {

namespace {

// Rz * Ry * Rx for Euler angles in degrees: X is applied first.
glm::mat3 RotationMatrix(const glm::vec3& degrees)
{
    constexpr float kRadiansPerDegree = 0.0174532924f;
    const glm::vec3 r = degrees * kRadiansPerDegree;
    const float cx = std::cos(r.x), sx = std::sin(r.x);
    const float cy = std::cos(r.y), sy = std::sin(r.y);
    const float cz = std::cos(r.z), sz = std::sin(r.z);
    // Columns, as GLM stores them.
    const glm::mat3 rx(1, 0, 0, 0, cx, sx, 0, -sx, cx);
    const glm::mat3 ry(cy, 0, -sy, 0, 1, 0, sy, 0, cy);
    const glm::mat3 rz(cz, sz, 0, -sz, cz, 0, 0, 0, 1);
    return rz * ry * rx;
}

// Keeps the matrix invertible when a scale is (nearly) zero.
float UsableScale(float s)
{
    constexpr float kZeroScaleReplacement = 0.001f;
    return std::fabs(s) < FLT_EPSILON ? kZeroScaleReplacement : s;
}

} // namespace

glm::mat4 Entity::ModelMatrix() const
{
    const glm::mat3 r = RotationMatrix(rotation);
    glm::mat4 m(1.0f);
    for (int c = 0; c < 3; ++c) m[c] = glm::vec4(r[c] * UsableScale(scale[c]), 0.0f);
    m[3] = glm::vec4(position, 1.0f);
    return m;
}

glm::vec3 Entity::Forward() const
{
    return glm::normalize(-RotationMatrix(rotation)[2]);
}

Bounds Entity::WorldBounds(const Entity& e, BoxKind kind)
{
    const BoxPose pose = PoseOf(e, kind);
    return TransformedBounds(e.ModelMatrix(), pose.localMin, pose.localMax);
}

const MeshPlacement& MeshPlacementOf(const Entity& e, const glm::vec3& min, const glm::vec3& max)
{
    MeshPlacement& placement = e.placement;
    const BoxPose pose{e.position, e.rotation, e.scale, min, max};
    if (placement.made && SamePose(placement.pose, pose)) return placement;
    placement.pose = pose;
    placement.copy = MeshInstance(e.ModelMatrix());
    placement.box = TransformedBounds(placement.copy.model, min, max);
    placement.made = true;
    return placement;
}

} // namespace qel
