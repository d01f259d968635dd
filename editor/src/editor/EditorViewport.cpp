// Seams the viewport, Play, content and export work fills: the Viewport,
// Place, Details, World Settings, Content and Console panel contents, Play
// and Stop, placement, import and export. Until then each keeps the frame
// whole: its window appears at its layout place and its command is safe.
#include "editor/EditorScene.h"

#include "editor/EditorWidgets.h"
#include "render/Framebuffer.h"
#include "world/SceneFile.h"

#include <imgui.h>


namespace qel {

namespace {

constexpr float kPlaceDistance = 8.0f;

} // namespace

void EditorScene::OnUpdate(float) {}

void EditorScene::OnRender() {}

void EditorScene::DrawViewport()
{
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0.0f, 0.0f));
    const bool open = ImGui::Begin("Viewport", nullptr, ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse);
    ImGui::PopStyleVar();
    if (open) {
        const ImVec2 avail = ImGui::GetContentRegionAvail();
        const ImVec2 origin = ImGui::GetCursorScreenPos();
        const ImVec2 cursor = ImGui::GetCursorPos();
        viewportSize = glm::vec2(avail.x, avail.y);
        viewportPos = glm::vec2(origin.x, origin.y);
        imageCursorPos = glm::vec2(cursor.x, cursor.y);
        DrawViewportToolbar();
    } else {
        viewportSize = glm::vec2(0.0f);
    }
    ImGui::End();
}

void EditorScene::DrawPlacePanel()
{
    ImGui::Begin("Place", &showPlace);
    ImGui::End();
}

void EditorScene::DrawDetails() {}

void EditorScene::DrawWorldSettings() {}

void EditorScene::DrawContentBrowser() {}

void EditorScene::StartPlay()
{
    if (playing) return;
    playSnapshot = SceneToJson(world);
    playing = true;
    flying = false;
}

void EditorScene::StopPlay()
{
    if (!playing) return;
    playing = false;
    SceneFromJson(world, playSnapshot, nullptr);
}

void EditorScene::DuplicateSelected() {}

void EditorScene::FocusSelection() {}

Entity* EditorScene::SpawnPlaceItem(int, const glm::vec3& point)
{
    Entity* e = world.CreateEntity("Empty");
    e->position = point + glm::vec3(0.0f, 1.0f, 0.0f);
    return e;
}

glm::vec3 EditorScene::PlacementPoint(bool) { return camera.position + kPlaceDistance * camera.Forward(); }

void EditorScene::ImportFiles(const std::vector<std::string>&, bool) {}

void EditorScene::ExportGame(const std::string&, const std::string&) {}

void EditorScene::ExportWebGame(const std::string&, const std::string&) {}

void EditorScene::CreateNewScript() { showNewScriptPopup = false; }

} // namespace qel
