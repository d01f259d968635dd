// The dock rectangle maths that places the editor's panels: splits floor
// their first part and leave the splitter, the default layout tiles the
// work area, and small areas give empty rectangles, never negative ones.
#include "core/DockLayout.h"

#include <gtest/gtest.h>
#include <imgui.h>

namespace {

using qel::compat::DockRect;

void ExpectRect(const DockRect& r, float x, float y, float w, float h, const char* what)
{
    EXPECT_FLOAT_EQ(r.pos.x, x) << what;
    EXPECT_FLOAT_EQ(r.pos.y, y) << what;
    EXPECT_FLOAT_EQ(r.size.x, w) << what;
    EXPECT_FLOAT_EQ(r.size.y, h) << what;
}

TEST(DockLayout, SplitsFloorTheFirstPartAndLeaveTheSplitter)
{
    const DockRect node{ImVec2(10.0f, 20.0f), ImVec2(1002.0f, 500.0f)};
    struct Case
    {
        ImGuiDir dir;
        float ratio;
        float atX, atY, atW, atH;
        float restX, restY, restW, restH;
    };
    const Case cases[] = {
        {ImGuiDir_Left, 0.17f, 10, 20, 170, 500, 182, 20, 830, 500},
        {ImGuiDir_Right, 0.26f, 752, 20, 260, 500, 10, 20, 740, 500},
        {ImGuiDir_Up, 0.38f, 10, 20, 1002, 189, 10, 211, 1002, 309},
        {ImGuiDir_Down, 0.27f, 10, 385, 1002, 135, 10, 20, 1002, 363},
    };
    for (const Case& c : cases) {
        const qel::compat::DockSplit s = qel::compat::SplitDockRect(node, c.dir, c.ratio);
        ExpectRect(s.atDir, c.atX, c.atY, c.atW, c.atH, "at dir");
        ExpectRect(s.remainder, c.restX, c.restY, c.restW, c.restH, "remainder");
    }
}

TEST(DockLayout, DefaultLayoutTilesTheWorkArea)
{
    // A 1600-pixel-wide window below a 24-pixel menu bar.
    const DockRect work{ImVec2(0.0f, 24.0f), ImVec2(1600.0f, 853.0f)};
    const qel::compat::DockLayout l = qel::compat::ComputeDockLayout(work);
    ExpectRect(l.left, 0, 24, 271, 853, "left");                 // floor(1598 * 0.17)
    ExpectRect(l.rightTop, 1255, 24, 345, 323, "right top");     // 1325 - floor(1325 * 0.74); floor(851 * 0.38)
    ExpectRect(l.rightBottom, 1255, 349, 345, 528, "right bottom");
    ExpectRect(l.centre, 273, 24, 980, 621, "centre");           // floor(851 * 0.73)
    ExpectRect(l.bottom, 273, 647, 980, 230, "bottom");
    // Nothing overlaps and the splitters are the only gaps.
    EXPECT_FLOAT_EQ(l.centre.pos.x + l.centre.size.x + 2.0f, l.rightTop.pos.x);
    EXPECT_FLOAT_EQ(l.bottom.pos.y + l.bottom.size.y, work.pos.y + work.size.y);
}

TEST(DockLayout, RightColumnAndBottomGrowToTheirLeastSizesUpToTheirShares)
{
    // A 640 x 480 window between a menu bar and a status bar: 530 pixels
    // right of the left column, a middle column 420 high.
    const DockRect work{ImVec2(0.0f, 30.0f), ImVec2(640.0f, 420.0f)};
    struct Case
    {
        float minLength;
        float width;   // of the right column
        float height;  // of the bottom node
    };
    const Case cases[] = {
        {0.0f, 138.0f, 113.0f},    // the ratios alone
        {100.0f, 138.0f, 113.0f},  // the ratios already give more
        {200.0f, 200.0f, 200.0f},  // the least sizes
        {400.0f, 212.0f, 230.0f},  // no more than their shares: 528 * 0.4, 418 * 0.55
    };
    for (const Case& c : cases) {
        qel::compat::DockRatios ratios;
        ratios.rightMinWidth = c.minLength;
        ratios.bottomMinHeight = c.minLength;
        const qel::compat::DockLayout l = qel::compat::ComputeDockLayout(work, ratios);
        EXPECT_NEAR(l.rightTop.size.x, c.width, 1.0f) << c.minLength;
        EXPECT_NEAR(l.bottom.size.y, c.height, 1.0f) << c.minLength;
        EXPECT_FLOAT_EQ(l.centre.size.y + l.bottom.size.y + qel::compat::kDockSplitterSize, work.size.y);
        EXPECT_FLOAT_EQ(l.centre.pos.x + l.centre.size.x + qel::compat::kDockSplitterSize, l.rightTop.pos.x);
    }
}

TEST(DockLayout, TinyWorkAreaGivesEmptyRectanglesNotNegativeOnes)
{
    const qel::compat::DockLayout l = qel::compat::ComputeDockLayout(DockRect{ImVec2(0, 0), ImVec2(1, 1)});
    for (const DockRect* r : {&l.left, &l.rightTop, &l.rightBottom, &l.centre, &l.bottom}) {
        EXPECT_GE(r->size.x, 0.0f);
        EXPECT_GE(r->size.y, 0.0f);
    }
}

} // namespace
