// Camera mathematics: perspective and 2D view matrices.
#include "render/Camera.h"

#include <glm/gtc/matrix_transform.hpp>

#include <algorithm>
#include <cmath>

namespace qel {

namespace {

// The 2D depth range: world z in -10..10 stays visible.
constexpr float k2DDepth = 10.0f;

} // namespace

// Each side is tested with a negated comparison so that a NaN side also keeps `previous`, since
// NaN > 0 is false; for example 1280x0 returns `previous`, while 1280x720 returns 1.777….
float ViewportAspect(float width, float height, float previous)
{
    if (!(width > 0.0f) || !(height > 0.0f)) return previous;
    return width / height;
}

// Yaw turns about +Y and pitch lifts from the horizontal plane; yaw -90 and pitch 0 give (cos
// 0·cos -90, sin 0, cos 0·sin -90) = (0, 0, -1).
glm::vec3 Camera::Forward() const
{
    const float y = glm::radians(yaw);
    const float p = glm::radians(pitch);
    return glm::normalize(glm::vec3(std::cos(p) * std::cos(y), std::sin(p), std::cos(p) * std::sin(y)));
}

// Forward crossed with world up points to the right of the heading; forward -Z gives +X.
glm::vec3 Camera::Right() const
{
    return glm::normalize(glm::cross(Forward(), kWorldUp));
}

glm::mat4 Camera::View() const
{
    return glm::lookAt(position, position + Forward(), kWorldUp);
}

glm::mat4 Camera::Projection() const
{
    return glm::perspective(glm::radians(fov), aspect, nearPlane, farPlane);
}

void Camera::LookAt(const glm::vec3& target)
{
    const glm::vec3 offset = target - position;
    // A zero offset has no direction, and normalize would divide by zero.
    if (glm::dot(offset, offset) == 0.0f) return;
    const glm::vec3 d = glm::normalize(offset);
    // d.y is clamped before asin because rounding can push it just past ±1, where asin returns
    // NaN.
    pitch = std::clamp(glm::degrees(std::asin(std::clamp(d.y, -1.0f, 1.0f))), -kMaxPitch, kMaxPitch);
    // Straight up or down has no heading of its own: keep the current yaw.
    if (d.x != 0.0f || d.z != 0.0f) yaw = glm::degrees(std::atan2(d.z, d.x));
}

void Camera::SetViewportSize(float width, float height)
{
    aspect = ViewportAspect(width, height, aspect);
}

glm::mat4 Camera2D::ViewProjection(float aspect) const
{
    // The ortho box is `zoom` tall and zoom·aspect wide, centred on the camera; zoom 10 with
    // aspect 2 spans x -10..10 and y -5..5.
    const float halfHeight = zoom * 0.5f;
    const float halfWidth = zoom * aspect * 0.5f;
    const glm::mat4 projection = glm::ortho(-halfWidth, halfWidth, -halfHeight, halfHeight, -k2DDepth, k2DDepth);
    const glm::mat4 model = glm::rotate(glm::translate(glm::mat4(1.0f), glm::vec3(position, 0.0f)), rotation,
                                        glm::vec3(0.0f, 0.0f, 1.0f));
    // The inverse of the camera's translate-then-rotate placement moves world points into camera
    // space.
    return projection * glm::inverse(model);
}

glm::vec2 Camera2D::ScreenToWorld(const glm::vec2& screen, const glm::vec2& viewportSize) const
{
    if (!(viewportSize.x > 0.0f) || !(viewportSize.y > 0.0f)) return position;
    const float aspect = viewportSize.x / viewportSize.y;
    // Pixels map to -1..1 with y flipped, then scale by the half extents; an 800x600 viewport with
    // zoom 6 sends pixel (800, 0) to position + (4, 3).
    return {position.x + 0.5f * zoom * aspect * (2.0f * screen.x / viewportSize.x - 1.0f),
            position.y + 0.5f * zoom * (1.0f - 2.0f * screen.y / viewportSize.y)};
}

} // namespace qel
