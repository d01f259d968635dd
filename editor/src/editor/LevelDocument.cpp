// Whole-level undo and redo (the level's text printed again only for the
// objects that changed), and the level files: new, open, save, save as and
// "editor.ini".
#include "editor/LevelDocument.h"

#include "content/LevelReferences.h"
#include "core/Platform.h"
#include "editor/EditorScene.h"
#include "editor/EditorText.h"
#include "world/AtomicFile.h"
#include "world/DefaultWorld.h"
#include "world/ProjectFiles.h"

#include <imgui.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <utility>

namespace qel {

namespace {

namespace fs = std::filesystem;

// Frames that print and compare the level after something could change it:
// the frame itself and one more, for effects that land a frame late.
constexpr int kLevelCheckFrames = 2;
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

}  // namespace

// ---- Undo and redo -------------------------------------------------------------

void LevelDocument::ResetUndoHistory() { history.Reset(PrintLevel()); }

void LevelDocument::LevelMayHaveChanged()
{
    ctx.world.AnyEntityMayHaveChanged();
    InputMayHaveEditedLevel();
}

void LevelDocument::InputMayHaveEditedLevel()
{
    levelCheckFrames = kLevelCheckFrames;
    ctx.editor.recovery.keeper.NoteInput();
    ctx.editor.picture.DrawAgain(kLevelCheckFrames);
}

void LevelDocument::RecordUndoSnapshot()
{
    // A frame in which nothing could change the level prints nothing.
    if (levelCheckFrames == 0) return;
    // A drag or text edit becomes one step, recorded once it is let go.
    const ViewportPanel& viewport = ctx.editor.panels.viewportPanel;
    if (ctx.editor.playMode.playing || viewport.dragging || viewport.flying || ImGui::IsAnyItemActive()) return;
    --levelCheckFrames;
    ++levelPrints;
    const std::string& current = levelPrinter.PrintChanges(ctx.world);
    if (history.Record(current, levelPrinter.Version())) dirty = true;
}

void LevelDocument::Undo()
{
    if (ctx.editor.playMode.playing || !history.Undo()) return;
    RestoreSnapshot();
}

void LevelDocument::Redo()
{
    if (ctx.editor.playMode.playing || !history.Redo()) return;
    RestoreSnapshot();
}

void LevelDocument::RestoreSnapshot()
{
    // The texts come from this program, so a parse error cannot happen in
    // practice; the world is left as the reader leaves it.
    SceneFromJson(ctx.world, lastSnapshot, nullptr);
    if (ctx.world.FindEntity(ctx.selectedId) == nullptr) ctx.selectedId = 0;
    dirty = true;
}

std::string LevelDocument::EditedLevelText() const
{
    const PlayMode& play = ctx.editor.playMode;
    return play.playing ? play.playSnapshot : PrintLevel();
}

const std::string& LevelDocument::PrintLevel() const
{
    ++levelPrints;
    return levelPrinter.Print(ctx.world);
}

// ---- Opening and saving ----------------------------------------------------------

void LevelDocument::NewScene()
{
    ctx.editor.popups.RunOrAskToSave([this] {
        ctx.world = MakeDefaultWorld();
        scenePath.clear();
        levelFileStamp = LevelFileStamp();
        ctx.selectedId = 0;
        ResetUndoHistory();
        dirty = false;
    });
}

void LevelDocument::OpenScene()
{
    ctx.editor.popups.RunOrAskToSave([this] {
        if (Platform::HasNativeDialogs()) {
            const std::string levels = (fs::u8path(ctx.editor.project.projectFolder) / "Levels").u8string();
            if (const auto chosen = Platform::OpenFileDialog("Open scene", levels, false)) OpenSceneFile(*chosen);
            return;
        }
        ctx.editor.popups.OpenPathPopup(false, scenePath.empty() ? kNewLevelName : scenePath);
    });
}

void LevelDocument::OpenSceneFile(const std::string& path)
{
    World loaded;
    std::string error;
    if (!LoadSceneFile(loaded, path, error)) {
        ctx.editor.popups.ShowError("Could not open scene", error);
        return;
    }
    ctx.editor.levelOpener.OpenLoadedLevel(std::move(loaded), path, StampOfLevelFile(path));
}

bool LevelDocument::SaveScene(bool saveAs)
{
    if (!saveAs && !scenePath.empty()) return SaveSceneTo(scenePath);
    const std::string suggested =
        scenePath.empty() ? (fs::u8path(ctx.editor.project.projectFolder) / "Levels" / kNewLevelName).u8string()
                          : scenePath;
    if (Platform::HasNativeDialogs()) {
        const auto chosen = Platform::SaveSceneDialog("Save scene", suggested);
        return chosen && SaveSceneAs(*chosen);
    }
    ctx.editor.popups.OpenPathPopup(true, suggested);
    return false;
}

bool LevelDocument::SaveSceneTo(const std::string& path)
{
    const std::string target = WithSceneExtension(path);
    const std::string text = EditedLevelText();
    if (!WriteFileAtomically(target, text)) {
        const int error = errno;
        ctx.editor.popups.ShowError("Could not save", SaveFailureText(target, error));
        return false;
    }
    scenePath = target;
    levelFileStamp = StampOfLevelFile(target);
    dirty = false;
    history.ReplaceBaseline(text);
    ctx.editor.project.SetProjectFromScene(target);
    SaveEditorIni();
    return true;
}

bool LevelDocument::SaveSceneAs(const std::string& path)
{
    const std::string target = WithSceneExtension(path);
    const std::string project = ProjectFolderFromScene(target);
    const LevelFiles lost = FilesLeftBehind(EditedLevelText(), ctx.editor.project.projectFolder, project);
    if (lost.Empty()) return SaveSceneTo(target);
    ctx.editor.popups.AskToLeaveProject(
        target, "Saving to " + target + " makes " + (project.empty() ? "the working folder" : project) +
                    " the level's project folder. This level uses files that are not in that folder: " +
                    LevelFilesSummary(lost) + ". The level will not find them from there.");
    return false;
}

void LevelDocument::SaveEditorIni()
{
    if (scenePath.empty() || std::getenv("QEL_PROJECT") != nullptr) return;
    const fs::path ini = fs::u8path(DefaultProjectFolder()).parent_path() / kEditorIniName;
    WriteFileAtomically(ini.string(), EditorIniText(scenePath));
}

}  // namespace qel
