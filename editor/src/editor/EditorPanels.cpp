// The editor's own panels and windows: the Outliner, the Welcome and
// Controls windows and the Console panel.
#include "editor/EditorScene.h"

#include "app/Application.h"
#include "core/ImGuiCompat.h"
#include "editor/EditorText.h"
#include "editor/EditorWidgets.h"
#include "gameplay/ConsoleLog.h"

#include <imgui.h>

#include <string>
#include <vector>

namespace qel {

namespace {

constexpr float kKindNameMargin = 18.0f;  // pixels from the window's right edge
constexpr float kIconShare = 0.75f;       // of the frame height
constexpr float kIconGapExtra = 4.0f;     // the icon's gap is this much wider than the frame height
constexpr const char* kShortestKindLabel = "Cu...";
constexpr float kWelcomeWidth = 560.0f;   // in u
constexpr float kControlsWidth = 520.0f;  // in u
constexpr float kStartButtonHeight = 40.0f;  // in u
constexpr float kCloseWidth = 120.0f;     // in u
constexpr int kWelcomeTitleFont = 2;

// Entries the Console panel showed when it last scrolled to the end.
std::size_t g_ConsoleShownCount = 0;

const ImVec4 kConsoleErrorColor{1.0f, 0.45f, 0.4f, 1.0f};
const ImVec4 kConsoleWarningColor{1.0f, 0.8f, 0.35f, 1.0f};
const ImVec4 kConsoleInfoColor{0.85f, 0.9f, 0.86f, 1.0f};
const ImVec4 kWelcomeTitleColor{0.39f, 0.88f, 0.83f, 1.0f};
const ImVec4 kKeyColor{1.0f, 0.85f, 0.45f, 1.0f};

struct TextPair
{
    const char* first;
    const char* second;
};

const TextPair kWelcomeSteps[] = {
    {"1. Add things", "Drag shapes, lights, grass, terrain or gems from the Place panel (left) into the viewport."},
    {"2. Move around", "Hold the RIGHT mouse button in the viewport and use W A S D to fly. Q/E go down/up."},
    {"3. Edit", "Click an object to select it. Drag the coloured arrows to move it. W / E / R switch between move, "
                "rotate and scale."},
    {"4. Tweak", "Change colours, size, glow and more in the Details panel (right)."},
    {"5. Play!", "Press the green Play button. Walk with WASD, jump with Space and collect all the gems."},
    {"6. Script it", "Give objects behaviour with Lua: Details > Add Component > Script, or drag a script from "
                     "Content onto an object. Help > Scripting guide explains everything."},
    {"7. Save & share", "File > Save keeps your level. File > Export Game makes a stand-alone game for friends."},
};

const TextPair kEditorKeys[] = {
    {"Right mouse + WASD", "Fly the camera (Q/E down/up, Shift faster)"},
    {"Mouse wheel", "Zoom (while flying: change speed)"},
    {"Middle mouse drag", "Pan"},
    {"Left click", "Select"},
    {"Double click / F", "Focus on selection"},
    {"W / E / R", "Move / Rotate / Scale tool"},
    {"Ctrl+D / Del", "Duplicate / Delete"},
    {"Ctrl+Z / Ctrl+Y", "Undo / Redo"},
    {"Ctrl+S / Ctrl+O", "Save / Open"},
    {"Ctrl+P", "Play / Stop"},
    {"G", "Toggle grid"},
};

const TextPair kPlayKeys[] = {
    {"Click viewport", "Capture the mouse"},
    {"WASD / Arrows", "Walk"},
    {"Space / Shift", "Jump / Run"},
    {"Esc", "Release mouse (press again to stop)"},
};

template <std::size_t N>
void KeyTable(const char* id, const TextPair (&rows)[N])
{
    if (!ImGui::BeginTable(id, 2, ImGuiTableFlags_RowBg | ImGuiTableFlags_BordersInnerV)) return;
    for (const TextPair& row : rows) {
        ImGui::TableNextRow();
        ImGui::TableNextColumn();
        ImGui::TextColored(kKeyColor, "%s", row.first);
        ImGui::TableNextColumn();
        ImGui::TextUnformatted(row.second);
    }
    ImGui::EndTable();
}

} // namespace

// ---- Outliner ------------------------------------------------------------------

void EditorScene::DrawOutliner()
{
    if (!ImGui::Begin("Outliner", &showOutliner)) {
        ImGui::End();
        return;
    }
    ImGui::SetNextItemWidth(-1.0f);
    ImGui::InputTextWithHint("##filter", "Search...", outlinerFilter, sizeof(outlinerFilter));
    const std::string filter = outlinerFilter;

    // The list is walked unchanged; duplicate and delete run after it.
    std::uint32_t duplicateId = 0;
    std::uint32_t deleteId = 0;
    ImGui::BeginChild("##list");
    const float fh = ImGui::GetFrameHeight();
    // A kind label narrower than this says nothing: it is dropped instead.
    const float minKind = ImGui::CalcTextSize(kShortestKindLabel).x;
    const auto drawRow = [&](const Entity& e) {
        ImGui::PushID(static_cast<int>(e.id));
        const ImVec2 rowCorner = ImGui::GetCursorScreenPos();
        // The whole row selects; the check box drawn over it keeps its own clicks.
        const ImGuiSelectableFlags rowFlags = ImGuiSelectableFlags_AllowDoubleClick | compat::kSelectableAllowOverlap;
        const bool clicked = ImGui::Selectable("##row", e.id == selectedId, rowFlags, ImVec2(0.0f, fh));
        if (clicked) {
            selectedId = e.id;
            if (ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left)) FocusSelection();
        }
        // On the row's selectable: the items drawn after it are not the row.
        if (ImGui::BeginPopupContextItem("##ctx")) {
            if (ImGui::IsWindowAppearing()) selectedId = e.id;
            if (ImGui::MenuItem("Focus", "F")) FocusSelection();
            if (ImGui::MenuItem("Duplicate", "Ctrl+D")) duplicateId = e.id;
            // A file written from a running level would hold the player's moves.
            if (e.prefab.empty() && ImGui::MenuItem("Save as Prefab", nullptr, false, !playing))
                SaveAsPrefab(*world.EditEntity(e.id));
            if (ImGui::MenuItem("Delete", "Del")) deleteId = e.id;
            ImGui::EndPopup();
        }
        ImGui::SameLine();
        ImGui::SetCursorScreenPos(rowCorner);
        ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(2.0f, 2.0f));
        bool visible = e.visible;
        if (ImGui::Checkbox("##vis", &visible)) world.EditEntity(e.id)->visible = visible;
        ImGui::PopStyleVar();
        compat::SetItemTooltip("Visible");
        // The icon, the name and the kind's name are drawn on the row, not items.
        const float spacing = ImGui::GetStyle().ItemSpacing.x;
        const float iconLeft = ImGui::GetItemRectMax().x + spacing;
        ImDrawList* drawList = ImGui::GetWindowDrawList();
        editor::DrawKindIcon(drawList, ImVec2(iconLeft + 0.5f * fh, rowCorner.y + 0.5f * fh), kIconShare * fh,
                             editor::EntityIconKind(e));
        // The name keeps its room; the kind's name on the right gives way first.
        const float nameX = iconLeft + fh + kIconGapExtra + spacing;
        const float kindRight = ImGui::GetWindowPos().x + ImGui::GetWindowWidth() - kKindNameMargin;
        const char* kind = editor::EntityKindName(e);
        const editor::NameLabelWidths widths =
            editor::SplitNameAndLabel(kindRight - nameX, ImGui::CalcTextSize(e.name.c_str()).x,
                                      ImGui::CalcTextSize(kind).x, spacing, minKind);
        const float textY = rowCorner.y + 0.5f * (fh - ImGui::GetFontSize());
        const ImU32 nameColour = ImGui::GetColorU32(e.visible ? ImGuiCol_Text : ImGuiCol_TextDisabled);
        drawList->AddText(ImVec2(nameX, textY), nameColour, editor::FitText(e.name, widths.name).c_str());
        if (widths.label > 0.0f) {
            const std::string shown = editor::FitText(kind, widths.label);
            drawList->AddText(ImVec2(kindRight - ImGui::CalcTextSize(shown.c_str()).x, textY),
                              ImGui::GetColorU32(ImGuiCol_TextDisabled), shown.c_str());
        }
        ImGui::PopID();
    };
    // Only the rows in view are drawn; the clipper keeps the list's height.
    std::vector<const Entity*> rows;
    rows.reserve(world.entities.size());
    for (const Entity& e : world.entities)
        if (OutlinerShows(e.name, filter)) rows.push_back(&e);
    ImGuiListClipper clipper;
    clipper.Begin(static_cast<int>(rows.size()));
    while (clipper.Step())
        for (int i = clipper.DisplayStart; i < clipper.DisplayEnd; ++i) drawRow(*rows[static_cast<std::size_t>(i)]);
    if (ImGui::IsWindowHovered() && !ImGui::IsAnyItemHovered() && ImGui::IsMouseClicked(ImGuiMouseButton_Left))
        selectedId = 0;
    ImGui::EndChild();
    ImGui::End();

    if (duplicateId != 0) {
        selectedId = duplicateId;
        DuplicateSelected();
    }
    if (deleteId != 0) {
        selectedId = deleteId;
        DeleteSelectedEntity();
    }
}

