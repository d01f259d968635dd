// Whole-level undo and redo (the level's text printed again only for the
// objects that changed), the unsaved-changes guard with its popup, and the
// level files: open, save, save as, the typed-path popup and "editor.ini".
#include "editor/EditorScene.h"

#include "app/Application.h"
#include "content/LevelReferences.h"
#include "core/Platform.h"
#include "editor/EditorText.h"
#include "editor/EditorWidgets.h"
#include "world/AssetCache.h"
#include "world/AtomicFile.h"
#include "world/DefaultWorld.h"
#include "world/ProjectFiles.h"
#include "world/SceneFile.h"

#include <imgui.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <utility>

namespace qel {

namespace {

namespace fs = std::filesystem;

// Frames that print and compare the level after something could change it:
// the frame itself and one more, for effects that land a frame late.
constexpr int kLevelCheckFrames = 2;
constexpr float kUnsavedWidth = 420.0f;   // in u
constexpr float kPathPopupWidth = 520.0f;  // in u
constexpr float kPathButtonWidth = 120.0f;  // in u
constexpr float kLeaveProjectWidth = 480.0f;  // in u
constexpr const char* kNewLevelName = "MyLevel.qel";

// Why a level could not be written, in plain words; the question about the
// folder only where permissions are the cause.
std::string SaveFailureText(const std::string& target, int error)
{
    const std::string saving = "Saving to " + target + " failed";
    switch (error) {
    case EACCES:
    case EPERM:
    case EROFS: return saving + ". Is the folder writable?";
    case ENOSPC:
    case EDQUOT: return saving + ": the disk is full.";
    case EISDIR: return saving + ": a folder of that name is in the way.";
    default: return saving + ": " + WriteErrorText(target, {error, std::generic_category()}) + ".";
    }
}

} // namespace

// ---- Undo and redo -------------------------------------------------------------

void EditorScene::ResetUndoHistory() { history.Reset(PrintLevel()); }

void EditorScene::LevelMayHaveChanged()
{
    world.AnyEntityMayHaveChanged();
    InputMayHaveEditedLevel();
}

void EditorScene::InputMayHaveEditedLevel()
{
    levelCheckFrames = kLevelCheckFrames;
    recovery.NoteInput();
    picture.DrawAgain(kLevelCheckFrames);
}

void EditorScene::RecordUndoSnapshot()
{
    // A frame in which nothing could change the level prints nothing.
    if (levelCheckFrames == 0) return;
    // A drag or text edit becomes one step, recorded once it is let go.
    if (playing || viewportPanel.dragging || viewportPanel.flying || ImGui::IsAnyItemActive()) return;
    --levelCheckFrames;
    ++levelPrints;
    const std::string& current = levelPrinter.PrintChanges(world);
    if (history.Record(current, levelPrinter.Version())) dirty = true;
}

void EditorScene::Undo()
{
    if (playing || !history.Undo()) return;
    RestoreSnapshot();
}

void EditorScene::Redo()
{
    if (playing || !history.Redo()) return;
    RestoreSnapshot();
}

void EditorScene::RestoreSnapshot()
{
    // The texts come from this program, so a parse error cannot happen in
    // practice; the world is left as the reader leaves it.
    SceneFromJson(world, lastSnapshot, nullptr);
    if (world.FindEntity(selectedId) == nullptr) selectedId = 0;
    dirty = true;
}

// ---- Unsaved-changes guard -------------------------------------------------------

void EditorScene::RunOrAskToSave(std::function<void()> action)
{
    StopPlay();
    if (dirty) {
        pendingAction = std::move(action);
        showUnsavedPopup = true;
        return;
    }
    action();
}

void EditorScene::RunPendingAction()
{
    if (!pendingAction) return;
    // The action clears the unsaved flag itself when it really replaces the
    // level; a cancelled or failed open keeps the level marked changed.
    std::function<void()> action = std::move(pendingAction);
    pendingAction = nullptr;
    action();
}

bool EditorScene::OnCloseRequested()
{
    // A running export or import undoes itself first; the editor waits for it
    // on the way out.
    CancelExport();
    CancelImport();
    CancelLevelOpen();
    if (!dirty) return true;
    StopPlay();
    pendingAction = [this] { app->Quit(); };
    showUnsavedPopup = true;
    return false;
}

void EditorScene::NewScene()
{
    RunOrAskToSave([this] {
        world = MakeDefaultWorld();
        scenePath.clear();
        levelFileStamp = LevelFileStamp();
        selectedId = 0;
        ResetUndoHistory();
        dirty = false;
    });
}

void EditorScene::DrawUnsavedPopup()
{
    const float u = editor::Unit();
    if (!editor::BeginCenteredModal("Unsaved changes", nullptr, kUnsavedWidth * u)) return;
    ImGui::TextWrapped("Save changes to %s before continuing?",
                       scenePath.empty() ? "this scene" : FileNameOf(scenePath).c_str());
    ImGui::Spacing();
    const float width = (ImGui::GetContentRegionAvail().x - 2.0f * ImGui::GetStyle().ItemSpacing.x) / 3.0f;
    std::optional<UnsavedAnswer> answer;
    if (editor::ColoredButton("Save", editor::kPrimaryColor, ImVec2(width, 0.0f))) answer = UnsavedAnswer::Save;
    ImGui::SameLine();
    if (ImGui::Button("Don't save", ImVec2(width, 0.0f))) answer = UnsavedAnswer::DontSave;
    ImGui::SameLine();
    if (ImGui::Button("Cancel", ImVec2(width, 0.0f))) answer = UnsavedAnswer::Cancel;
    if (answer) {
        showUnsavedPopup = false;
        ImGui::CloseCurrentPopup();
    }
    ImGui::EndPopup();
    // Answered outside the popup: saving may open a popup of its own.
    if (answer) AnswerUnsavedPopup(*answer);
}

void EditorScene::AnswerUnsavedPopup(UnsavedAnswer answer)
{
    switch (answer) {
    case UnsavedAnswer::Save:
        // A save that did not happen drops the action: the level is never
        // lost. One that waits for the user's word keeps it until then.
        if (SaveScene(false)) RunPendingAction();
        else if (!showLeaveProjectPopup) pendingAction = nullptr;
        break;
    case UnsavedAnswer::DontSave:
        RunPendingAction();
        break;
    case UnsavedAnswer::Cancel:
        pendingAction = nullptr;
        break;
    }
}

// ---- Opening and saving ----------------------------------------------------------

void EditorScene::OpenScene()
{
    RunOrAskToSave([this] {
        if (Platform::HasNativeDialogs()) {
            const std::string levels = (fs::u8path(projectFolder) / "Levels").u8string();
            if (const auto chosen = Platform::OpenFileDialog("Open scene", levels, false)) OpenSceneFile(*chosen);
            return;
        }
        showPathPopup = true;
        pathPopupSave = false;
        std::snprintf(pathInput, sizeof(pathInput), "%s", scenePath.empty() ? kNewLevelName : scenePath.c_str());
    });
}

void EditorScene::OpenSceneFile(const std::string& path)
{
    World loaded;
    std::string error;
    if (!LoadSceneFile(loaded, path, error)) {
        ShowError("Could not open scene", error);
        return;
    }
    OpenLoadedLevel(std::move(loaded), path, StampOfLevelFile(path));
}

bool EditorScene::SaveScene(bool saveAs)
{
    if (!saveAs && !scenePath.empty()) return SaveSceneTo(scenePath);
    const std::string suggested =
        scenePath.empty() ? (fs::u8path(projectFolder) / "Levels" / kNewLevelName).u8string() : scenePath;
    if (Platform::HasNativeDialogs()) {
        const auto chosen = Platform::SaveSceneDialog("Save scene", suggested);
        return chosen && SaveSceneAs(*chosen);
    }
    showPathPopup = true;
    pathPopupSave = true;
    std::snprintf(pathInput, sizeof(pathInput), "%s", suggested.c_str());
    return false;
}

bool EditorScene::SaveSceneTo(const std::string& path)
{
    const std::string target = WithSceneExtension(path);
    const std::string text = EditedLevelText();
    if (!WriteFileAtomically(target, text)) {
        const int error = errno;
        ShowError("Could not save", SaveFailureText(target, error));
        return false;
    }
    scenePath = target;
    levelFileStamp = StampOfLevelFile(target);
    dirty = false;
    history.ReplaceBaseline(text);
    SetProjectFromScene(target);
    SaveEditorIni();
    return true;
}

bool EditorScene::SaveSceneAs(const std::string& path)
{
    const std::string target = WithSceneExtension(path);
    const std::string project = ProjectFolderFromScene(target);
    const LevelFiles lost = FilesLeftBehind(EditedLevelText(), projectFolder, project);
    if (lost.Empty()) return SaveSceneTo(target);
    leaveProjectPath = target;
    leaveProjectText = "Saving to " + target + " makes " + (project.empty() ? "the working folder" : project) +
                       " the level's project folder. This level uses files that are not in that folder: " +
                       LevelFilesSummary(lost) + ". The level will not find them from there.";
    showLeaveProjectPopup = true;
    return false;
}

void EditorScene::DrawLeaveProjectPopup()
{
    const float u = editor::Unit();
    if (!editor::BeginCenteredModal("Save outside the project?", &showLeaveProjectPopup, kLeaveProjectWidth * u)) {
        // Closed with its close button: nothing is saved.
        if (!showLeaveProjectPopup) pendingAction = nullptr;
        return;
    }
    ImGui::TextWrapped("%s", leaveProjectText.c_str());
    ImGui::Spacing();
    const bool save = editor::PrimaryOrCancelButtons("Save anyway", kPathButtonWidth * u, showLeaveProjectPopup);
    ImGui::EndPopup();
    // An action waiting on the save (a close, an open) goes on only after it.
    if (save && SaveSceneTo(leaveProjectPath)) RunPendingAction();
    else if (!showLeaveProjectPopup) pendingAction = nullptr;
}

void EditorScene::SaveEditorIni()
{
    if (scenePath.empty() || std::getenv("QEL_PROJECT") != nullptr) return;
    const fs::path ini = fs::u8path(DefaultProjectFolder()).parent_path() / kEditorIniName;
    WriteFileAtomically(ini.string(), EditorIniText(scenePath));
}

void EditorScene::DrawPathPopup()
{
    const float u = editor::Unit();
    if (!editor::BeginCenteredModal(pathPopupSave ? "Save scene as" : "Open scene", &showPathPopup,
                                    kPathPopupWidth * u))
        return;
    ImGui::TextUnformatted("File path:");
    ImGui::SetNextItemWidth(-1.0f);
    const bool entered =
        editor::TextField("##path", pathInput, sizeof(pathInput), ImGuiInputTextFlags_EnterReturnsTrue);
    const ImVec2 button(kPathButtonWidth * u, 0.0f);
    const bool confirmed = editor::ColoredButton(pathPopupSave ? "Save" : "Open", editor::kPrimaryColor, button);
    ImGui::SameLine();
    const bool cancelled = ImGui::Button("Cancel", button);
    if (confirmed || entered || cancelled) {
        showPathPopup = false;
        ImGui::CloseCurrentPopup();
    }
    ImGui::EndPopup();
    if (!confirmed && !entered) return;
    const std::string typed = pathInput;
    if (pathPopupSave) SaveSceneAs(typed);
    else OpenSceneFile(typed);
}

} // namespace qel
