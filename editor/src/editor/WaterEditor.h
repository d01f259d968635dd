// Water editing: the Details panel's "Water" section and the spline's
// points in the viewport (markers, click to select, Ctrl+click to add, a
// move handle on the selected one). Owns the selected point, its handle and
// whether the spline took this frame's click.
#pragma once

#include "editor/EditorContext.h"
#include "editor/Gizmo.h"
#include "editor/ViewportPicking.h"

#include <glm/vec2.hpp>

struct ImDrawList;

namespace qel {

struct Entity;

class WaterEditor
{
public:
    explicit WaterEditor(const EditorContext& context) : ctx(context) {}

    void DrawWaterComponent(Entity& object);
    void DrawWaterSection(Entity& object);
    // The selected water object's points in the viewport; true while a
    // point is selected and has the handles, so the object's are skipped.
    bool EditSplinePoints(Entity& object, ImDrawList* drawList);

    int selectedPoint = -1;
    bool splineClickTaken = false;
    Gizmo pointGizmo;

private:
    // The numbered markers; the index of the one under the mouse, or -1.
    int DrawSplinePoints(const Entity& object, ImDrawList* drawList, const ViewportRect& image,
                         const glm::vec2& mouse) const;
    // A click selects the point under the mouse; with Ctrl, adds one where
    // the ground was hit.
    void ClickSplinePoint(Entity& object, int hovered, const glm::vec2& mouse);

    EditorContext ctx;
};

} // namespace qel
