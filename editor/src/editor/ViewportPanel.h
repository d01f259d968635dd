// The Viewport panel: the level's picture with its toolbar, drops, camera
// navigation, the gizmo and the view cube, click selection and the object
// markers; in Play the game's HUD in a green frame. Owns the picture's
// place on screen, the fly and gizmo settings and the handles' state
// between frames.
#pragma once

#include "editor/EditorContext.h"
#include "editor/Gizmo.h"
#include "editor/ViewCube.h"
#include "editor/ViewportPicking.h"

#include <glm/vec2.hpp>

#include <cstdint>
#include <optional>

struct ImDrawList;

namespace qel {

class ViewportPanel
{
public:
    explicit ViewportPanel(const EditorContext& context) : ctx(context) {}

    void DrawViewport();
    // The ray through a screen point of the image; none for a tiny image.
    std::optional<Ray> ViewportRay(const glm::vec2& screenPoint) const;
    std::uint32_t PickEntity(const Ray& ray) const;
    ViewportRect ImageRect() const;

    glm::vec2 viewportSize{0.0f, 0.0f};
    glm::vec2 viewportPos{0.0f, 0.0f};
    bool viewportHovered = false;
    glm::vec2 imageCursorPos{0.0f, 0.0f};
    float flySpeed = 10.0f;
    bool flying = false;
    bool showGrid = true;
    int gizmoMode = 0;  // 0 move, 1 rotate, 2 scale
    bool gizmoLocal = false;
    bool snapEnabled = false;
    float snapTranslate = 0.5f;
    float snapRotate = 15.0f;
    float snapScale = 0.1f;
    bool dragging = false;
    // The handles keep their hover and drag between frames.
    Gizmo gizmo;
    ViewCube viewCube;

private:
    // The picture, the FPS box, the HUD and the toolbar; the draw list's
    // lower layer is current after it.
    ImDrawList* DrawPicture();
    // Play: a click captures the mouse; the green frame.
    void DrawPlayFrame(ImDrawList* drawList);
    // Editing: navigation, handles, the view cube, click selection, markers.
    void EditInPicture(ImDrawList* drawList);
    void DrawViewportToolbar();
    // The view cube's square in the picture's top right corner.
    ViewportRect ViewCubeRect() const;
    void AcceptViewportDrops();
    void NavigateViewport();
    void ManipulateSelection(ImDrawList* drawList);
    void ManipulateViewCube(ImDrawList* drawList, const glm::vec2& cubeCorner, float cubeSize);
    void DrawViewportMarkers(ImDrawList* drawList) const;

    EditorContext ctx;
};

} // namespace qel
