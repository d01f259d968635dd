// The Place panel with its catalogue tiles, and where new pieces go: the
// catalogue's items and the point in front of the camera or under the mouse.
#include "editor/PlacePanel.h"

#include "editor/DragPayloads.h"
#include "editor/EditorScene.h"
#include "editor/EditorWidgets.h"
#include "editor/PlaceCatalogue.h"

#include <imgui.h>

#include <algorithm>

namespace qel {

namespace {

// Both sizes are in editor units and are multiplied by editor::Unit() before use.
constexpr float kTileGap = 6.0f;      // u
constexpr float kTileHeight = 78.0f;  // u
const ImVec4 kTileLabelColor{0.90f, 0.93f, 0.90f, 1.0f};

} // namespace

// ---- Place panel -----------------------------------------------------------

void PlacePanel::DrawPlacePanel()
{
    const float u = editor::Unit();
    if (ImGui::Begin("Place", &showPlace)) {
        editor::HintText("Click to add, or drag into the viewport");
        ImGui::Spacing();
        const float gap = kTileGap * u;
        const float tileHeight = kTileHeight * u;
        const float available = ImGui::GetContentRegionAvail().x;
        // This counts how many tiles, each as wide as it is high, fit with their gaps, and never
        // fewer than one. For u = 1 and 250 px available: (250+6)/(78+6) = 3.04, so 3 columns.
        const int columns = std::max(1, static_cast<int>((available + gap) / (tileHeight + gap)));
        // The tiles then stretch to fill the row: (250 − 2·6)/3 ≈ 79.3 px wide.
        const float tileWidth = (available - static_cast<float>(columns - 1) * gap) / static_cast<float>(columns);
        ImDrawList* drawList = ImGui::GetWindowDrawList();
        for (const PlaceGroup& group : kPlaceGroups) {
            compat::SeparatorText(group.name);
            for (int row = group.first; row < group.first + group.count; ++row) {
                const PlaceItem& item = kPlaceItems[row];
                // A tile starts a new line at the start of each group and after every `columns`
                // tiles within it.
                if ((row - group.first) % columns != 0) ImGui::SameLine(0.0f, gap);
                // Every tile's button has the same label "##place", so the row index keeps their
                // IDs apart.
                ImGui::PushID(row);
                const ImVec2 corner = ImGui::GetCursorScreenPos();
                const bool clicked = ImGui::Button("##place", ImVec2(tileWidth, tileHeight));
                if (ImGui::BeginDragDropSource()) {
                    // The payload is the kind's int, copied by ImGui. The viewport's drop target
                    // reads it as the PlaceKind.
                    ImGui::SetDragDropPayload(kPlacePayload, &item.kind, sizeof(item.kind));
                    ImGui::Text("Place %s", item.label);
                    ImGui::EndDragDropSource();
                }
                compat::SetItemTooltip(item.tooltip);
                // A clicked piece goes in front of the camera and becomes the selection.
                if (clicked) ctx.selectedId = SpawnPlaceItem(item.kind, PlacementPoint(false))->id;
                // The icon and label are drawn onto the button's rectangle after it, so they take
                // no clicks and add no items.
                editor::DrawKindIcon(drawList, ImVec2(corner.x + tileWidth * 0.5f, corner.y + tileHeight * 0.4f),
                                     0.42f * tileHeight, item.icon);
                const ImVec2 text = ImGui::CalcTextSize(item.label);
                drawList->AddText(ImVec2(corner.x + (tileWidth - text.x) * 0.5f, corner.y + tileHeight - gap - text.y),
                                  ImGui::ColorConvertFloat4ToU32(kTileLabelColor), item.label);
                ImGui::PopID();
            }
        }
    }
    ImGui::End();
}

// ---- New objects -----------------------------------------------------------

Entity* PlacePanel::SpawnPlaceItem(int kind, const glm::vec3& point)
{
    return qel::SpawnPlaceItem(ctx.world, kind, point);
}

glm::vec3 PlacePanel::PlacementPoint(bool fromMouse)
{
    const ImVec2 mouse = ImGui::GetIO().MousePos;
    const ViewportPanel& view = ctx.editor.panels.viewportPanel;
    // Without `fromMouse`, the screen point is the viewport's centre.
    const glm::vec2 screen = fromMouse ? glm::vec2(mouse.x, mouse.y) : view.viewportPos + view.viewportSize * 0.5f;
    return qel::PlacementPoint(ctx.world, ctx.editor.camera, view.ImageRect(), screen);
}

} // namespace qel
