// When the project file lists behind the Content panel (scripts, prefabs,
// imported models and textures, and levels; ContentLists.h) are walked
// again: those whose folder the project watcher reports changed, and all at
// once after anything the editor adds; and the project a level moves to.
#include "editor/EditorProject.h"

#include "app/Application.h"
#include "content/ImportStaging.h"
#include "editor/EditorScene.h"
#include "world/AssetCache.h"
#include "world/ProjectFiles.h"

namespace qel {

// ---- Lists -------------------------------------------------------------------

void EditorProject::RefreshProjectFiles(bool force)
{
    if (force) {
        contentLists.RescanAll(projectFolder);
        return;
    }
    // What an import or export writes is listed once it ends (a forced rescan).
    const EditorScene& editor = ctx.editor;
    const bool jobRunning = editor.importer.Importing() || editor.exporter.exports.Running();
    contentLists.Refresh(projectFolder, jobRunning, editor.app->deltaTime, projectWatcher);
}

void EditorProject::SetProjectFromScene(const std::string& scenePath)
{
    projectFolder = ProjectFolderFromScene(scenePath);
    SetAssetRoot(projectFolder);
    RemoveStaleImportStaging(projectFolder);
    RefreshProjectFiles(true);
}

}  // namespace qel
