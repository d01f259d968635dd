// The transform gizmo: decomposition, placement, hit-testing, drag maths
// and drawing.
#include "editor/Gizmo.h"

#include <imgui.h>

#include <glm/geometric.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/mat3x3.hpp>
#include <glm/trigonometric.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace qel {

namespace {

// One axis is this fraction of the image's height long on the screen.
constexpr float kSizeOfImageHeight = 0.14f;
// The mouse takes a handle within this many pixels of it.
constexpr float kHitPixels = 8.0f;
// Axes seen nearly end on are too short to grab and are hidden.
constexpr float kMinAxisOfLength = 0.2f;
// Planes seen nearly edge on are hidden.
constexpr float kMinPlaneFacing = 0.2f;
// A plane handle spans this part of each of its axes.
constexpr float kPlaneFrom = 0.2f;
// A plane handle covers the stretch from 0.2 to 0.45 of each of its two axes; with a 1 m axis it
// is a 0.25 m square starting 0.2 m from the centre, which leaves the outer part of each axis free
// to grab.
constexpr float kPlaneTo = 0.45f;
// The screen ring lies just outside the axis rings.
constexpr float kScreenRingScale = 1.15f;
// Each whole ring, and the screen circle, is drawn with 48 pieces of 7.5 degrees each.
constexpr int kRingSegments = 48;
// A scale drag never turns the object inside out.
constexpr float kMinScaleFactor = 0.001f;

// Screen segments of a polyline.
using Segments = std::vector<std::array<glm::vec2, 2>>;

// These range tests, AxisIndex and Part all rely on each X, Y, Z trio being consecutive
// enumerators in GizmoPart.
bool IsAxis(GizmoPart p) { return p >= GizmoPart::AxisX && p <= GizmoPart::AxisZ; }
bool IsPlane(GizmoPart p) { return p >= GizmoPart::PlaneX && p <= GizmoPart::PlaneZ; }
bool IsRing(GizmoPart p) { return p >= GizmoPart::RingX && p <= GizmoPart::RingZ; }

// 0, 1 or 2 for the X, Y or Z member of a group of parts.
int AxisIndex(GizmoPart p)
{
    // Any part that is neither an axis nor a plane is measured from RingX, so callers must deal
    // with RingScreen and None before asking.
    if (IsAxis(p)) return static_cast<int>(p) - static_cast<int>(GizmoPart::AxisX);
    if (IsPlane(p)) return static_cast<int>(p) - static_cast<int>(GizmoPart::PlaneX);
    return static_cast<int>(p) - static_cast<int>(GizmoPart::RingX);
}

GizmoPart Part(GizmoPart first, int axis)
{
    // The inverse of AxisIndex: Part(GizmoPart::PlaneX, 2) gives PlaneZ.
    return static_cast<GizmoPart>(static_cast<int>(first) + axis);
}

float Snap(float value, float step)
{
    // A step of zero or less turns snapping off; 0.37 with step 0.25 gives round(1.48) = 1, so
    // 0.25.
    return step > 0.0f ? std::round(value / step) * step : value;
}

glm::vec3 ToCamera(const GizmoView& view, const glm::vec3& origin)
{
    return glm::normalize(view.camera.position - origin);
}

std::optional<glm::vec2> Project(const GizmoView& view, const glm::vec3& p)
{
    return ProjectToViewport(view.camera, view.image, p);
}

float DistanceToSegment(const glm::vec2& p, const glm::vec2& a, const glm::vec2& b)
{
    const glm::vec2 ab = b - a;
    const float len2 = glm::dot(ab, ab);
    // The mouse is projected onto the segment with t clamped to 0..1, so points past an end
    // measure to that end; a zero-length segment measures to a. Example: a (0,0), b (10,0), p
    // (15,3) gives t 1.5, clamped to 1, so the distance is √34, about 5.83 px.
    const float t = len2 > 0.0f ? std::clamp(glm::dot(p - a, ab) / len2, 0.0f, 1.0f) : 0.0f;
    return glm::length(p - (a + ab * t));
}

float DistanceToSegments(const glm::vec2& p, const Segments& segments)
{
    // With no segments the result stays far above kHitPixels, so a fully hidden ring can never be
    // picked.
    float best = 1e30f;
    for (const auto& s : segments) best = std::min(best, DistanceToSegment(p, s[0], s[1]));
    return best;
}

// The screen end of axis k, none when it is behind the camera or seen end on.
std::optional<glm::vec2> AxisEnd(const GizmoView& view, const GizmoGeometry& g, int k)
{
    const std::optional<glm::vec2> end = Project(view, g.origin + g.axes[k] * g.length);
    // An axis whose projection is shorter than 0.2 of the screen length is dropped. With a 100 px
    // screen length, an end 15 px from the centre hides that axis for both drawing and
    // hit-testing.
    if (!end || glm::length(*end - g.screenOrigin) < kMinAxisOfLength * g.screenLength) return std::nullopt;
    return end;
}

// The screen quad of the plane handle with normal k, none when edge on.
std::optional<std::array<glm::vec2, 4>> PlaneQuad(const GizmoView& view, const GizmoGeometry& g, int k)
{
    // A facing below 0.2 means the view is within about 12 degrees of the plane's edge.
    if (std::fabs(glm::dot(g.axes[k], ToCamera(view, g.origin))) < kMinPlaneFacing) return std::nullopt;
    // The plane with normal k is spanned by the other two axes in cyclic order; normal X gives Y
    // and Z.
    const glm::vec3 a = g.axes[(k + 1) % 3] * g.length;
    const glm::vec3 b = g.axes[(k + 2) % 3] * g.length;
    const float corners[4][2] = {{kPlaneFrom, kPlaneFrom}, {kPlaneTo, kPlaneFrom}, {kPlaneTo, kPlaneTo},
                                 {kPlaneFrom, kPlaneTo}};
    std::array<glm::vec2, 4> quad;
    for (int i = 0; i < 4; ++i) {
        const std::optional<glm::vec2> p = Project(view, g.origin + a * corners[i][0] + b * corners[i][1]);
        // If any one corner is behind the camera, the whole quad is dropped.
        if (!p) return std::nullopt;
        quad[static_cast<std::size_t>(i)] = *p;
    }
    return quad;
}

// The half of ring k that faces the camera, as screen segments.
Segments RingSegments(const GizmoView& view, const GizmoGeometry& g, int k)
{
    const glm::vec3 u = g.axes[(k + 1) % 3];
    const glm::vec3 v = g.axes[(k + 2) % 3];
    const glm::vec3 toCamera = ToCamera(view, g.origin);
    Segments segments;
    std::optional<glm::vec2> previous;
    // The loop runs to kRingSegments inclusive, so the last point repeats angle 0 and the ring
    // closes.
    for (int i = 0; i <= kRingSegments; ++i) {
        const float angle = glm::two_pi<float>() * static_cast<float>(i) / kRingSegments;
        const glm::vec3 offset = (std::cos(angle) * u + std::sin(angle) * v) * g.length;
        std::optional<glm::vec2> p;
        // Only points on the camera's side of the centre are kept. The small negative tolerance
        // lets the half ring reach its silhouette. A dropped point breaks the polyline, because a
        // segment needs two consecutive kept points.
        if (glm::dot(offset, toCamera) >= -0.02f * g.length) p = Project(view, g.origin + offset);
        if (p && previous) segments.push_back({*previous, *p});
        previous = p;
    }
    return segments;
}

float ScreenRingRadius(const GizmoGeometry& g)
{
    return g.screenLength * kScreenRingScale;
}

// Where the mouse ray meets the plane through origin with normal n.
std::optional<glm::vec3> MousePlaneHit(const GizmoView& view, const glm::vec2& mouse, const glm::vec3& origin,
                                       const glm::vec3& n)
{
    const std::optional<Ray> ray = ViewportRay(view.camera, view.image, mouse);
    if (!ray) return std::nullopt;
    // A ray that runs along the plane (|denom| below 1e-6), or a plane behind the ray's start (t <
    // 0), gives no hit.
    const float denom = glm::dot(ray->direction, n);
    if (std::fabs(denom) < 1e-6f) return std::nullopt;
    const float t = glm::dot(origin - ray->origin, n) / denom;
    if (t < 0.0f) return std::nullopt;
    return ray->origin + ray->direction * t;
}

// The plane a handle is dragged on: through the gizmo's centre, facing the
// camera as squarely as the handle allows.
std::optional<glm::vec3> DragPlaneNormal(const GizmoView& view, const GizmoGeometry& g, GizmoPart part)
{
    const glm::vec3 toCamera = ToCamera(view, g.origin);
    // The screen ring turns about the line of sight. Planes and axis rings are dragged in the
    // plane normal to their own axis.
    if (part == GizmoPart::RingScreen) return toCamera;
    const glm::vec3 axis = g.axes[AxisIndex(part)];
    if (IsPlane(part) || IsRing(part)) return axis;
    // For an axis, the camera direction loses its component along the axis, so the plane contains
    // the axis and faces the camera as squarely as possible. When the camera looks straight down
    // the axis, nothing is left and no drag can start.
    const glm::vec3 n = toCamera - axis * glm::dot(toCamera, axis);
    if (glm::length(n) < 1e-4f) return std::nullopt;
    return glm::normalize(n);
}

// ---- Drawing ---------------------------------------------------------------

ImVec2 V(const glm::vec2& p) { return ImVec2(p.x, p.y); }

ImU32 AxisColor(int k, bool highlighted, float alpha = 1.0f)
{
    static const glm::vec3 kColors[3] = {{0.93f, 0.26f, 0.26f}, {0.40f, 0.85f, 0.25f}, {0.26f, 0.50f, 0.96f}};
    // X, Y and Z are red, green and blue; a highlighted part of any axis turns the same yellow.
    const glm::vec3 c = highlighted ? glm::vec3(1.0f, 0.84f, 0.2f) : kColors[k];
    return ImGui::ColorConvertFloat4ToU32(ImVec4(c.r, c.g, c.b, alpha));
}

void DrawAxes(ImDrawList* dl, const GizmoView& view, const GizmoGeometry& g, GizmoOperation op, GizmoPart hot)
{
    // These sizes are fixed pixels and do not follow the editor's Unit.
    constexpr float kThickness = 3.0f;
    constexpr float kArrowLength = 12.0f;
    constexpr float kArrowHalfWidth = 6.0f;
    constexpr float kBoxHalf = 5.0f;
    for (int k = 0; k < 3; ++k) {
        const std::optional<glm::vec2> end = AxisEnd(view, g, k);
        if (!end) continue;
        const ImU32 colour = AxisColor(k, hot == Part(GizmoPart::AxisX, k));
        dl->AddLine(V(g.screenOrigin), V(*end), colour, kThickness);
        // Scale ends each axis in a square box; the other operations end it in an arrow.
        if (op == GizmoOperation::Scale) {
            dl->AddRectFilled(V(*end - glm::vec2(kBoxHalf)), V(*end + glm::vec2(kBoxHalf)), colour);
            continue;
        }
        const glm::vec2 dir = glm::normalize(*end - g.screenOrigin);
        const glm::vec2 side(-dir.y, dir.x);
        // The arrow's tip lies kArrowLength pixels beyond the axis end, and its base crosses the
        // end perpendicular to the axis.
        dl->AddTriangleFilled(V(*end + dir * kArrowLength), V(*end + side * kArrowHalfWidth),
                              V(*end - side * kArrowHalfWidth), colour);
    }
}

void DrawPlanes(ImDrawList* dl, const GizmoView& view, const GizmoGeometry& g, GizmoPart hot)
{
    for (int k = 0; k < 3; ++k) {
        const std::optional<std::array<glm::vec2, 4>> quad = PlaneQuad(view, g, k);
        if (!quad) continue;
        const bool h = hot == Part(GizmoPart::PlaneX, k);
        dl->AddQuadFilled(V((*quad)[0]), V((*quad)[1]), V((*quad)[2]), V((*quad)[3]), AxisColor(k, h, 0.35f));
        dl->AddQuad(V((*quad)[0]), V((*quad)[1]), V((*quad)[2]), V((*quad)[3]), AxisColor(k, h, 0.85f), 1.5f);
    }
}

void DrawRings(ImDrawList* dl, const GizmoView& view, const GizmoGeometry& g, GizmoPart hot)
{
    constexpr float kThickness = 3.0f;
    const bool screenHot = hot == GizmoPart::RingScreen;
    // Only the highlight colour is taken from AxisColor here; the index 0 matters only because the
    // highlighted colour is the same for every axis.
    const ImU32 screenColour = screenHot ? AxisColor(0, true) : IM_COL32(220, 220, 220, 200);
    dl->AddCircle(V(g.screenOrigin), ScreenRingRadius(g), screenColour, kRingSegments, 2.0f);
    for (int k = 0; k < 3; ++k) {
        const ImU32 colour = AxisColor(k, hot == Part(GizmoPart::RingX, k));
        for (const auto& s : RingSegments(view, g, k)) dl->AddLine(V(s[0]), V(s[1]), colour, kThickness);
    }
}

void DrawGizmo(ImDrawList* dl, const GizmoView& view, const GizmoGeometry& g, GizmoOperation op, GizmoPart hot)
{
    // Rotate shows only rings. Translate draws its planes first, so the axes lie on top. Scale
    // shows axes alone.
    if (op == GizmoOperation::Rotate) {
        DrawRings(dl, view, g, hot);
    } else {
        if (op == GizmoOperation::Translate) DrawPlanes(dl, view, g, hot);
        DrawAxes(dl, view, g, op, hot);
    }
    dl->AddCircleFilled(V(g.screenOrigin), 4.0f, IM_COL32(255, 255, 255, 230));
}

} // namespace

