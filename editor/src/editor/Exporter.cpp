// Exports that run across frames: the game folder and the web page are
// written on a thread of their own while the editor keeps drawing, behind a
// modal popup with the bytes written so far and "Cancel" (or Esc); the
// result, the warnings and a cancellation are reported once the export
// ended.
#include "editor/Exporter.h"

#include "content/GameExport.h"
#include "content/WebExport.h"
#include "core/Platform.h"
#include "editor/EditorScene.h"
#include "editor/EditorWidgets.h"
#include "gameplay/ConsoleLog.h"

#include <imgui.h>

#include <filesystem>
#include <optional>
#include <utility>

namespace qel {

namespace {

namespace fs = std::filesystem;

constexpr float kProgressWidth = 460.0f;  // in u

}  // namespace

// ---- Starting ------------------------------------------------------------------

void Exporter::ExportGame(const std::string& folder, const std::string& gameName)
{
    // While playing, the game gets the level as it was when Play started.
    const std::string scene = ctx.editor.document.EditedLevelText();
    const std::string project = ctx.editor.project.projectFolder;
    const std::string exe = Platform::GetExePath();
    StartExport(
        gameName,
        [=](ExportProgress& progress) {
            GameExportResult r = BuildGameFolder(scene, project, folder, gameName, exe, &progress);
            return ExportJob::Outcome{r.ok, r.cancelled, false, r.title, std::move(r.message), std::move(r.warnings)};
        },
        [this, folder] { ctx.editor.popups.lastExportFolder = fs::u8path(folder).u8string(); });
}

void Exporter::ExportWebGame(const std::string& htmlPath, const std::string& gameName)
{
    StartWebExport(htmlPath, gameName, false);
}

void Exporter::StartWebExport(const std::string& htmlPath, const std::string& gameName, bool largeConfirmed)
{
    // While playing, the page gets the level as it was when Play started.
    WebExportRequest request;
    request.largeConfirmed = largeConfirmed;
    request.sceneJson = ctx.editor.document.EditedLevelText();
    request.projectFolder = fs::u8path(ctx.editor.project.projectFolder);
    request.outputPath = htmlPath;
    request.gameName = gameName;
    request.templateCandidates = WebPlayerTemplateCandidates();
    StartExport(
        fs::u8path(htmlPath).filename().u8string(),
        [request = std::move(request)](ExportProgress& progress) mutable {
            request.progress = &progress;
            WebExportReport r = ExportWebPage(request);
            return ExportJob::Outcome{
                r.ok, r.cancelled, r.askLarge, std::move(r.title), std::move(r.message), std::move(r.warnings)};
        },
        [this, htmlPath] { ctx.editor.popups.lastWebExportPath = htmlPath; });
    exports.SetAgain([this, htmlPath, gameName] { StartWebExport(htmlPath, gameName, true); });
}

void Exporter::StartExport(const std::string& name, ExportJob::Work work, std::function<void()> succeeded)
{
    FinishExport();
    exports.Start(name, std::move(work), std::move(succeeded));
}

// ---- Ending --------------------------------------------------------------------

void Exporter::CancelExport()
{
    if (!exports.Running()) return;
    exports.Job().Progress().Cancel();
    FinishExport();
}

void Exporter::FinishExport()
{
    std::optional<EditorExports::Ended> ended = exports.Finish();
    if (!ended) return;
    const ExportJob::Outcome& outcome = ended->outcome;
    const std::string& name = ended->name;
    for (const std::string& warning : outcome.warnings) ConsoleLog(kConsoleWarning, warning);
    if (outcome.cancelled) {
        ConsoleLog(kConsoleInfo, "Export of " + name + " cancelled");
        return;
    }
    if (outcome.ok && ended->succeeded) ended->succeeded();
    ctx.editor.popups.ShowError(outcome.title, outcome.message);
    if (outcome.ask) exports.OfferAnyway(std::move(ended->again));
}

// ---- Progress popup --------------------------------------------------------------

void Exporter::DrawExportProgress()
{
    const bool open = editor::BeginFixedWidthModal("Exporting###ExportProgress", kProgressWidth * editor::Unit());
    const bool done = exports.Job().Done();
    if (open && !done) {
        ExportProgress& progress = exports.Job().Progress();
        editor::ProgressView view;
        view.heading = "Exporting " + exports.Job().Name();
        if (progress.CancelRequested()) {
            view.detail = "Cancelling...";
        } else {
            view.detail = Megabytes(progress.Written()) + " written";
            if (progress.Total() > 0) view.detail += " of " + Megabytes(progress.Total());
        }
        view.fraction = progress.Fraction();
        view.seconds = exports.Job().Seconds();
        if (editor::ProgressPopupBody(view)) progress.Cancel();
    }
    if (open && done) ImGui::CloseCurrentPopup();
    if (open) ImGui::EndPopup();
    if (done) FinishExport();
}

}  // namespace qel
