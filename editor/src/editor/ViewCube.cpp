// The view cube: its faces on the screen, orbiting, turning to a face and
// drawing.
#include "editor/ViewCube.h"

#include "editor/Gizmo.h"

#include <imgui.h>

#include <glm/geometric.hpp>
#include <glm/mat3x3.hpp>

#include <algorithm>
#include <array>

namespace qel {

namespace {

// Half the cube's edge as a part of the square, so a corner view still fits.
constexpr float kHalfEdgeOfSize = 0.28f;
// Moving further than this after the press makes it a drag, not a click.
constexpr float kClickSlopPixels = 3.0f;
// Drag speed: 100 pixels across turns the camera 50 degrees.
constexpr float kOrbitDegreesPerPixel = 0.5f;

// Face index f lies on axis f / 2 (0 x, 1 y, 2 z); even faces are positive and odd faces negative,
// matching CubeFace's order.
constexpr int kFaceCount = 6;

glm::vec3 FaceNormal(int face)
{
    glm::vec3 n(0.0f);
    // Face 3 (NegY) sets n[1] = -1, giving (0, -1, 0).
    n[face / 2] = face % 2 == 0 ? 1.0f : -1.0f;
    return n;
}

glm::vec2 Centre(const glm::vec2& corner, float size)
{
    return corner + glm::vec2(size * 0.5f);
}

// A cube point (corners at +-1) on the screen.
glm::vec2 CubeToScreen(const glm::mat3& viewRotation, const glm::vec2& centre, float size, const glm::vec3& p)
{
    const glm::vec3 v = viewRotation * p;
    // y is negated because screen y grows downward. A cube coordinate of 1 maps to 0.28 of the
    // square's side, so a 96-pixel square puts a face centre about 27 pixels from its middle.
    return centre + glm::vec2(v.x, -v.y) * (size * kHalfEdgeOfSize);
}

bool FacesCamera(const glm::mat3& viewRotation, int face)
{
    // A face is drawn and picked only when its rotated normal has a positive view z.
    return (viewRotation * FaceNormal(face)).z > 0.0f;
}

std::array<glm::vec2, 4> FaceQuad(const glm::mat3& viewRotation, const glm::vec2& centre, float size, int face)
{
    const glm::vec3 n = FaceNormal(face);
    glm::vec3 u(0.0f), v(0.0f);
    // u and v are the two other axes in cyclic order. For face 4 (PosZ), u is x and v is y, and
    // the corners n ± u ± v run once round the face.
    u[(face / 2 + 1) % 3] = 1.0f;
    v[(face / 2 + 2) % 3] = 1.0f;
    const float signs[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    std::array<glm::vec2, 4> quad;
    for (int i = 0; i < 4; ++i)
        quad[static_cast<std::size_t>(i)] =
            CubeToScreen(viewRotation, centre, size, n + u * signs[i][0] + v * signs[i][1]);
    return quad;
}

glm::vec3 Pivot(const Camera& camera, float distance)
{
    return camera.position + camera.Forward() * distance;
}

void DrawCube(ImDrawList* dl, const Camera& camera, const glm::vec2& corner, float size, CubeFace hovered)
{
    static const char* const kLabels[kFaceCount] = {"X", "-X", "Y", "-Y", "Z", "-Z"};
    static const glm::vec3 kAxisColors[3] = {{0.78f, 0.30f, 0.30f}, {0.36f, 0.66f, 0.30f}, {0.30f, 0.46f, 0.82f}};
    // Only the rotation part of the view matrix turns the cube. The camera's position is left out,
    // so the cube stays centred in its square.
    const glm::mat3 rotation(camera.View());
    const glm::vec2 centre = Centre(corner, size);
    for (int face = 0; face < kFaceCount; ++face) {
        if (!FacesCamera(rotation, face)) continue;
        const std::array<glm::vec2, 4> q = FaceQuad(rotation, centre, size, face);
        // Negative faces use 70% of their axis colour. The hovered face gains 0.25 per channel,
        // capped at 1.
        glm::vec3 c = kAxisColors[face / 2] * (face % 2 == 0 ? 1.0f : 0.7f);
        if (static_cast<int>(hovered) == face) c = glm::min(c + glm::vec3(0.25f), glm::vec3(1.0f));
        const ImVec2 p[4] = {{q[0].x, q[0].y}, {q[1].x, q[1].y}, {q[2].x, q[2].y}, {q[3].x, q[3].y}};
        dl->AddQuadFilled(p[0], p[1], p[2], p[3], ImGui::ColorConvertFloat4ToU32(ImVec4(c.r, c.g, c.b, 0.9f)));
        dl->AddQuad(p[0], p[1], p[2], p[3], IM_COL32(20, 22, 26, 220), 1.5f);
        const glm::vec2 mid = CubeToScreen(rotation, centre, size, FaceNormal(face));
        const ImVec2 text = ImGui::CalcTextSize(kLabels[face]);
        dl->AddText(ImVec2(mid.x - text.x * 0.5f, mid.y - text.y * 0.5f), IM_COL32(255, 255, 255, 235),
                    kLabels[face]);
    }
}

} // namespace

// ---- Faces and camera moves ------------------------------------------------

CubeFace ViewCubeFaceAt(const Camera& camera, const glm::vec2& corner, float size, const glm::vec2& mouse)
{
    const glm::mat3 rotation(camera.View());
    // The first front face whose quad contains the point is returned.
    for (int face = 0; face < kFaceCount; ++face)
        if (FacesCamera(rotation, face) && InsideConvexQuad(mouse, FaceQuad(rotation, Centre(corner, size), size, face)))
            return static_cast<CubeFace>(face);
    return CubeFace::None;
}

void OrbitCamera(Camera& camera, float distance, float yawDegrees, float pitchDegrees)
{
    // The pivot is taken before the angles change, and the camera is then set back along its new
    // forward, so the same point stays ahead at the same distance.
    const glm::vec3 pivot = Pivot(camera, distance);
    camera.yaw += yawDegrees;
    camera.pitch = std::clamp(camera.pitch + pitchDegrees, -kMaxPitch, kMaxPitch);
    camera.position = pivot - camera.Forward() * distance;
}

void LookAtFace(Camera& camera, float distance, CubeFace face)
{
    const glm::vec3 pivot = Pivot(camera, distance);
    switch (face) {
    case CubeFace::PosX: camera.yaw = 180.0f; camera.pitch = 0.0f; break;
    case CubeFace::NegX: camera.yaw = 0.0f; camera.pitch = 0.0f; break;
    case CubeFace::PosZ: camera.yaw = -90.0f; camera.pitch = 0.0f; break;
    case CubeFace::NegZ: camera.yaw = 90.0f; camera.pitch = 0.0f; break;
    // Straight down or up has no heading: keep it, and stop just short.
    case CubeFace::PosY: camera.pitch = -kMaxPitch; break;
    case CubeFace::NegY: camera.pitch = kMaxPitch; break;
    // None leaves the camera untouched.
    case CubeFace::None: return;
    }
    // The camera is placed after the angles are set, so the pivot found before the turn stays the
    // point it looks at.
    camera.position = pivot - camera.Forward() * distance;
}

// ---- The view cube ---------------------------------------------------------

bool ViewCube::Manipulate(Camera& camera, float distance, const glm::vec2& corner, float size,
                          const ViewCubeInput& input, ImDrawList* drawList)
{
    const glm::vec2 m = input.mouse;
    // The square is half-open: a mouse on its right or bottom edge counts as outside.
    const bool inside = m.x >= corner.x && m.y >= corner.y && m.x < corner.x + size && m.y < corner.y + size;
    // Tracking starts only with a press over the cube while nothing else has the mouse. Once it
    // starts, the drag goes on outside the square until release.
    if (input.pressed && inside && input.canHover) {
        m_Pressed = true;
        m_Dragged = false;
        m_PressMouse = m_LastMouse = m;
    }
    bool changed = false;
    if (m_Pressed && input.down) {
        // Once the mouse is more than 3 pixels from the press, the gesture stays a drag even if
        // the mouse returns.
        if (glm::length(m - m_PressMouse) > kClickSlopPixels) m_Dragged = true;
        const glm::vec2 delta = m - m_LastMouse;
        // Orbiting uses the move since the last frame. A move 10 pixels right yaws +5 degrees, and
        // a move 10 pixels up changes pitch by +5 degrees.
        if (m_Dragged && delta != glm::vec2(0.0f)) {
            OrbitCamera(camera, distance, delta.x * kOrbitDegreesPerPixel, -delta.y * kOrbitDegreesPerPixel);
            changed = true;
        }
        m_LastMouse = m;
    } else if (m_Pressed) {
        m_Pressed = false;
        const CubeFace face = m_Dragged ? CubeFace::None : ViewCubeFaceAt(camera, corner, size, m);
        if (face != CubeFace::None) {
            LookAtFace(camera, distance, face);
            changed = true;
        }
    }
    // Hover is found after any camera change, so the highlight matches the cube as drawn.
    m_Hovered = inside && input.canHover ? ViewCubeFaceAt(camera, corner, size, m) : CubeFace::None;
    if (drawList) DrawCube(drawList, camera, corner, size, m_Hovered);
    return changed;
}

} // namespace qel
