// The Viewport panel: the level's picture, its drop targets, navigation,
// the gizmo and the view cube, click selection, the object markers and the
// empty-scene text; in Play mode the game's HUD inside a green frame.
#include "editor/ViewportPanel.h"

#include "app/Application.h"
#include "core/Input.h"
#include "editor/DetailsEdits.h"
#include "editor/DragPayloads.h"
#include "editor/EditorScene.h"
#include "editor/EditorWidgets.h"
#include "editor/PlaceCatalogue.h"
#include "editor/ViewportNavigation.h"
#include "services/Framebuffer.h"
#include "world/AssetCache.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <glm/geometric.hpp>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>

namespace qel {

namespace {

// The view cube sizes are in editor units, scaled with the UI; the margin alone is in raw pixels.
constexpr float kViewCubeSize = 96.0f;      // u
constexpr float kViewCubeTop = 40.0f;       // u below the image's top
constexpr float kViewCubeMargin = 8.0f;     // pixels from the image's right
// The cube orbits around the point this far ahead of the camera, whatever lies there.
constexpr float kViewCubeDistance = 10.0f;  // metres to the point it orbits
constexpr float kMarkerRadius = 13.0f;      // u
// Floor for each scale axis after a gizmo scale, so no axis reaches zero or turns negative.
constexpr float kMinScale = 0.01f;
constexpr float kToolbarMargin[2] = {8.0f, 6.0f};  // in u
constexpr float kToolbarGap = 16.0f;               // in u
constexpr float kToolbarSmallGap = 8.0f;           // in u
constexpr float kSpeedSliderWidth = 110.0f;        // in u
// The range of the toolbar's speed slider, narrower than the wheel's kMinFlySpeed to kMaxFlySpeed.
constexpr float kFlySpeedMin = 1.0f;
constexpr float kFlySpeedMax = 100.0f;
const ImVec4 kPlayFrameColor{0.30f, 0.90f, 0.40f, 0.80f};
constexpr float kPlayFrameThickness = 3.0f;
const ImVec4 kSelectedMarkerColor{0.95f, 0.55f, 0.10f, 0.90f};
const ImVec4 kMarkerColor{0.10f, 0.12f, 0.14f, 0.75f};
const ImVec4 kEmptySceneColor{1.0f, 1.0f, 1.0f, 0.7f};
constexpr const char* kEmptySceneText = "Empty scene - drag something from the Place panel into here!";

ImU32 U32(const ImVec4& c)
{
    return ImGui::ColorConvertFloat4ToU32(c);
}

glm::vec2 G(const ImVec2& v)
{
    return {v.x, v.y};
}

// Objects with nothing of their own to see get a marker disc.
bool HasMarker(const Entity& e)
{
    // Lights and player starts always get a marker, even with a mesh. So does anything without a
    // mesh, terrain or grass, water included.
    return e.light || e.playerStart || (!e.mesh && !e.terrain && !e.grass);
}

// Terrain, grass and water turn with nothing, and points and starts scale
// with nothing: the gizmo moves those instead.
GizmoOperation OperationFor(int gizmoMode, const Entity& e)
{
    const bool area = e.terrain || e.grass || e.water;
    // gizmoMode follows the toolbar order: 0 Move, 1 Rotate, 2 Scale. Any mode the checks below
    // reject gives Translate.
    if (gizmoMode == 1 && !area) return GizmoOperation::Rotate;
    // Only point lights count as point-like; other light types can still be scaled.
    const bool pointLike = (e.light && e.light->type == kLightPoint) || e.playerStart;
    if (gizmoMode == 2 && !area && !pointLike) return GizmoOperation::Scale;
    return GizmoOperation::Translate;
}

void DrawFpsBox(ImDrawList* drawList, const ImVec2& origin, float height, float fps, float frameMs)
{
    constexpr float kGood = 55.0f;
    constexpr float kFair = 30.0f;
    char text[64];
    std::snprintf(text, sizeof(text), "%.0f FPS  %.1f ms", static_cast<double>(fps), static_cast<double>(frameMs));
    const ImVec2 size = ImGui::CalcTextSize(text);
    // The box sits 12 pixels in from the picture's left and 28 pixels above its bottom edge, with
    // 8 pixels of padding round the text.
    const ImVec2 corner(origin.x + 12.0f, origin.y + height - size.y - 28.0f);
    drawList->AddRectFilled(corner, ImVec2(corner.x + size.x + 16.0f, corner.y + size.y + 16.0f),
                            IM_COL32(4, 18, 28, 190), 8.0f);
    // 55 fps and above shows teal, 30 up to 55 amber, and below 30 red; 42 fps shows amber.
    const ImU32 colour = fps >= kGood ? IM_COL32(110, 236, 216, 255)
                                      : (fps >= kFair ? IM_COL32(255, 208, 115, 255) : IM_COL32(255, 115, 105, 255));
    drawList->AddText(ImVec2(corner.x + 8.0f, corner.y + 8.0f), colour, text);
}

// An item holds the mouse: a toolbar button, or a slider dragged in from
// another panel. A press on the picture, which is no item, makes Dear ImGui
// hold the Viewport's move id until the release though the panel never
// moves: that hold is the picture's own, and the game's HUD keeps the mouse
// through it. Call between the panel's Begin and End.
bool OtherItemActive()
{
    const ImGuiID active = ImGui::GetActiveID();
    // An active id equal to MoveId means a press on the picture, so it does not count as another
    // item.
    return active != 0 && active != ImGui::GetCurrentWindow()->MoveId;
}

// A toolbar button: accented when `on`, else an ordinary button.
bool ToolbarButton(const char* label, bool on)
{
    return on ? editor::ColoredButton(label, editor::kAccentColor) : ImGui::Button(label);
}

} // namespace

// ---- Rays ------------------------------------------------------------------

ViewportRect ViewportPanel::ImageRect() const
{
    // The picture's screen rectangle as last laid out by DrawPicture.
    return {viewportPos, viewportSize};
}

ViewportRect ViewportPanel::ViewCubeRect() const
{
    const float u = editor::Unit();
    const float size = kViewCubeSize * u;
    // Right-aligned in the picture: x is the picture's left + width - cube size - 8 pixels, and y
    // is 40 u below its top.
    return {viewportPos + glm::vec2(viewportSize.x - size - kViewCubeMargin, kViewCubeTop * u), glm::vec2(size)};
}

std::optional<Ray> ViewportPanel::ViewportRay(const glm::vec2& screenPoint) const
{
    return qel::ViewportRay(ctx.editor.camera, ImageRect(), screenPoint);
}

std::uint32_t ViewportPanel::PickEntity(const Ray& ray) const
{
    return qel::PickEntity(ctx.world, ray);
}

// ---- The panel -------------------------------------------------------------

void ViewportPanel::DrawViewport()
{
    // With zero padding the picture fills the whole panel, and the content origin is the picture's
    // corner.
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0.0f, 0.0f));
    // Dragging over the picture moves handles and cameras, never the panel.
    const bool visible = ImGui::Begin("Viewport", nullptr, ImGuiWindowFlags_NoScrollbar |
                                                               ImGuiWindowFlags_NoScrollWithMouse |
                                                               ImGuiWindowFlags_NoMove);
    ImGui::PopStyleVar();
    if (!visible) {
        // The size is zeroed so a hidden panel leaves no picture rectangle from an earlier frame.
        viewportSize = glm::vec2(0.0f);
        ImGui::End();
        return;
    }
    ImDrawList* drawList = DrawPicture();
    if (ctx.editor.playMode.playing) DrawPlayFrame(drawList);
    else EditInPicture(drawList);
    // Merges the two channels split in DrawPicture; this must run before End so the toolbar lands
    // over the rest.
    drawList->ChannelsMerge();
    ImGui::End();
}

