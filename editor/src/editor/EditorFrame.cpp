// The editor's frame UI: the order of one frame, the shortcuts, the main menu
// bar with the Play/Stop button, the status bar, the panel layout with its
// two tab hosts, the viewport toolbar and the window title.
#include "editor/EditorScene.h"

#include "app/Application.h"
#include "core/ImGuiInputBridge.h"
#include "core/Input.h"
#include "core/Platform.h"
#include "editor/EditorText.h"
#include "editor/EditorWidgets.h"
#include "editor/PlaceCatalogue.h"
#include "gameplay/ConsoleLog.h"

#include <GLFW/glfw3.h>

#include <imgui.h>

#include <algorithm>
#include <filesystem>

namespace qel {

namespace {

namespace fs = std::filesystem;

constexpr float kPlayButtonWidth = 110.0f;     // in u
constexpr float kStatusRightMargin = 20.0f;    // pixels
constexpr float kToolbarMargin[2] = {8.0f, 6.0f};  // in u
constexpr float kToolbarGap = 16.0f;           // in u
constexpr float kToolbarSmallGap = 8.0f;       // in u
constexpr float kSpeedSliderWidth = 110.0f;    // in u
constexpr float kFlySpeedMin = 1.0f;
constexpr float kFlySpeedMax = 100.0f;
// The right column fits an Outliner row's check box, icon and a name.
constexpr float kRightColumnMinFonts = 12.5f;
// A tab bar's scroll arrows are each this much narrower than the font size.
constexpr float kTabArrowInset = 2.0f;
// Pictures drawn after a change on disk: the frame that takes it and the
// next, which shows what its loads brought.
constexpr int kChangedFilePictures = 2;

const ImVec4 kPlayingTextColor{0.5f, 1.0f, 0.5f, 1.0f};

// The Add menu: the place catalogue's labels in kind order; a separator
// comes before the marked ones.
struct AddMenuItem
{
    const char* label;
    bool separatorBefore;
};
const AddMenuItem kAddMenu[kPlaceItemCount] = {
    {"Cube", false},       {"Sphere", false},
    {"Cylinder", false},   {"Plane", false},
    {"Rock", false},       {"Terrain", true},
    {"Grass Area", false}, {"Lake / Pond (spline area)", true},
    {"River (spline)", false}, {"Ocean", false},
    {"Point Light", true}, {"Sun Light", false},
    {"Player Start", true}, {"Gem (collectible)", false},
    {"Empty", false},
};

// The minimum spline points a water body keeps: a lake needs an area.
std::size_t MinWaterPoints(int kind) { return kind == kWaterLake ? 3 : 2; }

// A toolbar button: accented when `on`, else an ordinary button.
bool ToolbarButton(const char* label, bool on)
{
    return on ? editor::ColoredButton(label, editor::kAccentColor) : ImGui::Button(label);
}

} // namespace

// ---- One frame ---------------------------------------------------------------

void EditorScene::OnUI()
{
    PollImport();
    PollLevelOpen();
    // A change on disk is listed at once; an import or export churns the
    // project and rescans once it ended.
    if (projectWatcher.Folder() != projectFolder) projectWatcher.Watch(projectFolder);
    // A texture or model changed on disk shows in the next pictures.
    if (projectWatcher.TakeChange()) picture.DrawAgain(kChangedFilePictures);
    RefreshProjectFiles(false);
    if (const std::string note = projectWatcher.TakeUnwatchedNote(); !note.empty()) ConsoleLog(kConsoleWarning, note);
    // Files dropped during Play are dropped, not queued.
    // The one place that decides whether this frame could change the level;
    // the entities it changes are marked on the way.
    std::vector<std::string> dropped = app->window->TakeDroppedFiles();
    if (compat::AnyUserInput() || !dropped.empty()) InputMayHaveEditedLevel();
    if (!dropped.empty() && exports.Running()) ConsoleLog(kConsoleWarning, "Files dropped during an export are not imported.");
    else if (!dropped.empty() && LevelOpening())
        ConsoleLog(kConsoleWarning, "Files dropped while a level opens are not imported.");
    else if (!dropped.empty() && !playing) ImportFiles(dropped, true);
    HandleShortcuts();
    DrawMainMenuBar();
    DrawStatusBar();
    if (rebuildLayout) {
        BuildDockLayout();
        rebuildLayout = false;
    }
    DrawPanels();
    DrawPopups();
    RecordUndoSnapshot();
    KeepRecoveryCopy();
    escGuard = Input::IsMouseCaptured();
    UpdateWindowTitle();
    StartHookImport();
}

void EditorScene::UpdateWindowTitle()
{
    const std::string title = EditorWindowTitle(scenePath, dirty);
    if (title == windowTitle) return;
    app->window->SetTitle(title);
    windowTitle = title;
}

bool EditorScene::AnyModalOpen() const
{
    return Importing() || exports.Running() || LevelOpening() || !recoveryOffers.empty() || showUnsavedPopup || showPathPopup || showLeaveProjectPopup || showExportGame ||
           showWebExport || showErrorPopup || showNewScriptPopup || welcomeOpen || controlsOpen || showAbout;
}

// ---- Shortcuts ---------------------------------------------------------------

void EditorScene::HandleShortcuts()
{
    // A modal owns the keyboard: nothing may change the level behind it. A
    // field's edit is judged as it stands now, so a shortcut right after the
    // Enter that ended it counts.
    if (compat::TextFieldHasKeyboard() || flying || AnyModalOpen()) {
        heldShortcuts.clear();
        return;
    }
    // The keys in the order their shortcuts run within a frame.
    static constexpr int kShortcutKeys[] = {GLFW_KEY_P, GLFW_KEY_Z, GLFW_KEY_Y, GLFW_KEY_S, GLFW_KEY_O,
                                            GLFW_KEY_N, GLFW_KEY_D, GLFW_KEY_DELETE, GLFW_KEY_F, GLFW_KEY_W,
                                            GLFW_KEY_E, GLFW_KEY_R, GLFW_KEY_G, GLFW_KEY_ESCAPE};
    for (const int key : kShortcutKeys)
        if (compat::IsGlfwKeyPressed(key, false))
            heldShortcuts.push_back({key, compat::IsCtrlDown(), compat::IsShiftDown()});
    // While a field or the gizmo is held the level must not change under
    // it: its shortcuts wait for the release, and act on the state the
    // release recorded.
    if (heldShortcuts.empty() || Held()) return;
    const std::vector<ShortcutPress> presses = std::move(heldShortcuts);
    heldShortcuts.clear();
    InputMayHaveEditedLevel();
    for (const ShortcutPress& press : presses)
        if (!RunShortcut(press)) return;
}

bool EditorScene::RunShortcut(const ShortcutPress& press)
{
    const int key = press.key;
    if (press.ctrl) {
        if (key == GLFW_KEY_P) {
            if (playing) StopPlay();
            else StartPlay();
            return false;  // nothing else this frame
        }
        if (playing) {
            if (key == GLFW_KEY_ESCAPE && !escGuard) StopPlay();
            return true;
        }
        if (key == GLFW_KEY_Z && press.shift && !redoStack.empty()) Redo();
        if (key == GLFW_KEY_Z && !press.shift && !undoStack.empty()) Undo();
        if (key == GLFW_KEY_Y && !redoStack.empty()) Redo();
        if (key == GLFW_KEY_S) SaveScene(press.shift);
        if (key == GLFW_KEY_O) OpenScene();
        if (key == GLFW_KEY_N) NewScene();
        if (key == GLFW_KEY_D) DuplicateSelected();
        if (key == GLFW_KEY_DELETE) DeleteSelection();
        if (key == GLFW_KEY_ESCAPE) ClearSelection();
        return true;
    }

    if (playing) {
        if (key == GLFW_KEY_ESCAPE && !escGuard) StopPlay();
        return true;
    }
    if (key == GLFW_KEY_DELETE) DeleteSelection();
    if (key == GLFW_KEY_F) FocusSelection();
    if (key == GLFW_KEY_W) gizmoMode = 0;
    if (key == GLFW_KEY_E) gizmoMode = 1;
    if (key == GLFW_KEY_R) gizmoMode = 2;
    if (key == GLFW_KEY_G) showGrid = !showGrid;
    if (key == GLFW_KEY_ESCAPE) ClearSelection();
    return true;
}

void EditorScene::DeleteSelection()
{
    Entity* selected = world.EditEntity(selectedId);
    if (selected != nullptr && selected->water && selectedPoint >= 0 &&
        static_cast<std::size_t>(selectedPoint) < selected->water->points.size()) {
        std::vector<glm::vec3>& points = selected->water->points;
        if (points.size() - 1 >= MinWaterPoints(selected->water->kind))
            points.erase(points.begin() + selectedPoint);
        selectedPoint = -1;
        return;
    }
    DeleteSelectedEntity();
}

void EditorScene::DeleteSelectedEntity()
{
    if (playing || selectedId == 0) return;
    world.RemoveEntity(selectedId);
    selectedId = 0;
}

void EditorScene::ClearSelection()
{
    if (selectedPoint >= 0) selectedPoint = -1;
    else selectedId = 0;
}

// ---- Main menu bar -----------------------------------------------------------

void EditorScene::DrawMainMenuBar()
{
    if (!ImGui::BeginMainMenuBar()) return;
    const float u = editor::Unit();
    ImGui::TextColored(editor::kMarkColor, "QEL");
    ImGui::Spacing();

    if (ImGui::BeginMenu("File")) {
        if (ImGui::MenuItem("New Scene", "Ctrl+N")) NewScene();
        if (ImGui::MenuItem("Open...", "Ctrl+O")) OpenScene();
        if (ImGui::MenuItem("Save", "Ctrl+S")) SaveScene(false);
        if (ImGui::MenuItem("Save As...", "Ctrl+Shift+S")) SaveScene(true);
        ImGui::Separator();
        if (ImGui::MenuItem("Open Project Folder")) Platform::ShellOpen(projectFolder);
        if (ImGui::MenuItem("Import Model / Texture...")) ImportWithDialog(true);
        if (ImGui::MenuItem("New Script...")) {
            OpenNewScriptPopup(selectedId);
        }
        ImGui::Separator();
        // The exported game runs on this system: a folder with a copy of this program.
        if (ImGui::MenuItem("Export Game (Linux)...")) showExportGame = true;
        if (ImGui::MenuItem("Export for Web (HTML)...")) showWebExport = true;
        ImGui::Separator();
        if (ImGui::MenuItem("Exit")) app->RequestClose();
        ImGui::EndMenu();
    }

    if (ImGui::BeginMenu("Edit")) {
        if (ImGui::MenuItem("Undo", "Ctrl+Z", false, !undoStack.empty() && !playing)) Undo();
        if (ImGui::MenuItem("Redo", "Ctrl+Y", false, !redoStack.empty() && !playing)) Redo();
        ImGui::Separator();
        if (ImGui::MenuItem("Duplicate", "Ctrl+D", false, selectedId != 0)) DuplicateSelected();
        if (ImGui::MenuItem("Delete", "Del", false, selectedId != 0)) DeleteSelectedEntity();
        if (ImGui::MenuItem("Focus selected", "F", false, selectedId != 0)) FocusSelection();
        ImGui::Separator();
        if (ImGui::MenuItem("Preferences...")) app->OpenSettings();
        ImGui::EndMenu();
    }

    if (ImGui::BeginMenu("Add")) {
        for (int kind = 0; kind < kPlaceItemCount; ++kind) {
            if (kAddMenu[kind].separatorBefore) ImGui::Separator();
            if (ImGui::MenuItem(kAddMenu[kind].label)) {
                Entity* added = SpawnPlaceItem(kind, PlacementPoint(false));
                selectedId = added->id;
            }
        }
        ImGui::EndMenu();
    }

    if (ImGui::BeginMenu("View")) {
        ImGui::MenuItem("Place", nullptr, &showPlace);
        ImGui::MenuItem("Outliner", nullptr, &showOutliner);
        ImGui::MenuItem("Details", nullptr, &showDetails);
        ImGui::MenuItem("World Settings", nullptr, &showWorldSettings);
        ImGui::MenuItem("Content", nullptr, &showContent);
        ImGui::MenuItem("Console", nullptr, &showConsole);
        ImGui::Separator();
        ImGui::MenuItem("Grid", "G", &showGrid);
        if (ImGui::MenuItem("Show FPS", nullptr, app->settings.showFps)) {
            app->settings.showFps = !app->settings.showFps;
            app->SaveSettings();
        }
        if (ImGui::MenuItem("Reset layout")) {
            rebuildLayout = true;
            showPlace = showOutliner = showDetails = showWorldSettings = showContent = showConsole = true;
        }
        ImGui::EndMenu();
    }

    if (ImGui::BeginMenu("Play")) {
        if (!playing && ImGui::MenuItem("Play", "Ctrl+P")) StartPlay();
        if (playing && ImGui::MenuItem("Stop", "Ctrl+P / Esc")) StopPlay();
        ImGui::Separator();
        if (ImGui::MenuItem("Clear Saved Data")) ClearPlaySavedData();
        ImGui::EndMenu();
    }

    if (ImGui::BeginMenu("Help")) {
        if (ImGui::MenuItem("Quick start")) welcomeOpen = true;
        if (ImGui::MenuItem("Controls")) controlsOpen = true;
        if (ImGui::MenuItem("Scripting guide"))
            Platform::OpenInTextEditor((fs::u8path(projectFolder) / "SCRIPTING.md").u8string());
        if (ImGui::MenuItem("About Qel Engine")) showAbout = true;
        ImGui::EndMenu();
    }

    // Centred, unless the menus reach past that: then just after them, and
    // narrower, down to its label, where the bar ends first.
    const char* label = playing ? "  []  Stop  " : "  >  Play  ";
    const float x = std::max((ImGui::GetWindowWidth() - kPlayButtonWidth * u) * 0.5f, ImGui::GetCursorPosX());
    const float width = std::max(std::min(kPlayButtonWidth * u, ImGui::GetWindowContentRegionMax().x - x),
                                 editor::ButtonWidth(label));
    ImGui::SetCursorPosX(x);
    if (playing) {
        if (editor::ColoredButton(label, editor::kStopColor, ImVec2(width, 0.0f))) StopPlay();
    } else {
        if (editor::ColoredButton(label, editor::kPlayColor, ImVec2(width, 0.0f))) StartPlay();
        compat::SetItemTooltip("Play your level (Ctrl+P)");
    }
    ImGui::EndMainMenuBar();
}

// ---- Status bar --------------------------------------------------------------

void EditorScene::DrawStatusBar()
{
    compat::DrawStatusBar("##status", [this] {
        const std::string right = EditorStatusText(ConsoleErrorCount(), ConsoleScriptErrorCount(),
                                                  world.entities.size(), dirty, app->fps);
        const float rightX = std::max(ImGui::GetCursorPosX(),
                                      ImGui::GetWindowWidth() - ImGui::CalcTextSize(right.c_str()).x - kStatusRightMargin);
        // The hints give way to the counts on their right.
        const float leftWidth = rightX - ImGui::GetStyle().ItemSpacing.x - ImGui::GetCursorPosX();
        // A refused character is explained once, for as long as its field is edited.
        const int refused = compat::RefusedCharacters();
        if (refused != refusedCharsSeen) refusedCharsNotice = true;
        refusedCharsSeen = refused;
        refusedCharsNotice = refusedCharsNotice && compat::TextFieldHasKeyboard();
        // A refused recovery copy is told for as long as its writes fail.
        const bool warning = refusedCharsNotice || !recovery.FailureText().empty();
        const char* hint = refusedCharsNotice
                               ? "Emoji and other characters beyond U+FFFF cannot be typed or pasted into a field"
                           : !recovery.FailureText().empty() ? recovery.FailureText().c_str()
                           : playing ? "PLAYING  -  click the viewport to control, Esc releases the mouse, Esc again stops"
                                     : "Right mouse + WASD: fly   |   Click: select   |   W/E/R: move/rotate/scale   |   "
                                       "F: focus   |   Del: delete   |   Ctrl+Z: undo";
        ImGui::PushStyleColor(ImGuiCol_Text, warning   ? editor::kErrorTextColor
                                             : playing ? kPlayingTextColor
                                                       : ImGui::GetStyleColorVec4(ImGuiCol_TextDisabled));
        editor::EllipsisText(hint, leftWidth);
        ImGui::PopStyleColor();
        ImGui::SetCursorPosX(rightX);
        ImGui::TextDisabled("%s", right.c_str());
    });
}

// ---- Panel layout ------------------------------------------------------------

void EditorScene::BuildDockLayout()
{
    layoutForced = true;
    layoutReset = true;
}

void EditorScene::PlaceNextPanel(const compat::DockRect& rect) { compat::SetNextWindowDockRect(rect, layoutForced); }

compat::DockLayout EditorScene::PanelLayout() const
{
    const ImGuiViewport* main = ImGui::GetMainViewport();
    const ImGuiStyle& style = ImGui::GetStyle();
    compat::DockRatios ratios;
    ratios.rightMinWidth = kRightColumnMinFonts * ImGui::GetFontSize();
    // The tab host around the Content panel: its padding and its tab bar.
    ratios.bottomMinHeight =
        2.0f * style.WindowPadding.y + ImGui::GetFrameHeight() + style.ItemSpacing.y + ContentPanelMinHeight();
    return compat::ComputeDockLayout(compat::DockRect{main->WorkPos, main->WorkSize}, ratios);
}

void EditorScene::DrawPanels()
{
    const ImGuiViewport* main = ImGui::GetMainViewport();
    if (main->WorkSize.x != layoutWorkSize.x || main->WorkSize.y != layoutWorkSize.y) {
        layoutWorkSize = main->WorkSize;
        layoutForced = true;
    }
    const compat::DockLayout layout = PanelLayout();

    if (showPlace) {
        PlaceNextPanel(layout.left);
        DrawPlacePanel();
    }
    if (showOutliner) {
        PlaceNextPanel(layout.rightTop);
        DrawOutliner();
    }
    // A reset shows each host's first tab, as a fresh start does. An object
    // added or selected shows its Details, so what is typed next goes to it;
    // the keyboard stays where the selection was made.
    const bool newSelection = selectedId != 0 && selectedId != detailsShownFor;
    detailsShownFor = selectedId;
    DrawTabHost("###DetailsHost", layout.rightBottom,
                {TabPanel{&showDetails, "Details", &EditorScene::DrawDetails, layoutReset || newSelection, layoutReset},
                 TabPanel{&showWorldSettings, "World Settings", &EditorScene::DrawWorldSettings, false, false}});
    const int scriptErrors = ConsoleErrorCount();
    if (scriptErrors > consoleErrorsShown) focusConsole = true;
    consoleErrorsShown = scriptErrors;
    const std::string consoleLabel = ConsoleTitle(scriptErrors);
    DrawTabHost("###ContentHost", layout.bottom,
                {TabPanel{&showContent, "Content", &EditorScene::DrawContentBrowser, layoutReset, layoutReset},
                 TabPanel{&showConsole, consoleLabel.c_str(), &EditorScene::DrawConsole, focusConsole && !layoutReset,
                          focusConsole && !layoutReset}});
    focusConsole = false;
    layoutReset = false;
    PlaceNextPanel(layout.centre);
    DrawViewport();
    layoutForced = false;
}

// Panels that share a node live as tabs of one window, so each stays
// reachable: the tab bar stays on top and each tab scrolls in a child of its
// own. Without a title bar the host could only be moved by its background,
// so it does not move at all.
void EditorScene::DrawTabHost(const char* hostId, const compat::DockRect& rect, const TabPanel (&tabs)[2])
{
    if (!*tabs[0].open && !*tabs[1].open) return;
    bool focus = false;
    for (const TabPanel& tab : tabs) focus = focus || (*tab.open && tab.focus);
    PlaceNextPanel(rect);
    if (focus) ImGui::SetNextWindowFocus();
    const ImGuiWindowFlags hostFlags = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoCollapse |
                                       ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoScrollbar |
                                       ImGuiWindowFlags_NoScrollWithMouse;
    // Tabs keep their whole title and scroll when the host is too narrow, so
    // a close button never lands on a title; only its own button closes a tab.
    if (ImGui::Begin(hostId, nullptr, hostFlags) && ImGui::BeginTabBar("##tabs", ImGuiTabBarFlags_FittingPolicyScroll)) {
        const ImGuiStyle& style = ImGui::GetStyle();
        const float innerSpacing = std::max(style.ItemInnerSpacing.x, style.FramePadding.x);
        // What a tab shows of itself beside the bar's scroll arrows, less the
        // font size of a neighbour the bar keeps in view when it scrolls to it.
        const float font = ImGui::GetFontSize();
        const float tabRoom = ImGui::GetContentRegionAvail().x - 2.0f * (font - kTabArrowInset) - font - 2.0f;
        for (int i = 0; i < 2; ++i) {
            const TabPanel& tab = tabs[i];
            if (!*tab.open) continue;
            const ImGuiTabItemFlags flags =
                ImGuiTabItemFlags_NoCloseWithMiddleMouseButton | (tab.select ? ImGuiTabItemFlags_SetSelected : 0);
            // The close button spans the frame padding on its left; a tab at
            // least that much wider than its title keeps it off the last letters.
            ImGui::PushStyleVar(ImGuiStyleVar_ItemInnerSpacing, ImVec2(innerSpacing, style.ItemInnerSpacing.y));
            // A tab that cannot show whole would have its close button under
            // the scroll arrows: it has none (the View menu closes it).
            const float width =
                ImGui::CalcTextSize(tab.label, nullptr, true).x + 2.0f * style.FramePadding.x + innerSpacing + font;
            const bool shown = ImGui::BeginTabItem(tab.label, width < tabRoom ? tab.open : nullptr, flags);
            ImGui::PopStyleVar();
            if (shown) {
                ImGui::PushID(i);
                if (ImGui::BeginChild("##tab")) (this->*tab.draw)();
                ImGui::EndChild();
                ImGui::PopID();
                ImGui::EndTabItem();
            }
        }
        ImGui::EndTabBar();
    }
    ImGui::End();
}

// ---- Viewport toolbar --------------------------------------------------------

void EditorScene::DrawViewportToolbar()
{
    const float u = editor::Unit();
    const float left = imageCursorPos.x + kToolbarMargin[0] * u;
    ImGui::SetCursorPos(ImVec2(left, imageCursorPos.y + kToolbarMargin[1] * u));
    if (playing) {
        if (editor::ColoredButton("Stop", editor::kStopColor)) StopPlay();
        return;
    }
    // Items that would run under the view cube or off the picture go on the
    // next line.
    const float right = imageCursorPos.x + ViewCubeRect().pos.x - viewportPos.x - kToolbarMargin[0] * u;
    editor::ItemFlow flow(right);
    static const char* const kModes[3] = {"Move", "Rotate", "Scale"};
    static const char* const kModeTips[3] = {"Move tool (W)", "Rotate tool (E)", "Scale tool (R)"};
    for (int mode = 0; mode < 3; ++mode) {
        flow.Next(editor::ButtonWidth(kModes[mode]));
        if (ToolbarButton(kModes[mode], gizmoMode == mode)) gizmoMode = mode;
        compat::SetItemTooltip(kModeTips[mode]);
    }
    const char* space = gizmoLocal ? "Local" : "World";
    flow.Next(editor::ButtonWidth(space), kToolbarGap * u);
    if (ImGui::Button(space)) gizmoLocal = !gizmoLocal;
    compat::SetItemTooltip("Gizmo space");
    flow.Next(editor::ButtonWidth("Snap"));
    if (ToolbarButton("Snap", snapEnabled)) snapEnabled = !snapEnabled;
    if (compat::BeginItemTooltip()) {
        ImGui::Text("Snap to %.2gm / %.0f deg / %.2g scale", static_cast<double>(snapTranslate),
                    static_cast<double>(snapRotate), static_cast<double>(snapScale));
        ImGui::EndTooltip();
    }
    flow.Next(editor::ButtonWidth("Grid"), kToolbarGap * u);
    if (ToolbarButton("Grid", showGrid)) showGrid = !showGrid;
    flow.Next(editor::ButtonWidth("FPS"), kToolbarSmallGap * u);
    if (ToolbarButton("FPS", app->settings.showFps)) {
        app->settings.showFps = !app->settings.showFps;
        app->SaveSettings();
    }
    compat::SetItemTooltip("Show frames per second in the viewport (also in Play mode and exported games)");
    // Narrower only when a line of its own is narrower still.
    const float sliderWidth = std::min(kSpeedSliderWidth * u, right - left);
    flow.Next(sliderWidth, kToolbarGap * u);
    ImGui::SetNextItemWidth(sliderWidth);
    ImGui::SliderFloat("##speed", &flySpeed, kFlySpeedMin, kFlySpeedMax, "Cam %.0f m/s",
                       ImGuiSliderFlags_Logarithmic | ImGuiSliderFlags_AlwaysClamp);
    compat::SetItemTooltip("Camera fly speed (mouse wheel while flying)");
}

} // namespace qel
