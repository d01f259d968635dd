// The editor's frame UI: the order of one frame, the panel layout with its
// two tab hosts, and the window title.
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

// The right column fits an Outliner row's check box, icon and a name.
constexpr float kRightColumnMinFonts = 12.5f;
// A tab bar's scroll arrows are each this much narrower than the font size.
constexpr float kTabArrowInset = 2.0f;
// Pictures drawn after a change on disk: the frame that takes it and the
// next, which shows what its loads brought.
constexpr int kChangedFilePictures = 2;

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
    menu.HandleShortcuts();
    menu.DrawMainMenuBar();
    menu.DrawStatusBar();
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
           showWebExport || showErrorPopup || showNewScriptPopup || help.welcomeOpen || help.controlsOpen || showAbout;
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
        2.0f * style.WindowPadding.y + ImGui::GetFrameHeight() + style.ItemSpacing.y + content.ContentPanelMinHeight();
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

    if (placePanel.showPlace) {
        PlaceNextPanel(layout.left);
        placePanel.DrawPlacePanel();
    }
    if (outliner.showOutliner) {
        PlaceNextPanel(layout.rightTop);
        outliner.DrawOutliner();
    }
    // A reset shows each host's first tab, as a fresh start does. An object
    // added or selected shows its Details, so what is typed next goes to it;
    // the keyboard stays where the selection was made.
    const bool newSelection = selectedId != 0 && selectedId != details.detailsShownFor;
    details.detailsShownFor = selectedId;
    DrawTabHost("###DetailsHost", layout.rightBottom,
                {TabPanel{&details.showDetails, "Details", [this] { details.DrawDetails(); }, layoutReset || newSelection, layoutReset},
                 TabPanel{&worldSettings.showWorldSettings, "World Settings", [this] { worldSettings.DrawWorldSettings(); }, false, false}});
    const std::string consoleLabel = console.TakeErrorCount();
    DrawTabHost("###ContentHost", layout.bottom,
                {TabPanel{&content.showContent, "Content", [this] { content.DrawContentBrowser(); }, layoutReset, layoutReset},
                 TabPanel{&console.showConsole, consoleLabel.c_str(), [this] { console.DrawConsole(); },
                          console.focusConsole && !layoutReset, console.focusConsole && !layoutReset}});
    console.focusConsole = false;
    layoutReset = false;
    PlaceNextPanel(layout.centre);
    viewportPanel.DrawViewport();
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
                if (ImGui::BeginChild("##tab")) tab.draw();
                ImGui::EndChild();
                ImGui::PopID();
                ImGui::EndTabItem();
            }
        }
        ImGui::EndTabBar();
    }
    ImGui::End();
}

} // namespace qel
