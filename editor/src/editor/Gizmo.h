// The transform gizmo over the viewport image: move, rotate and scale
// handles in world or local axes with snapping, hit-tested against the
// mouse and drawn with an ImDrawList. A drag always works from the matrix
// and mouse ray of its press, so the matrix changes only while a drag moves
// it and never drifts. Also the decomposition of an entity's model matrix.
#pragma once

#include "editor/ViewportPicking.h"
#include "render/Camera.h"

#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include <array>
#include <optional>

struct ImDrawList;

namespace qel {

// ---- Types -----------------------------------------------------------------

enum class GizmoOperation { Translate, Rotate, Scale };

// The handle under the mouse or being dragged. A plane is named after its
// normal (PlaneX moves in Y and Z).
enum class GizmoPart {
    None,
    AxisX, AxisY, AxisZ,
    PlaneX, PlaneY, PlaneZ,
    RingX, RingY, RingZ,
    RingScreen,
};

// Position, Euler angles in degrees (X applied first) and scale.
struct Transform
{
    glm::vec3 position{0.0f};
    glm::vec3 rotation{0.0f};
    glm::vec3 scale{1.0f};
};

// The camera (its aspect is taken from the image) and the image it draws into.
struct GizmoView
{
    Camera camera;
    ViewportRect image;
};

// Where the gizmo stands this frame: its centre, its three unit axes in
// world space, the world length of an axis and their screen images.
struct GizmoGeometry
{
    bool visible = false;
    glm::vec3 origin{0.0f};
    glm::vec3 axes[3];
    float length = 1.0f;       // world metres of one axis
    glm::vec2 screenOrigin{0.0f};
    float screenLength = 0.0f;  // pixels of one axis seen side on
};

// The mouse as the gizmo reads it for one frame.
struct GizmoInput
{
    glm::vec2 mouse{0.0f};
    bool pressed = false;    // the left button went down this frame
    bool down = false;       // the left button is held
    bool canHover = true;    // nothing else (an item, a window) has the mouse
};

// Everything a drag needs, taken when the button went down.
struct GizmoDrag
{
    GizmoOperation operation = GizmoOperation::Translate;
    GizmoPart part = GizmoPart::None;
    glm::mat4 start{1.0f};
    GizmoGeometry geometry;
    glm::vec3 planeNormal{0.0f, 1.0f, 0.0f};
    glm::vec3 startHit{0.0f};
};

// ---- Public functions ------------------------------------------------------

// Whether a screen point lies inside a convex quad of either winding.
bool InsideConvexQuad(const glm::vec2& p, const std::array<glm::vec2, 4>& quad);

// The inverse of Entity::ModelMatrix (T * Rz * Ry * Rx * S): X and Z in
// [-180, 180], Y in [-90, 90], scales positive.
Transform DecomposeTransform(const glm::mat4& matrix);

// The gizmo's placement for a model matrix. Scale handles always follow the
// object's own axes; the others follow them when `local` is set.
GizmoGeometry ComputeGizmoGeometry(const GizmoView& view, const glm::mat4& matrix, GizmoOperation operation,
                                   bool local);

// The handle under a screen point, GizmoPart::None when none is near.
GizmoPart HitTestGizmo(const GizmoView& view, const GizmoGeometry& geometry, GizmoOperation operation,
                       const glm::vec2& mouse);

// Starts dragging `part` from the mouse's point on the handle's plane; none
// when the mouse ray does not meet that plane.
std::optional<GizmoDrag> BeginGizmoDrag(const GizmoView& view, const GizmoGeometry& geometry,
                                        GizmoOperation operation, GizmoPart part, const glm::mat4& matrix,
                                        const glm::vec2& mouse);

// The matrix for the mouse at `mouse` during a drag. snap > 0 rounds the
// move (metres), turn (degrees) or scale factor to multiples of it. A drag
// that has not moved by a step gives the start matrix bit for bit.
glm::mat4 DragGizmo(const GizmoDrag& drag, const GizmoView& view, const glm::vec2& mouse, float snap);

// ---- The gizmo -------------------------------------------------------------

// Hover and drag state between frames.
class Gizmo
{
public:
    // One frame: hover, start, continue or end a drag on `matrix`, and draw
    // into drawList (nothing when it is null). Writes `matrix` only while a
    // drag is in progress; returns whether one is.
    bool Manipulate(const GizmoView& view, GizmoOperation operation, bool local, float snap, glm::mat4& matrix,
                    const GizmoInput& input, ImDrawList* drawList);
    // Drops a drag, as when the object it moved is gone.
    void Cancel();

    bool IsOver() const { return m_Hovered != GizmoPart::None; }
    bool IsUsing() const { return m_Drag.has_value(); }

private:
    GizmoPart m_Hovered = GizmoPart::None;
    std::optional<GizmoDrag> m_Drag;
};

} // namespace qel
