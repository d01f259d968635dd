// The main menu bar with its Play/Stop button, the keyboard shortcuts and
// the status bar: the editor's commands as menus and keys, and the hints
// and counts along the bottom.
#include "editor/MainMenu.h"

#include "app/Application.h"
#include "core/ImGuiCompat.h"
#include "core/ImGuiInputBridge.h"
#include "core/Platform.h"
#include "editor/EditorScene.h"
#include "editor/EditorText.h"
#include "editor/EditorWidgets.h"
#include "editor/PlaceCatalogue.h"
#include "gameplay/ConsoleLog.h"

#include <GLFW/glfw3.h>

#include <imgui.h>

#include <algorithm>
#include <filesystem>
#include <vector>

namespace qel {

namespace {

namespace fs = std::filesystem;

// Multiplied by editor::Unit() in DrawPlayButton, so the button keeps its size under UI scaling;
// it is the widest the button gets.
constexpr float kPlayButtonWidth = 110.0f;   // in u
// Gap kept between the status counts and the bar's right edge.
constexpr float kStatusRightMargin = 20.0f;  // pixels

// Colour of the status hint while playing, when no warning takes its place.
const ImVec4 kPlayingTextColor{0.5f, 1.0f, 0.5f, 1.0f};

// The Add menu: the place catalogue's labels in kind order; a separator
// comes before the marked ones.
struct AddMenuItem
{
    const char* label;
    bool separatorBefore;
};
// Indexed by kind: DrawAddMenu passes the index straight to SpawnPlaceItem, so the entries must
// stay in the place catalogue's kind order.
const AddMenuItem kAddMenu[kPlaceItemCount] = {
    {"Cube", false},       {"Sphere", false},
    {"Cylinder", false},   {"Plane", false},
    {"Rock", false},       {"Terrain", true},
    {"Grass Area", false}, {"Lake / Pond (spline area)", true},
    {"River (spline)", false}, {"Ocean", false},
    {"Point Light", true}, {"Sun Light", false},
    {"Player Start", true}, {"Gem (collectible)", false},
    {"Empty", false},
    {"Sparkle", true},     {"Smoke", false},
    {"Fire", false},       {"Dust", false},
};

} // namespace

// ---- Shortcuts ---------------------------------------------------------------

void MainMenu::HandleShortcuts()
{
    EditorScene& editor = ctx.editor;
    // A modal owns the keyboard: nothing may change the level behind it. A
    // field's edit is judged as it stands now, so a shortcut right after the
    // Enter that ended it counts.
    if (compat::TextFieldHasKeyboard() || editor.panels.viewportPanel.flying || editor.AnyModalOpen()) {
        // Presses waiting for a release are dropped too, so a key pressed before a modal opened or
        // the camera started flying never acts once it ends.
        heldShortcuts.clear();
        return;
    }
    // The keys in the order their shortcuts run within a frame.
    static constexpr int kShortcutKeys[] = {GLFW_KEY_P, GLFW_KEY_Z, GLFW_KEY_Y, GLFW_KEY_S, GLFW_KEY_O,
                                            GLFW_KEY_N, GLFW_KEY_D, GLFW_KEY_DELETE, GLFW_KEY_F, GLFW_KEY_W,
                                            GLFW_KEY_E, GLFW_KEY_R, GLFW_KEY_G, GLFW_KEY_ESCAPE};
    // Ctrl and Shift are recorded as they stand at the press, so a chord still counts if the
    // modifier is let go before the held field or gizmo is.
    for (const int key : kShortcutKeys)
        if (compat::IsGlfwKeyPressed(key, false))
            heldShortcuts.push_back({key, compat::IsCtrlDown(), compat::IsShiftDown()});
    // While a field or the gizmo is held the level must not change under
    // it: its shortcuts wait for the release, and act on the state the
    // release recorded.
    if (heldShortcuts.empty() || editor.Held()) return;
    // Moved out and then cleared: a moved-from vector's contents are unspecified, and new presses
    // must start from an empty list.
    const std::vector<ShortcutPress> presses = std::move(heldShortcuts);
    heldShortcuts.clear();
    // Armed before any shortcut runs, so an undo step is recorded for whatever the presses change,
    // comparing only the entities the change log names.
    editor.document.InputMayHaveEditedLevel();
    // A false result drops the presses queued after it in this frame.
    for (const ShortcutPress& press : presses)
        if (!RunShortcut(press)) return;
}

// Runs one press; returns false when later presses of the frame must not run.
bool MainMenu::RunShortcut(const ShortcutPress& press)
{
    EditorScene& editor = ctx.editor;
    const int key = press.key;
    if (press.ctrl) {
        if (key == GLFW_KEY_P) {
            if (editor.playMode.playing) editor.playMode.StopPlay();
            else editor.playMode.StartPlay();
            // Play state flipped: for example Ctrl+P then Ctrl+Z in one frame runs no undo,
            // neither on the play world nor on the level just left.
            return false;  // nothing else this frame
        }
        // While playing, Ctrl chords other than Ctrl+P only stop play on Esc, and only when
        // escGuard is not set; they never edit the level.
        if (editor.playMode.playing) {
            if (key == GLFW_KEY_ESCAPE && !editor.escGuard) editor.playMode.StopPlay();
            return true;
        }
        // Ctrl+Shift+Z and Ctrl+Y both redo; each step first checks that its stack has an entry.
        if (key == GLFW_KEY_Z && press.shift && !editor.document.redoStack.empty()) editor.document.Redo();
        if (key == GLFW_KEY_Z && !press.shift && !editor.document.undoStack.empty()) editor.document.Undo();
        if (key == GLFW_KEY_Y && !editor.document.redoStack.empty()) editor.document.Redo();
        // Shift picks Save As, so Ctrl+S and Ctrl+Shift+S share one line.
        if (key == GLFW_KEY_S) editor.document.SaveScene(press.shift);
        if (key == GLFW_KEY_O) editor.document.OpenScene();
        if (key == GLFW_KEY_N) editor.document.NewScene();
        if (key == GLFW_KEY_D) editor.panels.selection.DuplicateSelected();
        if (key == GLFW_KEY_DELETE) editor.panels.selection.DeleteSelection();
        if (key == GLFW_KEY_ESCAPE) editor.panels.selection.ClearSelection();
        return true;
    }

    // Plain Esc while playing follows the same escGuard rule as Ctrl+Esc.
    if (editor.playMode.playing) {
        if (key == GLFW_KEY_ESCAPE && !editor.escGuard) editor.playMode.StopPlay();
        return true;
    }
    if (key == GLFW_KEY_DELETE) editor.panels.selection.DeleteSelection();
    if (key == GLFW_KEY_F) editor.panels.selection.FocusSelection();
    // Gizmo modes 0, 1 and 2 are move, rotate and scale, as the status hint lists for W, E and R.
    if (key == GLFW_KEY_W) editor.panels.viewportPanel.gizmoMode = 0;
    if (key == GLFW_KEY_E) editor.panels.viewportPanel.gizmoMode = 1;
    if (key == GLFW_KEY_R) editor.panels.viewportPanel.gizmoMode = 2;
    if (key == GLFW_KEY_G) editor.panels.viewportPanel.showGrid = !editor.panels.viewportPanel.showGrid;
    if (key == GLFW_KEY_ESCAPE) editor.panels.selection.ClearSelection();
    return true;
}

// ---- Main menu bar -----------------------------------------------------------

void MainMenu::DrawMainMenuBar()
{
    // BeginMainMenuBar returned false, so EndMainMenuBar must not be called.
    if (!ImGui::BeginMainMenuBar()) return;
    ImGui::TextColored(editor::kMarkColor, "QEL");
    ImGui::Spacing();
    DrawFileMenu();
    DrawEditMenu();
    DrawAddMenu();
    DrawViewMenu();
    DrawPlayMenu();
    DrawHelpMenu();
    DrawPlayButton();
    ImGui::EndMainMenuBar();
}

void MainMenu::DrawFileMenu()
{
    if (!ImGui::BeginMenu("File")) return;
    EditorScene& editor = ctx.editor;
    if (ImGui::MenuItem("New Scene", "Ctrl+N")) editor.document.NewScene();
    if (ImGui::MenuItem("Open...", "Ctrl+O")) editor.document.OpenScene();
    if (ImGui::MenuItem("Save", "Ctrl+S")) editor.document.SaveScene(false);
    if (ImGui::MenuItem("Save As...", "Ctrl+Shift+S")) editor.document.SaveScene(true);
    ImGui::Separator();
    // Opens the project folder with the platform's shell.
    if (ImGui::MenuItem("Open Project Folder")) Platform::ShellOpen(editor.project.projectFolder);
    if (ImGui::MenuItem("Import Model / Texture...")) editor.importer.ImportWithDialog(true);
    if (ImGui::MenuItem("New Script...")) {
        editor.popups.OpenNewScriptPopup(ctx.selectedId);
    }
    ImGui::Separator();
    // The exported game runs on this system: a folder with a copy of this program.
    if (ImGui::MenuItem("Export Game (Linux)...")) editor.popups.showExportGame = true;
    if (ImGui::MenuItem("Export for Web (HTML)...")) editor.popups.showWebExport = true;
    ImGui::Separator();
    if (ImGui::MenuItem("Exit")) editor.app->RequestClose();
    ImGui::EndMenu();
}

void MainMenu::DrawEditMenu()
{
    if (!ImGui::BeginMenu("Edit")) return;
    EditorScene& editor = ctx.editor;
    // Disabled while playing, as are the Ctrl+Z and Ctrl+Y shortcuts, so undo never touches the
    // play world.
    if (ImGui::MenuItem("Undo", "Ctrl+Z", false, !editor.document.undoStack.empty() && !editor.playMode.playing))
        editor.document.Undo();
    if (ImGui::MenuItem("Redo", "Ctrl+Y", false, !editor.document.redoStack.empty() && !editor.playMode.playing))
        editor.document.Redo();
    ImGui::Separator();
    // Duplicate, Delete and Focus need a selection; ctx.selectedId is 0 when nothing is selected.
    if (ImGui::MenuItem("Duplicate", "Ctrl+D", false, ctx.selectedId != 0)) editor.panels.selection.DuplicateSelected();
    if (ImGui::MenuItem("Delete", "Del", false, ctx.selectedId != 0)) editor.panels.selection.DeleteSelectedEntity();
    if (ImGui::MenuItem("Focus selected", "F", false, ctx.selectedId != 0)) editor.panels.selection.FocusSelection();
    ImGui::Separator();
    if (ImGui::MenuItem("Preferences...")) editor.app->OpenSettings();
    ImGui::EndMenu();
}

void MainMenu::DrawAddMenu()
{
    if (!ImGui::BeginMenu("Add")) return;
    EditorScene& editor = ctx.editor;
    for (int kind = 0; kind < kPlaceItemCount; ++kind) {
        // The separator goes above the marked item, which starts a group, for example Terrain
        // after Rock.
        if (kAddMenu[kind].separatorBefore) ImGui::Separator();
        if (ImGui::MenuItem(kAddMenu[kind].label)) {
            // The new item goes to the point PlacementPoint(false) gives and becomes the
            // selection.
            Entity* added =
                editor.panels.placePanel.SpawnPlaceItem(kind, editor.panels.placePanel.PlacementPoint(false));
            ctx.selectedId = added->id;
        }
    }
    ImGui::EndMenu();
}

void MainMenu::DrawViewMenu()
{
    if (!ImGui::BeginMenu("View")) return;
    EditorScene& editor = ctx.editor;
    ImGui::MenuItem("Place", nullptr, &editor.panels.placePanel.showPlace);
    ImGui::MenuItem("Outliner", nullptr, &editor.panels.outliner.showOutliner);
    ImGui::MenuItem("Details", nullptr, &editor.panels.details.showDetails);
    ImGui::MenuItem("World Settings", nullptr, &editor.panels.worldSettings.showWorldSettings);
    ImGui::MenuItem("Content", nullptr, &editor.panels.content.showContent);
    ImGui::MenuItem("Console", nullptr, &editor.panels.console.showConsole);
    ImGui::Separator();
    ImGui::MenuItem("Grid", "G", &editor.panels.viewportPanel.showGrid);
    // Clicking flips the setting, and the settings are saved at once, so the choice outlives the
    // session.
    if (ImGui::MenuItem("Show FPS", nullptr, editor.app->settings.showFps)) {
        editor.app->settings.showFps = !editor.app->settings.showFps;
        editor.app->SaveSettings();
    }
    // Reopens all six panels and asks for the default docking to be built again.
    if (ImGui::MenuItem("Reset layout")) {
        editor.panels.rebuildLayout = true;
        editor.panels.placePanel.showPlace = editor.panels.outliner.showOutliner = editor.panels.details.showDetails =
            editor.panels.worldSettings.showWorldSettings = editor.panels.content.showContent =
                editor.panels.console.showConsole = true;
    }
    ImGui::EndMenu();
}

void MainMenu::DrawPlayMenu()
{
    if (!ImGui::BeginMenu("Play")) return;
    EditorScene& editor = ctx.editor;
    // Only one of Play and Stop is shown, chosen by the play state.
    if (!editor.playMode.playing && ImGui::MenuItem("Play", "Ctrl+P")) editor.playMode.StartPlay();
    if (editor.playMode.playing && ImGui::MenuItem("Stop", "Ctrl+P / Esc")) editor.playMode.StopPlay();
    ImGui::Separator();
    if (ImGui::MenuItem("Clear Saved Data")) editor.playMode.ClearPlaySavedData();
    ImGui::EndMenu();
}

void MainMenu::DrawHelpMenu()
{
    if (!ImGui::BeginMenu("Help")) return;
    EditorScene& editor = ctx.editor;
    if (ImGui::MenuItem("Quick start")) editor.panels.help.welcomeOpen = true;
    if (ImGui::MenuItem("Controls")) editor.panels.help.controlsOpen = true;
    if (ImGui::MenuItem("Scripting guide"))
        Platform::OpenInTextEditor((fs::u8path(editor.project.projectFolder) / "SCRIPTING.md").u8string());
    if (ImGui::MenuItem("About Qel Engine")) editor.popups.showAbout = true;
    ImGui::EndMenu();
}

// Centred, unless the menus reach past that: then just after them, and
// narrower, down to its label, where the bar ends first.
void MainMenu::DrawPlayButton()
{
    EditorScene& editor = ctx.editor;
    const float u = editor::Unit();
    const char* label = editor.playMode.playing ? "  []  Stop  " : "  >  Play  ";
    // Centred unless the menus end further right: in a window 1280 wide with u = 1, x is (1280 -
    // 110) / 2 = 585, but 700 when the cursor already stands at 700.
    const float x = std::max((ImGui::GetWindowWidth() - kPlayButtonWidth * u) * 0.5f, ImGui::GetCursorPosX());
    // Shrinks to the room left before the content edge, never below the label's width: with the
    // edge at 760 and x at 700 the room is 60, and a label 80 wide still gets 80.
    const float width = std::max(std::min(kPlayButtonWidth * u, ImGui::GetWindowContentRegionMax().x - x),
                                 editor::ButtonWidth(label));
    ImGui::SetCursorPosX(x);
    if (editor.playMode.playing) {
        if (editor::ColoredButton(label, editor::kStopColor, ImVec2(width, 0.0f))) editor.playMode.StopPlay();
    } else {
        if (editor::ColoredButton(label, editor::kPlayColor, ImVec2(width, 0.0f))) editor.playMode.StartPlay();
        // The tooltip is shown only on Play; Stop has none.
        compat::SetItemTooltip("Play your level (Ctrl+P)");
    }
}

// ---- Status bar --------------------------------------------------------------

void MainMenu::DrawStatusBar()
{
    compat::DrawStatusBar("##status", [this] {
        const EditorScene& editor = ctx.editor;
        const std::string right = EditorStatusText(ConsoleErrorCount(), ConsoleScriptErrorCount(),
                                                   ctx.world.entities.size(), editor.document.dirty, editor.app->fps);
        // The counts are right-aligned with the margin, but never start left of the cursor, so
        // they cannot overlap the start of the bar.
        const float rightX = std::max(ImGui::GetCursorPosX(),
                                      ImGui::GetWindowWidth() - ImGui::CalcTextSize(right.c_str()).x - kStatusRightMargin);
        // The hints give way to the counts on their right.
        const float leftWidth = rightX - ImGui::GetStyle().ItemSpacing.x - ImGui::GetCursorPosX();
        // A refused character is explained once, for as long as its field is edited.
        const int refused = compat::RefusedCharacters();
        // Any change of the refused-character count turns the notice on; it lasts only while a
        // text field keeps the keyboard, and a later refusal is needed to show it again.
        if (refused != refusedCharsSeen) refusedCharsNotice = true;
        refusedCharsSeen = refused;
        refusedCharsNotice = refusedCharsNotice && compat::TextFieldHasKeyboard();
        // A refused recovery copy is told for as long as its writes fail.
        const bool warning = refusedCharsNotice || !editor.recovery.keeper.FailureText().empty();
        // Priority: the refused-character notice, then the recovery copy's failure text, then the
        // play hint, then the editing hints.
        const char* hint =
            refusedCharsNotice ? "Emoji and other characters beyond U+FFFF cannot be typed or pasted into a field"
            : !editor.recovery.keeper.FailureText().empty() ? editor.recovery.keeper.FailureText().c_str()
            : editor.playMode.playing
                ? "PLAYING  -  click the viewport to control, Esc releases the mouse, Esc again stops"
                : "Right mouse + WASD: fly   |   Click: select   |   W/E/R: move/rotate/scale   |   "
                  "F: focus   |   Del: delete   |   Ctrl+Z: undo";
        // Both warnings use the error colour, play uses green, and the editing hints are drawn
        // dimmed.
        ImGui::PushStyleColor(ImGuiCol_Text, warning ? editor::kErrorTextColor
                                             : editor.playMode.playing
                                                 ? kPlayingTextColor
                                                 : ImGui::GetStyleColorVec4(ImGuiCol_TextDisabled));
        editor::EllipsisText(hint, leftWidth);
        ImGui::PopStyleColor();
        // The counts start at rightX whatever width the hint's ellipsis left it.
        ImGui::SetCursorPosX(rightX);
        ImGui::TextDisabled("%s", right.c_str());
    });
}

} // namespace qel
