// Importing from the editor: dropped files, the import dialogs and the test
// hook all end in ImportFiles, which imports the files one after the other
// on a job thread while the frames go on under a progress popup, reports
// each file to the console as it ends and, when placing, turns models into
// objects and textures onto the object under the mouse. The asset pickers of
// the Details panel live here too.
#include "editor/EditorScene.h"

#include "content/AssetImport.h"
#include "content/ImportPaths.h"
#include "content/ProjectFiles.h"
#include "core/Application.h"
#include "core/Platform.h"
#include "editor/EditorWidgets.h"
#include "editor/PlaceCatalogue.h"
#include "gameplay/ConsoleLog.h"

#include <imgui.h>

#include <algorithm>

namespace qel {

namespace {

constexpr float kModelSpacing = 2.0f;  // metres between models placed together
constexpr float kImportPopupWidth = 420.0f;  // in u
constexpr const char* kImportPopup = "Importing###Import";

} // namespace

// ---- Import --------------------------------------------------------------------

void EditorScene::ImportFiles(const std::vector<std::string>& files, bool place)
{
    if (runningImport) {
        for (const std::string& file : files)
            ConsoleLog(kConsoleWarning, "Not imported " + FileNameOf(file) + ": another import is running");
        return;
    }
    if (files.empty()) return;
    RunningImport batch;
    batch.files = files;
    batch.place = place;
    // Chosen before the first file, as the user saw the level when dropping.
    const bool fromMouse = viewportHovered;
    if (fromMouse) {
        const ImVec2 mouse = ImGui::GetIO().MousePos;
        if (const std::optional<Ray> ray = ViewportRay(glm::vec2(mouse.x, mouse.y))) batch.targetId = PickEntity(*ray);
    }
    batch.point = PlacementPoint(fromMouse);
    batch.job = std::make_unique<ImportJob>(files.front(), projectFolder);
    runningImport = std::move(batch);
}

bool EditorScene::Importing() const { return runningImport.has_value(); }

void EditorScene::PollImport()
{
    if (!runningImport) return;
    RunningImport& batch = *runningImport;
    if (batch.upload) {
        if (!batch.upload->Done()) return;
        PlaceUploadedModel();
    } else {
        if (!batch.job->Done()) return;
        if (batch.job->Cancelled()) {
            FinishImport("Import of " + FileNameOf(batch.job->Source()) + " cancelled");
            return;
        }
        ApplyImported(batch.job->Result(), batch.job->Model());
        if (batch.upload) return;
    }
    if (++batch.index < batch.files.size()) {
        batch.job = std::make_unique<ImportJob>(batch.files[batch.index], projectFolder);
        batch.barShown = 0.0f;
        return;
    }
    FinishImport(std::string());
}

void EditorScene::ApplyImported(const ImportResult& r, ModelFileData& model)
{
    RunningImport& batch = *runningImport;
    ConsoleLog(r.ok ? kConsoleInfo : kConsoleError, r.message);
    if (!r.ok) {
        ShowError("Import failed", r.message);
        return;
    }
    if (r.isModel) {
        // Filled off the frame from what the import read, so the first draw
        // neither reads the file again nor waits for the driver.
        batch.upload = std::make_unique<ModelUpload>(app->window->GetHandle(), std::move(model));
        batch.uploadPath = r.assetPath;
    } else if (!r.isSound) {
        viewportOutdated = true;
        Entity* target = world.EditEntity(batch.targetId);
        if (target && target->mesh) {
            target->mesh->texture = r.assetPath;
            selectedId = target->id;
            ConsoleLog(kConsoleInfo, "Applied " + r.assetPath + " to " + target->name);
        }
    }
}

void EditorScene::PlaceUploadedModel()
{
    RunningImport& batch = *runningImport;
    viewportOutdated = true;
    AdoptMesh(batch.uploadPath, batch.upload->Take());
    batch.upload.reset();
    if (!batch.place) return;
    const glm::vec3 p = batch.point + glm::vec3(kModelSpacing * static_cast<float>(batch.placed), 0, 0);
    selectedId = SpawnModelEntity(world, batch.uploadPath, p)->id;
    ++batch.placed;
}

void EditorScene::FinishImport(const std::string& cancelLine)
{
    if (!cancelLine.empty()) ConsoleLog(kConsoleWarning, cancelLine);
    for (const std::string& file : runningImport->skipped)
        ConsoleLog(kConsoleWarning, "Not imported " + FileNameOf(file) + ": the import was cancelled");
    const bool quiet = runningImport->quiet;
    runningImport.reset();
    if (quiet) showErrorPopup = false;
    RefreshProjectFiles(true);
    focusConsole = true;
    // Objects are added in a frame that may have no input of its own.
    LevelMayHaveChanged();
}

void EditorScene::CancelImport()
{
    if (!runningImport) return;
    RunningImport& batch = *runningImport;
    // The job stops its child at once and undoes itself on its own thread;
    // the next frames see it done. One that has already landed its file
    // is applied, and only the rest of the files are dropped.
    const bool inTime = !batch.upload && batch.job->Cancel();
    if (!inTime && !batch.tooLate) {
        batch.tooLate = true;
        ConsoleLog(kConsoleWarning, "Too late to cancel the import of " + FileNameOf(batch.job->Source()) +
                                        ": it is already in the project");
    }
    const auto rest = batch.files.begin() + static_cast<std::ptrdiff_t>(batch.index + 1);
    batch.skipped.insert(batch.skipped.end(), rest, batch.files.end());
    batch.files.erase(rest, batch.files.end());
}

void EditorScene::StartHookImport()
{
    if (hookImport.empty()) return;
    ImportFiles(hookImport, true);
    hookImport.clear();
    if (runningImport) runningImport->quiet = true;
}

void EditorScene::DrawImportPopup()
{
    RunningImport& batch = *runningImport;
    const ImportJob& job = *batch.job;
    if (!editor::BeginFixedWidthModal(kImportPopup, kImportPopupWidth * editor::Unit())) return;
    editor::ProgressView view;
    view.heading = "Importing " + FileNameOf(job.Source());
    const std::size_t count = runningImport->files.size();
    if (count > 1)
        view.detail = "file " + std::to_string(runningImport->index + 1) + " of " + std::to_string(count) + " - ";
    // Once the file has landed only the model's buffers are left to fill.
    const bool finishing = batch.upload || job.Committed();
    const ImportPhase phase = finishing ? ImportPhase::Finishing : job.Phase();
    const ImportBar bar = ImportBarOf(phase, finishing ? -1.0f : job.Fraction(), job.Kind());
    batch.barShown = std::max(batch.barShown, bar.done);
    view.detail += ImportPhaseText(phase);
    view.fraction = batch.barShown;
    view.indeterminate = !bar.measured;
    view.seconds = job.Seconds();
    const bool cancel = editor::ProgressPopupBody(view);
    ImGui::EndPopup();
    if (cancel) CancelImport();
}

void EditorScene::ImportWithDialog(bool place)
{
    if (!Platform::HasNativeDialogs()) {
        ShowError("Import", "Drag files onto the editor window to import them.");
        return;
    }
    if (const auto chosen = Platform::OpenFileDialog("Import model or texture", std::string(), true))
        ImportFiles({*chosen}, place);
}

// ---- Asset pickers -------------------------------------------------------------

bool EditorScene::AssetCombo(const char* id, std::string& value, const std::vector<std::string>& choices,
                             const char* noneLabel)
{
    const std::string preview = value.empty() ? noneLabel : FileNameOf(value);
    bool picked = false;
    if (ImGui::BeginCombo(id, preview.c_str())) {
        if (ImGui::Selectable(noneLabel, value.empty())) {
            value.clear();
            picked = true;
        }
        for (const std::string& choice : choices) {
            ImGui::PushID(choice.c_str());
            if (ImGui::Selectable(FileNameOf(choice).c_str(), choice == value)) {
                value = choice;
                picked = true;
            }
            ImGui::PopID();
        }
        ImGui::Separator();
        // The new file is not picked: it is among the choices after the rescan.
        if (ImGui::Selectable("Import...")) ImportWithDialog(false);
        ImGui::EndCombo();
    }
    return picked;
}

} // namespace qel
