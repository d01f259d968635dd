// Seams the content and export work fills: the Details, World Settings and
// Content panel contents, import and export. Until then each keeps the
// frame whole: its window appears at its layout place and its command is
// safe.
#include "editor/EditorScene.h"

namespace qel {

void EditorScene::DrawDetails() {}

void EditorScene::DrawWorldSettings() {}

void EditorScene::DrawContentBrowser() {}

void EditorScene::ImportFiles(const std::vector<std::string>&, bool) {}

void EditorScene::ExportWebGame(const std::string&, const std::string&) {}

} // namespace qel
