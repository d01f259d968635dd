// The editor's panel layout: the panels' places in the main viewport's work
// area, applied when it was reset or the area changed, and the two tab hosts
// that share a node each.
#include "editor/EditorPanels.h"

#include <imgui.h>

#include <algorithm>
#include <cstdint>
#include <string>

namespace qel {

namespace {

// The right column fits an Outliner row's check box, icon and a name.
constexpr float kRightColumnMinFonts = 12.5f;
// A tab bar's scroll arrows are each this much narrower than the font size.
constexpr float kTabArrowInset = 2.0f;

}  // namespace

// ---- Panel layout ------------------------------------------------------------

void EditorPanels::BuildDockLayout()
{
    layoutForced = true;
    layoutReset = true;
}

void EditorPanels::PlaceNextPanel(const compat::DockRect& rect) { compat::SetNextWindowDockRect(rect, layoutForced); }

compat::DockLayout EditorPanels::PanelLayout() const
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

void EditorPanels::DrawPanels()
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
    DrawTabHosts(layout);
    PlaceNextPanel(layout.centre);
    viewportPanel.DrawViewport();
    layoutForced = false;
}

// ---- Tab hosts ---------------------------------------------------------------

void EditorPanels::DrawTabHosts(const compat::DockLayout& layout)
{
    // A reset shows each host's first tab, as a fresh start does. An object
    // added or selected shows its Details, so what is typed next goes to it;
    // the keyboard stays where the selection was made.
    const std::uint32_t selectedId = ctx.selectedId;
    const bool newSelection = selectedId != 0 && selectedId != details.detailsShownFor;
    details.detailsShownFor = selectedId;
    DrawTabHost("###DetailsHost", layout.rightBottom,
                {TabPanel{&details.showDetails, "Details", [this] { details.DrawDetails(); },
                          layoutReset || newSelection, layoutReset},
                 TabPanel{&worldSettings.showWorldSettings, "World Settings",
                          [this] { worldSettings.DrawWorldSettings(); }, false, false}});
    const std::string consoleLabel = console.TakeErrorCount();
    DrawTabHost(
        "###ContentHost", layout.bottom,
        {TabPanel{&content.showContent, "Content", [this] { content.DrawContentBrowser(); }, layoutReset, layoutReset},
         TabPanel{&console.showConsole, consoleLabel.c_str(), [this] { console.DrawConsole(); },
                  console.focusConsole && !layoutReset, console.focusConsole && !layoutReset}});
    console.focusConsole = false;
    layoutReset = false;
}

// Panels that share a node live as tabs of one window, so each stays
// reachable: the tab bar stays on top and each tab scrolls in a child of its
// own. Without a title bar the host could only be moved by its background,
// so it does not move at all.
void EditorPanels::DrawTabHost(const char* hostId, const compat::DockRect& rect, const TabPanel (&tabs)[2])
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
    if (ImGui::Begin(hostId, nullptr, hostFlags) &&
        ImGui::BeginTabBar("##tabs", ImGuiTabBarFlags_FittingPolicyScroll)) {
        // What a tab shows of itself beside the bar's scroll arrows, less the
        // font size of a neighbour the bar keeps in view when it scrolls to it.
        const float font = ImGui::GetFontSize();
        const float tabRoom = ImGui::GetContentRegionAvail().x - 2.0f * (font - kTabArrowInset) - font - 2.0f;
        for (int i = 0; i < 2; ++i)
            if (*tabs[i].open) DrawTab(tabs[i], i, tabRoom);
        ImGui::EndTabBar();
    }
    ImGui::End();
}

void EditorPanels::DrawTab(const TabPanel& tab, int index, float tabRoom)
{
    const ImGuiStyle& style = ImGui::GetStyle();
    const float innerSpacing = std::max(style.ItemInnerSpacing.x, style.FramePadding.x);
    const ImGuiTabItemFlags flags =
        ImGuiTabItemFlags_NoCloseWithMiddleMouseButton | (tab.select ? ImGuiTabItemFlags_SetSelected : 0);
    // The close button spans the frame padding on its left; a tab at least
    // that much wider than its title keeps it off the last letters.
    ImGui::PushStyleVar(ImGuiStyleVar_ItemInnerSpacing, ImVec2(innerSpacing, style.ItemInnerSpacing.y));
    // A tab that cannot show whole would have its close button under the
    // scroll arrows: it has none (the View menu closes it).
    const float width = ImGui::CalcTextSize(tab.label, nullptr, true).x + 2.0f * style.FramePadding.x + innerSpacing +
                        ImGui::GetFontSize();
    const bool shown = ImGui::BeginTabItem(tab.label, width < tabRoom ? tab.open : nullptr, flags);
    ImGui::PopStyleVar();
    if (!shown) return;
    ImGui::PushID(index);
    if (ImGui::BeginChild("##tab")) tab.draw();
    ImGui::EndChild();
    ImGui::PopID();
    ImGui::EndTabItem();
}

}  // namespace qel
