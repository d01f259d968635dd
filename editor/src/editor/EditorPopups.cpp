// The editor's modal popups, at most one per frame in a fixed order: a
// running job's (Importer.cpp, Exporter.cpp, LevelOpener.cpp), the
// unsaved-changes guard, the typed path, saving outside the project, export
// as a game folder or a web page, the message popup behind ShowError, the
// recovery offer (EditorRecovery.cpp), new script and About.
#include "editor/EditorPopups.h"

#include "app/Application.h"
#include "content/NewScript.h"
#include "core/Log.h"
#include "core/Platform.h"
#include "editor/DetailsEdits.h"
#include "editor/EditorScene.h"
#include "editor/EditorText.h"
#include "editor/EditorWidgets.h"
#include "gameplay/ConsoleLog.h"
#include "world/ProjectFiles.h"

#include <imgui.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <utility>

namespace qel {

namespace {

namespace fs = std::filesystem;

// Each width is in editor units and is multiplied by editor::Unit() where it is used, so the
// popups grow with the editor's scale; for example, kExportWidth at a unit of 1.5 gives a width of
// 840.
constexpr float kExportWidth = 560.0f;        // in u
constexpr float kMessageWidth = 480.0f;       // in u
constexpr float kNewScriptWidth = 460.0f;     // in u
constexpr float kAboutWidth = 420.0f;         // in u
constexpr float kButtonWidth = 140.0f;        // in u
constexpr float kCloseWidth = 120.0f;         // in u
constexpr float kBrowseWidth = 90.0f;         // in u
constexpr float kUnsavedWidth = 420.0f;       // in u
constexpr float kPathPopupWidth = 520.0f;     // in u
constexpr float kPathButtonWidth = 120.0f;    // in u
constexpr float kLeaveProjectWidth = 480.0f;  // in u
// An index into the application's fonts array; DrawAboutPopup pushes it only for the "Qel Engine"
// title line.
constexpr int kAboutTitleFont = 2;

// Copies text into a fixed buffer, cut at its capacity.
template <std::size_t N>
void CopyToBuffer(char (&buffer)[N], const std::string& text)
{
    // snprintf writes at most N - 1 characters and always ends the buffer with a terminator, so
    // longer text is cut; a 600-byte path put into the 512-byte pathInput keeps its first 511
    // bytes.
    std::snprintf(buffer, N, "%s", text.c_str());
}

// The export popups' default folder: "Exports" beside the program.
template <std::size_t N>
void FillDefaultExportFolder(char (&folder)[N])
{
    // The folder is filled only while it is empty, so a folder the user typed or browsed to stays
    // for later openings, and both export popups share it.
    if (folder[0] == '\0') CopyToBuffer(folder, (fs::u8path(Platform::GetExeFolder()) / "Exports").u8string());
}

// The name and folder rows the two export popups share.
template <std::size_t NameN, std::size_t FolderN>
void DrawExportFields(char (&name)[NameN], char (&folder)[FolderN], const char* nameId, const char* folderId,
                      const char* browseLabel, const char* browseTitle)
{
    const float u = editor::Unit();
    editor::PropertyLabel("Game name");
    editor::TextField(nameId, name, NameN);
    editor::PropertyLabel("Folder");
    // Without native dialogs there is no Browse button, so the field takes the whole row.
    if (!Platform::HasNativeDialogs()) {
        editor::TextField(folderId, folder, FolderN);
        return;
    }
    // The field is narrowed by the Browse button's width so that both fit on one row; the button's
    // -1 width then takes whatever is left.
    ImGui::SetNextItemWidth(ImGui::GetContentRegionAvail().x - kBrowseWidth * u);
    editor::TextField(folderId, folder, FolderN);
    ImGui::SameLine();
    // A cancelled folder dialog returns no value, and the folder already typed stays as it was.
    if (ImGui::Button(browseLabel, ImVec2(-1.0f, 0.0f)))
        if (const auto chosen = Platform::BrowseForFolder(browseTitle)) CopyToBuffer(folder, *chosen);
}

// "Export" and "Cancel"; either closes the popup. True for "Export".
bool ExportOrCancelButtons(bool& open)
{
    return editor::PrimaryOrCancelButtons("Export", kButtonWidth * editor::Unit(), open);
}

// After a successful export, the buttons that open what it wrote.
void DrawExportedButtons(const std::string& title, const std::string& webPage, const std::string& gameFolder,
                         const ImVec2& button)
{
    // The buttons depend on the message's exact title as well as on the remembered paths, so any
    // other message shows none of them even after an export; "Open folder" for a web game opens
    // the page's parent, for example Exports for Exports/MyGame.html.
    if (!webPage.empty() && title == "Web game exported!") {
        if (ImGui::Button("Play in browser", button)) Platform::ShellOpen(webPage);
        ImGui::SameLine();
        if (ImGui::Button("Open folder", button)) Platform::ShellOpen(fs::u8path(webPage).parent_path().u8string());
        ImGui::SameLine();
    }
    if (!gameFolder.empty() && title == "Game exported!") {
        if (ImGui::Button("Open folder", button)) Platform::ShellOpen(gameFolder);
        ImGui::SameLine();
    }
}

} // namespace

// ---- Popup chain ---------------------------------------------------------------

void EditorPopups::DrawPopups()
{
    EditorScene& editor = ctx.editor;
    HelpWindows& help = editor.panels.help;
    // Only the first true branch draws. Running jobs come first, so nothing can hide their
    // progress, and a flag set further down waits until everything above it is gone: a ShowError
    // made during an import appears once the import ends, and damaged-copy messages from
    // OfferRecovery show before the recovery offers.
    if (editor.importer.imports.Running()) editor.importer.DrawImportPopup();
    else if (editor.exporter.exports.Running()) editor.exporter.DrawExportProgress();
    else if (editor.levelOpener.levelOpen.Running()) editor.levelOpener.DrawLevelOpenPopup();
    else if (showUnsavedPopup) DrawUnsavedPopup();
    else if (showPathPopup) DrawPathPopup();
    else if (showLeaveProjectPopup) DrawLeaveProjectPopup();
    else if (showExportGame) DrawExportGamePopup();
    else if (showWebExport) DrawWebExportPopup();
    else if (showErrorPopup) DrawMessagePopup();
    else if (!editor.recovery.recoveryOffers.empty()) editor.recovery.DrawRecoveryPopup();
    else if (showNewScriptPopup) DrawNewScriptPopup();
    else if (help.welcomeOpen) help.DrawWelcome(*editor.app);
    else if (help.controlsOpen) help.DrawControls();
    else if (showAbout) DrawAboutPopup();
}

bool EditorPopups::AnyOpen() const
{
    // Counts only the flags this class owns; running jobs, recovery offers and the Welcome and
    // Controls windows are left out.
    return showUnsavedPopup || showPathPopup || showLeaveProjectPopup || showExportGame || showWebExport ||
           showErrorPopup || showNewScriptPopup || showAbout;
}

void EditorPopups::ShowError(const std::string& title, const std::string& message)
{
    LogInfo("{}: {}", title, message);
    errorTitle = title;
    errorText = message;
    showErrorPopup = true;
    // Any export still waiting for "Export anyway" is dropped, so the message popup offers that
    // button only for an export that asks again after this call.
    ctx.editor.exporter.exports.DropAnyway();
}

// ---- Unsaved changes, paths --------------------------------------------------------

void EditorPopups::RunOrAskToSave(std::function<void()> action)
{
    // Play is stopped before the dirty check, so the question and any save are about the level
    // being edited, not the one being played.
    ctx.editor.playMode.StopPlay();
    if (ctx.editor.document.dirty) {
        // A second request made while the popup is open replaces the first action; only one action
        // waits at a time.
        pendingAction = std::move(action);
        showUnsavedPopup = true;
        return;
    }
    action();
}

void EditorPopups::RunPendingAction()
{
    if (!pendingAction) return;
    // The action clears the unsaved flag itself when it really replaces the
    // level; a cancelled or failed open keeps the level marked changed.
    std::function<void()> action = std::move(pendingAction);
    // The member is emptied before the call, so an action that itself calls RunOrAskToSave can
    // leave a new pending action that is not wiped afterwards.
    pendingAction = nullptr;
    action();
}

void EditorPopups::DrawUnsavedPopup()
{
    const float u = editor::Unit();
    // A null open flag gives no close button, so the popup closes only through one of its three
    // answers.
    if (!editor::BeginCenteredModal("Unsaved changes", nullptr, kUnsavedWidth * u)) return;
    const std::string& scenePath = ctx.editor.document.scenePath;
    ImGui::TextWrapped("Save changes to %s before continuing?",
                       scenePath.empty() ? "this scene" : FileNameOf(scenePath).c_str());
    ImGui::Spacing();
    // Three equal buttons share the row after its two gaps; with 420 available and a spacing of 8,
    // each is (420 - 16) / 3, about 134.7 wide.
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

void EditorPopups::AnswerUnsavedPopup(UnsavedAnswer answer)
{
    switch (answer) {
    case UnsavedAnswer::Save:
        // A save that did not happen drops the action: the level is never
        // lost. One that waits for the user's word keeps it until then.
        if (ctx.editor.document.SaveScene(false)) RunPendingAction();
        else if (!showLeaveProjectPopup) pendingAction = nullptr;
        break;
    case UnsavedAnswer::DontSave: RunPendingAction(); break;
    case UnsavedAnswer::Cancel: pendingAction = nullptr; break;
    }
}

void EditorPopups::OpenPathPopup(bool save, const std::string& path)
{
    // The popup reads the buffer as its field's text, so the given path shows up already typed,
    // cut to the buffer's 511 characters.
    showPathPopup = true;
    pathPopupSave = save;
    CopyToBuffer(pathInput, path);
}

void EditorPopups::DrawPathPopup()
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
    // Cancel has already closed the popup above and does nothing else; the path is copied out of
    // the buffer only on confirm.
    if (!confirmed && !entered) return;
    const std::string typed = pathInput;
    if (pathPopupSave) ctx.editor.document.SaveSceneAs(typed);
    else ctx.editor.document.OpenSceneFile(typed);
}

void EditorPopups::AskToLeaveProject(const std::string& path, const std::string& text)
{
    leaveProjectPath = path;
    leaveProjectText = text;
    showLeaveProjectPopup = true;
}

void EditorPopups::DrawLeaveProjectPopup()
{
    const float u = editor::Unit();
    if (!editor::BeginCenteredModal("Save outside the project?", &showLeaveProjectPopup, kLeaveProjectWidth * u)) {
        // Closed with its close button: nothing is saved.
        if (!showLeaveProjectPopup) pendingAction = nullptr;
        return;
    }
    ImGui::TextWrapped("%s", leaveProjectText.c_str());
    ImGui::Spacing();
    // Both buttons close the popup, so after a failed "Save anyway" the flag is clear and the else
    // branch drops the waiting action while the level stays in memory.
    const bool save = editor::PrimaryOrCancelButtons("Save anyway", kPathButtonWidth * u, showLeaveProjectPopup);
    ImGui::EndPopup();
    // An action waiting on the save (a close, an open) goes on only after it.
    if (save && ctx.editor.document.SaveSceneTo(leaveProjectPath)) RunPendingAction();
    else if (!showLeaveProjectPopup) pendingAction = nullptr;
}

// ---- Export ------------------------------------------------------------------

void EditorPopups::DrawExportGamePopup()
{
    const float u = editor::Unit();
    // Filled before the modal begins, so the field already holds the default on the popup's first
    // frame.
    FillDefaultExportFolder(exportFolder);
    if (!editor::BeginCenteredModal("Export Game", &showExportGame, kExportWidth * u)) return;
    ImGui::TextWrapped("Creates a stand-alone game: a copy of this program plus your level. Players just run it - "
                       "no editor.");
    ImGui::Spacing();
    DrawExportFields(exportName, exportFolder, "##gname", "##gfolder", "Browse...",
                     "Choose where to export your game");
    for (const std::string& tip : ExportGameTips(ctx.world)) ImGui::TextColored(editor::kTipColor, "%s", tip.c_str());
    const std::string name = CleanGameName(exportName);
    // The cleaned name is both the game's name and its folder's name; with the folder "Exports"
    // and the name "MyGame" the target is Exports/MyGame.
    const std::string target = (fs::u8path(exportFolder) / fs::u8path(name)).u8string();
    ImGui::TextDisabled("Will create: %s", target.c_str());
    ImGui::Spacing();
    const bool exportNow = ExportOrCancelButtons(showExportGame);
    ImGui::EndPopup();
    // The export starts after EndPopup, so any popup it raises, or its progress, is drawn on later
    // frames through the chain.
    if (exportNow) ctx.editor.exporter.ExportGame(target, name);
}

void EditorPopups::DrawWebExportPopup()
{
    const float u = editor::Unit();
    FillDefaultExportFolder(exportFolder);
    if (!editor::BeginCenteredModal("Export for Web", &showWebExport, kExportWidth * u)) return;
    ImGui::TextWrapped("Makes ONE .html file with your whole game inside (level, scripts, prefabs, models, "
                       "textures). Open it in a web browser to play, or upload it to a web game hosting site. "
                       "Players need nothing else.");
    ImGui::Spacing();
    DrawExportFields(exportName, exportFolder, "##wname", "##wfolder", "Browse...##w",
                     "Choose where to save the web game");
    const std::string name = CleanGameName(exportName);
    // Unlike the game export, the target is one file named after the game, such as
    // Exports/MyGame.html.
    const std::string target = (fs::u8path(exportFolder) / fs::u8path(name + ".html")).u8string();
    ImGui::TextDisabled("Will create: %s", target.c_str());
    editor::HintText("Tip: browsers need a click on the game before the mouse can be captured.");
    ImGui::Spacing();
    const bool exportNow = ExportOrCancelButtons(showWebExport);
    ImGui::EndPopup();
    if (exportNow) ctx.editor.exporter.ExportWebGame(target, name);
}

// ---- Message, new script, About ------------------------------------------------

void EditorPopups::DrawMessagePopup()
{
    const float u = editor::Unit();
    // The title may change while the popup is open; the id stays.
    const std::string name = errorTitle + "###Message";
    if (!editor::BeginCenteredModal(name.c_str(), &showErrorPopup, kMessageWidth * u)) return;
    ImGui::TextWrapped("%s", errorText.c_str());
    ImGui::Spacing();
    const ImVec2 button(kButtonWidth * u, 0.0f);
    DrawExportedButtons(errorTitle, lastWebExportPath, lastExportFolder, button);
    // An export that asked: "Export anyway" runs it, "Cancel" leaves it.
    EditorExports& exports = ctx.editor.exporter.exports;
    std::function<void()> agreed;
    // The stored callable is non-empty only while an export waits for the user's word, and only
    // then is "Export anyway" shown.
    if (exports.Anyway()) {
        if (ImGui::Button("Export anyway", button)) agreed = exports.Anyway();
        ImGui::SameLine();
    }
    // "Export anyway" closes the popup too; agreed holds its own copy of the callable, so dropping
    // the exporter's copy here does not stop it from running below.
    if (editor::ColoredButton(exports.Anyway() ? "Cancel" : "OK", editor::kPrimaryColor, button) || agreed) {
        showErrorPopup = false;
        exports.DropAnyway();
        ImGui::CloseCurrentPopup();
    }
    ImGui::EndPopup();
    // It runs after EndPopup, so a ShowError the export makes can open the message popup again on
    // a later frame.
    if (agreed) agreed();
}

void EditorPopups::DrawNewScriptPopup()
{
    const float u = editor::Unit();
    if (!editor::BeginCenteredModal("New Lua Script", &showNewScriptPopup, kNewScriptWidth * u)) return;
    ImGui::TextWrapped("Creates Scripts/<Name>.lua from a template%s and opens it in your text editor.",
                       ctx.world.FindEntity(newScriptTarget) != nullptr ? ", attaches it to the selected object" : "");
    editor::PropertyLabel("Name");
    // The focus request is made only on the popup's first frame, so the name field takes keyboard
    // input at once without taking the focus back on later frames.
    if (ImGui::IsWindowAppearing()) ImGui::SetKeyboardFocusHere();
    // A field Dear ImGui has not seen: one it has keeps its old caret and
    // would not select the name, so typing would add to it.
    ImGui::PushID(newScriptOpenings);
    const bool entered =
        editor::TextField("##sname", newScriptName, sizeof(newScriptName), ImGuiInputTextFlags_EnterReturnsTrue);
    ImGui::PopID();
    if (!newScriptError.empty()) ImGui::TextColored(editor::kErrorTextColor, "%s", newScriptError.c_str());
    const bool create =
        editor::ColoredButton("Create", editor::kPrimaryColor, ImVec2(kButtonWidth * u, 0.0f)) || entered;
    ImGui::SameLine();
    if (ImGui::Button("Cancel", ImVec2(kButtonWidth * u, 0.0f))) {
        showNewScriptPopup = false;
        ImGui::CloseCurrentPopup();
    }
    // CreateNewScript clears showNewScriptPopup only on success; on failure the flag stays set and
    // the popup stays open showing newScriptError.
    if (create) {
        CreateNewScript();
        if (!showNewScriptPopup) ImGui::CloseCurrentPopup();
    }
    ImGui::EndPopup();
}

void EditorPopups::OpenNewScriptPopup(std::uint32_t target)
{
    showNewScriptPopup = true;
    // A reason left over from a failed attempt in an earlier opening is cleared.
    newScriptError.clear();
    newScriptTarget = target;
    // A fresh name is proposed for the current project at each opening, replacing what was typed
    // last time.
    CopyToBuffer(newScriptName, FreshScriptName(ctx.editor.project.projectFolder));
    ++newScriptOpenings;
}

void EditorPopups::CreateNewScript()
{
    EditorProject& project = ctx.editor.project;
    // An empty result means no file was made, and the reason has been written into newScriptError.
    const std::string script = CreateScriptFile(project.projectFolder, newScriptName, &newScriptError);
    if (script.empty()) return;  // the popup stays open with the reason
    // EditEntity gives nothing for 0 or a removed object; the script is then only created and
    // opened, not attached.
    if (Entity* target = ctx.world.EditEntity(newScriptTarget)) SetEntityScript(*target, script);
    Platform::OpenInTextEditor(ResolveProjectPath(project.projectFolder, script));
    ConsoleLog(kConsoleInfo, "Created " + script);
    showNewScriptPopup = false;
    // The rescan is forced so that the new script is listed at once instead of waiting for the
    // project watcher.
    project.RefreshProjectFiles(true);
}

void EditorPopups::DrawAboutPopup()
{
    const float u = editor::Unit();
    if (!editor::BeginCenteredModal("About Qel Engine", &showAbout, kAboutWidth * u)) return;
    ImGui::PushFont(ctx.editor.app->fonts[kAboutTitleFont]);
    ImGui::TextColored(editor::kMarkColor, "Qel Engine");
    ImGui::PopFont();
    ImGui::Text("Version %s", kEditorVersion);
    ImGui::TextWrapped("A lightweight OpenGL game engine and editor for small 3D games. Made with Dear ImGui, GLFW, "
                       "GLM, stb, nlohmann/json, Lua, Assimp, OpenAL Soft and libsndfile.");
    // Only this button and the title bar's close clear showAbout.
    if (ImGui::Button("Close", ImVec2(kCloseWidth * u, 0.0f))) {
        showAbout = false;
        ImGui::CloseCurrentPopup();
    }
    ImGui::EndPopup();
}

} // namespace qel
