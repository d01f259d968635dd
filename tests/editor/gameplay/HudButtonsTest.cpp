// The HUD's buttons over frames of pointer and keys: clicks, misses, a
// captured cursor, keyboard focus, their looks, and HUD units.
#include "gameplay/HudButtons.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using qel::HudArea;
using qel::HudBox;
using qel::HudButtons;
using qel::HudItem;
using qel::HudItemKind;
using qel::HudPointer;

const HudBox kPlay{20.0f, 200.0f, 180.0f, 40.0f};
const HudBox kQuit{20.0f, 250.0f, 180.0f, 40.0f};
const glm::vec2 kOnPlay{100.0f, 220.0f};
const glm::vec2 kOnQuit{100.0f, 270.0f};
const glm::vec2 kOff{500.0f, 500.0f};

// Ignores font and scale, so every text measures 8 pixels per character by 16 high; "Play" comes
// out 32 x 16, which the centring check below relies on.
glm::vec2 FixedMeasure(int, float, const std::string& text) { return {8.0f * static_cast<float>(text.size()), 16.0f}; }

// free defaults to true; passing false gives a captured cursor, which the cases below expect to
// ignore presses and to drop focus.
HudPointer At(glm::vec2 p, bool down, bool free = true)
{
    HudPointer pointer;
    pointer.position = p;
    pointer.leftDown = down;
    pointer.free = free;
    return pointer;
}

// Parks the pointer on kOff with the button up, so only the Tab, Shift and Enter flags can cause a
// click.
HudPointer Key(bool tab, bool shift, bool enter)
{
    HudPointer pointer = At(kOff, false);
    pointer.tabPressed = tab;
    pointer.shiftDown = shift;
    pointer.enterPressed = enter;
    return pointer;
}

// Runs the frames, placing both buttons in each; the clicks per frame as "P", "Q" or "".
std::vector<std::string> Clicks(const std::vector<HudPointer>& frames)
{
    // A fresh HudButtons per run, so a press or a focus carries across the frames of one case
    // only. Play is placed before Quit in every frame, which is the order Tab walks.
    HudButtons buttons;
    std::vector<std::string> clicks;
    for (const HudPointer& p : frames) {
        buttons.BeginFrame(p);
        std::string clicked;
        if (buttons.Button("play", "Play", kPlay)) clicked += "P";
        if (buttons.Button("quit", "Quit", kQuit)) clicked += "Q";
        clicks.push_back(clicked);
    }
    return clicks;
}

TEST(HudButtons, AClickIsAPressAndReleaseOverTheSameButtonWhileTheCursorIsFree)
{
    struct Case
    {
        const char* what;
        std::vector<HudPointer> frames;
        std::vector<std::string> clicks;
    };
    // Each case lists one entry in clicks per frame. A click shows only on the release frame, and
    // only when the press began over that same button with the cursor free; leaving and returning
    // before the release still counts.
    const Case cases[] = {
        {"clicked", {At(kOnPlay, false), At(kOnPlay, true), At(kOnPlay, false)}, {"", "", "P"}},
        {"missed", {At(kOff, false), At(kOff, true), At(kOff, false)}, {"", "", ""}},
        {"pressed on one, let go on the other", {At(kOnPlay, true), At(kOnQuit, true), At(kOnQuit, false)},
         {"", "", ""}},
        {"pressed off, let go on it", {At(kOff, true), At(kOnPlay, false)}, {"", ""}},
        {"dragged off and back before the release", {At(kOnQuit, true), At(kOff, true), At(kOnQuit, false)},
         {"", "", "Q"}},
        {"clicked while the cursor is captured",
         {At(kOnPlay, false, false), At(kOnPlay, true, false), At(kOnPlay, false, false)}, {"", "", ""}},
        {"held down from before the cursor was freed", {At(kOnPlay, true, false), At(kOnPlay, true), At(kOnPlay, false)},
         {"", "", ""}},
    };
    // The case text is printed on failure to tell the rows apart.
    for (const Case& c : cases) EXPECT_EQ(Clicks(c.frames), c.clicks) << c.what;
}

TEST(HudButtons, TabMovesTheFocusAndEnterClicksIt)
{
    struct Case
    {
        const char* what;
        std::vector<HudPointer> frames;
        std::vector<std::string> clicks;
    };
    const HudPointer tab = Key(true, false, false);
    // Shift held with Tab moves backwards, so from no focus it lands on the last button, Quit.
    const HudPointer backTab = Key(true, true, false);
    const HudPointer enter = Key(false, false, true);
    const HudPointer none = Key(false, false, false);
    const Case cases[] = {
        {"Enter without a focus clicks nothing", {none, enter}, {"", ""}},
        {"Tab focuses the first, Enter clicks it", {none, tab, enter}, {"", "", "P"}},
        {"a second Tab moves on to the next", {none, tab, tab, enter}, {"", "", "", "Q"}},
        {"Tab wraps around", {none, tab, tab, tab, enter}, {"", "", "", "", "P"}},
        {"Shift+Tab starts from the last", {none, backTab, enter}, {"", "", "Q"}},
        {"a captured cursor drops the focus", {none, tab, At(kOff, false, false), enter}, {"", "", "", ""}},
    };
    for (const Case& c : cases) EXPECT_EQ(Clicks(c.frames), c.clicks) << c.what;
}

