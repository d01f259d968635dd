// The prefab tools: an object saved as a new prefab, copies placed from a
// prefab, and the Details box that applies a copy to its prefab (and every
// other copy in the level), reverts it, or unlinks it.
#include "editor/PrefabTools.h"

#include "editor/EditorScene.h"
#include "editor/EditorWidgets.h"
#include "gameplay/ConsoleLog.h"
#include "world/Prefabs.h"
#include "world/ProjectFiles.h"

#include <imgui.h>

namespace qel {

namespace {

// The Details box for a linked copy: its background, the prefab's name colour, and its height.
const ImVec4 kPrefabBoxColor{0.12f, 0.18f, 0.30f, 1.0f};
const ImVec4 kPrefabNameColor{0.55f, 0.75f, 1.0f, 1.0f};
// The box is 2.3 frame heights tall, with spacing. That fits the name line and the row of buttons.
constexpr float kPrefabBoxHeight = 2.3f;  // in frame heights with spacing

}  // namespace

// ---- Operations ------------------------------------------------------------------

void PrefabTools::SaveAsPrefab(Entity& entity)
{
    const std::string& projectFolder = ctx.editor.project.projectFolder;
    EditorPopups& popups = ctx.editor.popups;
    std::error_code ec;
    // The free name is returned as a path relative to the project. Failures come back through
    // `ec`, not as an empty result.
    const std::string path = NewPrefabPath(projectFolder, entity.name, ec);
    if (ec) {
        popups.ShowError("Could not save prefab", "Looking for a free name in " +
                                                      ResolveProjectPath(projectFolder, "Prefabs") +
                                                      " failed: " + ec.message());
        return;
    }
    // The file is written at the full path, while the object keeps the relative path.
    const std::string full = ResolveProjectPath(projectFolder, path);
    if (!SavePrefabFile(entity, full)) {
        popups.ShowError("Could not save prefab", "Writing " + full + " failed.");
        return;
    }
    // The object is linked only after the file has been written.
    entity.prefab = path;
    // The project's file list is refreshed so the new prefab appears.
    ctx.editor.project.RefreshProjectFiles(true);
    ConsoleLog(kConsoleInfo, "Saved prefab " + path);
}

Entity* PrefabTools::InstantiatePrefab(const std::string& prefabPath, const glm::vec3& point)
{
    Entity copy;
    std::string error;
    if (!LoadPrefabFile(ResolveProjectPath(ctx.editor.project.projectFolder, prefabPath), copy, &error)) {
        ctx.editor.popups.ShowError("Could not load prefab", error);
        return nullptr;
    }
    // The mesh's box bottom rests on the point; the prefab's rotation is not counted.
    float lift = 0.0f;
    if (copy.mesh) {
        glm::vec3 min, max;
        copy.LocalBounds(min, max);
        lift = -min.y * copy.scale.y;
    }
    return InsertEntityCopy(ctx.world, copy, prefabPath, glm::vec3(point.x, point.y + lift, point.z));
}

void PrefabTools::ApplyPrefab(Entity& entity)
{
    const std::string full = ResolveProjectPath(ctx.editor.project.projectFolder, entity.prefab);
    if (!SavePrefabFile(entity, full)) {
        ctx.editor.popups.ShowError("Could not save prefab", "Writing " + full + " failed.");
        return;
    }
    // The copies take what the file keeps, not the object's memory.
    Entity saved;
    // Reading the file back gives every copy exactly what was written. If the read fails, the file
    // stays saved and no copy changes.
    if (!LoadPrefabFile(full, saved, nullptr)) return;
    int updated = 0;
    World& world = ctx.world;
    for (std::size_t i = 0; i < world.entities.size(); ++i) {
        const Entity& other = world.entities[i];
        // This skips the object applied from and every object linked to another prefab. `updated`
        // counts only the other copies.
        if (other.id == entity.id || other.prefab != entity.prefab) continue;
        CopyPrefabComponents(saved, world.EditEntityAt(i));
        ++updated;
    }
    ConsoleLog(kConsoleInfo,
               "Applied " + entity.prefab + " (" + std::to_string(updated) + " other copies updated in this level)");
}

void PrefabTools::RevertToPrefab(Entity& entity)
{
    Entity saved;
    std::string error;
    // Only what CopyPrefabComponents carries is reset. The object's link stays as it was.
    if (LoadPrefabFile(ResolveProjectPath(ctx.editor.project.projectFolder, entity.prefab), saved, &error))
        CopyPrefabComponents(saved, entity);
    else ctx.editor.popups.ShowError("Could not load prefab", error);
}

// ---- Details box -------------------------------------------------------------------

void PrefabTools::DrawPrefabSection(Entity& entity)
{
    // Objects not linked to a prefab get no box.
    if (entity.prefab.empty()) return;
    ImGui::PushStyleColor(ImGuiCol_ChildBg, kPrefabBoxColor);
    ImGui::BeginChild("##prefab", ImVec2(0.0f, kPrefabBoxHeight * ImGui::GetFrameHeightWithSpacing()), true);
    ImGui::TextColored(kPrefabNameColor, "Prefab: %s", FileStemOf(entity.prefab).c_str());
    editor::HelpMarker("This object is a copy of a prefab. Apply saves your changes to the prefab and updates every "
                       "copy in this level. Revert throws your changes away.");
    // Three equal buttons: the width left after the two gaps between them, divided by 3.
    const float w = (ImGui::GetContentRegionAvail().x - 2.0f * ImGui::GetStyle().ItemSpacing.x) / 3.0f;
    if (ImGui::Button("Apply", ImVec2(w, 0.0f))) ApplyPrefab(entity);
    compat::SetItemTooltip("Save this object's settings into the prefab and update all copies");
    ImGui::SameLine();
    if (ImGui::Button("Revert", ImVec2(w, 0.0f))) RevertToPrefab(entity);
    compat::SetItemTooltip("Reset this object to the prefab's settings");
    ImGui::SameLine();
    // Unlinking clears only this object's path. The prefab file and the other copies keep their
    // link.
    if (ImGui::Button("Unlink", ImVec2(w, 0.0f))) entity.prefab.clear();
    compat::SetItemTooltip("Make this a normal object (no longer linked to the prefab)");
    ImGui::EndChild();
    ImGui::PopStyleColor();
}

}  // namespace qel
