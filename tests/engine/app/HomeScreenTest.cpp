// The home screen: background geometry, the card layout, and real frames of
// the application showing it, read back and driven by clicks.
#include "app/HomeScreen.h"

#include "AppHarness.h"

#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

using qel::test::AppHarness;
using qel::test::Image;

// Pairs of aspect ratio and expected blade count: 252 blades per unit of aspect, rounded down
// (0.01 gives 2.52, so 2), with zero or negative aspects giving none.
TEST(HomeScreen, GrassBladeCountFollowsTheAspectRatio)
{
    const std::pair<float, int> cases[] = {
        {16.0f / 9.0f, 448}, {4.0f / 3.0f, 336}, {1.0f, 252}, {0.01f, 2}, {0.0f, 0}, {-1.0f, 0}};
    for (const auto& [aspect, count] : cases) EXPECT_EQ(qel::GrassBladeCount(aspect), count) << aspect;
}

TEST(HomeScreen, BladesStayRootedAndSwayWithTime)
{
    const float halfWidth = 16.0f;
    const int count = 448;
    // The first, second, a middle and the last of 448 blades, checked at three times.
    for (int j : {0, 1, 57, 447}) {
        for (float t : {0.0f, 1.7f, 42.0f}) {
            const qel::GrassBlade b = qel::ComputeGrassBlade(j, count, halfWidth, t);
            const float sway = -b.rotation;
            // The root lies half a blade length back from the centre along (sin sway, cos sway).
            // Sway is the negated rotation, so positive sway tilts the blade towards +x.
            const glm::vec2 root = b.centre - glm::vec2(std::sin(sway), std::cos(sway)) * (b.size.y * 0.5f);
            // Every root sits on the same ground line whatever the time, so the sway swings only
            // the tip.
            EXPECT_NEAR(root.y, -9.1f, 1e-4f);
            // Each blade is rooted near the middle of its own slot across the width 2 * halfWidth,
            // with up to 0.05 of jitter. For j = 0 that is 0.5 / 448 * 32 - 16.
            EXPECT_NEAR(root.x, ((j + 0.5f) / count) * 2.0f * halfWidth - halfWidth, 0.05f + 1e-4f);
            EXPECT_GE(b.size.y, 0.7f);
            EXPECT_LE(b.size.y, 2.1f);
            EXPECT_LE(std::fabs(sway), 0.21f + 1e-5f);
            // Positive sway leans the tip towards +x.
            if (sway > 0.0f) {
                EXPECT_GT(b.centre.x, root.x);
            }
        }
    }
    // Blade 0 has no jitter and the shortest length.
    const qel::GrassBlade first = qel::ComputeGrassBlade(0, count, halfWidth, 0.0f);
    EXPECT_FLOAT_EQ(first.size.y, 0.7f);
    EXPECT_FLOAT_EQ(first.color.g, 0.42f * 0.55f);
}

TEST(HomeScreen, FirefliesWrapInsideTheView)
{
    const float halfWidth = 16.0f;
    // Every firefly is checked at times up to 1000 to show that positions wrap and stay bounded
    // rather than drifting.
    for (int n = 0; n < qel::kFireflyCount; ++n) {
        for (float t : {0.0f, 10.0f, 1000.0f}) {
            const qel::Firefly f = qel::ComputeFirefly(n, halfWidth, t);
            // Height wraps into [-10, 10). Sideways drift stays within 0.6 of the view's edge, and
            // the pulse stays between 0 and 0.9.
            EXPECT_GE(f.position.y, -10.0f);
            EXPECT_LT(f.position.y, 10.0f);
            EXPECT_LE(std::fabs(f.position.x), halfWidth + 0.6f);
            EXPECT_GE(f.pulse, 0.0f - 1e-6f);
            EXPECT_LE(f.pulse, 0.9f + 1e-6f);
        }
    }
}

