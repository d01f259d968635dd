// Camera mathematics: the perspective Camera and the orthographic Camera2D.
#pragma once

#include <glm/glm.hpp>

namespace qel {

// The controllers keep pitch inside this range so Right() stays defined.
constexpr float kMaxPitch = 89.0f;
// World up, +Y: the cameras' and the fly controller's vertical.
constexpr glm::vec3 kWorldUp{0.0f, 1.0f, 0.0f};

// width / height, or `previous` when a side has no pixels (a minimised
// window or a collapsed panel), so a projection never gets 0 or infinity.
float ViewportAspect(float width, float height, float previous);

struct Camera
{
    glm::vec3 position{0.0f, 2.0f, 6.0f};
    float yaw = -90.0f;   // degrees; 0 looks along +X, -90 along -Z
    float pitch = 0.0f;   // degrees; positive looks up
    float fov = 60.0f;    // vertical, degrees
    float nearPlane = 0.1f;
    float farPlane = 600.0f;
    float aspect = 16.0f / 9.0f;

    glm::vec3 Forward() const;
    glm::vec3 Right() const;
    glm::mat4 View() const;
    glm::mat4 Projection() const;
    // Turns towards target without moving; pitch stays within +-kMaxPitch and
    // a target at the position changes nothing.
    void LookAt(const glm::vec3& target);
    // aspect from a viewport size; a 0-pixel side keeps the old aspect.
    void SetViewportSize(float width, float height);
};

struct Camera2D
{
    glm::vec2 position{0.0f};  // world point at the centre of the view
    float zoom = 1.0f;         // visible height in world units
    float rotation = 0.0f;     // radians, counter-clockwise

    glm::mat4 ViewProjection(float aspect) const;
    // Window pixels (origin top-left, y down) to world; rotation not applied.
    // An empty viewport maps everything to position.
    glm::vec2 ScreenToWorld(const glm::vec2& screen, const glm::vec2& viewportSize) const;
};

} // namespace qel
