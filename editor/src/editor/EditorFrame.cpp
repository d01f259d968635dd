// The editor's frame UI: the order of one frame, whether a modal is open or
// a field held, and the window title.
#include "editor/EditorScene.h"

#include "app/Application.h"
#include "core/ImGuiInputBridge.h"
#include "core/Input.h"
#include "editor/EditorText.h"
#include "gameplay/ConsoleLog.h"

#include <imgui.h>

#include <string>
#include <vector>

namespace qel {

namespace {

// Pictures drawn after a change on disk: the frame that takes it and the
// next, which shows what its loads brought.
constexpr int kChangedFilePictures = 2;

} // namespace

// ---- One frame ---------------------------------------------------------------

void EditorScene::OnUI()
{
    importer.PollImport();
    levelOpener.PollLevelOpen();
    // A change on disk is listed at once; an import or export churns the
    // project and rescans once it ended.
    ProjectWatcher& watcher = project.projectWatcher;
    if (watcher.Folder() != project.projectFolder) watcher.Watch(project.projectFolder);
    // A texture or model changed on disk shows in the next pictures.
    if (watcher.TakeChange()) picture.DrawAgain(kChangedFilePictures);
    project.RefreshProjectFiles(false);
    if (const std::string note = watcher.TakeUnwatchedNote(); !note.empty()) ConsoleLog(kConsoleWarning, note);
    // Files dropped during Play are dropped, not queued.
    // The one place that decides whether this frame could change the level;
    // the entities it changes are marked on the way.
    std::vector<std::string> dropped = app->window->TakeDroppedFiles();
    if (compat::AnyUserInput() || !dropped.empty()) document.InputMayHaveEditedLevel();
    if (!dropped.empty() && exporter.exports.Running())
        ConsoleLog(kConsoleWarning, "Files dropped during an export are not imported.");
    else if (!dropped.empty() && levelOpener.LevelOpening())
        ConsoleLog(kConsoleWarning, "Files dropped while a level opens are not imported.");
    else if (!dropped.empty() && !playMode.playing) importer.ImportFiles(dropped, true);
    panels.menu.HandleShortcuts();
    panels.menu.DrawMainMenuBar();
    panels.menu.DrawStatusBar();
    if (panels.rebuildLayout) {
        panels.BuildDockLayout();
        panels.rebuildLayout = false;
    }
    panels.DrawPanels();
    popups.DrawPopups();
    document.RecordUndoSnapshot();
    recovery.KeepRecoveryCopy();
    escGuard = Input::IsMouseCaptured();
    UpdateWindowTitle();
    importer.StartHookImport();
}

void EditorScene::UpdateWindowTitle()
{
    const std::string title = EditorWindowTitle(document.scenePath, document.dirty);
    if (title == windowTitle) return;
    app->window->SetTitle(title);
    windowTitle = title;
}

bool EditorScene::AnyModalOpen() const
{
    return JobPopupOpen() || !recovery.recoveryOffers.empty() || popups.AnyOpen() || panels.help.welcomeOpen ||
           panels.help.controlsOpen;
}

bool EditorScene::Held() const { return panels.viewportPanel.dragging || ImGui::IsAnyItemActive(); }

} // namespace qel