// ---- Screen geometry -------------------------------------------------------

bool InsideConvexQuad(const glm::vec2& p, const std::array<glm::vec2, 4>& quad)
{
    int sign = 0;
    for (std::size_t i = 0; i < quad.size(); ++i) {
        const glm::vec2 a = quad[i];
        const glm::vec2 b = quad[(i + 1) % quad.size()];
        // The 2D cross product gives the side of edge a→b that p lies on. Matching signs on every
        // edge mean inside, whichever way the quad winds. A zero is skipped, so a point on an
        // edge's line counts as inside.
        const float cross = (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x);
        const int s = cross > 0.0f ? 1 : (cross < 0.0f ? -1 : 0);
        if (s == 0) continue;
        if (sign == 0) sign = s;
        else if (s != sign) return false;
    }
    return true;
}

// ---- Decomposition ---------------------------------------------------------

Transform DecomposeTransform(const glm::mat4& m)
{
    Transform t;
    t.position = glm::vec3(m[3]);
    glm::vec3 c[3];
    for (int i = 0; i < 3; ++i) {
        const glm::vec3 column(m[i]);
        // The scale is each basis column's length, so negative scale cannot come out of this. A
        // zero column leaves a zero rotation column rather than dividing by zero.
        t.scale[i] = glm::length(column);
        c[i] = t.scale[i] > 0.0f ? column / t.scale[i] : glm::vec3(0.0f);
    }
    // R = Rz * Ry * Rx: row 2 of column 0 is -sin(y).
    const float sy = std::clamp(-c[0].z, -1.0f, 1.0f);
    // The clamp keeps asin defined when rounding pushes the entry just past ±1.
    const float y = std::asin(sy);
    float x, z;
    if (std::fabs(sy) < 0.9999999f) {
        // Example: a pure 90 degree turn about Z has column 0 equal to (0,1,0). That gives sy 0,
        // so y is 0, z = atan2(1,0) = 90 and x = atan2(0,1) = 0.
        x = std::atan2(c[1].z, c[2].z);
        z = std::atan2(c[0].y, c[0].x);
    } else {
        // Gimbal lock: only x - z (or x + z) is defined; put it all in x.
        z = 0.0f;
        x = std::atan2(-c[2].y, c[1].y);
    }
    t.rotation = glm::degrees(glm::vec3(x, y, z));
    return t;
}

