// The rectangle maths that stands in for a dock space: splits of the work
// area into the editor's panel rectangles, and placing a window on one.
#include "core/DockLayout.h"

#include <algorithm>
#include <cmath>

namespace qel::compat {

namespace {

// A split's share grown to give at least `minLength` of `length`, but no
// more than `maxShare`; never less than `share`.
float GrownShare(float share, float minLength, float length, float maxShare)
{
    const float available = std::max(length - kDockSplitterSize, 1.0f);
    return std::max(share, std::min(minLength / available, maxShare));
}

} // namespace

DockSplit SplitDockRect(const DockRect& node, ImGuiDir dir, float ratio)
{
    const int axis = (dir == ImGuiDir_Left || dir == ImGuiDir_Right) ? 0 : 1;
    const bool atDirFirst = dir == ImGuiDir_Left || dir == ImGuiDir_Up;
    const float length = axis == 0 ? node.size.x : node.size.y;
    const float available = std::max(length - kDockSplitterSize, 0.0f);
    const float firstShare = atDirFirst ? ratio : 1.0f - ratio;
    const float first = std::floor(available * std::clamp(firstShare, 0.0f, 1.0f));
    const float second = std::floor(available - first);

    DockRect a = node;
    DockRect b = node;
    if (axis == 0) {
        a.size.x = first;
        b.size.x = second;
        b.pos.x = node.pos.x + first + kDockSplitterSize;
    } else {
        a.size.y = first;
        b.size.y = second;
        b.pos.y = node.pos.y + first + kDockSplitterSize;
    }
    return atDirFirst ? DockSplit{a, b} : DockSplit{b, a};
}

DockLayout ComputeDockLayout(const DockRect& workArea, const DockRatios& ratios)
{
    const DockSplit left = SplitDockRect(workArea, ImGuiDir_Left, ratios.left);
    const float rightShare = GrownShare(ratios.right, ratios.rightMinWidth, left.remainder.size.x, kMaxRightShare);
    const DockSplit right = SplitDockRect(left.remainder, ImGuiDir_Right, rightShare);
    const DockSplit rightTop = SplitDockRect(right.atDir, ImGuiDir_Up, ratios.rightTop);
    const float bottomShare =
        GrownShare(ratios.bottom, ratios.bottomMinHeight, right.remainder.size.y, kMaxBottomShare);
    const DockSplit bottom = SplitDockRect(right.remainder, ImGuiDir_Down, bottomShare);
    return DockLayout{left.atDir, rightTop.atDir, rightTop.remainder, bottom.remainder, bottom.atDir};
}

void SetNextWindowDockRect(const DockRect& rect, bool force)
{
    const ImGuiCond cond = force ? ImGuiCond_Always : ImGuiCond_FirstUseEver;
    ImGui::SetNextWindowPos(rect.pos, cond);
    ImGui::SetNextWindowSize(rect.size, cond);
}

} // namespace qel::compat
