// The view cube in a corner of the viewport: a small cube turned the way the
// camera looks. Dragging on it orbits the camera around the point a fixed
// distance ahead; a click on a face turns the camera to look at that face.
// The camera never looks straight up or down, and keeps its heading when
// turned to the top or bottom face.
#pragma once

#include "render/Camera.h"

#include <glm/vec2.hpp>

struct ImDrawList;

namespace qel {

// ---- Types -----------------------------------------------------------------

// A face of the cube, named after its outward normal.
enum class CubeFace { None = -1, PosX, NegX, PosY, NegY, PosZ, NegZ };

// The mouse as the cube reads it for one frame.
struct ViewCubeInput
{
    glm::vec2 mouse{0.0f};
    bool pressed = false;  // the left button went down this frame
    bool down = false;     // the left button is held
    bool canHover = true;  // nothing else has the mouse
};

// ---- Public functions ------------------------------------------------------

// The front face under a screen point of the cube square at `corner` with
// side `size`, seen the way `camera` looks.
CubeFace ViewCubeFaceAt(const Camera& camera, const glm::vec2& corner, float size, const glm::vec2& mouse);

// Turns the camera by the given degrees around the point `distance` ahead
// of it; pitch stays within +-kMaxPitch.
void OrbitCamera(Camera& camera, float distance, float yawDegrees, float pitchDegrees);

// Puts the camera on the side of `face`, looking at the point `distance`
// ahead of it. The top and bottom faces give a pitch of -+kMaxPitch and
// keep the heading.
void LookAtFace(Camera& camera, float distance, CubeFace face);

// ---- The view cube ---------------------------------------------------------

// Press, drag and hover state between frames.
class ViewCube
{
public:
    // One frame of the cube in the square at `corner` with side `size`:
    // orbits or turns `camera` and draws into drawList (nothing when null).
    // Returns whether the camera changed.
    bool Manipulate(Camera& camera, float distance, const glm::vec2& corner, float size, const ViewCubeInput& input,
                    ImDrawList* drawList);

private:
    bool m_Pressed = false;   // the button went down on the cube
    bool m_Dragged = false;   // and has moved far enough to orbit
    glm::vec2 m_LastMouse{0.0f};
    glm::vec2 m_PressMouse{0.0f};
    CubeFace m_Hovered = CubeFace::None;
};

} // namespace qel
