// Water editing: the Details panel's "Water" section (kind, size, the
// spline's points, looks and surface settings) and the spline's points in
// the viewport (numbered markers, click to select, Ctrl+click to add, a
// move handle on the selected one).
#include "editor/WaterEditor.h"

#include "editor/DetailsEdits.h"
#include "editor/EditorScene.h"
#include "editor/EditorWidgets.h"
#include "editor/PropertyRows.h"

#include <imgui.h>

#include <glm/gtc/matrix_transform.hpp>

#include <cfloat>
#include <cstdio>

namespace qel {

using editor::SliderRow;

namespace {

constexpr float kMinRippleScale = 0.05f;
constexpr float kLargestRippleSize = 20.0f;
constexpr float kClickedPointDistance = 10.0f;  // metres along the ray when no ground is hit
constexpr float kPointRadius = 6.5f;            // u
constexpr float kSelectedPointRadius = 8.0f;    // u
constexpr float kPointHoverRadius = 12.0f;      // u
// Point labels wrap at 1000 so the text always fits the 8-byte buffer in DrawSplinePoints; the
// thousandth point is labelled 0.
constexpr int kPointNumberModulus = 1000;
const ImVec4 kPointColor{0.2f, 0.75f, 1.0f, 1.0f};
const ImVec4 kSelectedPointColor{1.0f, 0.62f, 0.15f, 1.0f};
const ImVec4 kSelectedHintColor{1.0f, 0.85f, 0.5f, 1.0f};
const ImVec4 kHintColor{1.0f, 1.0f, 1.0f, 0.9f};

// A hint centred near the bottom of the image, on a dark box.
void DrawHint(ImDrawList* drawList, const ViewportRect& image, const char* text, const ImVec4& colour)
{
    const ImVec2 size = ImGui::CalcTextSize(text);
    // The text's top left corner: centred across the image, with its bottom 16 px above the
    // image's bottom edge; the box around it pads 8 px sideways and 6 px up and down, with corners
    // rounded by 6.
    const ImVec2 at(image.pos.x + (image.size.x - size.x) * 0.5f, image.pos.y + image.size.y - 16.0f - size.y);
    drawList->AddRectFilled(ImVec2(at.x - 8.0f, at.y - 6.0f), ImVec2(at.x + size.x + 8.0f, at.y + size.y + 6.0f),
                            IM_COL32(0, 0, 0, 128), 6.0f);
    drawList->AddText(at, ImGui::ColorConvertFloat4ToU32(colour), text);
}

// A negative result from ButtonRow means no button was clicked; the index maps straight into
// kLooks, so both arrays must keep the same order and hold four entries.
void DrawLooks(WaterComponent& water)
{
    static const char* const kLookLabels[] = {"Calm", "Stream", "Ocean", "Tropical"};
    static const WaterLook kLooks[] = {WaterLook::Calm, WaterLook::Stream, WaterLook::Ocean, WaterLook::Tropical};
    const int look = editor::ButtonRow(kLookLabels, 4);
    if (look >= 0) ApplyWaterLook(water, kLooks[look]);
}

void DrawSurface(WaterComponent& w)
{
    editor::ColourRow("Shallow colour", "##shallow", w.shallowColor);
    editor::ColourRow("Deep colour", "##deep", w.deepColor);
    SliderRow("Opacity", "##op", w.opacity, 0.1f, 1.0f, "%.3f");
    compat::SeparatorText("Motion");
    SliderRow("Wave height", "##wh", w.waveHeight, 0.0f, 4.0f, "%.2f m",
           "Rolling waves that move the surface (best for oceans). 0 = flat.");
    SliderRow("Wave length", "##wl", w.waveLength, 2.0f, 80.0f, "%.0f m");
    SliderRow("Wave speed", "##ws", w.waveSpeed, 0.0f, 3.0f, "%.3f");
    SliderRow("Ripples", "##rs", w.rippleStrength, 0.0f, 2.0f, "%.3f");
    // rippleScale is stored as the inverse of the size shown: a scale of 0.5 shows 2 m, and
    // dragging to 4 m stores 0.25. A scale at or below 0.05 shows 20 m, which avoids dividing by a
    // near-zero value.
    float rippleSize = w.rippleScale <= kMinRippleScale ? kLargestRippleSize : 1.0f / w.rippleScale;
    editor::PropertyLabel("Ripple size");
    // The scale is written only when the slider reports a change, and the positive check keeps the
    // division defined.
    if (ImGui::SliderFloat("##rsc", &rippleSize, 0.3f, 10.0f, "%.1f m", ImGuiSliderFlags_AlwaysClamp) && rippleSize > 0.0f)
        w.rippleScale = 1.0f / rippleSize;
    if (w.kind == kWaterRiver)
        SliderRow("Flow speed", "##fs", w.flowSpeed, 0.0f, 6.0f, "%.3f",
               "Water flows from point 1 towards the last point, faster where the river goes downhill.");
    SliderRow("Wind direction", "##wa", w.windAngle, -180.0f, 180.0f, "%.0f deg");
    compat::SeparatorText("Foam");
    SliderRow("Foam", "##foam", w.foam, 0.0f, 1.5f, "%.3f");
    SliderRow("Shore width", "##fw", w.foamWidth, 0.1f, 5.0f, "%.1f m");
}

} // namespace

// ---- Details section -------------------------------------------------------

void WaterEditor::DrawWaterComponent(Entity& e)
{
    // The header's close button clears open; the component is dropped after the section has drawn
    // this frame, and the selected index is cleared with it.
    bool open = true;
    if (compat::CollapsingHeaderWithClose("Water", &open, ImGuiTreeNodeFlags_DefaultOpen)) DrawWaterSection(e);
    if (!open) {
        e.water.reset();
        selectedPoint = -1;
    }
}

void WaterEditor::DrawWaterSection(Entity& e)
{
    static const char* const kKinds[] = {"Lake / pond (spline area)", "River (spline path)", "Ocean (big waves)"};
    // Callers must only reach this with e.water set, since it is dereferenced unchecked.
    WaterComponent& w = *e.water;
    editor::PropertyLabel("Type");
    int kind = w.kind;
    // Only a real change of kind calls SetWaterKind, and the point selection is cleared with it.
    if (ImGui::Combo("##wkind", &kind, kKinds, 3) && kind != w.kind) {
        SetWaterKind(w, kind);
        selectedPoint = -1;
    }
    if (w.kind == kWaterRiver) SliderRow("River width", "##rw", w.riverWidth, 0.5f, 40.0f, "%.1f m");
    if (w.kind == kWaterOcean) SliderRow("Size", "##osize", w.oceanSize, 20.0f, 1000.0f, "%.0f m");
    if (w.kind != kWaterOcean && ImGui::TreeNodeEx("Spline points", ImGuiTreeNodeFlags_DefaultOpen)) {
        editor::HintText("Click the blue points in the viewport to move them.\nCtrl+click the ground to add a point.");
        const float frame = ImGui::GetFrameHeight();
        // A removal is held until after the loop, so the vector is never shrunk while its rows are
        // drawn; at most one point goes per frame.
        int removed = -1;
        for (int i = 0; i < static_cast<int>(w.points.size()); ++i) {
            // Every row reuses the same labels, so the index keeps each row's widget IDs apart.
            ImGui::PushID(i);
            if (ImGui::Selectable("##sel", selectedPoint == i, compat::kSelectableAllowOverlap,
                                  ImVec2(0.6f * frame, 0.0f)))
                selectedPoint = i;
            ImGui::SameLine();
            ImGui::Text("%d", i + 1);
            ImGui::SameLine(2.2f * ImGui::GetFontSize());
            ImGui::SetNextItemWidth(ImGui::GetContentRegionAvail().x - (frame + 6.0f));
            // The three floats x, y, z of the point are edited in place through the address of x.
            editor::DragFloats("##p", &w.points[static_cast<std::size_t>(i)].x, 3, 0.05f, "%.1f");
            ImGui::SameLine();
            ImGui::BeginDisabled(!CanRemoveWaterPoint(w));
            if (ImGui::Button("x", ImVec2(frame, 0.0f))) removed = i;
            ImGui::EndDisabled();
            ImGui::PopID();
        }
        if (removed >= 0) {
            RemoveWaterPoint(w, removed);
            selectedPoint = -1;
        }
        const float half = (ImGui::GetContentRegionAvail().x - ImGui::GetStyle().ItemSpacing.x) * 0.5f;
        // The new point's index becomes the selection, so it gets the move handle in the viewport
        // right away.
        if (ImGui::Button("+ Add point", ImVec2(half, 0.0f))) selectedPoint = AddWaterPoint(w);
        ImGui::SameLine();
        if (w.kind == kWaterRiver) {
            if (ImGui::Button("Snap to ground", ImVec2(half, 0.0f))) SnapRiverToGround(ctx.world, e);
            compat::SetItemTooltip("Put every point just above the terrain so the river follows the hills");
        } else if (ImGui::Button("Lake to ground", ImVec2(half, 0.0f))) {
            LakeToGround(ctx.world, e);
        }
        ImGui::TreePop();
    }
    compat::SeparatorText("Look");
    DrawLooks(w);
    DrawSurface(w);
}

// ---- Viewport points -------------------------------------------------------

bool WaterEditor::EditSplinePoints(Entity& e, ImDrawList* drawList)
{
    // The flag is reset each frame; ClickSplinePoint sets it when a click selected or added a
    // point, so the handle below does not take that same click as a press.
    splineClickTaken = false;
    // Without water, for oceans, or while playing, the selection is dropped and the handle
    // cancelled, so no drag carries over into a later frame.
    if (!e.water || e.water->kind == kWaterOcean || ctx.editor.playMode.playing) {
        selectedPoint = -1;
        pointGizmo.Cancel();
        return false;
    }
    ViewportPanel& view = ctx.editor.panels.viewportPanel;
    const ViewportRect image = view.ImageRect();
    const glm::vec2 mouse(ImGui::GetIO().MousePos.x, ImGui::GetIO().MousePos.y);
    const int hovered = DrawSplinePoints(e, drawList, image, mouse);
    // A click over the handle or during its drag never changes the selection, so grabbing an arrow
    // keeps the current point.
    if (view.viewportHovered && ImGui::IsMouseClicked(ImGuiMouseButton_Left) && !pointGizmo.IsOver() &&
        !pointGizmo.IsUsing())
        ClickSplinePoint(e, hovered, mouse);
    std::vector<glm::vec3>& points = e.water->points;
    // The index is checked every frame because the Details list or a change of kind can remove
    // points between frames.
    if (selectedPoint < 0 || selectedPoint >= static_cast<int>(points.size())) {
        selectedPoint = -1;
        pointGizmo.Cancel();
        DrawHint(drawList, image, "Click a blue point to move it  |  Ctrl+click the ground to add points", kHintColor);
        return false;
    }
    glm::vec3& point = points[static_cast<std::size_t>(selectedPoint)];
    // Points are stored relative to the entity, but the handle works in world space: with the
    // entity at (10,0,5) and the point at (2,1,0) the handle sits at (12,1,5), and a drag to
    // (13,1,5) stores (3,1,0).
    const glm::mat4 before = glm::translate(glm::mat4(1.0f), e.position + point);
    glm::mat4 matrix = before;
    GizmoInput input;
    input.mouse = mouse;
    input.pressed = ImGui::IsMouseClicked(ImGuiMouseButton_Left) && !splineClickTaken;
    input.down = ImGui::IsMouseDown(ImGuiMouseButton_Left);
    input.canHover = view.viewportHovered && !view.flying;
    if (pointGizmo.Manipulate({ctx.editor.camera, image}, GizmoOperation::Translate, false,
                              view.snapEnabled ? view.snapTranslate : 0.0f, matrix, input, drawList)) {
        view.dragging = true;
        const glm::vec3 moved = glm::vec3(matrix[3]) - e.position;
        // The point is written only when the matrix moved and the result is finite.
        if (matrix != before && IsFinite(moved)) point = moved;
        // Lake points are kept at y = 0, level with the entity's own height.
        if (e.water->kind == kWaterLake) point.y = 0.0f;
    }
    DrawHint(drawList, image,
             "Point selected: drag the arrows  |  Del removes it  |  Ctrl+click adds the next one  |  Esc deselects",
             kSelectedHintColor);
    return true;
}

int WaterEditor::DrawSplinePoints(const Entity& e, ImDrawList* drawList, const ViewportRect& image,
                                  const glm::vec2& mouse) const
{
    // Radii and label offsets scale with editor::Unit(), so the markers keep their size relative
    // to the UI.
    const float u = editor::Unit();
    const std::vector<glm::vec3>& points = e.water->points;
    int hovered = -1;
    // The search starts at the hover radius, so only points within it count; among overlapping
    // points the nearest one to the mouse wins.
    float nearest = kPointHoverRadius * u;
    for (int i = 0; i < static_cast<int>(points.size()); ++i) {
        const std::optional<glm::vec2> at =
            ProjectToViewport(ctx.editor.camera, image, e.position + points[static_cast<std::size_t>(i)]);
        // Points behind or too near the camera are neither drawn nor hoverable.
        if (!at) continue;
        const bool selected = i == selectedPoint;
        const ImVec2 c(at->x, at->y);
        const float r = (selected ? kSelectedPointRadius : kPointRadius) * u;
        drawList->AddCircleFilled(c, r, ImGui::ColorConvertFloat4ToU32(selected ? kSelectedPointColor : kPointColor));
        drawList->AddCircle(c, r, IM_COL32(255, 255, 255, 230), 0, 2.0f);
        char number[8];
        std::snprintf(number, sizeof(number), "%d", (i + 1) % kPointNumberModulus);
        drawList->AddText(ImVec2(c.x + 9.0f * u, c.y - 16.0f * u), IM_COL32(255, 255, 255, 217), number);
        const float d = glm::length(*at - mouse);
        if (d < nearest) {
            nearest = d;
            hovered = i;
        }
    }
    return hovered;
}

// A hovered point wins over Ctrl. With Ctrl held over empty space, a point goes where the ground
// is hit, or 10 m along the ray when no ground is hit. It is inserted relative to the current
// selection and becomes the selection. A plain click on empty space does nothing here.
void WaterEditor::ClickSplinePoint(Entity& e, int hovered, const glm::vec2& mouse)
{
    if (hovered >= 0) {
        selectedPoint = hovered;
        splineClickTaken = true;
    } else if (ImGui::GetIO().KeyCtrl) {
        // A tiny image gives no ray, so in that case no point is added.
        if (const std::optional<Ray> ray = ctx.editor.panels.viewportPanel.ViewportRay(mouse)) {
            const std::optional<glm::vec3> ground = RaycastTerrain(ctx.world, *ray);
            const glm::vec3 hit = ground ? *ground : ray->origin + ray->direction * kClickedPointDistance;
            selectedPoint = InsertWaterPoint(*e.water, selectedPoint, LocalWaterPoint(e, hit));
            splineClickTaken = true;
        }
    }
}

} // namespace qel
