// The editor's modal popups, at most one per frame in a fixed order: a
// running import's progress (from EditorImport.cpp) or export's, export as a
// game folder or a web page, the message popup behind ShowError, new script
// and About.
#include "editor/EditorScene.h"

#include "app/Application.h"
#include "content/NewScript.h"
#include "core/Log.h"
#include "core/Platform.h"
#include "editor/DetailsEdits.h"
#include "editor/EditorText.h"
#include "editor/EditorWidgets.h"
#include "gameplay/ConsoleLog.h"
#include "world/ProjectFiles.h"

#include <imgui.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>

namespace qel {

namespace {

namespace fs = std::filesystem;

constexpr float kExportWidth = 560.0f;     // in u
constexpr float kMessageWidth = 480.0f;    // in u
constexpr float kNewScriptWidth = 460.0f;  // in u
constexpr float kAboutWidth = 420.0f;      // in u
constexpr float kButtonWidth = 140.0f;     // in u
constexpr float kCloseWidth = 120.0f;      // in u
constexpr float kBrowseWidth = 90.0f;      // in u
constexpr int kAboutTitleFont = 2;

// Copies text into a fixed buffer, cut at its capacity.
template <std::size_t N>
void CopyToBuffer(char (&buffer)[N], const std::string& text)
{
    std::snprintf(buffer, N, "%s", text.c_str());
}

// The export popups' default folder: "Exports" beside the program.
template <std::size_t N>
void FillDefaultExportFolder(char (&folder)[N])
{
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
    if (!Platform::HasNativeDialogs()) {
        editor::TextField(folderId, folder, FolderN);
        return;
    }
    ImGui::SetNextItemWidth(ImGui::GetContentRegionAvail().x - kBrowseWidth * u);
    editor::TextField(folderId, folder, FolderN);
    ImGui::SameLine();
    if (ImGui::Button(browseLabel, ImVec2(-1.0f, 0.0f)))
        if (const auto chosen = Platform::BrowseForFolder(browseTitle)) CopyToBuffer(folder, *chosen);
}

// "Export" and "Cancel"; either closes the popup. True for "Export".
bool ExportOrCancelButtons(bool& open)
{
    return editor::PrimaryOrCancelButtons("Export", kButtonWidth * editor::Unit(), open);
}

} // namespace

// ---- Popup chain ---------------------------------------------------------------

void EditorScene::DrawPopups()
{
    if (imports.Running()) DrawImportPopup();
    else if (exports.Running()) DrawExportProgress();
    else if (levelOpen.Running()) DrawLevelOpenPopup();
    else if (showUnsavedPopup) DrawUnsavedPopup();
    else if (showPathPopup) DrawPathPopup();
    else if (showLeaveProjectPopup) DrawLeaveProjectPopup();
    else if (showExportGame) DrawExportGamePopup();
    else if (showWebExport) DrawWebExportPopup();
    else if (showErrorPopup) DrawMessagePopup();
    else if (!recoveryOffers.empty()) DrawRecoveryPopup();
    else if (showNewScriptPopup) DrawNewScriptPopup();
    else if (help.welcomeOpen) help.DrawWelcome(*app);
    else if (help.controlsOpen) help.DrawControls();
    else if (showAbout) DrawAboutPopup();
}

void EditorScene::ShowError(const std::string& title, const std::string& message)
{
    LogInfo("{}: {}", title, message);
    errorTitle = title;
    errorText = message;
    showErrorPopup = true;
    exports.DropAnyway();
}

// ---- Export ------------------------------------------------------------------

void EditorScene::DrawExportGamePopup()
{
    const float u = editor::Unit();
    FillDefaultExportFolder(exportFolder);
    if (!editor::BeginCenteredModal("Export Game", &showExportGame, kExportWidth * u)) return;
    ImGui::TextWrapped("Creates a stand-alone game: a copy of this program plus your level. Players just run it - "
                       "no editor.");
    ImGui::Spacing();
    DrawExportFields(exportName, exportFolder, "##gname", "##gfolder", "Browse...",
                     "Choose where to export your game");
    for (const std::string& tip : ExportGameTips(world)) ImGui::TextColored(editor::kTipColor, "%s", tip.c_str());
    const std::string name = CleanGameName(exportName);
    const std::string target = (fs::u8path(exportFolder) / fs::u8path(name)).u8string();
    ImGui::TextDisabled("Will create: %s", target.c_str());
    ImGui::Spacing();
    const bool exportNow = ExportOrCancelButtons(showExportGame);
    ImGui::EndPopup();
    if (exportNow) ExportGame(target, name);
}

void EditorScene::DrawWebExportPopup()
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
    const std::string target = (fs::u8path(exportFolder) / fs::u8path(name + ".html")).u8string();
    ImGui::TextDisabled("Will create: %s", target.c_str());
    editor::HintText("Tip: browsers need a click on the game before the mouse can be captured.");
    ImGui::Spacing();
    const bool exportNow = ExportOrCancelButtons(showWebExport);
    ImGui::EndPopup();
    if (exportNow) ExportWebGame(target, name);
}

