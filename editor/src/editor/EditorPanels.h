// The editor's panels and where they stand: the Outliner, Details with
// World Settings and water editing, Content, the Viewport, Place, the
// Console, the Welcome and Controls windows, the main menu with the
// shortcuts and the status bar, and the selection commands, each owning its
// UI state and working on one EditorContext; and the dock layout that
// places them, with its two tab hosts.
#pragma once

#include "core/DockLayout.h"
#include "core/ImGuiCompat.h"
#include "editor/ConsolePanel.h"
#include "editor/ContentPanel.h"
#include "editor/DetailsPanel.h"
#include "editor/EditorContext.h"
#include "editor/HelpWindows.h"
#include "editor/MainMenu.h"
#include "editor/OutlinerPanel.h"
#include "editor/PlacePanel.h"
#include "editor/SelectionCommands.h"
#include "editor/ViewportPanel.h"
#include "editor/WaterEditor.h"
#include "editor/WorldSettingsPanel.h"

#include <imgui.h>

#include <functional>

namespace qel {

class EditorPanels
{
public:
    explicit EditorPanels(const EditorContext& context)
        : outliner{context},
          content{context},
          details{context},
          worldSettings{context},
          water{context},
          placePanel{context},
          viewportPanel{context},
          selection{context},
          menu{context},
          ctx(context)
    {
    }

    // Marks the default layout to be applied to every panel this frame.
    void BuildDockLayout();
    // The panels' places in the main viewport's work area.
    compat::DockLayout PanelLayout() const;
    // Places the panels and draws them, the two shared nodes as tab hosts.
    void DrawPanels();

    OutlinerPanel outliner;
    ContentPanel content;
    DetailsPanel details;
    WorldSettingsPanel worldSettings;
    WaterEditor water;
    PlacePanel placePanel;
    ViewportPanel viewportPanel;
    SelectionCommands selection;
    MainMenu menu;
    ConsolePanel console;
    HelpWindows help;
    // The layout is built again at the next frame (View > Reset layout).
    bool rebuildLayout = true;

private:
    // A panel shown as a tab of a host window.
    struct TabPanel
    {
        bool* open;
        const char* label;
        std::function<void()> draw;
        bool select;  // bring this tab to the front now
        bool focus;   // and its host window with the keyboard
    };

    // Applies the layout to the next window when it was reset or the work
    // area changed.
    void PlaceNextPanel(const compat::DockRect& rect);
    // Details with World Settings, and Content with the Console.
    void DrawTabHosts(const compat::DockLayout& layout);
    void DrawTabHost(const char* hostId, const compat::DockRect& rect, const TabPanel (&tabs)[2]);
    // One open tab of a host; `tabRoom` is the most it may show of itself
    // and keep its close button.
    static void DrawTab(const TabPanel& tab, int index, float tabRoom);

    EditorContext ctx;
    bool layoutForced = false;
    // The layout was reset: the tab hosts bring their first tabs forward.
    bool layoutReset = false;
    ImVec2 layoutWorkSize{0.0f, 0.0f};
};

}  // namespace qel
