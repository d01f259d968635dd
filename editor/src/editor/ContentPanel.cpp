// The Content panel: the project's scripts, prefabs, models and textures,
// and levels as four tabs. The panel draws only the rows in view, under a
// header that stays: the buttons, the tabs and a filter field.
#include "editor/ContentPanel.h"

#include "app/Application.h"
#include "core/ImGuiCompat.h"
#include "core/Platform.h"
#include "editor/DetailsEdits.h"
#include "editor/DragPayloads.h"
#include "editor/EditorScene.h"
#include "editor/EditorText.h"
#include "editor/EditorWidgets.h"
#include "editor/PlaceCatalogue.h"
#include "render/Texture.h"
#include "world/AssetCache.h"
#include "world/ProjectFiles.h"

#include <imgui.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <iterator>
#include <tuple>

namespace qel {

namespace {

namespace fs = std::filesystem;

constexpr float kBadgeWidth = 1.4f;    // in frame heights
constexpr float kRowIndent = 1.6f;     // in frame heights
constexpr float kTooltipImage = 8.0f;  // in font sizes
// Rows are tighter than buttons, so a short panel still lists several.
constexpr float kRowPaddingY = 3.0f;
constexpr float kRowSpacingY = 2.0f;
constexpr int kMinShownRows = 3;
// The panel's header: the buttons, the tabs and the filter field, and a hint
// line. The tabs follow the buttons when they fit, the filter field on the
// line below them; else the filter field follows the buttons.
constexpr int kHeaderLines = 2;
constexpr const char* kContentTabs[] = {"Scripts", "Prefabs", "Assets", "Levels"};

const ImVec4 kNewScriptColor{0.20f, 0.36f, 0.55f, 1.0f};

// One list's badge and drag payload.
struct RowKind
{
    const char* tag;
    ImVec4 colour;
    const char* payload;  // null: not a drag source
    const char* dragText;
    bool dragShowsExtension;
};

const RowKind kScriptRow{"lua", {0.18f, 0.32f, 0.70f, 1.0f}, kScriptPayload, "Attach %s", false};
const RowKind kPrefabRow{"pf", {0.20f, 0.50f, 0.85f, 1.0f}, kPrefabPayload, "Place %s", false};
const RowKind kModelRow{"3d", {0.55f, 0.32f, 0.75f, 1.0f}, kModelPayload, "Place %s", false};
const RowKind kTextureRow{"img", {0.75f, 0.50f, 0.25f, 1.0f}, kTexturePayload, "Apply %s", true};
const RowKind kLevelRow{"lvl", {0.25f, 0.55f, 0.30f, 1.0f}, nullptr, nullptr, false};

// One row: a coloured badge with its tag, then the file's stem as a
// selectable. True when it was double-clicked.
bool ContentFileRow(const std::string& path, ImU32 colour, const char* tag, bool selected)
{
    const float h = ImGui::GetFrameHeight();
    const ImVec2 o = ImGui::GetCursorScreenPos();
    ImGui::SetCursorPosX(ImGui::GetCursorPosX() + kRowIndent * h);
    // The stem centred like the badge beside it.
    ImGui::PushStyleVar(ImGuiStyleVar_SelectableTextAlign, ImVec2(0.0f, 0.5f));
    const bool clicked = ImGui::Selectable(FileStemOf(path).c_str(), selected,
                                           ImGuiSelectableFlags_AllowDoubleClick,
                                           ImVec2(0.0f, h));
    ImGui::PopStyleVar();
    ImDrawList* drawList = ImGui::GetWindowDrawList();
    drawList->AddRectFilled(ImVec2(o.x + 2.0f, o.y + 3.0f), ImVec2(o.x + kBadgeWidth * h, o.y + h - 3.0f), colour, 4.0f);
    const ImVec2 text = ImGui::CalcTextSize(tag);
    drawList->AddText(ImVec2(o.x + 2.0f + (kBadgeWidth * h - 2.0f - text.x) * 0.5f, o.y + (h - text.y) * 0.5f),
                      IM_COL32_WHITE, tag);
    return clicked && ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left);
}

// Height of one row and the gap to the next.
float RowPitch() { return ImGui::GetFontSize() + 2.0f * kRowPaddingY + kRowSpacingY; }

// The row of `kind` with its drag source; true when double-clicked.
bool Row(const std::string& path, const RowKind& kind, bool selected = false)
{
    const ImGuiStyle& style = ImGui::GetStyle();
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(style.FramePadding.x, kRowPaddingY));
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(style.ItemSpacing.x, kRowSpacingY));
    const bool open = ContentFileRow(path, ImGui::ColorConvertFloat4ToU32(kind.colour), kind.tag, selected);
    ImGui::PopStyleVar(2);
    if (kind.payload != nullptr && ImGui::BeginDragDropSource()) {
        ImGui::SetDragDropPayload(kind.payload, path.c_str(), path.size() + 1);
        const std::string shown = kind.dragShowsExtension ? FileNameOf(path) : FileStemOf(path);
        ImGui::Text(kind.dragText, shown.c_str());
        ImGui::EndDragDropSource();
    }
    return open;
}