// Content is the view less a margin of 30 units each side, capped at 1180 and never below 1, and
// centred, so left = (view - content) / 2. For 0 wide that gives 1 and -0.5. Three 300-unit cards
// with 20-unit gaps need 940; two need 620; less gives one card as wide as the content. Columns
// are also capped by the scene count, with at least one.
TEST(HomeScreen, CardLayoutForWindowWidths)
{
    struct Case
    {
        float viewWidth;
        float unit;
        int scenes;
        float contentWidth, left;
        int columns;
        float cardWidth;
    };
    const Case cases[] = {
        {1920.0f, 1.0f, 3, 1180.0f, 370.0f, 3, 380.0f},
        {1000.0f, 1.0f, 3, 940.0f, 30.0f, 3, 300.0f},   // three in a row from 940 units
        {999.0f, 1.0f, 3, 939.0f, 30.0f, 2, 459.5f},
        {680.0f, 1.0f, 3, 620.0f, 30.0f, 2, 300.0f},    // two from 620
        {679.0f, 1.0f, 3, 619.0f, 30.0f, 1, 619.0f},    // then one, as wide as the content
        {2000.0f, 2.0f, 3, 1880.0f, 60.0f, 3, 600.0f},  // everything in layout units
        {1920.0f, 1.0f, 1, 1180.0f, 370.0f, 1, 1180.0f},
        {1920.0f, 1.0f, 0, 1180.0f, 370.0f, 1, 1180.0f},
        {40.0f, 1.0f, 3, 1.0f, 19.5f, 1, 1.0f},         // narrower than the margins
        {0.0f, 1.0f, 3, 1.0f, -0.5f, 1, 1.0f},
    };
    for (const Case& c : cases) {
        // Labels any failure with the width, the unit and the scene count of its case.
        SCOPED_TRACE(std::to_string(c.viewWidth) + " x" + std::to_string(c.unit) + " " + std::to_string(c.scenes));
        const qel::HomeCardLayout l = qel::ComputeHomeCardLayout(c.viewWidth, c.unit, c.scenes);
        EXPECT_FLOAT_EQ(l.contentWidth, c.contentWidth);
        EXPECT_FLOAT_EQ(l.left, c.left);
        EXPECT_EQ(l.columns, c.columns);
        EXPECT_FLOAT_EQ(l.cardWidth, c.cardWidth);
        EXPECT_FLOAT_EQ(l.gap, 20.0f * c.unit);
        EXPECT_FLOAT_EQ(l.cardHeight, 290.0f * c.unit);
    }
}

// A scene with a fixed name and accent colour that counts how often it is entered, so clicks on
// the home screen can be traced to one scene.
class ColorScene : public qel::Scene
{
public:
    // Only the pointer to the name is kept, so the text must outlive the scene; the tests pass
    // string literals.
    ColorScene(const char* name, std::uint32_t accent) : m_Name(name), m_Accent(accent) {}
    const char* GetName() const override { return m_Name; }
    const char* GetDescription() const override { return "A test scene."; }
    std::uint32_t GetAccentColor() const override { return m_Accent; }
    void OnEnter() override { ++enters; }

    int enters = 0;

private:
    const char* m_Name;
    std::uint32_t m_Accent;
};

// Accents packed as 0xRRGGBB, which BannerRows unpacks with shifts of 16, 8 and 0.
constexpr std::uint32_t kAccents[3] = {0xFF0000, 0x00FF00, 0x0000FF};

class Home : public testing::Test
{
protected:
    // Starts the application with the default config at the given window size, passed as the
    // --size option in "WxH" form, then adds three scenes in the order Red, Green, Blue.
    void Start(int width, int height)
    {
        qel::AppConfig config;  // home screen and menus on
        h.Start(config, {"--size", std::to_string(width) + "x" + std::to_string(height)});
        const char* names[3] = {"Red", "Green", "Blue"};
        for (int i = 0; i < 3; ++i) {
            auto scene = std::make_unique<ColorScene>(names[i], kAccents[i]);
            // The raw pointer is taken before the move, since the unique_ptr is empty afterwards;
            // the harness owns the scene from then on.
            scenes[i] = scene.get();
            h.Add(std::move(scene));
        }
    }
    Image Shoot(const std::string& name)
    {
        // The request has to come before the frame: the picture is written while that frame runs
        // and only then read back.
        h.App().RequestScreenshot((h / name).string());
        h.Frames(1);
        return qel::test::LoadPng(h / name);
    }

    AppHarness h;
    ColorScene* scenes[3] = {};
};

// Rows of column x whose colour is the left end of a card banner with this accent.
std::vector<int> BannerRows(const Image& img, int x, std::uint32_t accent)
{
    // A banner's left end is expected at 85% of the accent per channel, so red 0xFF0000 gives
    // (216.75, 0, 0). A pixel within 12 on every channel counts.
    const double want[3] = {((accent >> 16) & 0xFF) * 0.85, ((accent >> 8) & 0xFF) * 0.85, (accent & 0xFF) * 0.85};
    std::vector<int> rows;
    for (int y = 0; y < img.height; ++y) {
        const std::uint8_t* px = img.At(x, y);
        if (std::fabs(px[0] - want[0]) < 12 && std::fabs(px[1] - want[1]) < 12 && std::fabs(px[2] - want[2]) < 12)
            rows.push_back(y);
    }
    return rows;
}