// ---- Placement and hit-testing ---------------------------------------------

GizmoGeometry ComputeGizmoGeometry(const GizmoView& view, const glm::mat4& matrix, GizmoOperation operation,
                                   bool local)
{
    GizmoGeometry g;
    g.origin = glm::vec3(matrix[3]);
    // Scale always works along the object's own axes; translate and rotate use them only in local
    // mode.
    const bool ownAxes = local || operation == GizmoOperation::Scale;
    for (int k = 0; k < 3; ++k) {
        glm::vec3 world(0.0f);
        world[k] = 1.0f;
        const glm::vec3 column(matrix[k]);
        const float len = glm::length(column);
        // A zero or non-finite column falls back to the world axis, so the axes stay unit length.
        g.axes[k] = ownAxes && len > 0.0f && std::isfinite(len) ? column / len : world;
    }
    Camera camera = view.camera;
    // The camera copy takes the image's size so that projection and the pixel-to-metre scale match
    // this viewport.
    camera.SetViewportSize(view.image.size.x, view.image.size.y);
    const float depth = glm::dot(g.origin - camera.position, camera.Forward());
    const std::optional<glm::vec2> screen = Project(view, g.origin);
    // The negated comparisons also reject NaN. A centre at or in front of the near plane, a failed
    // projection or an empty image returns before the gizmo is marked visible.
    if (!(depth > camera.nearPlane) || !screen || !(view.image.size.y > 0.0f)) return g;
    g.screenOrigin = *screen;
    g.screenLength = kSizeOfImageHeight * view.image.size.y;
    // This is the world size of one pixel at the centre's depth, using the vertical field of view
    // in degrees. Example: a 1000 px image with 60 degrees at depth 10 gives 2·10·0.577/1000 ≈
    // 0.0115 m. The 140 px axis is then about 1.62 m long, so the gizmo keeps its on-screen size
    // at any distance.
    const float metresPerPixel = 2.0f * depth * std::tan(glm::radians(camera.fov) * 0.5f) / view.image.size.y;
    g.length = g.screenLength * metresPerPixel;
    g.visible = true;
    return g;
}