// Disabled text on one line, cut to fit (the whole text is its tooltip then).
void HintLine(const char* text)
{
    ImGui::PushStyleColor(ImGuiCol_Text, ImGui::GetStyleColorVec4(ImGuiCol_TextDisabled));
    editor::EllipsisText(text, ImGui::GetContentRegionAvail().x);
    ImGui::PopStyleColor();
}

// The width of the tab bar's tabs side by side.
float TabsWidth()
{
    const ImGuiStyle& style = ImGui::GetStyle();
    float width = 0.0f;
    for (const char* label : kContentTabs) width += ImGui::CalcTextSize(label).x + 2.0f * style.FramePadding.x;
    return width + static_cast<float>(std::size(kContentTabs) - 1) * style.ItemInnerSpacing.x;
}

// The rows of `files` whose stem holds the filter, drawn only where they
// are in view: the cost of a frame does not grow with the list.
template <typename DrawRow>
void ClippedRows(const std::vector<std::string>& files, const std::string& filter, DrawRow drawRow)
{
    std::vector<const std::string*> shown;
    if (!filter.empty()) {
        for (const std::string& path : files)
            if (OutlinerShows(FileStemOf(path), filter)) shown.push_back(&path);
    }
    const int count = static_cast<int>(filter.empty() ? files.size() : shown.size());
    ImGuiListClipper clipper;
    clipper.Begin(count, RowPitch());
    while (clipper.Step()) {
        for (int i = clipper.DisplayStart; i < clipper.DisplayEnd; ++i) {
            const auto at = static_cast<std::size_t>(i);
            const std::string& path = filter.empty() ? files[at] : *shown[at];
            ImGui::PushID(path.c_str());
            drawRow(path);
            ImGui::PopID();
        }
    }
}

void TextureTooltip(const std::string& path)
{
    if (!ImGui::IsItemHovered()) return;
    ImGui::BeginTooltip();
    if (const Texture* texture = GetTexture(path)) {
        const float s = kTooltipImage * ImGui::GetFontSize();
        const float h = s * static_cast<float>(texture->Height()) / static_cast<float>(std::max(texture->Width(), 1));
        // Stored bottom row first: flip on the way to the screen.
        ImGui::Image(reinterpret_cast<ImTextureID>(static_cast<std::uintptr_t>(texture->Id())), ImVec2(s, h),
                     ImVec2(0.0f, 1.0f), ImVec2(1.0f, 0.0f));
        ImGui::Text("%d x %d", texture->Width(), texture->Height());
    }
    editor::HintText("Double-click: apply to the selected object. Drag onto any object.");
    ImGui::EndTooltip();
}

} // namespace


// ---- The panel -----------------------------------------------------------------

float ContentPanel::ContentPanelMinHeight() const
{
    const ImGuiStyle& style = ImGui::GetStyle();
    return kHeaderLines * (ImGui::GetFrameHeight() + style.ItemSpacing.y) + ImGui::GetTextLineHeight() +
           style.ItemSpacing.y + kMinShownRows * RowPitch();
}

