// Importing from the editor: dropped files, the import dialogs and the test
// hook all end in ImportFiles, which reports each file to the console and,
// when placing, turns models into objects and textures onto the object
// under the mouse. The asset pickers of the Details panel live here too.
#include "editor/EditorScene.h"

#include "content/AssetImport.h"
#include "content/ProjectFiles.h"
#include "core/Platform.h"
#include "editor/PlaceCatalogue.h"
#include "gameplay/ConsoleLog.h"

#include <imgui.h>


namespace qel {

namespace {

constexpr float kModelSpacing = 2.0f;  // metres between models placed together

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

void EditorScene::ImportWithDialog(bool place)
{
    if (!Platform::HasNativeDialogs()) {
        ShowError("Import", "Drag files onto the editor window to import them.");
        return;
    }
    if (const auto chosen = Platform::OpenFileDialog("Import model or texture", std::string(), true))
        ImportFiles({*chosen}, place);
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
