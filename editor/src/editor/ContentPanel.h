// The Content panel: the project's scripts, prefabs, models and textures,
// and levels as four tabs of rows to open, place, attach or drag. Owns
// whether it is open, the tab shown last and each tab's filter.
#pragma once

#include "editor/EditorContext.h"

#include <array>
#include <initializer_list>
#include <string>
#include <vector>

namespace qel {

class ContentPanel
{
public:
    explicit ContentPanel(const EditorContext& context) : ctx(context) {}

    void DrawContentBrowser();
    // Keeps the filter of the tab left and gives `tab` its own.
    void ShowContentTabFilter(int tab);
    // The panel's header and a few of its rows, which the bottom panel
    // always has room for.
    float ContentPanelMinHeight() const;

    bool showContent = true;
    char contentFilter[64] = "";                   // the shown tab's filter
    int contentTab = 0;                            // the tab shown last
    std::array<std::string, 4> contentTabFilters;  // each tab's filter while another is shown

private:
    // How this frame's header is laid out: the tabs beside the buttons (the
    // filter field then below them), and whether a hint takes a line.
    struct Header
    {
        bool tabsBeside;
        bool hintLines;
    };

    Header DrawHeader();
    void DrawFilterField();
    // A tab with its hint as a line or as its tooltip.
    bool BeginTab(const Header& header, const char* label, const char* hint) const;
    // The filter of `tab`, a note when it leaves no row of `lists`, and the
    // rows' own region begun (the header above never scrolls away).
    std::string BeginRows(const Header& header, int tab, std::initializer_list<const std::vector<std::string>*> lists);
    void DrawScriptsTab(const Header& header);
    void DrawPrefabsTab(const Header& header);
    void DrawAssetsTab(const Header& header);
    void DrawLevelsTab(const Header& header);

    EditorContext ctx;
};

} // namespace qel
