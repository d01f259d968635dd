// The level being edited as a document: the file it was opened from or
// saved to and how that file stood, whether it has unsaved changes, and its
// whole-level undo history (the level's text printed again only for the
// objects that changed, on the quiet frames after something could change
// it); opening, saving and "editor.ini".
#pragma once

#include "content/RecoveryFile.h"
#include "editor/EditorContext.h"
#include "editor/SnapshotDelta.h"
#include "editor/UndoHistory.h"
#include "world/SceneFile.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qel {

class LevelDocument
{
public:
    explicit LevelDocument(const EditorContext& context) : ctx(context) {}

    // ---- Undo and redo ------------------------------------------------------
    void ResetUndoHistory();
    // Arms the undo check: the next quiet frames print the level and record
    // a step when it changed; the viewport draws its picture again. Commands
    // run without input, test hooks and code that edits `world` from outside
    // the frame call it: every entity is compared.
    void LevelMayHaveChanged();
    // The same for a frame with input or drops: only the entities the
    // world's change log names are compared (the edit paths mark theirs).
    void InputMayHaveEditedLevel();
    void RecordUndoSnapshot();
    void Undo();
    void Redo();
    // The level as the user edits it, as scene text: while playing, the
    // level Play started from, so a player's moves never reach a file.
    std::string EditedLevelText() const;
    // The world's scene text, kept by levelPrinter until the next print;
    // every print the editor makes goes through here.
    const std::string& PrintLevel() const;

    // ---- Files ----------------------------------------------------------------
    void NewScene();
    void OpenScene();
    void OpenSceneFile(const std::string& path);
    bool SaveScene(bool saveAs);
    bool SaveSceneTo(const std::string& path);
    // The chosen path of a Save As: saved at once, unless the level's files
    // would not be found from the project it moves to; then the user is
    // asked first (and false returned).
    bool SaveSceneAs(const std::string& path);
    void SaveEditorIni();

    std::string scenePath;
    bool dirty = false;
    // The level file as it stood when it was opened or last saved.
    LevelFileStamp levelFileStamp;
    // The undo history; lastSnapshot, undoStack and redoStack read it.
    UndoHistory history;
    const std::string& lastSnapshot = history.Baseline();
    // Each step is its text's difference from the step nearer to lastSnapshot.
    const std::vector<SnapshotDelta>& undoStack = history.UndoSteps();
    const std::vector<SnapshotDelta>& redoStack = history.RedoSteps();
    // Frames left in which RecordUndoSnapshot prints and compares the level.
    int levelCheckFrames = 0;
    // How many times the level was printed (tests count the quiet frames' prints).
    mutable std::uint64_t levelPrints = 0;
    // Prints only the entities that changed since its last print.
    mutable ScenePrinter levelPrinter;

private:
    // Rebuilds the level from lastSnapshot (undo and redo).
    void RestoreSnapshot();

    EditorContext ctx;
};

}  // namespace qel