// ---- Welcome and Controls --------------------------------------------------------

void EditorScene::DrawWelcome()
{
    const float u = editor::Unit();
    if (!editor::BeginCenteredModal("Welcome to Qel Editor", &welcomeOpen, kWelcomeWidth * u)) return;
    ImGui::PushFont(app->fonts[kWelcomeTitleFont]);
    ImGui::TextColored(kWelcomeTitleColor, "Let's make a game!");
    ImGui::PopFont();
    ImGui::TextWrapped("This starter level is yours to change. Here's how it works:");
    ImGui::Spacing();
    for (const TextPair& step : kWelcomeSteps) {
        ImGui::TextColored(kKeyColor, "%s", step.first);
        ImGui::Indent();
        ImGui::TextWrapped("%s", step.second);
        ImGui::Unindent();
    }
    ImGui::Spacing();
    if (ImGui::Checkbox("Show this when the editor starts", &app->settings.showWelcome)) app->SaveSettings();
    ImGui::Spacing();
    if (editor::ColoredButton("Start creating", editor::kPrimaryColor, ImVec2(-1.0f, kStartButtonHeight * u))) {
        welcomeOpen = false;
        ImGui::CloseCurrentPopup();
    }
    ImGui::EndPopup();
}

void EditorScene::DrawControls()
{
    const float u = editor::Unit();
    if (!editor::BeginCenteredModal("Controls", &controlsOpen, kControlsWidth * u)) return;
    compat::SeparatorText("Editor");
    KeyTable("ed", kEditorKeys);
    compat::SeparatorText("Play mode");
    KeyTable("pl", kPlayKeys);
    if (ImGui::Button("Close", ImVec2(kCloseWidth * u, 0.0f))) {
        controlsOpen = false;
        ImGui::CloseCurrentPopup();
    }
    ImGui::EndPopup();
}

// ---- Console ---------------------------------------------------------------------

void EditorScene::DrawConsole()
{
    if (ImGui::Button("Clear")) ClearConsole();
    ImGui::SameLine();
    editor::HintText("Qel.Log() / print() output and script errors appear here.");
    ImGui::Separator();
    if (ImGui::BeginChild("##log", ImVec2(0.0f, 0.0f), false, ImGuiWindowFlags_HorizontalScrollbar)) {
        const std::vector<ConsoleEntry>& entries = ConsoleEntries();
        for (const ConsoleEntry& entry : entries) {
            const ImVec4& colour = entry.level == kConsoleError     ? kConsoleErrorColor
                                   : entry.level == kConsoleWarning ? kConsoleWarningColor
                                                                    : kConsoleInfoColor;
            ImGui::PushStyleColor(ImGuiCol_Text, colour);
            ImGui::TextWrapped("%s", entry.text.c_str());
            ImGui::PopStyleColor();
        }
        // Only while shown, so entries that came in meanwhile are scrolled to.
        if (entries.size() != g_ConsoleShownCount) {
            ImGui::SetScrollHereY(1.0f);
            g_ConsoleShownCount = entries.size();
        }
    }
    ImGui::EndChild();
}

} // namespace qel
