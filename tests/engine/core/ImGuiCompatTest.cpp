// The dock rectangle maths that places the editor's panels, and the input
// frames fed to Dear ImGui: a double-click is told by the events' own times,
// characters come in the frame the queue gives them.
#include "core/ImGuiCompat.h"

#include "TestSupport.h"

#include <gtest/gtest.h>
#include <imgui.h>

#include <cstdint>
#include <vector>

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

TEST(DockLayout, TinyWorkAreaGivesEmptyRectanglesNotNegativeOnes)
{
    const qel::compat::DockLayout l = qel::compat::ComputeDockLayout(DockRect{ImVec2(0, 0), ImVec2(1, 1)});
    for (const DockRect* r : {&l.left, &l.rightTop, &l.rightBottom, &l.centre, &l.bottom}) {
        EXPECT_GE(r->size.x, 0.0f);
        EXPECT_GE(r->size.y, 0.0f);
    }
}

TEST(FedInputFrames, ADoubleClickIsToldByTheEventsNotTheFrames)
{
    const glm::vec2 at{100.0f, 80.0f};
    constexpr double kNoServerTime = -1.0;
    // The server's milliseconds wrap 64 ms after the first press.
    constexpr std::uint32_t kFirstServerMs = 0xFFFFFFC0u;
    struct Case
    {
        const char* what;
        double gap;          // seconds between the two presses' polls
        double serverGap;    // seconds between them by the server's times
        glm::vec2 moved;     // the second press from the first
        float frameSeconds;  // every frame's length
        bool isDouble;
    };
    const Case cases[] = {
        {"close in time and place over half-second frames", 0.1, kNoServerTime, {0.0f, 0.0f}, 0.5f, true},
        {"close in time but too far apart", 0.1, kNoServerTime, {20.0f, 0.0f}, 0.5f, false},
        {"half a second apart over quick frames", 0.5, kNoServerTime, {0.0f, 0.0f}, 0.01f, false},
        {"0.6 s apart by the server, polled together", 0.0, 0.6, {0.0f, 0.0f}, 1.6f, false},
        {"1 s apart by the server, polled together", 0.0, 1.0, {0.0f, 0.0f}, 1.6f, false},
        {"100 ms apart by the server, polled 1.5 s apart", 1.5, 0.1, {0.0f, 0.0f}, 1.5f, true},
    };
    for (const Case& c : cases) {
        qel::test::ImGuiContextScope context;
        qel::InputQueue queue;
        qel::InputFrame frame;
        const auto click = [&](double time, double serverSeconds, glm::vec2 where) {
            qel::InputEvent press{qel::InputEvent::Kind::Button, 0, true, where, {time}};
            press.time.hasServerTime = c.serverGap != kNoServerTime;
            press.time.serverMs = kFirstServerMs + static_cast<std::uint32_t>(serverSeconds * 1000.0);
            queue.Push(press);
            queue.Push({qel::InputEvent::Kind::Button, 0, false, where, {time}});
        };
        click(10.0, 0.0, at);
        click(10.0 + c.gap, c.serverGap, at + c.moved);
        int clicks = 0;
        int doubles = 0;
        while (queue.TakeFrame(frame)) {
            ImGui::GetIO().DeltaTime = c.frameSeconds;
            qel::compat::FeedInputFrame(frame);
            ImGui::NewFrame();
            clicks += ImGui::IsMouseClicked(ImGuiMouseButton_Left) ? 1 : 0;
            doubles += ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left) ? 1 : 0;
            ImGui::EndFrame();
        }
        EXPECT_EQ(clicks, 2) << c.what;
        EXPECT_EQ(doubles, c.isDouble ? 1 : 0) << c.what;
    }
}

TEST(FedInputFrames, TheFramesCharactersReplaceThoseTakenAtPollTime)
{
    qel::test::ImGuiContextScope context;
    ImGuiIO& io = ImGui::GetIO();
    io.AddInputCharacter('z');  // as the GLFW backend does while polling
    qel::InputFrame frame;
    frame.chars = {'a', 'b'};
    qel::compat::FeedInputFrame(frame);
    EXPECT_EQ(std::vector<ImWchar>(io.InputQueueCharacters.begin(), io.InputQueueCharacters.end()),
              (std::vector<ImWchar>{'a', 'b'}));
}

} // namespace