ImDrawList* ViewportPanel::DrawPicture()
{
    // The window-local cursor is kept so the toolbar can be placed over the picture with
    // SetCursorPos.
    imageCursorPos = G(ImGui::GetCursorPos());
    const ImVec2 origin = ImGui::GetCursorScreenPos();
    const ImVec2 avail = ImGui::GetContentRegionAvail();
    // Each side is at least one pixel, so the aspect computed from it never divides by zero.
    const float w = std::max(avail.x, 1.0f);
    const float h = std::max(avail.y, 1.0f);
    viewportPos = G(origin);
    viewportSize = {w, h};

    const GLuint texture = ctx.editor.viewport ? ctx.editor.viewport->ResolveTexture() : 0;
    // The UVs flip the picture vertically because GL texture rows start at the bottom.
    ImGui::Image(reinterpret_cast<ImTextureID>(static_cast<std::uintptr_t>(texture)), ImVec2(w, h), ImVec2(0, 1),
                 ImVec2(1, 0));
    ImDrawList* drawList = ImGui::GetWindowDrawList();
    // The toolbar has the upper layer: the HUD, handles, view cube and
    // markers drawn after it stay under its buttons.
    drawList->ChannelsSplit(2);
    const Application& app = *ctx.editor.app;
    if (app.settings.showFps) DrawFpsBox(drawList, origin, h, app.fps, app.frameMs);
    // This is read right after Image, so it reports hover over the picture item alone.
    viewportHovered = ImGui::IsItemHovered();
    // Called while the Image is still the last item, because BeginDragDropTarget attaches to the
    // last item.
    AcceptViewportDrops();
    if (ctx.editor.playMode.playing)
        ctx.editor.playMode.play.DrawHud(ctx.world, drawList, origin.x, origin.y, origin.x + w, origin.y + h);
    // The toolbar goes into channel 1, and later drawing returns to channel 0, under it.
    drawList->ChannelsSetCurrent(1);
    DrawViewportToolbar();
    drawList->ChannelsSetCurrent(0);
    // A hovered toolbar button, or any other active item, takes the mouse from the picture for
    // this frame.
    if (ImGui::IsAnyItemHovered() || OtherItemActive()) viewportHovered = false;
    return drawList;
}