TEST(HudButtons, LaidOutInWindowPixelsWithTheirLooksOnlyInTheFrameTheyAreCalled)
{
    // The HUD's corner sits at window pixel (10, 20) and HUD units are scaled by 2, so button
    // boxes below come out doubled and shifted.
    const HudArea area{{10.0f, 20.0f}, {800.0f, 600.0f}, 2.0f, true};
    HudButtons buttons;
    // Each frame starts the pointer, places the buttons through calls, then lays them out into
    // fresh items with the fixed measure.
    const auto frame = [&](const HudPointer& p, const std::function<void()>& calls) {
        buttons.BeginFrame(p);
        calls();
        std::vector<HudItem> items;
        buttons.Layout(area, FixedMeasure, items);
        return items;
    };
    // Picks the first box wider than 100 pixels, a button body at scale 2, and returns its alpha;
    // -1 when no such box exists.
    const auto bodyAlpha = [](const std::vector<HudItem>& items) {
        for (const HudItem& item : items)
            if (item.kind == HudItemKind::Box && item.max.x - item.min.x > 100.0f) return static_cast<int>(item.color.a);
        return -1;
    };
    const auto both = [&] {
        buttons.Button("play", "Play", kPlay);
        buttons.Button("quit", "Quit", kQuit);
    };

    const std::vector<HudItem> normal = frame(At(kOff, false), both);
    ASSERT_EQ(normal.size(), 4u);  // a box and a text each
    // Play's corner (20, 200) doubled is (40, 400), then offset by the corner (10, 20).
    EXPECT_EQ(normal[0].min, glm::vec2(10.0f + 40.0f, 20.0f + 400.0f));
    // The far corner is (20 + 180, 200 + 40) doubled to (400, 480), then offset.
    EXPECT_EQ(normal[0].max, glm::vec2(10.0f + 400.0f, 20.0f + 480.0f));
    EXPECT_EQ(normal[1].text, "Play");
    // Centred: "Play" measures 32 x 16 pixels.
    EXPECT_EQ(normal[1].min, glm::vec2((50.0f + 410.0f - 32.0f) / 2.0f, (420.0f + 500.0f - 16.0f) / 2.0f));

    const int hovered = bodyAlpha(frame(At(kOnPlay, false), both));
    const std::vector<HudItem> pressed = frame(At(kOnPlay, true), both);
    // Hovering raises the body's alpha; pressing changes its red channel.
    EXPECT_GT(hovered, bodyAlpha(normal));
    EXPECT_NE(pressed[0].color.r, normal[0].color.r);

    // An idle frame first, then Tab focuses Play; the focused frame carries four extra items on
    // top of the two boxes and two texts.
    frame(Key(false, false, false), both);
    const std::vector<HudItem> focused = frame(Key(true, false, false), both);
    EXPECT_EQ(focused.size(), 8u);  // four bars ring the first button

    // A frame with no Button calls lays out nothing and counts no buttons, so looks never linger
    // from an earlier frame.
    EXPECT_TRUE(frame(At(kOff, false), [] {}).empty());
    EXPECT_EQ(buttons.Count(), 0u);
}

TEST(HudButtons, AFrameKeepsAtMostItsButtons)
{
    HudButtons buttons;
    buttons.BeginFrame(At(kOff, false));
    // Calls past kMaxButtons in one frame are not kept; the count stops at the limit.
    for (std::size_t i = 0; i < HudButtons::kMaxButtons + 10; ++i) buttons.Button(std::to_string(i), "x", kPlay);
    EXPECT_EQ(buttons.Count(), HudButtons::kMaxButtons);
}

TEST(HudUnits, WindowPixelsFromTheHudCornerDividedByItsScale)
{
    const HudArea area{{100.0f, 50.0f}, {640.0f, 480.0f}, 1.5f, true};
    EXPECT_EQ(qel::ToHudUnits(area, {100.0f, 50.0f}), glm::vec2(0.0f));
    // (400 - 100) / 1.5 = 200 and (350 - 50) / 1.5 = 200.
    EXPECT_EQ(qel::ToHudUnits(area, {400.0f, 350.0f}), glm::vec2(200.0f, 200.0f));
}

} // namespace
