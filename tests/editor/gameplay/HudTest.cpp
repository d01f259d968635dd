// The HUD layout's texts, places and colours for a few play states, with a
// fixed-width stand-in for the UI fonts.
#include "gameplay/Hud.h"

#include "gameplay/PlayRuntime.h"
#include "world/WorldSettings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace qel;

// Font i is kFontSizes[i] pixels high; every character is half as wide.
constexpr float kFontSizes[4] = {16.0f, 16.0f * 4 / 3, 16.0f * 17 / 9, 16.0f * 11 / 3};

glm::vec2 FixedMeasure(int font, float scale, const std::string& text)
{
    // Font 1 at scale 0.85 is 16 * 4/3 * 0.85 ≈ 18.13 pixels high, and a five-letter text is 2.5
    // times that wide.
    const float size = kFontSizes[font] * scale;
    return {0.5f * size * static_cast<float>(text.size()), size};
}

// Corners (100, 50) and (900, 650): 800 wide, 600 high, centre (500, 350), which the dot check
// uses.
const HudRect kRect{100, 50, 900, 650};  // centre x 500

// The pointers point into items, so they are only usable while that vector lives.
std::vector<const HudItem*> Texts(const std::vector<HudItem>& items)
{
    std::vector<const HudItem*> texts;
    for (const HudItem& item : items)
        if (item.kind == HudItemKind::Text) texts.push_back(&item);
    return texts;
}

std::vector<std::string> TextsOf(const std::vector<HudItem>& items)
{
    std::vector<std::string> texts;
    for (const HudItem* item : Texts(items)) texts.push_back(item->text);
    return texts;
}

void ExpectColor(const HudColor& c, int r, int g, int b, int a, const std::string& what)
{
    EXPECT_EQ(c.r, r) << what;
    EXPECT_EQ(c.g, g) << what;
    EXPECT_EQ(c.b, b) << what;
    EXPECT_EQ(c.a, a) << what;
}

// In these cases the hint appears only when the crosshair is off, and then it comes last.
const char* kHint = "Click to play   (WASD move, Space jump, Shift run, Esc release mouse)";

TEST(HudLayout, TextsForPlayStates)
{
    struct Case
    {
        const char* name;
        void (*setup)(PlayRuntime&, WorldSettings&);
        bool crosshair;
        std::vector<std::string> texts;
    };
    // Each case sets the play state, whether a crosshair is drawn, and the texts in their drawn
    // order.
    const Case cases[] = {
        {"three gems at the start", [](PlayRuntime& p, WorldSettings&) { p.total = 3; }, true,
         {"Collect all the gems!    0 / 3    0.0s"}},
        {"auto win off shows no counts",
         [](PlayRuntime& p, WorldSettings& s) {
             p.total = 3;
             p.collected = 1;
             p.playTime = 12.345f;
             s.autoWin = false;
         },
         true, {"Collect all the gems!    12.3s"}},
        {"no goal and nothing to collect: hint only", [](PlayRuntime&, WorldSettings& s) { s.goalText.clear(); },
         false, {kHint}},
        {"won without text shows the time",
         [](PlayRuntime& p, WorldSettings&) {
             p.total = 3;
             p.collected = 3;
             p.won = true;
             p.playTime = 9.0f;
             // Once won, the goal line and banner show the end time 4.25 as "4.2", not the play
             // time 9.0.
             p.endTime = 4.25f;
         },
         true, {"Collect all the gems!    3 / 3    4.2s", "You found them all!", "Time: 4.2 seconds"}},
        {"lost with a text, HUD lines and a message",
         [](PlayRuntime& p, WorldSettings& s) {
             // The "%" and "{}" here and the "%s %n" HUD line must come out unchanged. The order
             // is: goal, HUD lines, message, banner, end text, hint.
             s.goalText = "100% {} done";
             p.lost = true;
             p.endTime = 2.0f;
             p.endText = "Caught!";
             p.SetHud("a", "Score: 5");
             p.SetHud("b", "%s %n");
             p.ShowMessage("Hello", 1.0f);
         },
         false,
         {"100% {} done    2.0s", "Score: 5", "%s %n", "Hello", "GAME OVER", "Caught!", kHint}},
    };
    for (const Case& c : cases) {
        PlayRuntime play;
        WorldSettings settings;
        c.setup(play, settings);
        const std::vector<HudItem> items = LayoutHud(play, settings, c.crosshair, FixedMeasure, kRect);
        EXPECT_EQ(TextsOf(items), c.texts) << c.name;
        bool dot = false;
        // A Dot item must appear exactly when the crosshair flag is on.
        for (const HudItem& item : items) dot = dot || item.kind == HudItemKind::Dot;
        EXPECT_EQ(dot, c.crosshair) << c.name;
    }
}