void ViewportPanel::DrawPlayFrame(ImDrawList* drawList)
{
    // A left click on the picture gives the mouse to the game unless the game has freed its
    // cursor.
    if (viewportHovered && ImGui::IsMouseClicked(ImGuiMouseButton_Left) && !ctx.editor.playMode.play.cursorFree)
        Input::SetMouseCaptured(true);
    const ImVec2 origin(viewportPos.x, viewportPos.y);
    drawList->AddRect(origin, ImVec2(origin.x + viewportSize.x, origin.y + viewportSize.y), U32(kPlayFrameColor), 0.0f,
                      0, kPlayFrameThickness);
}

void ViewportPanel::EditInPicture(ImDrawList* drawList)
{
    NavigateViewport();
    // The aspect follows the picture each frame, since the panel can be resized.
    ctx.editor.camera.aspect = viewportSize.x / viewportSize.y;
    // Reset every frame; only an active gizmo sets it again below.
    dragging = false;
    // The gizmo runs before the view cube, so the cube's hover test sees this frame's
    // gizmo.IsUsing().
    ManipulateSelection(drawList);

    const ViewportRect cube = ViewCubeRect();
    ManipulateViewCube(drawList, cube.pos, cube.size.x);

    const glm::vec2 mouse = G(ImGui::GetIO().MousePos);
    const bool inCube = mouse.x >= cube.pos.x && mouse.y >= cube.pos.y && mouse.x < cube.pos.x + cube.size.x &&
                        mouse.y < cube.pos.y + cube.size.y;
    // Clicks inside the cube's square belong to the cube and never change the selection.
    if (viewportHovered && !inCube) {
        // A click picks only when the spline editor did not take it and the gizmo is neither under
        // the mouse nor being dragged.
        if (!ctx.editor.panels.water.splineClickTaken && ImGui::IsMouseClicked(ImGuiMouseButton_Left) &&
            !gizmo.IsOver() && !gizmo.IsUsing()) {
            if (const std::optional<Ray> ray = ViewportRay(mouse)) ctx.selectedId = PickEntity(*ray);
        }
        // A double click also ran the single-click pick, so it focuses the object just picked.
        if (ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left) && ctx.selectedId != 0)
            ctx.editor.panels.selection.FocusSelection();
    }

    DrawViewportMarkers(drawList);
    if (ctx.world.entities.empty()) {
        const ImVec2 text = ImGui::CalcTextSize(kEmptySceneText);
        drawList->AddText(ImVec2(viewportPos.x + (viewportSize.x - text.x) * 0.5f, viewportPos.y + viewportSize.y * 0.5f),
                          U32(kEmptySceneColor), kEmptySceneText);
    }
}

