// The Viewport panel: the level's picture, its drop targets, navigation,
// the gizmo and the view cube, click selection, the object markers and the
// empty-scene text; in Play mode the game's HUD inside a green frame.
#include "editor/EditorScene.h"

#include "app/Application.h"
#include "core/Input.h"
#include "editor/DetailsEdits.h"
#include "editor/DragPayloads.h"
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

// A size in u is multiplied by editor::Unit(), the font size over 16: 96 px at a 16 px font, 120
// px at a 20 px font.
constexpr float kViewCubeSize = 96.0f;      // u
constexpr float kViewCubeTop = 40.0f;       // u below the image's top
constexpr float kViewCubeMargin = 8.0f;     // pixels from the image's right
constexpr float kViewCubeDistance = 10.0f;  // metres to the point it orbits
constexpr float kMarkerRadius = 13.0f;      // u
// This is the smallest scale, per axis, that a gizmo scale drag can leave.
constexpr float kMinScale = 0.01f;
const ImVec4 kPlayFrameColor{0.30f, 0.90f, 0.40f, 0.80f};
constexpr float kPlayFrameThickness = 3.0f;
const ImVec4 kSelectedMarkerColor{0.95f, 0.55f, 0.10f, 0.90f};
const ImVec4 kMarkerColor{0.10f, 0.12f, 0.14f, 0.75f};
const ImVec4 kEmptySceneColor{1.0f, 1.0f, 1.0f, 0.7f};
constexpr const char* kEmptySceneText = "Empty scene - drag something from the Place panel into here!";

// Packs a float colour into the 32-bit colour that Dear ImGui's draw list takes.
ImU32 U32(const ImVec4& c)
{
    return ImGui::ColorConvertFloat4ToU32(c);
}

// Converts Dear ImGui's vector to glm's.
glm::vec2 G(const ImVec2& v)
{
    return {v.x, v.y};
}

// Objects with nothing of their own to see get a marker disc.
bool HasMarker(const Entity& e)
{
    // Lights and player starts always get a disc, even when they have a mesh. Anything else gets
    // one only when it has no mesh, terrain or grass, so water without a mesh shows a disc.
    return e.light || e.playerStart || (!e.mesh && !e.terrain && !e.grass);
}

// Terrain, grass and water turn with nothing, and points and starts scale
// with nothing: the gizmo moves those instead.
GizmoOperation OperationFor(int gizmoMode, const Entity& e)
{
    // Examples: mode 2 on a point light gives Translate, mode 2 on a sun gives Scale, mode 1 on a
    // player start gives Rotate, and mode 1 on terrain gives Translate. Mode 0 and any other value
    // give Translate.
    const bool area = e.terrain || e.grass || e.water;
    if (gizmoMode == 1 && !area) return GizmoOperation::Rotate;
    const bool pointLike = (e.light && e.light->type == kLightPoint) || e.playerStart;
    if (gizmoMode == 2 && !area && !pointLike) return GizmoOperation::Scale;
    return GizmoOperation::Translate;
}

void DrawFpsBox(ImDrawList* drawList, const ImVec2& origin, float height, float fps, float frameMs)
{
    // The colour bands are teal at 55 fps and above, amber from 30 to under 55, and red below 30.
    // For example, 42 fps shows amber.
    constexpr float kGood = 55.0f;
    constexpr float kFair = 30.0f;
    char text[64];
    std::snprintf(text, sizeof(text), "%.0f FPS  %.1f ms", static_cast<double>(fps), static_cast<double>(frameMs));
    const ImVec2 size = ImGui::CalcTextSize(text);
    // The box is 16 px larger than its text, 8 px padding on each side, and is anchored 12 px from
    // the picture's left with its text 28 px above the picture's bottom.
    const ImVec2 corner(origin.x + 12.0f, origin.y + height - size.y - 28.0f);
    drawList->AddRectFilled(corner, ImVec2(corner.x + size.x + 16.0f, corner.y + size.y + 16.0f),
                            IM_COL32(4, 18, 28, 190), 8.0f);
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
    // An active id of 0 means no item holds the mouse. The window's MoveId is left out because
    // pressing on the picture sets it.
    const ImGuiID active = ImGui::GetActiveID();
    return active != 0 && active != ImGui::GetCurrentWindow()->MoveId;
}

} // namespace

// ---- Rays ------------------------------------------------------------------

ViewportRect EditorScene::ImageRect() const
{
    return {viewportPos, viewportSize};
}

ViewportRect EditorScene::ViewCubeRect() const
{
    // The size and the top offset scale with u, but the right margin stays in pixels. For example,
    // a picture at (0,0) that is 800 wide with u = 1 puts the cube at (696, 40), 96 px square.
    const float u = editor::Unit();
    const float size = kViewCubeSize * u;
    return {viewportPos + glm::vec2(viewportSize.x - size - kViewCubeMargin, kViewCubeTop * u), glm::vec2(size)};
}

