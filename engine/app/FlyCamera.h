// The free-flight camera controller: right button looks, W/S/D/A/E/Q move,
// the wheel sets the speed. It reads the application's input snapshot and
// the user's mouse sensitivity, so it sits above the renderers.
#pragma once

#include "render/Camera.h"

#include <glm/glm.hpp>

namespace qel {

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