// ---- Drops -----------------------------------------------------------------

void ViewportPanel::AcceptViewportDrops()
{
    if (!ImGui::BeginDragDropTarget()) return;
    const glm::vec2 mouse = G(ImGui::GetIO().MousePos);
    // The object under the mouse, for drops that change an object.
    const auto objectUnderMouse = [&]() -> Entity* {
        const std::optional<Ray> ray = ViewportRay(mouse);
        return ray ? ctx.world.EditEntity(PickEntity(*ray)) : nullptr;
    };
    if (const ImGuiPayload* p = ImGui::AcceptDragDropPayload(kPlacePayload)) {
        // An empty result from the payload reader spawns nothing.
        if (const std::optional<int> kind = ReadPlacePayload(p->Data, p->DataSize))
            ctx.selectedId =
                ctx.editor.panels.placePanel.SpawnPlaceItem(*kind, ctx.editor.panels.placePanel.PlacementPoint(true))
                    ->id;
    }
    if (const ImGuiPayload* p = ImGui::AcceptDragDropPayload(kPrefabPayload)) {
        // A null result leaves the selection unchanged.
        if (const Entity* copy = ctx.editor.prefabs.InstantiatePrefab(
                ReadPathPayload(p->Data, p->DataSize), ctx.editor.panels.placePanel.PlacementPoint(true)))
            ctx.selectedId = copy->id;
    }
    // Place, prefab and model drops all land at PlacementPoint(true).
    if (const ImGuiPayload* p = ImGui::AcceptDragDropPayload(kModelPayload))
        ctx.selectedId = SpawnModelEntity(ctx.world, ReadPathPayload(p->Data, p->DataSize),
                                          ctx.editor.panels.placePanel.PlacementPoint(true))
                             ->id;
    if (const ImGuiPayload* p = ImGui::AcceptDragDropPayload(kTexturePayload)) {
        Entity* target = objectUnderMouse();
        // Only objects with a mesh take a texture. A drop anywhere else is accepted but changes
        // nothing.
        if (target && target->mesh) {
            target->mesh->texture = ReadPathPayload(p->Data, p->DataSize);
            ctx.selectedId = target->id;
        }
    }
    if (const ImGuiPayload* p = ImGui::AcceptDragDropPayload(kScriptPayload)) {
        // Any object under the mouse takes a script.
        if (Entity* target = objectUnderMouse()) {
            SetEntityScript(*target, ReadPathPayload(p->Data, p->DataSize));
            ctx.selectedId = target->id;
        }
    }
    ImGui::EndDragDropTarget();
}

// ---- Navigation ------------------------------------------------------------

void ViewportPanel::NavigateViewport()
{
    if (!viewportHovered) return;
    const ImGuiIO& io = ImGui::GetIO();
    // A right press starts flying and captures the mouse; this function only ever sets flying,
    // never clears it.
    if (ImGui::IsMouseClicked(ImGuiMouseButton_Right)) {
        flying = true;
        Input::SetMouseCaptured(true);
    }
    // The wheel dollies only when not flying, because during a flight the wheel scales the fly
    // speed.
    if (!flying && io.MouseWheel != 0.0f) DollyCamera(ctx.editor.camera, flySpeed, io.MouseWheel);
    // A drag threshold of 0 starts the pan on the first moved pixel.
    if (ImGui::IsMouseDragging(ImGuiMouseButton_Middle, 0.0f)) PanCamera(ctx.editor.camera, flySpeed, G(io.MouseDelta));
}