std::optional<Ray> EditorScene::ViewportRay(const glm::vec2& screenPoint) const
{
    return qel::ViewportRay(camera, ImageRect(), screenPoint);
}

std::uint32_t EditorScene::PickEntity(const Ray& ray) const
{
    return qel::PickEntity(world, ray);
}

// ---- The panel -------------------------------------------------------------

void EditorScene::DrawViewport()
{
    // The zero padding is read when Begin opens the window, so popping it straight after lets the
    // picture fill the panel edge to edge while windows begun later keep their own padding.
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0.0f, 0.0f));
    // Dragging over the picture moves handles and cameras, never the panel.
    const bool visible = ImGui::Begin("Viewport", nullptr, ImGuiWindowFlags_NoScrollbar |
                                                               ImGuiWindowFlags_NoScrollWithMouse |
                                                               ImGuiWindowFlags_NoMove);
    ImGui::PopStyleVar();
    // A hidden or collapsed panel leaves viewportSize at zero for this frame; End is still called
    // because Dear ImGui pairs every Begin with an End, whatever Begin returned.
    if (!visible) {
        viewportSize = glm::vec2(0.0f);
        ImGui::End();
        return;
    }
    // imageCursorPos is window-local while viewportPos is in screen pixels; ImageRect, the rays
    // and the view cube work from the screen position.
    imageCursorPos = G(ImGui::GetCursorPos());
    const ImVec2 origin = ImGui::GetCursorScreenPos();
    const ImVec2 avail = ImGui::GetContentRegionAvail();
    // The size is floored at one pixel, so the aspect ratio below never divides by zero: a panel
    // squeezed to no height gives h = 1.
    const float w = std::max(avail.x, 1.0f);
    const float h = std::max(avail.y, 1.0f);
    viewportPos = G(origin);
    viewportSize = {w, h};

    // With no viewport framebuffer the image gets texture 0. The UVs run from (0,1) to (1,0) to
    // flip the picture, because an OpenGL texture starts at its bottom row.
    const GLuint texture = viewport ? viewport->ResolveTexture() : 0;
    ImGui::Image(reinterpret_cast<ImTextureID>(static_cast<std::uintptr_t>(texture)), ImVec2(w, h), ImVec2(0, 1),
                 ImVec2(1, 0));
    ImDrawList* drawList = ImGui::GetWindowDrawList();
    // The toolbar has the upper layer: the HUD, handles, view cube and
    // markers drawn after it stay under its buttons.
    drawList->ChannelsSplit(2);
    // The FPS box only adds draw commands and submits no item, so the image is still the last item
    // when its hover and drop target are read on the next lines.
    if (app->settings.showFps) DrawFpsBox(drawList, origin, h, app->fps, app->frameMs);
    // This must follow the image directly: IsItemHovered and BeginDragDropTarget both act on the
    // last item submitted.
    viewportHovered = ImGui::IsItemHovered();
    AcceptViewportDrops();
    if (playing) play.DrawHud(world, drawList, origin.x, origin.y, origin.x + w, origin.y + h);
    // Only the toolbar goes on channel 1. ChannelsMerge draws channel 1 after channel 0, so
    // everything else drawn this frame stays beneath its buttons.
    drawList->ChannelsSetCurrent(1);
    DrawViewportToolbar();
    drawList->ChannelsSetCurrent(0);
    // A hovered toolbar button, or a slider held from another panel, takes the picture's hover
    // away, so the clicks below neither select nor capture the mouse.
    if (ImGui::IsAnyItemHovered() || OtherItemActive()) viewportHovered = false;

    // In Play mode a click on the picture captures the mouse unless the game has freed the cursor.
    // The early return skips navigation, the gizmo, picking and markers, so it has to merge the
    // channels and End itself.
    if (playing) {
        if (viewportHovered && ImGui::IsMouseClicked(ImGuiMouseButton_Left) && !play.cursorFree)
            Input::SetMouseCaptured(true);
        drawList->AddRect(origin, ImVec2(origin.x + w, origin.y + h), U32(kPlayFrameColor), 0.0f, 0,
                          kPlayFrameThickness);
        drawList->ChannelsMerge();
        ImGui::End();
        return;
    }

    NavigateViewport();
    // The aspect ratio is refreshed every frame from the panel's current size.
    camera.aspect = w / h;
    // dragging is cleared each frame and is set again only when the gizmo reports a manipulation.
    dragging = false;
    // The gizmo runs before the view cube and the click pick, so the cube's hover and the pick
    // both see this frame's gizmo.IsUsing and IsOver.
    ManipulateSelection(drawList);

    const ViewportRect cube = ViewCubeRect();
    ManipulateViewCube(drawList, cube.pos, cube.size.x);

    const glm::vec2 mouse = G(ImGui::GetIO().MousePos);
    // The test is half-open: a mouse exactly on the cube's right or bottom edge counts as outside
    // it.
    const bool inCube = mouse.x >= cube.pos.x && mouse.y >= cube.pos.y && mouse.x < cube.pos.x + cube.size.x &&
                        mouse.y < cube.pos.y + cube.size.y;
    if (viewportHovered && !inCube) {
        // A pick needs a fresh left click that spline editing did not claim and that is not on or
        // dragging a gizmo handle. The pick's result replaces the selection outright.
        if (!splineClickTaken && ImGui::IsMouseClicked(ImGuiMouseButton_Left) && !gizmo.IsOver() &&
            !gizmo.IsUsing()) {
            if (const std::optional<Ray> ray = ViewportRay(mouse)) selectedId = PickEntity(*ray);
        }
        // By the time a double click registers, its first click has already picked, so the focus
        // goes to the object just clicked.
        if (ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left) && selectedId != 0) FocusSelection();
    }

    DrawViewportMarkers(drawList);
    if (world.entities.empty()) {
        // The hint is centred across the picture, with the top of its text on the picture's
        // vertical middle.
        const ImVec2 text = ImGui::CalcTextSize(kEmptySceneText);
        drawList->AddText(ImVec2(origin.x + (w - text.x) * 0.5f, origin.y + h * 0.5f), U32(kEmptySceneColor),
                          kEmptySceneText);
    }
    drawList->ChannelsMerge();
    ImGui::End();
}