GizmoPart HitTestGizmo(const GizmoView& view, const GizmoGeometry& g, GizmoOperation operation,
                       const glm::vec2& mouse)
{
    if (!g.visible) return GizmoPart::None;
    GizmoPart best = GizmoPart::None;
    // Only a part strictly closer than kHitPixels can win. Later offers must be strictly nearer,
    // so on a tie the part offered first keeps the hit.
    float bestDistance = kHitPixels;
    const auto offer = [&](GizmoPart part, float distance) {
        if (distance < bestDistance) {
            best = part;
            bestDistance = distance;
        }
    };
    if (operation == GizmoOperation::Rotate) {
        offer(GizmoPart::RingScreen, std::fabs(glm::length(mouse - g.screenOrigin) - ScreenRingRadius(g)));
        for (int k = 0; k < 3; ++k)
            offer(Part(GizmoPart::RingX, k), DistanceToSegments(mouse, RingSegments(view, g, k)));
        return best;
    }
    // Plane handles lie over the axes' roots and win inside their quads.
    if (operation == GizmoOperation::Translate) {
        for (int k = 0; k < 3; ++k) {
            const std::optional<std::array<glm::vec2, 4>> quad = PlaneQuad(view, g, k);
            // The first quad that contains the mouse wins at once, in X, Y, Z order, whatever the
            // distance to the axes.
            if (quad && InsideConvexQuad(mouse, *quad)) return Part(GizmoPart::PlaneX, k);
        }
    }
    for (int k = 0; k < 3; ++k)
        if (const std::optional<glm::vec2> end = AxisEnd(view, g, k))
            offer(Part(GizmoPart::AxisX, k), DistanceToSegment(mouse, g.screenOrigin, *end));
    return best;
}

