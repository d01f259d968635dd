// The Outliner panel: the level's objects as a filtered list with their
// visibility, icon and kind, and each row's context menu (focus, duplicate,
// save as prefab, delete).
#include "editor/OutlinerPanel.h"

#include "core/ImGuiCompat.h"
#include "editor/EditorScene.h"
#include "editor/EditorText.h"
#include "editor/EditorWidgets.h"

#include <imgui.h>

#include <string>
#include <vector>

namespace qel {

namespace {

constexpr float kKindNameMargin = 18.0f;  // pixels from the window's right edge
constexpr float kIconShare = 0.75f;       // of the frame height
constexpr float kIconGapExtra = 4.0f;     // the icon's gap is this much wider than the frame height
constexpr const char* kShortestKindLabel = "Cu...";

} // namespace

// ---- The panel -------------------------------------------------------------------

void OutlinerPanel::DrawOutliner()
{
    if (!ImGui::Begin("Outliner", &showOutliner)) {
        ImGui::End();
        return;
    }
    ImGui::SetNextItemWidth(-1.0f);
    ImGui::InputTextWithHint("##filter", "Search...", outlinerFilter, sizeof(outlinerFilter));
    RowCommands commands;
    ImGui::BeginChild("##list");
    DrawRows(commands);
    if (ImGui::IsWindowHovered() && !ImGui::IsAnyItemHovered() && ImGui::IsMouseClicked(ImGuiMouseButton_Left))
        ctx.selectedId = 0;
    ImGui::EndChild();
    ImGui::End();
    RunRowCommands(commands);
}

// ---- Rows ------------------------------------------------------------------------

void OutlinerPanel::DrawRows(RowCommands& commands)
{
    const std::string filter = outlinerFilter;
    // A kind label narrower than this says nothing: it is dropped instead.
    const float minKind = ImGui::CalcTextSize(kShortestKindLabel).x;
    // Only the rows in view are drawn; the clipper keeps the list's height.
    std::vector<const Entity*> rows;
    rows.reserve(ctx.world.entities.size());
    for (const Entity& e : ctx.world.entities)
        if (OutlinerShows(e.name, filter)) rows.push_back(&e);
    ImGuiListClipper clipper;
    clipper.Begin(static_cast<int>(rows.size()));
    while (clipper.Step())
        for (int i = clipper.DisplayStart; i < clipper.DisplayEnd; ++i)
            DrawRow(*rows[static_cast<std::size_t>(i)], minKind, commands);
}

void OutlinerPanel::DrawRow(const Entity& e, float minKind, RowCommands& commands)
{
    ImGui::PushID(static_cast<int>(e.id));
    const ImVec2 rowCorner = ImGui::GetCursorScreenPos();
    // The whole row selects; the check box drawn over it keeps its own clicks.
    const ImGuiSelectableFlags rowFlags = ImGuiSelectableFlags_AllowDoubleClick | compat::kSelectableAllowOverlap;
    const bool clicked =
        ImGui::Selectable("##row", e.id == ctx.selectedId, rowFlags, ImVec2(0.0f, ImGui::GetFrameHeight()));
    if (clicked) {
        ctx.selectedId = e.id;
        if (ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left)) ctx.editor.panels.selection.FocusSelection();
    }
    // On the row's selectable: the items drawn after it are not the row.
    DrawRowContextMenu(e, commands);
    ImGui::SameLine();
    ImGui::SetCursorScreenPos(rowCorner);
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(2.0f, 2.0f));
    bool visible = e.visible;
    if (ImGui::Checkbox("##vis", &visible)) ctx.world.EditEntity(e.id)->visible = visible;
    ImGui::PopStyleVar();
    compat::SetItemTooltip("Visible");
    DrawRowLabels(e, rowCorner.y, minKind);
    ImGui::PopID();
}

void OutlinerPanel::DrawRowContextMenu(const Entity& e, RowCommands& commands)
{
    if (!ImGui::BeginPopupContextItem("##ctx")) return;
    if (ImGui::IsWindowAppearing()) ctx.selectedId = e.id;
    if (ImGui::MenuItem("Focus", "F")) ctx.editor.panels.selection.FocusSelection();
    if (ImGui::MenuItem("Duplicate", "Ctrl+D")) commands.duplicateId = e.id;
    // A file written from a running level would hold the player's moves.
    if (e.prefab.empty() && ImGui::MenuItem("Save as Prefab", nullptr, false, !ctx.editor.playMode.playing))
        ctx.editor.prefabs.SaveAsPrefab(*ctx.world.EditEntity(e.id));
    if (ImGui::MenuItem("Delete", "Del")) commands.deleteId = e.id;
    ImGui::EndPopup();
}

void OutlinerPanel::DrawRowLabels(const Entity& e, float rowTop, float minKind) const
{
    const float fh = ImGui::GetFrameHeight();
    const float spacing = ImGui::GetStyle().ItemSpacing.x;
    const float iconLeft = ImGui::GetItemRectMax().x + spacing;
    ImDrawList* drawList = ImGui::GetWindowDrawList();
    editor::DrawKindIcon(drawList, ImVec2(iconLeft + 0.5f * fh, rowTop + 0.5f * fh), kIconShare * fh,
                         editor::EntityIconKind(e));
    // The name keeps its room; the kind's name on the right gives way first.
    const float nameX = iconLeft + fh + kIconGapExtra + spacing;
    const float kindRight = ImGui::GetWindowPos().x + ImGui::GetWindowWidth() - kKindNameMargin;
    const char* kind = editor::EntityKindName(e);
    const editor::NameLabelWidths widths = editor::SplitNameAndLabel(
        kindRight - nameX, ImGui::CalcTextSize(e.name.c_str()).x, ImGui::CalcTextSize(kind).x, spacing, minKind);
    const float textY = rowTop + 0.5f * (fh - ImGui::GetFontSize());
    const ImU32 nameColour = ImGui::GetColorU32(e.visible ? ImGuiCol_Text : ImGuiCol_TextDisabled);
    drawList->AddText(ImVec2(nameX, textY), nameColour, editor::FitText(e.name, widths.name).c_str());
    if (widths.label > 0.0f) {
        const std::string shown = editor::FitText(kind, widths.label);
        drawList->AddText(ImVec2(kindRight - ImGui::CalcTextSize(shown.c_str()).x, textY),
                          ImGui::GetColorU32(ImGuiCol_TextDisabled), shown.c_str());
    }
}

void OutlinerPanel::RunRowCommands(const RowCommands& commands)
{
    if (commands.duplicateId != 0) {
        ctx.selectedId = commands.duplicateId;
        ctx.editor.panels.selection.DuplicateSelected();
    }
    if (commands.deleteId != 0) {
        ctx.selectedId = commands.deleteId;
        ctx.editor.panels.selection.DeleteSelectedEntity();
    }
}

} // namespace qel
