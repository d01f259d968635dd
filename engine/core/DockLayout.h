// The rectangle maths that stands in for a dock space (Dear ImGui 1.86 has
// none): the editor's panels are ordinary windows placed on rectangles cut
// from the work area.
#pragma once

#include <imgui.h>

namespace qel::compat {

// ---- Dock layout -----------------------------------------------------------
// Panels are ordinary windows placed on rectangles cut from the work area
// the way a dock builder splits its nodes: the available length is the
// node's length minus the splitter, the first part is floored and the
// second gets the rest.

struct DockRect
{
    ImVec2 pos;
    ImVec2 size;
};

inline constexpr float kDockSplitterSize = 2.0f;

struct DockSplit
{
    DockRect atDir;      // the part on the side that was asked for
    DockRect remainder;  // the rest
};

// Splits `node` and gives `ratio` of it to the side `dir`.
DockSplit SplitDockRect(const DockRect& node, ImGuiDir dir, float ratio);

// Split ratios of the editor's default layout.
struct DockRatios
{
    float left = 0.17f;      // of the work area
    float right = 0.26f;     // of what is right of the left column
    float rightTop = 0.38f;  // of the right column
    float bottom = 0.27f;    // of the middle column
    // The least width of the right column and height of the bottom node in
    // pixels, as far as their largest shares allow: a small window keeps
    // its lists legible.
    float rightMinWidth = 0.0f;
    float bottomMinHeight = 0.0f;
};

inline constexpr float kMaxRightShare = 0.4f;    // of what is right of the left column
inline constexpr float kMaxBottomShare = 0.55f;  // of the middle column

struct DockLayout
{
    DockRect left;
    DockRect rightTop;
    DockRect rightBottom;
    DockRect centre;
    DockRect bottom;
};

// The five panel rectangles of the default layout inside the work area.
DockLayout ComputeDockLayout(const DockRect& workArea, const DockRatios& ratios = DockRatios());

// Places the next window on `rect`: on its first use, or every frame the
// layout was reset or the framebuffer changed size (`force`).
void SetNextWindowDockRect(const DockRect& rect, bool force);

} // namespace qel::compat
