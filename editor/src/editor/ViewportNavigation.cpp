// The editor camera's fly, dolly and pan moves.
#include "editor/ViewportNavigation.h"

#include <glm/geometric.hpp>

#include <algorithm>

namespace qel {

bool FlyEditorCamera(Camera& camera, float& flySpeed, const FlyCameraInput& input, float dt)
{
    constexpr float kLookDegreesPerPixel = 0.12f;
    constexpr float kWheelUp = 1.25f;
    constexpr float kWheelDown = 0.8f;
    constexpr float kBoost = 3.0f;
    // Once the button is released nothing is read or changed, and false tells the caller the
    // flight is over.
    if (!input.lookDown) return false;
    const float k = kLookDegreesPerPixel * input.mouseSensitivity;
    camera.yaw += input.mouseDelta.x * k;
    // A downward mouse move (positive delta y) lowers the pitch.
    camera.pitch = std::clamp(camera.pitch - input.mouseDelta.y * k, -kMaxPitch, kMaxPitch);
    if (input.scroll != 0.0f)
        flySpeed = std::clamp(flySpeed * (input.scroll > 0.0f ? kWheelUp : kWheelDown), kMinFlySpeed, kMaxFlySpeed);
    const glm::vec3 move = FlyMoveDirection(camera, input);
    if (move != glm::vec3(0.0f))
        camera.position += glm::normalize(move) * flySpeed * (input.boost ? kBoost : 1.0f) * dt;
    return true;
}

void DollyCamera(Camera& camera, float flySpeed, float wheel)
{
    constexpr float kSpeedShare = 0.25f;
    constexpr float kMinStep = 1.0f;
    // The step per notch is a quarter of the fly speed, never under 1 metre: at speed 2 a notch
    // moves 1 m, at 20 it moves 5 m.
    camera.position += camera.Forward() * wheel * std::max(kSpeedShare * flySpeed, kMinStep);
}

void PanCamera(Camera& camera, float flySpeed, const glm::vec2& mouseDelta)
{
    constexpr float kMetresPerPixelPerSpeed = 0.004f;
    const float k = kMetresPerPixelPerSpeed * flySpeed;
    const glm::vec3 right = camera.Right();
    // up is built from right and forward, so a pan stays in the picture's plane even when the
    // camera is pitched.
    const glm::vec3 up = glm::normalize(glm::cross(right, camera.Forward()));
    camera.position -= right * mouseDelta.x * k;
    camera.position += up * mouseDelta.y * k;
}

} // namespace qel