// ---- Drops -----------------------------------------------------------------

void EditorScene::AcceptViewportDrops()
{
    // This runs only while a drag hovers the image, the last item submitted.
    if (!ImGui::BeginDragDropTarget()) return;
    const glm::vec2 mouse = G(ImGui::GetIO().MousePos);
    // The object under the mouse, for drops that change an object.
    const auto objectUnderMouse = [&]() -> Entity* {
        const std::optional<Ray> ray = ViewportRay(mouse);
        return ray ? world.EditEntity(PickEntity(*ray)) : nullptr;
    };
    // Each payload type is checked on its own. Place, prefab and model drops create an object at
    // PlacementPoint(true) and select it; a place payload that ReadPlacePayload cannot read
    // creates nothing.
    if (const ImGuiPayload* p = ImGui::AcceptDragDropPayload(kPlacePayload)) {
        if (const std::optional<int> kind = ReadPlacePayload(p->Data, p->DataSize))
            selectedId = SpawnPlaceItem(*kind, PlacementPoint(true))->id;
    }
    if (const ImGuiPayload* p = ImGui::AcceptDragDropPayload(kPrefabPayload)) {
        if (const Entity* copy = InstantiatePrefab(ReadPathPayload(p->Data, p->DataSize), PlacementPoint(true)))
            selectedId = copy->id;
    }
    if (const ImGuiPayload* p = ImGui::AcceptDragDropPayload(kModelPayload))
        selectedId = SpawnModelEntity(world, ReadPathPayload(p->Data, p->DataSize), PlacementPoint(true))->id;
    if (const ImGuiPayload* p = ImGui::AcceptDragDropPayload(kTexturePayload)) {
        Entity* target = objectUnderMouse();
        // A texture lands only on an object with a mesh; a drop on anything else is ignored and
        // the selection is kept.
        if (target && target->mesh) {
            target->mesh->texture = ReadPathPayload(p->Data, p->DataSize);
            selectedId = target->id;
        }
    }
    if (const ImGuiPayload* p = ImGui::AcceptDragDropPayload(kScriptPayload)) {
        if (Entity* target = objectUnderMouse()) {
            SetEntityScript(*target, ReadPathPayload(p->Data, p->DataSize));
            selectedId = target->id;
        }
    }
    ImGui::EndDragDropTarget();
}

// ---- Navigation ------------------------------------------------------------

void EditorScene::NavigateViewport()
{
    // Navigation needs the mouse over the picture. A right click starts fly mode and captures the
    // mouse; nothing in this method ends fly mode.
    if (!viewportHovered) return;
    const ImGuiIO& io = ImGui::GetIO();
    if (ImGui::IsMouseClicked(ImGuiMouseButton_Right)) {
        flying = true;
        Input::SetMouseCaptured(true);
    }
    // The wheel dollies only while not flying. A middle drag pans by the mouse's pixel movement,
    // with a zero threshold so the pan starts on the first moved pixel.
    if (!flying && io.MouseWheel != 0.0f) DollyCamera(camera, flySpeed, io.MouseWheel);
    if (ImGui::IsMouseDragging(ImGuiMouseButton_Middle, 0.0f)) PanCamera(camera, flySpeed, G(io.MouseDelta));
}

