// Importing from the editor: dropped files, the import dialogs and the test
// hook all end in ImportFiles, which reports each file to the console and,
// when placing, turns models into objects and textures onto the object
// under the mouse. The asset pickers of the Details panel live here too.
#include "editor/EditorScene.h"

#include "content/AssetImport.h"
#include "content/ImportPaths.h"
#include "content/ProjectFiles.h"
#include "core/Platform.h"
#include "editor/EditorWidgets.h"
#include "editor/PlaceCatalogue.h"
#include "gameplay/ConsoleLog.h"

#include <imgui.h>

#include <algorithm>


namespace qel {

namespace {

constexpr float kModelSpacing = 2.0f;  // metres between models placed together
constexpr float kNoticePadding = 16.0f;  // around the import notice's text, in UI units
constexpr float kNoticeRounding = 8.0f;

bool IsModelFile(const std::string& path) { return IsModelExtension(LowerCaseExtension(path)); }

} // namespace

// ---- Import --------------------------------------------------------------------

void EditorScene::ImportFiles(const std::vector<std::string>& files, bool place)
{
    // Kept by id: new model objects move the entity list.
    std::uint32_t targetId = 0;
    const bool fromMouse = viewportHovered;
    if (fromMouse) {
        const ImVec2 mouse = ImGui::GetIO().MousePos;
        if (const std::optional<Ray> ray = ViewportRay(glm::vec2(mouse.x, mouse.y))) targetId = PickEntity(*ray);
    }
    int placed = 0;
    for (const std::string& file : files) {
        const ImportResult r = ImportAsset(file, projectFolder);
        ConsoleLog(r.ok ? kConsoleInfo : kConsoleError, r.message);
        if (!r.ok) {
            ShowError("Import failed", r.message);
            continue;
        }
        if (r.isModel) {
            if (!place) continue;
            const glm::vec3 p = PlacementPoint(fromMouse) + glm::vec3(kModelSpacing * static_cast<float>(placed), 0, 0);
            selectedId = SpawnModelEntity(world, r.assetPath, p)->id;
            ++placed;
        } else if (!r.isSound) {
            Entity* target = world.FindEntity(targetId);
            if (target && target->mesh) {
                target->mesh->texture = r.assetPath;
                selectedId = target->id;
                ConsoleLog(kConsoleInfo, "Applied " + r.assetPath + " to " + target->name);
            }
        }
    }
    RefreshProjectFiles(true);
    focusConsole = true;
}

void EditorScene::QueueImport(const std::vector<std::string>& files, bool place)
{
    const auto model = std::find_if(files.begin(), files.end(), IsModelFile);
    if (model == files.end()) {
        ImportFiles(files, place);
        return;
    }
    if (pendingImport) {
        // Dropped again before the first queue ran: one import of both.
        pendingImport->files.insert(pendingImport->files.end(), files.begin(), files.end());
        return;
    }
    pendingImport = PendingImport{files, place, "Importing " + FileNameOf(*model) + "..."};
}

void EditorScene::RunPendingImport()
{
    if (!pendingImport) return;
    const PendingImport job = std::move(*pendingImport);
    pendingImport.reset();
    ImportFiles(job.files, job.place);
    // A placing import adds objects in a frame that may have no input of its own.
    LevelMayHaveChanged();
}

void EditorScene::DrawImportNotice()
{
    if (!pendingImport) return;
    const float u = editor::Unit();
    const ImGuiViewport* screen = ImGui::GetMainViewport();
    const char* text = pendingImport->notice.c_str();
    const ImVec2 size = ImGui::CalcTextSize(text);
    const ImVec2 centre(screen->Pos.x + screen->Size.x * 0.5f, screen->Pos.y + screen->Size.y * 0.5f);
    const ImVec2 half(size.x * 0.5f + kNoticePadding * u, size.y * 0.5f + kNoticePadding * u);
    // The foreground list draws over every window and popup.
    ImDrawList* draw = ImGui::GetForegroundDrawList();
    draw->AddRectFilled(ImVec2(centre.x - half.x, centre.y - half.y), ImVec2(centre.x + half.x, centre.y + half.y),
                        ImGui::GetColorU32(editor::kPrimaryColor), kNoticeRounding * u);
    draw->AddText(ImVec2(centre.x - size.x * 0.5f, centre.y - size.y * 0.5f), IM_COL32_WHITE, text);
}

void EditorScene::ImportWithDialog(bool place)
{
    if (!Platform::HasNativeDialogs()) {
        ShowError("Import", "Drag files onto the editor window to import them.");
        return;
    }
    if (const auto chosen = Platform::OpenFileDialog("Import model or texture", std::string(), true))
        QueueImport({*chosen}, place);
}

// ---- Asset pickers -------------------------------------------------------------

bool EditorScene::AssetCombo(const char* id, std::string& value, const std::vector<std::string>& choices,
                             const char* noneLabel)
{
    const std::string preview = value.empty() ? noneLabel : FileNameOf(value);
    bool picked = false;
    if (ImGui::BeginCombo(id, preview.c_str())) {
        if (ImGui::Selectable(noneLabel, value.empty())) {
            value.clear();
            picked = true;
        }
        for (const std::string& choice : choices) {
            ImGui::PushID(choice.c_str());
            if (ImGui::Selectable(FileNameOf(choice).c_str(), choice == value)) {
                value = choice;
                picked = true;
            }
            ImGui::PopID();
        }
        ImGui::Separator();
        // The new file is not picked: it is among the choices after the rescan.
        if (ImGui::Selectable("Import...")) ImportWithDialog(false);
        ImGui::EndCombo();
    }
    return picked;
}

} // namespace qel
