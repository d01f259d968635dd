// The editor's modal popups and what they hold: the unsaved-changes guard
// with the action waiting on it, the typed-path popup of Open and Save As,
// the question before a save that leaves the project's files behind, the
// export popups with their fields and the last places written, the message
// popup behind ShowError, "New Lua Script" and About. DrawPopups draws at
// most one per frame, in a fixed order with the jobs' popups first.
#pragma once

#include "editor/EditorContext.h"

#include <cstdint>
#include <functional>
#include <string>

namespace qel {

class EditorPopups
{
public:
    explicit EditorPopups(const EditorContext& context) : ctx(context) {}

    enum class UnsavedAnswer { Save, DontSave, Cancel };

    void DrawPopups();
    // One of these popups is open (or asked for).
    bool AnyOpen() const;
    // Logs "title: message" and shows it in the message popup.
    void ShowError(const std::string& title, const std::string& message);
    // Opens the "New Lua Script" popup with a fresh name proposed, selected;
    // the script goes onto `target` (0 for none).
    void OpenNewScriptPopup(std::uint32_t target);
    // The "New Lua Script" popup's Create: the file from the template.
    void CreateNewScript();
    // Play stops; the action runs now, or once the unsaved changes were
    // saved or let go.
    void RunOrAskToSave(std::function<void()> action);
    // What the "Unsaved changes" popup does with the waiting action.
    void AnswerUnsavedPopup(UnsavedAnswer answer);
    // The typed-path popup of Open (or Save As), with `path` in its field.
    void OpenPathPopup(bool save, const std::string& path);
    // Asks before saving to `path`, saying `text`; "Save anyway" saves.
    void AskToLeaveProject(const std::string& path, const std::string& text);

    std::function<void()> pendingAction;
    bool showUnsavedPopup = false;
    bool showPathPopup = false;
    bool pathPopupSave = false;
    char pathInput[512] = "";
    // A Save As waiting for the user's word: the path and what it leaves behind.
    bool showLeaveProjectPopup = false;
    std::string leaveProjectPath;
    std::string leaveProjectText;
    bool showExportGame = false;
    char exportName[64] = "MyGame";
    char exportFolder[512] = "";
    bool showWebExport = false;
    std::string lastWebExportPath;
    std::string lastExportFolder;
    std::string errorTitle;
    std::string errorText;
    bool showErrorPopup = false;
    bool showNewScriptPopup = false;
    char newScriptName[64] = "MyScript";
    std::string newScriptError;
    std::uint32_t newScriptTarget = 0;
    int newScriptOpenings = 0;  // each opening's name field is a new one
    bool showAbout = false;

private:
    void RunPendingAction();
    void DrawUnsavedPopup();
    void DrawPathPopup();
    void DrawLeaveProjectPopup();
    void DrawExportGamePopup();
    void DrawWebExportPopup();
    void DrawMessagePopup();
    void DrawNewScriptPopup();
    void DrawAboutPopup();

    EditorContext ctx;
};

}  // namespace qel
