// Moving the editor camera from the viewport: the right-button fly camera,
// the wheel dolly and the middle-button pan. Pure functions of the camera
// and one frame of input, so they run without a window.
#pragma once

#include "app/FlyCamera.h"
#include "render/Camera.h"

#include <glm/vec2.hpp>

namespace qel {

// The fly camera's speed limits in metres per second.
inline constexpr float kMinFlySpeed = 0.5f;
inline constexpr float kMaxFlySpeed = 200.0f;

// One frame of the fly camera while the right button flies it: mouse look
// (pitch within +-kMaxPitch), the wheel scaling the speed, and W/S, D/A,
// E/Q moving (three times as fast with the boost). Returns false, moving
// nothing, when the right button is no longer held: the flight is over.
// Reads lookDown, mouseDelta, scroll, the six directions, boost and
// mouseSensitivity of the input.
bool FlyEditorCamera(Camera& camera, float& flySpeed, const FlyCameraInput& input, float dt);

// The wheel over the image: along the view by `wheel` notches, faster with
// a faster fly speed.
void DollyCamera(Camera& camera, float flySpeed, float wheel);

// A middle-button drag by `mouseDelta` pixels slides the camera sideways
// and up so the picture follows the mouse.
void PanCamera(Camera& camera, float flySpeed, const glm::vec2& mouseDelta);

} // namespace qel