void ContentPanel::ShowContentTabFilter(int tab)
{
    static_assert(std::size(kContentTabs) == std::tuple_size_v<decltype(contentTabFilters)>);
    if (tab == contentTab) return;
    contentTabFilters[static_cast<std::size_t>(contentTab)] = contentFilter;
    std::snprintf(contentFilter, sizeof contentFilter, "%s", contentTabFilters[static_cast<std::size_t>(tab)].c_str());
    contentTab = tab;
}

void ContentPanel::DrawContentBrowser()
{
    const Header header = DrawHeader();
    if (!ImGui::BeginTabBar("##contenttabs")) return;
    DrawScriptsTab(header);
    DrawPrefabsTab(header);
    DrawAssetsTab(header);
    DrawLevelsTab(header);
    ImGui::EndTabBar();
}

// ---- Header --------------------------------------------------------------------

ContentPanel::Header ContentPanel::DrawHeader()
{
    const ImGuiStyle& style = ImGui::GetStyle();
    const std::string& projectFolder = ctx.editor.project.projectFolder;
    if (editor::ColoredButton("+ New Script", kNewScriptColor)) {
        ctx.editor.popups.OpenNewScriptPopup(ctx.selectedId);
    }
    ImGui::SameLine();
    if (ImGui::Button("Open folder")) Platform::ShellOpen(projectFolder);
    compat::SetItemTooltip(projectFolder.c_str());
    ImGui::SameLine();
    Header header{};
    header.tabsBeside = ImGui::GetContentRegionAvail().x >= TabsWidth();
    if (!header.tabsBeside) DrawFilterField();
    // A hint takes a line only where the rows keep their room below it;
    // else it is its tab's tooltip.
    const float lines = static_cast<float>(kHeaderLines) * (ImGui::GetFrameHeight() + style.ItemSpacing.y);
    header.hintLines = ImGui::GetWindowHeight() - lines >=
                       ImGui::GetTextLineHeight() + style.ItemSpacing.y + kMinShownRows * RowPitch();
    return header;
}

void ContentPanel::DrawFilterField()
{
    ImGui::SetNextItemWidth(-1.0f);
    ImGui::InputTextWithHint("##contentfilter", "Filter...", contentFilter, sizeof(contentFilter));
}

bool ContentPanel::BeginTab(const Header& header, const char* label, const char* hint) const
{
    const bool open = ImGui::BeginTabItem(label);
    if (!header.hintLines) compat::SetItemTooltip(hint);
    else if (open) HintLine(hint);
    return open;
}

// Each tab keeps its own filter; one that leaves no row says so above the rows.
std::string ContentPanel::BeginRows(const Header& header, int tab,
                                    std::initializer_list<const std::vector<std::string>*> lists)
{
    ShowContentTabFilter(tab);
    if (header.tabsBeside) DrawFilterField();
    const std::string filter(contentFilter);
    const auto matches = [&filter](const std::vector<std::string>* files) {
        return std::any_of(files->begin(), files->end(),
                           [&filter](const std::string& path) { return OutlinerShows(FileStemOf(path), filter); });
    };
    if (!filter.empty() && std::none_of(lists.begin(), lists.end(), matches))
        editor::HintText(NoMatchesText(filter).c_str());
    ImGui::BeginChild("##rows");
    return filter;
}

// ---- Tabs ----------------------------------------------------------------------

void ContentPanel::DrawScriptsTab(const Header& header)
{
    if (!BeginTab(header, kContentTabs[0], "Double-click to edit. Drag onto an object in the viewport to attach."))
        return;
    const std::vector<std::string>& scriptFiles = ctx.editor.project.scriptFiles;
    World& world = ctx.world;
    ClippedRows(scriptFiles, BeginRows(header, 0, {&scriptFiles}), [&](const std::string& path) {
        const auto edit = [&] {
            Platform::OpenInTextEditor(ResolveProjectPath(ctx.editor.project.projectFolder, path));
        };
        if (Row(path, kScriptRow)) edit();
        if (ImGui::BeginPopupContextItem("##sctx")) {
            if (ImGui::MenuItem("Edit")) edit();
            if (Entity* selected = world.EditEntity(ctx.selectedId)) {
                if (ImGui::MenuItem(("Attach to " + selected->name).c_str())) SetEntityScript(*selected, path);
            }
            if (ImGui::MenuItem("Use as Game Mode")) world.settings.gameModeScript = path;
            if (ImGui::MenuItem("Use as Game Instance")) world.settings.gameInstanceScript = path;
            ImGui::EndPopup();
        }
    });
    ImGui::EndChild();
    ImGui::EndTabItem();
}