// ---- Dragging --------------------------------------------------------------

std::optional<GizmoDrag> BeginGizmoDrag(const GizmoView& view, const GizmoGeometry& geometry,
                                        GizmoOperation operation, GizmoPart part, const glm::mat4& matrix,
                                        const glm::vec2& mouse)
{
    // A press that misses the drag plane starts no drag, so the click is not taken.
    if (part == GizmoPart::None || !geometry.visible) return std::nullopt;
    const std::optional<glm::vec3> n = DragPlaneNormal(view, geometry, part);
    if (!n) return std::nullopt;
    const std::optional<glm::vec3> hit = MousePlaneHit(view, mouse, geometry.origin, *n);
    if (!hit) return std::nullopt;
    GizmoDrag drag;
    drag.operation = operation;
    drag.part = part;
    drag.start = matrix;
    // The geometry is frozen for the whole drag, so the axes, length and plane stay as they were
    // at the press while the object moves.
    drag.geometry = geometry;
    drag.planeNormal = *n;
    drag.startHit = *hit;
    return drag;
}

glm::mat4 DragGizmo(const GizmoDrag& drag, const GizmoView& view, const glm::vec2& mouse, float snap)
{
    // Every frame works from the start matrix and the press point, not from the last frame, so
    // snapping never builds up error. A mouse off the plane shows the start again.
    const GizmoGeometry& g = drag.geometry;
    const std::optional<glm::vec3> hit = MousePlaneHit(view, mouse, g.origin, drag.planeNormal);
    if (!hit) return drag.start;
    glm::mat4 m = drag.start;
    switch (drag.operation) {
    case GizmoOperation::Translate: {
        const glm::vec3 moved = *hit - drag.startHit;
        glm::vec3 delta(0.0f);
        const int k = AxisIndex(drag.part);
        if (IsAxis(drag.part)) {
            // The movement along the axis is snapped; with snap 0.25, a move of (0.3, 0.1, 0) on X
            // gives 0.25 along X.
            delta = g.axes[k] * Snap(glm::dot(moved, g.axes[k]), snap);
        } else {
            const glm::vec3 a = g.axes[(k + 1) % 3];
            const glm::vec3 b = g.axes[(k + 2) % 3];
            delta = a * Snap(glm::dot(moved, a), snap) + b * Snap(glm::dot(moved, b), snap);
        }
        if (delta == glm::vec3(0.0f)) return drag.start;
        m[3] += glm::vec4(delta, 0.0f);
        return m;
    }
    case GizmoOperation::Rotate: {
        const glm::vec3 n = drag.planeNormal;
        const glm::vec3 v0 = drag.startHit - g.origin;
        const glm::vec3 v1 = *hit - g.origin;
        // This is the signed angle from the press point to the mouse about n, between -180 and 180
        // degrees. It is snapped in degrees, so snap 15 turns 22 into 15.
        const float angle = Snap(glm::degrees(std::atan2(glm::dot(glm::cross(v0, v1), n), glm::dot(v0, v1))), snap);
        if (angle == 0.0f) return drag.start;
        // The turn is applied on the left, about the world-space normal. It rotates the start's
        // basis columns and leaves the translation, so the object turns about its own origin.
        const glm::mat3 turned = glm::mat3(glm::rotate(glm::mat4(1.0f), glm::radians(angle), n)) *
                                 glm::mat3(drag.start);
        for (int c = 0; c < 3; ++c) m[c] = glm::vec4(turned[c], 0.0f);
        return m;
    }
    case GizmoOperation::Scale: {
        const int k = AxisIndex(drag.part);
        const float from = glm::dot(drag.startHit - g.origin, g.axes[k]);
        if (std::fabs(from) < 1e-6f) return drag.start;
        // The factor is the ratio of the distances along the axis now and at the press. Pressing
        // at 0.5 and dragging to 1.0 doubles column k. Crossing the centre makes the ratio
        // negative, and it is held at 0.001.
        const float factor = std::max(Snap(glm::dot(*hit - g.origin, g.axes[k]) / from, snap), kMinScaleFactor);
        if (factor == 1.0f) return drag.start;
        m[k] *= factor;
        return m;
    }
    }
    return drag.start;
}

