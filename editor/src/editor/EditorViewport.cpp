// Seams the content and export work fills: the Content panel's contents,
// the asset pickers' import entry, import and export. Until then each keeps
// the frame whole: its window appears at its layout place and its command
// is safe.
#include "editor/EditorScene.h"

#include <imgui.h>

#include <filesystem>

namespace qel {

void EditorScene::DrawContentBrowser() {}

bool EditorScene::AssetCombo(const char* id, std::string& value, const std::vector<std::string>& choices,
                             const char* noneLabel)
{
    const std::string preview = value.empty() ? noneLabel : std::filesystem::u8path(value).filename().u8string();
    bool picked = false;
    if (ImGui::BeginCombo(id, preview.c_str())) {
        if (ImGui::Selectable(noneLabel, value.empty())) {
            value.clear();
            picked = true;
        }
        for (const std::string& choice : choices) {
            if (ImGui::Selectable(std::filesystem::u8path(choice).filename().u8string().c_str(), choice == value)) {
                value = choice;
                picked = true;
            }
        }
        ImGui::EndCombo();
    }
    return picked;
}

void EditorScene::ImportFiles(const std::vector<std::string>&, bool) {}

} // namespace qel
