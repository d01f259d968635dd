// Camera mathematics: the perspective Camera, the orthographic Camera2D and
// the free-flight controller.
#pragma once

#include <glm/glm.hpp>

namespace qel {

// The controllers keep pitch inside this range so Right() stays defined.
constexpr float kMaxPitch = 89.0f;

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

// One frame of device state as the fly controller reads it.
struct FlyCameraInput
{
    bool lookPressed = false;  // right mouse button went down this frame
    bool lookDown = false;     // right mouse button is held
    glm::vec2 mouseDelta{0.0f};
    float scroll = 0.0f;
    bool forward = false, back = false, right = false, left = false, up = false, down = false;
    bool boost = false;
    float mouseSensitivity = 1.0f;  // the user's setting
};

// The application's input snapshot as the fly controllers read it: the
// right button looks, W/S/D/A/E/Q move, Left Shift boosts, with the user's
// mouse sensitivity.
FlyCameraInput ReadFlyCameraInput();

// The direction the held move keys ask for, in world space: the camera's
// forward and right plus world up and down, not normalised (zero when none).
glm::vec3 FlyMoveDirection(const Camera& camera, const FlyCameraInput& input);

// What the controller asks of the cursor after a frame.
enum class CursorRequest { None, Capture, Release };

struct FlyCameraController
{
    float speed = 10.0f;  // units per second, wheel-adjusted within kMinSpeed..kMaxSpeed
    float lookSensitivity = 0.12f;
    float boostMultiplier = 4.0f;
    bool looking = false;

    static constexpr float kMinSpeed = 0.5f;
    static constexpr float kMaxSpeed = 200.0f;

    CursorRequest Update(Camera& camera, const FlyCameraInput& input, float dt);
    // One frame from the application's input snapshot and the user's mouse
    // sensitivity; captures or releases the cursor as the right button asks.
    void Update(Camera& camera, float dt);
};

} // namespace qel
