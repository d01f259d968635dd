// Exports that run across frames: the game folder and the web page are
// written on a thread of their own while the editor keeps drawing, behind a
// modal popup with the bytes written so far and "Cancel" (or Esc); the
// result, the warnings and a cancellation are reported once the export
// ended.
#include "editor/EditorScene.h"

#include "content/GameExport.h"
#include "content/WebExport.h"
#include "core/Platform.h"
#include "editor/EditorWidgets.h"
#include "gameplay/ConsoleLog.h"

#include <imgui.h>

#include <filesystem>
#include <utility>

namespace qel {

namespace {

namespace fs = std::filesystem;

constexpr float kProgressWidth = 460.0f;  // in u

} // namespace

// ---- Starting ------------------------------------------------------------------

void EditorScene::ExportGame(const std::string& folder, const std::string& gameName)
{
    // While playing, the game gets the level as it was when Play started.
    const std::string scene = EditedLevelText();
    const std::string project = projectFolder;
    const std::string exe = Platform::GetExePath();
    StartExport(
        gameName,
        [=](ExportProgress& progress) {
            GameExportResult r = BuildGameFolder(scene, project, folder, gameName, exe, &progress);
            return ExportJob::Outcome{r.ok, r.cancelled, false, r.title, std::move(r.message), std::move(r.warnings)};
        },
        [this, folder] { lastExportFolder = fs::u8path(folder).u8string(); });
}

void EditorScene::ExportWebGame(const std::string& htmlPath, const std::string& gameName)
{
    StartWebExport(htmlPath, gameName, false);
}

void EditorScene::StartWebExport(const std::string& htmlPath, const std::string& gameName, bool largeConfirmed)
{
    // While playing, the page gets the level as it was when Play started.
    WebExportRequest request;
    request.largeConfirmed = largeConfirmed;
    request.sceneJson = EditedLevelText();
    request.projectFolder = fs::u8path(projectFolder);
    request.outputPath = htmlPath;
    request.gameName = gameName;
    request.templateCandidates = WebPlayerTemplateCandidates();
    StartExport(
        fs::u8path(htmlPath).filename().u8string(),
        [request = std::move(request)](ExportProgress& progress) mutable {
            request.progress = &progress;
            WebExportReport r = ExportWebPage(request);
            return ExportJob::Outcome{r.ok, r.cancelled, r.askLarge, std::move(r.title), std::move(r.message),
                                      std::move(r.warnings)};
        },
        [this, htmlPath] { lastWebExportPath = htmlPath; });
    exportAgain = [this, htmlPath, gameName] { StartWebExport(htmlPath, gameName, true); };
}

void EditorScene::StartExport(const std::string& name, ExportJob::Work work, std::function<void()> succeeded)
{
    FinishExport();
    exportSucceeded = std::move(succeeded);
    exportAgain = nullptr;
    exportJob = std::make_unique<ExportJob>(name, std::move(work), exportObserver);
}

// ---- Ending --------------------------------------------------------------------

void EditorScene::CancelExport()
{
    if (!exportJob) return;
    exportJob->Progress().Cancel();
    FinishExport();
}

void EditorScene::FinishExport()
{
    if (!exportJob) return;
    const ExportJob::Outcome outcome = exportJob->Finish();
    const std::string name = exportJob->Name();
    exportJob.reset();
    for (const std::string& warning : outcome.warnings) ConsoleLog(kConsoleWarning, warning);
    if (outcome.cancelled) {
        ConsoleLog(kConsoleInfo, "Export of " + name + " cancelled");
        return;
    }
    if (outcome.ok && exportSucceeded) exportSucceeded();
    ShowError(outcome.title, outcome.message);
    if (outcome.ask) exportAnyway = std::move(exportAgain);
}

void EditorScene::OnExit()
{
    FinishExport();
    // A normal end: the level was saved or the user chose not to.
    recovery.Remove();
    recovery.Wait();
    copyKept = false;
}

// ---- Progress popup --------------------------------------------------------------

void EditorScene::DrawExportProgress()
{
    const bool open = editor::BeginFixedWidthModal("Exporting###ExportProgress", kProgressWidth * editor::Unit());
    const bool done = exportJob->Done();
    if (open && !done) {
        ExportProgress& progress = exportJob->Progress();
        editor::ProgressView view;
        view.heading = "Exporting " + exportJob->Name();
        if (progress.CancelRequested()) {
            view.detail = "Cancelling...";
        } else {
            view.detail = Megabytes(progress.Written()) + " written";
            if (progress.Total() > 0) view.detail += " of " + Megabytes(progress.Total());
        }
        view.fraction = progress.Fraction();
        view.seconds = exportJob->Seconds();
        if (editor::ProgressPopupBody(view)) progress.Cancel();
    }
    if (open && done) ImGui::CloseCurrentPopup();
    if (open) ImGui::EndPopup();
    if (done) FinishExport();
}

} // namespace qel