// ---- Gizmo and view cube ---------------------------------------------------

void EditorScene::ManipulateSelection(ImDrawList* drawList)
{
    // This is cleared every frame, so only a claim made during this frame's spline editing stops
    // the viewport's click pick.
    splineClickTaken = false;
    Entity* selected = world.EditEntity(selectedId);
    // Any selection that is not water drops the selected spline point and cancels the point gizmo,
    // so neither carries over to another object.
    if (!selected || !selected->water) {
        selectedPoint = -1;
        pointGizmo.Cancel();
    }
    if (!selected) {
        gizmo.Cancel();
        return;
    }
    // When spline-point editing handles the water object this frame, the object's own gizmo is
    // cancelled, so the two handles never act together.
    if (selected->water && EditSplinePoints(*selected, drawList)) {
        gizmo.Cancel();
        return;
    }
    const GizmoOperation operation = OperationFor(gizmoMode, *selected);
    // The snap step follows the mode. For example, mode 1 with snapping on uses snapRotate, and
    // mode 0 uses snapTranslate. The clamp keeps any other mode value inside the three steps.
    const float steps[3] = {snapTranslate, snapRotate, snapScale};
    const float snap = snapEnabled ? steps[std::clamp(gizmoMode, 0, 2)] : 0.0f;
    GizmoInput input;
    input.mouse = G(ImGui::GetIO().MousePos);
    input.pressed = ImGui::IsMouseClicked(ImGuiMouseButton_Left);
    input.down = ImGui::IsMouseDown(ImGuiMouseButton_Left);
    // Handles cannot be hovered while flying, so a fly look never grabs them.
    input.canHover = viewportHovered && !flying;
    const glm::mat4 before = selected->ModelMatrix();
    glm::mat4 matrix = before;
    // If the gizmo does not manipulate, the method returns with dragging still false.
    if (!gizmo.Manipulate({camera, ImageRect()}, operation, gizmoLocal, snap, matrix, input, drawList)) return;
    dragging = true;
    // An unchanged matrix writes nothing back, so a held but unmoved handle leaves the transform
    // exact.
    if (matrix == before) return;
    const Transform t = DecomposeTransform(matrix);
    // A ray along a handle's plane can leave the number range: no such step.
    if (!IsFinite(t.position) || !IsFinite(t.rotation) || !IsFinite(t.scale)) return;
    // Only the position is always taken from the decomposed matrix. Rotation and scale are written
    // only by their own operation, so a move never rewrites them with decomposition rounding.
    selected->position = t.position;
    if (operation == GizmoOperation::Rotate) selected->rotation = t.rotation;
    // Each scale axis is floored separately: dragging x to -2 leaves it at 0.01, while y and z
    // keep their values.
    if (operation == GizmoOperation::Scale) selected->scale = glm::max(t.scale, glm::vec3(kMinScale));
}

void EditorScene::ManipulateViewCube(ImDrawList* drawList, const glm::vec2& cubeCorner, float cubeSize)
{
    ViewCubeInput input;
    input.mouse = G(ImGui::GetIO().MousePos);
    input.pressed = ImGui::IsMouseClicked(ImGuiMouseButton_Left);
    input.down = ImGui::IsMouseDown(ImGuiMouseButton_Left);
    // The cube cannot be hovered while a gizmo handle is held.
    input.canHover = viewportHovered && !gizmo.IsUsing();
    Camera turned = camera;
    // The cube turns a copy of the camera. Only its position, yaw and pitch are copied back, and
    // none of them while flying, so fly mode keeps control of the camera.
    if (viewCube.Manipulate(turned, kViewCubeDistance, cubeCorner, cubeSize, input, drawList) && !flying) {
        camera.position = turned.position;
        camera.yaw = turned.yaw;
        camera.pitch = turned.pitch;
    }
}

// ---- Markers ---------------------------------------------------------------

void EditorScene::DrawViewportMarkers(ImDrawList* drawList) const
{
    // Markers scale with the font through editor::Unit(): 13 px at a 16 px font, 16.25 px at 20
    // px.
    const float radius = kMarkerRadius * editor::Unit();
    for (const Entity& e : world.entities) {
        if (!HasMarker(e)) continue;
        const std::optional<glm::vec2> at = ProjectToViewport(camera, ImageRect(), e.position);
        if (!at) continue;
        const ImVec2 centre(at->x, at->y);
        // The icon is drawn 1.3 times the disc's radius across, so it sits inside the disc, whose
        // diameter is two radii.
        drawList->AddCircleFilled(centre, radius, U32(e.id == selectedId ? kSelectedMarkerColor : kMarkerColor));
        editor::DrawKindIcon(drawList, centre, 1.3f * radius, editor::EntityIconKind(e));
    }
}

} // namespace qel
