// The project being edited: its folder, its five file lists behind the
// Content panel and the pickers (ContentLists.h) and the watcher that wakes
// the editor when its files change on disk; when the lists are walked
// again: those whose folder the watcher reports changed, and all at once
// after anything the editor adds.
#pragma once

#include "editor/ContentLists.h"
#include "editor/EditorContext.h"
#include "editor/ProjectWatcher.h"

#include <string>
#include <vector>

namespace qel {

class EditorProject
{
public:
    explicit EditorProject(const EditorContext& context) : ctx(context) {}

    // Rescans the project's five lists; unforced, only those whose folder
    // the project watcher reported changed (at most once a second of frame
    // time when the system gave no watch).
    void RefreshProjectFiles(bool force);
    // The project a level file belongs to becomes the current one.
    void SetProjectFromScene(const std::string& scenePath);

    std::string projectFolder;
    // The project's file lists; the five lists below and rescanTimer read them.
    ContentLists contentLists;
    const std::vector<std::string>& scriptFiles = contentLists.Scripts();
    const std::vector<std::string>& prefabFiles = contentLists.Prefabs();
    const std::vector<std::string>& levelFiles = contentLists.Levels();
    const std::vector<std::string>& modelFiles = contentLists.Models();
    const std::vector<std::string>& textureFiles = contentLists.Textures();
    const float& rescanTimer = contentLists.RescanTimer();
    // Wakes a resting editor when the project's files change on disk.
    ProjectWatcher projectWatcher;

private:
    EditorContext ctx;
};

}  // namespace qel
