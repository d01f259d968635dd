// Importing from the editor: dropped files, the import dialogs and the test
// hook all end in ImportFiles, which imports the files one after the other
// on a job thread while the frames go on under a progress popup, reports
// each file to the console as it ends and, when placing, turns models into
// objects and textures onto the object under the mouse.
#include "editor/Importer.h"

#include "app/Application.h"
#include "content/AssetImport.h"
#include "content/ImportPaths.h"
#include "core/Platform.h"
#include "editor/EditorScene.h"
#include "editor/EditorWidgets.h"
#include "editor/PlaceCatalogue.h"
#include "gameplay/ConsoleLog.h"
#include "world/ProjectFiles.h"

#include <imgui.h>

namespace qel {

namespace {

constexpr float kImportPopupWidth = 420.0f;  // in u
constexpr const char* kImportPopup = "Importing###Import";

}  // namespace

// ---- Import --------------------------------------------------------------------

void Importer::ImportFiles(const std::vector<std::string>& files, bool place)
{
    if (imports.Running()) {
        for (const std::string& file : files)
            ConsoleLog(kConsoleWarning, "Not imported " + FileNameOf(file) + ": another import is running");
        return;
    }
    if (files.empty()) return;
    // Chosen before the first file, as the user saw the level when dropping.
    std::uint32_t targetId = 0;
    EditorPanels& panels = ctx.editor.panels;
    const bool fromMouse = panels.viewportPanel.viewportHovered;
    if (fromMouse) {
        const ImVec2 mouse = ImGui::GetIO().MousePos;
        if (const std::optional<Ray> ray = panels.viewportPanel.ViewportRay(glm::vec2(mouse.x, mouse.y)))
            targetId = panels.viewportPanel.PickEntity(*ray);
    }
    imports.Begin(files, place, targetId, panels.placePanel.PlacementPoint(fromMouse),
                  ctx.editor.project.projectFolder);
}

bool Importer::Importing() const { return imports.Running(); }

void Importer::PollImport()
{
    if (!imports.Running()) return;
    switch (imports.Poll()) {
    case EditorImports::Step::Waiting: return;
    case EditorImports::Step::Cancelled:
        FinishImport("Import of " + FileNameOf(imports.Job().Source()) + " cancelled");
        return;
    case EditorImports::Step::Uploaded: PlaceUploadedModel(); break;
    case EditorImports::Step::Landed:
        ApplyImported(imports.Job().Result(), imports.Job().Model());
        if (imports.Uploading()) return;
        break;
    }
    if (imports.Next(ctx.editor.project.projectFolder)) return;
    FinishImport(std::string());
}

void Importer::ApplyImported(const ImportResult& r, ModelFileData& model)
{
    ConsoleLog(r.ok ? kConsoleInfo : kConsoleError, r.message);
    if (!r.ok) {
        ctx.editor.popups.ShowError("Import failed", r.message);
        return;
    }
    if (r.isModel) {
        // Filled off the frame from what the import read, so the first draw
        // neither reads the file again nor waits for the driver.
        imports.StartUpload(ctx.editor.app->window->GetHandle(), std::move(model), r.assetPath);
    } else if (!r.isSound) {
        ctx.editor.picture.MarkOutdated();
        Entity* target = ctx.world.EditEntity(imports.Current().targetId);
        if (target && target->mesh) {
            target->mesh->texture = r.assetPath;
            ctx.selectedId = target->id;
            ConsoleLog(kConsoleInfo, "Applied " + r.assetPath + " to " + target->name);
        }
    }
}

void Importer::PlaceUploadedModel()
{
    ctx.editor.picture.MarkOutdated();
    EditorImports::UploadedModel model = imports.TakeUploadedModel();
    AdoptMesh(model.path, std::move(model.mesh));
    if (model.place) ctx.selectedId = SpawnModelEntity(ctx.world, model.path, *model.place)->id;
}

void Importer::FinishImport(const std::string& cancelLine)
{
    if (!cancelLine.empty()) ConsoleLog(kConsoleWarning, cancelLine);
    const EditorImports::Ended ended = imports.End();
    for (const std::string& file : ended.skipped)
        ConsoleLog(kConsoleWarning, "Not imported " + FileNameOf(file) + ": the import was cancelled");
    if (ended.quiet) ctx.editor.popups.showErrorPopup = false;
    ctx.editor.project.RefreshProjectFiles(true);
    ctx.editor.panels.console.focusConsole = true;
    // Objects are added in a frame that may have no input of its own.
    ctx.editor.document.LevelMayHaveChanged();
}

void Importer::CancelImport()
{
    if (!imports.Running()) return;
    if (!imports.Cancel())
        ConsoleLog(kConsoleWarning, "Too late to cancel the import of " + FileNameOf(imports.Job().Source()) +
                                        ": it is already in the project");
}

void Importer::StartHookImport()
{
    if (!imports.HookWaiting()) return;
    ImportFiles(imports.TakeHook(), true);
    if (imports.Running()) imports.MarkQuiet();
}

void Importer::DrawImportPopup()
{
    const EditorImports::Batch& batch = imports.Current();
    const ImportJob& job = *batch.job;
    if (!editor::BeginFixedWidthModal(kImportPopup, kImportPopupWidth * editor::Unit())) return;
    editor::ProgressView view;
    view.heading = "Importing " + FileNameOf(job.Source());
    const std::size_t count = batch.files.size();
    if (count > 1) view.detail = "file " + std::to_string(batch.index + 1) + " of " + std::to_string(count) + " - ";
    // Once the file has landed only the model's buffers are left to fill.
    const bool finishing = batch.upload || job.Committed();
    const ImportPhase phase = finishing ? ImportPhase::Finishing : job.Phase();
    const ImportBar bar = ImportBarOf(phase, finishing ? -1.0f : job.Fraction(), job.Kind());
    view.detail += ImportPhaseText(phase);
    view.fraction = imports.ShowBar(bar.done);
    view.indeterminate = !bar.measured;
    view.seconds = job.Seconds();
    const bool cancel = editor::ProgressPopupBody(view);
    ImGui::EndPopup();
    if (cancel) CancelImport();
}

void Importer::ImportWithDialog(bool place)
{
    if (!Platform::HasNativeDialogs()) {
        ctx.editor.popups.ShowError("Import", "Drag files onto the editor window to import them.");
        return;
    }
    if (const auto chosen = Platform::OpenFileDialog("Import model or texture", std::string(), true))
        ImportFiles({*chosen}, place);
}

}  // namespace qel
