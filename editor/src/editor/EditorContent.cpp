// When the project file lists behind the Content panel (scripts, prefabs,
// imported models and textures, and levels; ContentLists.h) are walked
// again: those whose folder the project watcher reports changed, and all at
// once after anything the editor adds.
#include "editor/EditorScene.h"

#include "app/Application.h"
#include "content/ImportStaging.h"
#include "world/AssetCache.h"
#include "world/ProjectFiles.h"

namespace qel {

// ---- Lists -------------------------------------------------------------------

void EditorScene::RefreshProjectFiles(bool force)
{
    if (force) {
        contentLists.RescanAll(projectFolder);
        return;
    }
    // What an import or export writes is listed once it ends (a forced rescan).
    contentLists.Refresh(projectFolder, Importing() || exports.Running(), app->deltaTime, projectWatcher);
}

void EditorScene::SetProjectFromScene(const std::string& scenePath)
{
    projectFolder = ProjectFolderFromScene(scenePath);
    SetAssetRoot(projectFolder);
    RemoveStaleImportStaging(projectFolder);
    RefreshProjectFiles(true);
}

} // namespace qel