TEST(HudLayout, PlacesFontsAndColours)
{
    PlayRuntime play;
    WorldSettings settings;
    play.total = 2;
    play.won = true;
    play.SetHud("score", "Score");
    const std::vector<HudItem> items = LayoutHud(play, settings, true, FixedMeasure, kRect);
    const std::vector<const HudItem*> texts = Texts(items);
    ASSERT_EQ(texts.size(), 4u);

    // Goal line: font 1 centred at the top with its padded box just before it.
    const HudItem& goal = *texts[0];
    const glm::vec2 goalSize = FixedMeasure(1, 1.0f, goal.text);
    EXPECT_EQ(goal.font, 1);
    EXPECT_FLOAT_EQ(goal.min.x, 500.0f - goalSize.x / 2);
    // 64 is the rect's top 50 plus 14. The box reaches 14 left of the text and 6 below its bottom.
    EXPECT_FLOAT_EQ(goal.min.y, 64.0f);
    ExpectColor(goal.color, 255, 220, 110, 255, "goal");
    // Each text follows its box, so items[0] is the goal box and items[2] the HUD line's box.
    const HudItem& goalBox = items[0];
    EXPECT_EQ(goalBox.kind, HudItemKind::Box);
    EXPECT_FLOAT_EQ(goalBox.min.x, goal.min.x - 14);
    EXPECT_FLOAT_EQ(goalBox.max.y, goal.min.y + goalSize.y + 6);
    EXPECT_EQ(goalBox.rounding, 8.0f);
    ExpectColor(goalBox.color, 0, 0, 0, 110, "box");

    // The HUD line below it, top left, at 0.85 of font 1.
    const HudItem& line = *texts[1];
    // The goal font is 16 * 4/3 ≈ 21.33 high, so the line starts at about 97.33.
    const float lineY = 64.0f + goalSize.y + 12;
    // 21 in from the left edge 100. Its box starts 9 left of the text at 112 and ends 9 past the
    // text's right end, at 130 plus its width.
    EXPECT_FLOAT_EQ(line.min.x, 121.0f);
    EXPECT_FLOAT_EQ(line.min.y, lineY);
    EXPECT_FLOAT_EQ(line.fontScale, 0.85f);
    ExpectColor(line.color, 255, 255, 255, 235, "line");
    const HudItem& lineBox = items[2];
    EXPECT_FLOAT_EQ(lineBox.min.x, 112.0f);
    EXPECT_FLOAT_EQ(lineBox.min.y, lineY - 4);
    EXPECT_FLOAT_EQ(lineBox.max.x, 130.0f + FixedMeasure(1, 0.85f, "Score").x);
    EXPECT_EQ(lineBox.rounding, 6.0f);

    // Banner at 0.28 of the height in font 3, sub-line 20 below it in font 2.
    const HudItem& title = *texts[2];
    EXPECT_EQ(title.font, 3);
    // 50 + 168 = 218.
    EXPECT_FLOAT_EQ(title.min.y, 50.0f + 600.0f * 0.28f);
    ExpectColor(title.color, 255, 215, 90, 255, "win title");
    const HudItem& sub = *texts[3];
    EXPECT_EQ(sub.font, 2);
    // The title font is 16 * 11/3 ≈ 58.67 high, so the sub-line starts near 296.67.
    EXPECT_FLOAT_EQ(sub.min.y, title.min.y + kFontSizes[3] + 20);

    const HudItem& dot = items.back();
    EXPECT_EQ(dot.kind, HudItemKind::Dot);
    EXPECT_EQ(dot.min, glm::vec2(500, 350));
    EXPECT_EQ(dot.radius, 3.0f);
    ExpectColor(dot.color, 255, 255, 255, 210, "crosshair");
}

TEST(HudLayout, WithoutAGoalLineTheHudLinesStartAtTheTop)
{
    PlayRuntime play;
    WorldSettings settings;
    settings.goalText.clear();
    play.SetHud("a", "first");
    const std::vector<HudItem> items = LayoutHud(play, settings, false, FixedMeasure, kRect);
    const std::vector<const HudItem*> texts = Texts(items);
    ASSERT_EQ(texts.size(), 2u);
    // With no goal line, the first HUD line takes the goal's top, 64.
    EXPECT_FLOAT_EQ(texts[0]->min.y, 64.0f);
    // The hint follows the running position.
    EXPECT_FLOAT_EQ(texts[1]->min.y, 64.0f + kFontSizes[1] * 0.85f + 12 + 8);
    ExpectColor(texts[1]->color, 170, 240, 255, 255, "hint");
}

TEST(HudLayout, MessageFadesOverItsLastHalfSecond)
{
    struct Case
    {
        float remaining;
        int alpha;  // -1: no message
    };
    // Alpha stays 255 while half a second or more remains, then scales with the time left: 0.25 /
    // 0.5 * 255 = 127.5 becomes 127, 0.1 gives 51. At zero or below nothing is drawn.
    const Case cases[] = {{2.5f, 255}, {0.5f, 255}, {0.25f, 127}, {0.1f, 51}, {0.0f, -1}, {-0.1f, -1}};
    for (const Case& c : cases) {
        PlayRuntime play;
        WorldSettings settings;
        settings.goalText.clear();
        play.ShowMessage("Door open", c.remaining);
        const std::vector<HudItem> items = LayoutHud(play, settings, true, FixedMeasure, kRect);
        const std::vector<const HudItem*> texts = Texts(items);
        if (c.alpha < 0) {
            EXPECT_TRUE(texts.empty()) << c.remaining;
            continue;
        }
        ASSERT_EQ(texts.size(), 1u);
        EXPECT_EQ(texts[0]->color.a, c.alpha) << c.remaining;
        EXPECT_EQ(texts[0]->font, 2);
        // The message font 2 sits at 50 + 600 * 0.62 = 422.
        EXPECT_FLOAT_EQ(texts[0]->min.y, 50.0f + 600.0f * 0.62f);
        EXPECT_EQ(items[0].color.a, 110) << "the box does not fade";
    }
}

TEST(HudLayout, LongGoalTextIsCutAtTheBuffer)
{
    PlayRuntime play;
    WorldSettings settings;
    settings.goalText = std::string(400, 'g');
    const std::vector<HudItem> items = LayoutHud(play, settings, true, FixedMeasure, kRect);
    // 400 characters of goal text come out as the first 255.
    EXPECT_EQ(Texts(items)[0]->text, std::string(255, 'g'));
}

} // namespace