// ---- Gizmo and view cube ---------------------------------------------------

void ViewportPanel::ManipulateSelection(ImDrawList* drawList)
{
    // Cleared before the spline editor runs, so a value left from the last frame never blocks
    // picking.
    ctx.editor.panels.water.splineClickTaken = false;
    Entity* selected = ctx.world.EditEntity(ctx.selectedId);
    // A selected point and its gizmo belong only to a selected water body, so they are dropped
    // when the selection is not one.
    if (!selected || !selected->water) {
        ctx.editor.panels.water.selectedPoint = -1;
        ctx.editor.panels.water.pointGizmo.Cancel();
    }
    if (!selected) {
        gizmo.Cancel();
        return;
    }
    // When the spline editor handles this frame, the object gizmo is cancelled so the two never
    // drag together.
    if (selected->water && ctx.editor.panels.water.EditSplinePoints(*selected, drawList)) {
        gizmo.Cancel();
        return;
    }
    const GizmoOperation operation = OperationFor(gizmoMode, *selected);
    const float steps[3] = {snapTranslate, snapRotate, snapScale};
    // The snap step follows the mode: 0 uses snapTranslate, 1 snapRotate and 2 snapScale, and
    // other modes are clamped to 0 or 2.
    const float snap = snapEnabled ? steps[std::clamp(gizmoMode, 0, 2)] : 0.0f;
    GizmoInput input;
    input.mouse = G(ImGui::GetIO().MousePos);
    input.pressed = ImGui::IsMouseClicked(ImGuiMouseButton_Left);
    input.down = ImGui::IsMouseDown(ImGuiMouseButton_Left);
    // No hover while flying, so the flight's mouse moves cannot grab a handle.
    input.canHover = viewportHovered && !flying;
    const glm::mat4 before = selected->ModelMatrix();
    glm::mat4 matrix = before;
    // false means the gizmo is not engaged this frame, so dragging stays false.
    if (!gizmo.Manipulate({ctx.editor.camera, ImageRect()}, operation, gizmoLocal, snap, matrix, input, drawList)) return;
    dragging = true;
    // An unchanged matrix leaves the object as it is.
    if (matrix == before) return;
    const Transform t = DecomposeTransform(matrix);
    // A ray along a handle's plane can leave the number range: no such step.
    if (!IsFinite(t.position) || !IsFinite(t.rotation) || !IsFinite(t.scale)) return;
    // Position is written for every operation, but rotation and scale only for their own, so a
    // move never alters them through decomposition.
    selected->position = t.position;
    if (operation == GizmoOperation::Rotate) selected->rotation = t.rotation;
    // Each scale axis stays at 0.01 or more.
    if (operation == GizmoOperation::Scale) selected->scale = glm::max(t.scale, glm::vec3(kMinScale));
}

void ViewportPanel::ManipulateViewCube(ImDrawList* drawList, const glm::vec2& cubeCorner, float cubeSize)
{
    ViewCubeInput input;
    input.mouse = G(ImGui::GetIO().MousePos);
    input.pressed = ImGui::IsMouseClicked(ImGuiMouseButton_Left);
    input.down = ImGui::IsMouseDown(ImGuiMouseButton_Left);
    input.canHover = viewportHovered && !gizmo.IsUsing();
    // The cube turns a copy, and the result is copied back only when not flying, so a cube gesture
    // during a flight leaves the camera alone.
    Camera turned = ctx.editor.camera;
    if (viewCube.Manipulate(turned, kViewCubeDistance, cubeCorner, cubeSize, input, drawList) && !flying) {
        ctx.editor.camera.position = turned.position;
        ctx.editor.camera.yaw = turned.yaw;
        ctx.editor.camera.pitch = turned.pitch;
    }
}

// ---- Markers ---------------------------------------------------------------