TEST_F(Home, CardsInOneRowOnAWideWindow)
{
    Start(1280, 720);
    h.Frames(3);
    const Image img = Shoot("home.png");
    ASSERT_EQ(img.width, 1280);
    // Content 1180 wide from x 50; cards 380 wide with gaps of 20.
    int top = -1;
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        // At 1280 wide the content is 1180 from x 50, and cards repeat every 400 (380 plus a 20
        // gap). The sample sits 12 pixels inside each card's left edge.
        const std::vector<int> rows = BannerRows(img, 50 + 400 * i + 12, kAccents[i]);
        ASSERT_FALSE(rows.empty());
        // The banner band should be about 74 rows high, give or take 3.
        EXPECT_NEAR(static_cast<double>(rows.size()), 74.0, 3.0);
        EXPECT_EQ(rows.back() - rows.front() + 1, static_cast<int>(rows.size()));  // one band
        if (top < 0) top = rows.front();
        EXPECT_EQ(rows.front(), top);  // one row of cards
        // Ten pixels left of each card is margin or gap, where no banner colour may appear.
        EXPECT_TRUE(BannerRows(img, 50 + 400 * i - 10, kAccents[i]).empty());  // nothing left of the card
    }
    // The dusk sky at the top and the meadow along the bottom.
    const std::vector<double> sky = img.Mean(0, 0, 40, 20);
    EXPECT_NEAR(sky[0], 0.03 * 255, 6.0);
    EXPECT_NEAR(sky[1], 0.05 * 255, 6.0);
    EXPECT_NEAR(sky[2], 0.09 * 255, 6.0);
    // The bottom 20 rows should be mostly green: more green than red by over 5, and more than
    // blue.
    const std::vector<double> ground = img.Mean(0, 700, 1280, 20);
    EXPECT_GT(ground[1], ground[0] + 5.0);
    EXPECT_GT(ground[1], ground[2]);
}

TEST_F(Home, NarrowWindowStacksTheCards)
{
    Start(560, 760);
    h.Frames(3);
    const Image img = Shoot("narrow.png");
    // At 560 wide the content is 500, below the 620 needed for two, so the cards stack. x 42 is 12
    // inside the left edge at 30.
    const std::vector<int> first = BannerRows(img, 42, kAccents[0]);
    const std::vector<int> second = BannerRows(img, 42, kAccents[1]);
    ASSERT_FALSE(first.empty());
    ASSERT_FALSE(second.empty());
    EXPECT_NEAR(second.front() - first.front(), 290 + 9, 2);  // card height and item spacing
}

TEST_F(Home, SameTimeDrawsTheSamePicture)
{
    Start(640, 360);
    h.Frames(1);
    // Sets the clock by hand and redraws only the background, so each picture depends on the time
    // alone: equal times must match exactly, and a different time must not.
    auto draw = [this](float t, const char* name) {
        h.App().time = t;
        h.App().DrawHomeBackground();
        h.App().SaveScreenshot((h / name).string());
        return qel::test::LoadPng(h / name);
    };
    const Image a = draw(3.0f, "a.png");
    const Image b = draw(3.0f, "b.png");
    const Image c = draw(3.5f, "c.png");
    ASSERT_FALSE(a.Empty());
    EXPECT_EQ(a.rgba, b.rgba);
    EXPECT_NE(a.rgba, c.rgba);
}

TEST_F(Home, PlayStartsThatScene)
{
    Start(1280, 720);
    h.Frames(3);
    const Image img = Shoot("home.png");
    // The second card's banner top gives the vertical origin of its buttons.
    const int bannerTop = BannerRows(img, 50 + 400 + 12, kAccents[1]).front();
    // PLAY of the second card: 18 units in, 228 units down, 46 high.
    h.Click(450.0f + 18.0f + 100.0f, static_cast<float>(bannerTop) + 228.0f + 23.0f);
    h.Frames(1);
    // currentScene is an index, so 1 is Green, and only that scene's OnEnter has run, once.
    EXPECT_EQ(h.App().currentScene, 1);
    EXPECT_EQ(scenes[1]->enters, 1);
    EXPECT_EQ(scenes[0]->enters, 0);
}

TEST_F(Home, QuitButtonAsksThenEndsTheProgram)
{
    Start(1280, 720);
    h.Frames(3);
    const Image img = Shoot("home.png");
    const int bannerTop = BannerRows(img, 62, kAccents[0]).front();
    // The three buttons below the cards: 170 wide, 10 apart, centred.
    const float buttonsY = static_cast<float>(bannerTop) + 290.0f + 9.0f + 18.0f + 9.0f + 22.0f;
    // With the middle button centred at 640, the next one is 170 + 10 further right, so this
    // clicks the third button.
    h.Click(640.0f + 180.0f, buttonsY);
    EXPECT_EQ(h.App().overlay, qel::Overlay::QuitConfirm);
    // The confirmation window is drawn on the following frames, so it can only be looked up after
    // them.
    h.Frames(2);
    const ImGuiWindow* quit = ImGui::FindWindowByName("##quit");
    ASSERT_NE(quit, nullptr);
    const ImVec2 pad = ImGui::GetStyle().WindowPadding;
    // Clicks 20 pixels in from the right and 22 up from the bottom of the window's padded inner
    // area, which hits the button in its lower-right corner.
    h.Click(quit->Pos.x + quit->Size.x - pad.x - 20.0f, quit->Pos.y + quit->Size.y - pad.y - 22.0f);
    EXPECT_FALSE(h.App().RunFrame());  // no scene to ask
}

} // namespace
