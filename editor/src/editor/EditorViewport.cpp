// Seams the content and export work fills: the Details, World Settings,
// Content and Console panel contents, import and export. Until then each
// keeps the frame whole: its window appears at its layout place and its
// command is safe.
#include "editor/EditorScene.h"

#include "core/Platform.h"
#include "editor/EditorWidgets.h"
#include "render/Framebuffer.h"
#include "world/SceneFile.h"

#include <imgui.h>

#include <cstdlib>
#include <filesystem>

namespace qel {

void EditorScene::DrawDetails() {}

void EditorScene::DrawWorldSettings() {}

void EditorScene::DrawContentBrowser() {}

void EditorScene::DrawConsole() {}

std::string EditorScene::ConsoleTitle() const { return "Console###Console"; }

int EditorScene::ScriptErrorCount() const { return 0; }

void EditorScene::ImportFiles(const std::vector<std::string>&, bool) {}

void EditorScene::ExportGame(const std::string&, const std::string&) {}

void EditorScene::ExportWebGame(const std::string&, const std::string&) {}

void EditorScene::CreateNewScript() { showNewScriptPopup = false; }

std::string EditorScene::DefaultProjectFolder()
{
    return (std::filesystem::u8path(Platform::GetDocumentsFolder()) / "QelProjects" / "MyGame").u8string();
}

std::string EditorScene::StartupProjectFolder()
{
    const char* env = std::getenv("QEL_PROJECT");
    return env != nullptr ? std::string(env) : DefaultProjectFolder();
}

std::string EditorScene::ProjectFolderFromScene(const std::string& scenePath)
{
    std::filesystem::path folder = std::filesystem::u8path(scenePath).parent_path();
    if (folder.filename() == "Levels") folder = folder.parent_path();
    return folder.u8string();
}

} // namespace qel