void ViewportPanel::DrawViewportMarkers(ImDrawList* drawList) const
{
    const float radius = kMarkerRadius * editor::Unit();
    for (const Entity& e : ctx.world.entities) {
        if (!HasMarker(e)) continue;
        const std::optional<glm::vec2> at = ProjectToViewport(ctx.editor.camera, ImageRect(), e.position);
        // An empty projection draws no marker.
        if (!at) continue;
        const ImVec2 centre(at->x, at->y);
        drawList->AddCircleFilled(centre, radius, U32(e.id == ctx.selectedId ? kSelectedMarkerColor : kMarkerColor));
        // The icon is drawn at 1.3 times the disc's radius.
        editor::DrawKindIcon(drawList, centre, 1.3f * radius, editor::EntityIconKind(e));
    }
}

// ---- Viewport toolbar --------------------------------------------------------

void ViewportPanel::DrawViewportToolbar()
{
    const float u = editor::Unit();
    const float left = imageCursorPos.x + kToolbarMargin[0] * u;
    ImGui::SetCursorPos(ImVec2(left, imageCursorPos.y + kToolbarMargin[1] * u));
    // During Play the toolbar shows only Stop.
    if (ctx.editor.playMode.playing) {
        if (editor::ColoredButton("Stop", editor::kStopColor)) ctx.editor.playMode.StopPlay();
        return;
    }
    // Items that would run under the view cube or off the picture go on the
    // next line.
    const float right = imageCursorPos.x + ViewCubeRect().pos.x - viewportPos.x - kToolbarMargin[0] * u;
    editor::ItemFlow flow(right);
    static const char* const kModes[3] = {"Move", "Rotate", "Scale"};
    static const char* const kModeTips[3] = {"Move tool (W)", "Rotate tool (E)", "Scale tool (R)"};
    for (int mode = 0; mode < 3; ++mode) {
        flow.Next(editor::ButtonWidth(kModes[mode]));
        // A mode's index becomes gizmoMode, the same numbering OperationFor and the snap steps
        // read.
        if (ToolbarButton(kModes[mode], gizmoMode == mode)) gizmoMode = mode;
        compat::SetItemTooltip(kModeTips[mode]);
    }
    const char* space = gizmoLocal ? "Local" : "World";
    flow.Next(editor::ButtonWidth(space), kToolbarGap * u);
    if (ImGui::Button(space)) gizmoLocal = !gizmoLocal;
    compat::SetItemTooltip("Gizmo space");
    flow.Next(editor::ButtonWidth("Snap"));
    if (ToolbarButton("Snap", snapEnabled)) snapEnabled = !snapEnabled;
    if (compat::BeginItemTooltip()) {
        ImGui::Text("Snap to %.2gm / %.0f deg / %.2g scale", static_cast<double>(snapTranslate),
                    static_cast<double>(snapRotate), static_cast<double>(snapScale));
        ImGui::EndTooltip();
    }
    flow.Next(editor::ButtonWidth("Grid"), kToolbarGap * u);
    if (ToolbarButton("Grid", showGrid)) showGrid = !showGrid;
    flow.Next(editor::ButtonWidth("FPS"), kToolbarSmallGap * u);
    if (ToolbarButton("FPS", ctx.editor.app->settings.showFps)) {
        ctx.editor.app->settings.showFps = !ctx.editor.app->settings.showFps;
        // The FPS toggle is an application setting and is saved at once; the other toggles are
        // panel state.
        ctx.editor.app->SaveSettings();
    }
    compat::SetItemTooltip("Show frames per second in the viewport (also in Play mode and exported games)");
    // Narrower only when a line of its own is narrower still.
    const float sliderWidth = std::min(kSpeedSliderWidth * u, right - left);
    flow.Next(sliderWidth, kToolbarGap * u);
    ImGui::SetNextItemWidth(sliderWidth);
    ImGui::SliderFloat("##speed", &flySpeed, kFlySpeedMin, kFlySpeedMax, "Cam %.0f m/s",
                       ImGuiSliderFlags_Logarithmic | ImGuiSliderFlags_AlwaysClamp);
    compat::SetItemTooltip("Camera fly speed (mouse wheel while flying)");
}

} // namespace qel