// ---- Message, new script, About ------------------------------------------------

void EditorScene::DrawMessagePopup()
{
    const float u = editor::Unit();
    // The title may change while the popup is open; the id stays.
    const std::string name = errorTitle + "###Message";
    if (!editor::BeginCenteredModal(name.c_str(), &showErrorPopup, kMessageWidth * u)) return;
    ImGui::TextWrapped("%s", errorText.c_str());
    ImGui::Spacing();
    const ImVec2 button(kButtonWidth * u, 0.0f);
    if (!lastWebExportPath.empty() && errorTitle == "Web game exported!") {
        if (ImGui::Button("Play in browser", button)) Platform::ShellOpen(lastWebExportPath);
        ImGui::SameLine();
        if (ImGui::Button("Open folder", button))
            Platform::ShellOpen(fs::u8path(lastWebExportPath).parent_path().u8string());
        ImGui::SameLine();
    }
    if (!lastExportFolder.empty() && errorTitle == "Game exported!") {
        if (ImGui::Button("Open folder", button)) Platform::ShellOpen(lastExportFolder);
        ImGui::SameLine();
    }
    // An export that asked: "Export anyway" runs it, "Cancel" leaves it.
    std::function<void()> agreed;
    if (exports.Anyway()) {
        if (ImGui::Button("Export anyway", button)) agreed = exports.Anyway();
        ImGui::SameLine();
    }
    if (editor::ColoredButton(exports.Anyway() ? "Cancel" : "OK", editor::kPrimaryColor, button) || agreed) {
        showErrorPopup = false;
        exports.DropAnyway();
        ImGui::CloseCurrentPopup();
    }
    ImGui::EndPopup();
    if (agreed) agreed();
}

void EditorScene::DrawNewScriptPopup()
{
    const float u = editor::Unit();
    if (!editor::BeginCenteredModal("New Lua Script", &showNewScriptPopup, kNewScriptWidth * u)) return;
    ImGui::TextWrapped("Creates Scripts/<Name>.lua from a template%s and opens it in your text editor.",
                       world.FindEntity(newScriptTarget) != nullptr ? ", attaches it to the selected object" : "");
    editor::PropertyLabel("Name");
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
    if (create) {
        CreateNewScript();
        if (!showNewScriptPopup) ImGui::CloseCurrentPopup();
    }
    ImGui::EndPopup();
}

void EditorScene::OpenNewScriptPopup(std::uint32_t target)
{
    showNewScriptPopup = true;
    newScriptError.clear();
    newScriptTarget = target;
    std::snprintf(newScriptName, sizeof newScriptName, "%s", FreshScriptName(projectFolder).c_str());
    ++newScriptOpenings;
}

void EditorScene::CreateNewScript()
{
    const std::string script = CreateScriptFile(projectFolder, newScriptName, &newScriptError);
    if (script.empty()) return;  // the popup stays open with the reason
    if (Entity* target = world.EditEntity(newScriptTarget)) SetEntityScript(*target, script);
    Platform::OpenInTextEditor(ResolveProjectPath(projectFolder, script));
    ConsoleLog(kConsoleInfo, "Created " + script);
    showNewScriptPopup = false;
    RefreshProjectFiles(true);
}

void EditorScene::DrawAboutPopup()
{
    const float u = editor::Unit();
    if (!editor::BeginCenteredModal("About Qel Engine", &showAbout, kAboutWidth * u)) return;
    ImGui::PushFont(app->fonts[kAboutTitleFont]);
    ImGui::TextColored(editor::kMarkColor, "Qel Engine");
    ImGui::PopFont();
    ImGui::Text("Version %s", kEditorVersion);
    ImGui::TextWrapped("A lightweight OpenGL game engine and editor for small 3D games. Made with Dear ImGui, GLFW, "
                       "GLM, stb, nlohmann/json, Lua, Assimp, OpenAL Soft and libsndfile.");
    if (ImGui::Button("Close", ImVec2(kCloseWidth * u, 0.0f))) {
        showAbout = false;
        ImGui::CloseCurrentPopup();
    }
    ImGui::EndPopup();
}

} // namespace qel