void ContentPanel::DrawPrefabsTab(const Header& header)
{
    if (!BeginTab(header, kContentTabs[1], "Drag into the viewport (or double-click) to place. Outliner right-click > "
                                           "Save as Prefab makes new ones."))
        return;
    const std::vector<std::string>& prefabFiles = ctx.editor.project.prefabFiles;
    ClippedRows(prefabFiles, BeginRows(header, 1, {&prefabFiles}), [&](const std::string& path) {
        if (Row(path, kPrefabRow)) {
            EditorScene& editor = ctx.editor;
            if (const Entity* copy =
                    editor.prefabs.InstantiatePrefab(path, editor.panels.placePanel.PlacementPoint(false)))
                ctx.selectedId = copy->id;
        }
    });
    ImGui::EndChild();
    ImGui::EndTabItem();
}

void ContentPanel::DrawAssetsTab(const Header& header)
{
    if (!ImGui::BeginTabItem(kContentTabs[2])) return;
    EditorScene& editor = ctx.editor;
    if (ImGui::Button("Import...")) editor.importer.ImportWithDialog(false);
    ImGui::SameLine();
    HintLine("Or drag .fbx / .obj / .gltf / .glb / .png / .jpg files from Explorer onto the editor.");
    const std::string filter = BeginRows(header, 2, {&editor.project.modelFiles, &editor.project.textureFiles});
    compat::SeparatorText("Models");
    if (editor.project.modelFiles.empty()) editor::HintText("No models yet.");
    ClippedRows(editor.project.modelFiles, filter, [&](const std::string& path) {
        if (Row(path, kModelRow))
            ctx.selectedId = SpawnModelEntity(ctx.world, path, editor.panels.placePanel.PlacementPoint(false))->id;
        compat::SetItemTooltip("Double-click or drag into the viewport to place");
    });
    compat::SeparatorText("Textures");
    if (editor.project.textureFiles.empty()) editor::HintText("No textures yet.");
    ClippedRows(editor.project.textureFiles, filter, [&](const std::string& path) {
        if (Row(path, kTextureRow)) {
            Entity* selected = ctx.world.EditEntity(ctx.selectedId);
            if (selected && selected->mesh) selected->mesh->texture = path;
        }
        TextureTooltip(path);
    });
    ImGui::EndChild();
    ImGui::EndTabItem();
}

void ContentPanel::DrawLevelsTab(const Header& header)
{
    if (!BeginTab(header, kContentTabs[3],
                  "Double-click to open. Scripts switch level with Qel.LoadLevel(\"Levels/Name.qel\")."))
        return;
    EditorScene& editor = ctx.editor;
    const fs::path openLevel = fs::u8path(editor.document.scenePath).lexically_normal();
    std::string chosen;
    ClippedRows(editor.project.levelFiles, BeginRows(header, 3, {&editor.project.levelFiles}),
                [&](const std::string& path) {
                    const std::string full = ResolveProjectPath(editor.project.projectFolder, path);
                    const bool open = !editor.document.scenePath.empty() && openLevel == fs::u8path(full);
                    if (Row(path, kLevelRow, open)) chosen = full;
                });
    ImGui::EndChild();
    // Opened after the list: opening a level refreshes levelFiles.
    if (!chosen.empty()) editor.popups.RunOrAskToSave([&editor, chosen] { editor.document.OpenSceneFile(chosen); });
    ImGui::EndTabItem();
}

} // namespace qel
