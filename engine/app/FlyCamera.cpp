// The fly controller: look, move and wheel speed from one frame of input.
#include "app/FlyCamera.h"

#include "app/Application.h"
#include "core/Input.h"

#include <GLFW/glfw3.h>

#include <algorithm>

namespace qel {

namespace {

// One wheel notch scales speed by 1.2, and the down factor is about its inverse, so a speed of 10
// goes to 12 and back to about 10.
constexpr float kWheelUpFactor = 1.2f;
constexpr float kWheelDownFactor = 0.8333333f;

} // namespace

CursorRequest FlyCameraController::Update(Camera& camera, const FlyCameraInput& input, float dt)
{
    CursorRequest request = CursorRequest::None;
    // The request compares the held button with last frame's looking before that flag is
    // overwritten: a press asks for capture, and letting go after looking asks for release.
    if (input.lookPressed) request = CursorRequest::Capture;
    if (looking && !input.lookDown) request = CursorRequest::Release;
    looking = input.lookDown;

    if (looking) {
        const float k = input.mouseSensitivity * lookSensitivity;
        camera.yaw += input.mouseDelta.x * k;
        // A positive y delta lowers the pitch, which stays within ±kMaxPitch however far the mouse
        // moves.
        camera.pitch = std::clamp(camera.pitch - input.mouseDelta.y * k, -kMaxPitch, kMaxPitch);
        // The wheel sets speed only while looking, and speed stays within kMinSpeed..kMaxSpeed, so
        // 200 × 1.2 stays 200.
        if (input.scroll != 0.0f) {
            speed = std::clamp(speed * (input.scroll > 0.0f ? kWheelUpFactor : kWheelDownFactor), kMinSpeed,
                               kMaxSpeed);
        }
    }

    const glm::vec3 move = FlyMoveDirection(camera, input);

    // Opposite keys cancel to a zero vector, which cannot be normalised and so moves nothing.
    // Normalising keeps diagonals as fast as one key, e.g. 10 × 4 = 40 units per second with
    // boost.
    if (glm::length(move) > 0.0f) {
        const float velocity = speed * (input.boost ? boostMultiplier : 1.0f);
        camera.position += glm::normalize(move) * velocity * dt;
    }
    return request;
}

glm::vec3 FlyMoveDirection(const Camera& camera, const FlyCameraInput& input)
{
    const glm::vec3 forward = camera.Forward();
    const glm::vec3 right = camera.Right();
    glm::vec3 move(0.0f);
    if (input.forward) move += forward;
    if (input.back) move -= forward;
    if (input.right) move += right;
    if (input.left) move -= right;
    if (input.up) move += kWorldUp;
    if (input.down) move -= kWorldUp;
    return move;
}

FlyCameraInput ReadFlyCameraInput()
{
    FlyCameraInput input;
    input.lookPressed = Input::MousePressed(GLFW_MOUSE_BUTTON_RIGHT);
    input.lookDown = Input::MouseDown(GLFW_MOUSE_BUTTON_RIGHT);
    input.mouseDelta = Input::MouseDelta();
    input.scroll = Input::ScrollDelta();
    input.forward = Input::KeyDown(GLFW_KEY_W);
    input.back = Input::KeyDown(GLFW_KEY_S);
    input.right = Input::KeyDown(GLFW_KEY_D);
    input.left = Input::KeyDown(GLFW_KEY_A);
    input.up = Input::KeyDown(GLFW_KEY_E);
    input.down = Input::KeyDown(GLFW_KEY_Q);
    input.boost = Input::KeyDown(GLFW_KEY_LEFT_SHIFT);
    // Without a running application the sensitivity keeps its default of 1.
    if (g_App != nullptr) input.mouseSensitivity = g_App->settings.mouseSensitivity;
    return input;
}

void FlyCameraController::Update(Camera& camera, float dt)
{
    const CursorRequest request = Update(camera, ReadFlyCameraInput(), dt);
    // The cursor's capture is changed only when the controller asks, not every frame.
    if (request != CursorRequest::None) Input::SetMouseCaptured(request == CursorRequest::Capture);
}

} // namespace qel