// ---- The gizmo -------------------------------------------------------------

bool Gizmo::Manipulate(const GizmoView& view, GizmoOperation operation, bool local, float snap, glm::mat4& matrix,
                       const GizmoInput& input, ImDrawList* drawList)
{
    // Switching operation or releasing the button ends the drag. The caller's matrix keeps the
    // last dragged value, because Cancel restores nothing.
    if (m_Drag && m_Drag->operation != operation) Cancel();
    if (m_Drag && !input.down) Cancel();
    // The drag is applied before the geometry is built, so this frame's gizmo is drawn at the
    // moved object.
    if (m_Drag) matrix = DragGizmo(*m_Drag, view, input.mouse, snap);
    const GizmoGeometry geometry = ComputeGizmoGeometry(view, matrix, operation, local);
    if (!m_Drag) {
        // Hovering is tested only when no drag runs, and canHover false clears it.
        m_Hovered = input.canHover ? HitTestGizmo(view, geometry, operation, input.mouse) : GizmoPart::None;
        if (input.pressed && m_Hovered != GizmoPart::None)
            m_Drag = BeginGizmoDrag(view, geometry, operation, m_Hovered, matrix, input.mouse);
    }
    // While dragging, the dragged part stays highlighted even when the mouse leaves it.
    if (m_Drag) m_Hovered = m_Drag->part;
    if (drawList && geometry.visible) DrawGizmo(drawList, view, geometry, operation, m_Hovered);
    return IsUsing();
}

void Gizmo::Cancel()
{
    m_Drag.reset();
    m_Hovered = GizmoPart::None;
}

} // namespace qel
