// The menus and overlays: their choices, and real frames of the application
// showing them, read back from screenshots and driven by clicks.
#include "app/AppMenus.h"
#include "core/UiTheme.h"

#include "AppHarness.h"

#include <glad/gl.h>
#include <GLFW/glfw3.h>
#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

using qel::test::AppHarness;
using qel::test::Image;

// Checks the frame-rate colour bands by their red channel. Rates of 55 and above keep red at 0.45.
// Any lower rate (54, 30, 29.9, 0) reads 1.0. The green checks after the loop then separate the
// amber band (54 gives 0.82) from the red band (29.9 gives 0.45).
TEST(AppMenus, FpsColourThresholds)
{
    struct Case
    {
        float fps;
        float red;
    };
    // The rates sit on both sides of each boundary: 55 against 54 for the upper cut, 30 against
    // 29.9 for the lower, and 0 as the floor.
    const Case cases[] = {{144.0f, 0.45f}, {55.0f, 0.45f}, {54.0f, 1.0f}, {30.0f, 1.0f}, {29.9f, 1.0f}, {0.0f, 1.0f}};
    for (const Case& c : cases) EXPECT_FLOAT_EQ(qel::FpsColor(c.fps).x, c.red) << c.fps;
    EXPECT_FLOAT_EQ(qel::FpsColor(54.0f).y, 0.82f);  // amber
    EXPECT_FLOAT_EQ(qel::FpsColor(29.9f).y, 0.45f);  // red
    EXPECT_FLOAT_EQ(qel::FpsColor(55.0f).y, 0.93f);  // teal
}

TEST(AppMenus, InterfaceSizeChoiceMatchesWithinOneHundredth)
{
    const std::pair<float, int> cases[] = {{0.85f, 0}, {1.0f, 1},  {1.25f, 2}, {1.5f, 3}, {1.75f, 4},
                                           {1.009f, 1}, {1.1f, -1}, {0.75f, -1}, {2.0f, -1}};
    for (const auto& [scale, choice] : cases) EXPECT_EQ(qel::UiScaleChoice(scale), choice) << scale;
}

// Fills the window with one colour so overlays can be measured against it.
class PaintScene : public qel::Scene
{
public:
    // SceneColor reads these to predict background pixels. The channels are on the 0..1 scale, so
    // 0.8 becomes 204 on the 0..255 scale of a screenshot.
    static constexpr float kColor[3] = {0.8f, 0.6f, 0.4f};

    const char* GetName() const override { return "Painter"; }
    const char* GetHowToPlayText() const override { return "Paint the walls."; }
    std::uint32_t GetAccentColor() const override { return 0xC04020; }
    // Clears the whole framebuffer every frame, so any pixel no overlay covers has exactly this
    // colour before dimming.
    void OnRender() override
    {
        glClearColor(kColor[0], kColor[1], kColor[2], 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    // Counts quality changes, so a test can see whether a settings reset reached the scene.
    void OnQualityChanged() override { ++qualityChanges; }
    // Counts the request and refuses it by returning false, so a quit leaves the application
    // running.
    bool OnCloseRequested() override
    {
        ++closeRequests;
        return false;
    }

    // Both counters start at zero for each scene. Start creates a new scene for every case, so
    // counts never carry over between cases.
    int qualityChanges = 0;
    int closeRequests = 0;
};

// The window size passed with --size. Sample positions such as kHeight / 2 and kWidth - 44 are
// computed from these two values.
constexpr int kWidth = 800;
constexpr int kHeight = 840;
// The largest difference per channel, on the 0..255 scale, that Near and ExpectMean accept. It
// absorbs rounding in blended colours.
constexpr double kTolerance = 6.0;

// Turns off the home screen so the added scene shows at once, and turns on the menus so the pause,
// help and settings overlays can open.
qel::AppConfig GameConfig()
{
    qel::AppConfig config;
    config.showHome = false;
    config.showMenus = true;
    return config;
}

// Appends "--size 800x840" to the test's own arguments, so every screenshot has the same
// dimensions.
std::vector<std::string> SizedArgs(std::vector<std::string> args)
{
    args.insert(args.end(), {"--size", std::to_string(kWidth) + "x" + std::to_string(kHeight)});
    return args;
}

// `top` at `alpha` over `under`, per channel on the 0..255 scale.
std::vector<double> Over(const double top[3], double alpha, const std::vector<double>& under)
{
    std::vector<double> out(3);
    // The usual "over" blend. For example, black at alpha 0.55 over a channel of 204 gives 204 *
    // 0.45 = 91.8.
    for (int i = 0; i < 3; ++i) out[i] = top[i] * alpha + under[i] * (1.0 - alpha);
    return out;
}

// The scene's colour after a black dim at dimAlpha. With dimAlpha 0 the result is the plain scene,
// (204, 153, 102).
std::vector<double> SceneColor(double dimAlpha)
{
    const std::vector<double> scene = {PaintScene::kColor[0] * 255.0, PaintScene::kColor[1] * 255.0,
                                       PaintScene::kColor[2] * 255.0};
    const double black[3] = {0.0, 0.0, 0.0};
    return Over(black, dimAlpha, scene);
}

// The theme's window background at `alpha` over `under`.
std::vector<double> PanelOver(double alpha, const std::vector<double>& under)
{
    // The background colour, on the 0..255 scale, that the tests expect from the theme's windows.
    const double windowBg[3] = {9.0, 26.0, 38.0};
    return Over(windowBg, alpha, under);
}

// Compares only the first three bytes (RGB). Each must be within kTolerance, and alpha is ignored.
bool Near(const std::uint8_t* px, const std::vector<double>& want)
{
    for (int i = 0; i < 3; ++i)
        if (std::fabs(px[i] - want[i]) > kTolerance) return false;
    return true;
}

void ExpectMean(const Image& img, int x, int y, int w, int h, const std::vector<double>& want, const char* what)
{
    // Averaging a block instead of reading one pixel absorbs anti-aliasing and noise.
    const std::vector<double> mean = img.Mean(x, y, w, h);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(mean[i], want[i], kTolerance) << what << " channel " << i;
}

// Left and right edges of the run of `color` pixels crossing the middle of row y.
std::pair<int, int> RunAcross(const Image& img, int y, const std::vector<double>& color)
{
    // Scans inward from each side for the first pixel of the colour. If no pixel matches, left
    // ends at width and right ends at 0, so right - left comes out negative.
    int left = 0;
    while (left < img.width && !Near(img.At(left, y), color)) ++left;
    int right = img.width - 1;
    while (right > 0 && !Near(img.At(right, y), color)) --right;
    // Returns a half-open range, so right - left is the number of pixels spanned. A run over
    // pixels 230..569 gives {230, 570}, which is a width of 340.
    return {left, right + 1};
}

ImRect WindowRect(const char* name)
{
    // Looks the window up in the current Dear ImGui context. A name with no window gives an empty
    // rectangle at the origin.
    const ImGuiWindow* w = ImGui::FindWindowByName(name);
    if (!w) return ImRect();
    return ImRect(w->Pos, ImVec2(w->Pos.x + w->Size.x, w->Pos.y + w->Size.y));
}

// Centre of a button in the last row of a panel, on the left or right half.
ImVec2 LastRowButton(const char* panel, float heightUnits, bool rightHalf)
{
    const ImRect r = WindowRect(panel);
    const ImVec2 pad = ImGui::GetStyle().WindowPadding;
    // heightUnits is the row height in UI units. Stepping half of it above the bottom padding
    // reaches the row's middle. At a unit of 1, a 42-unit row puts the point 21 pixels above the
    // padding.
    const float y = r.Max.y - pad.y - heightUnits * qel::UiUnit() * 0.5f;
    // A point 20 pixels inside the padded edge falls within the first or the last button, whatever
    // their widths.
    return ImVec2(rightHalf ? r.Max.x - pad.x - 20.0f : r.Min.x + pad.x + 20.0f, y);
}

// Just right of where the settings panel's controls begin.
float ControlColumnX()
{
    // Measures 190 UI units plus the padding plus 6 pixels from the panel's left edge, so the
    // column moves with the interface size.
    return WindowRect("##settings").Min.x + 190.0f * qel::UiUnit() + ImGui::GetStyle().WindowPadding.x + 6.0f;
}

// The height of the settings control `id`, found by moving the pointer down
// the control column until the control is hovered; -1 when it is not there.
float FindControl(AppHarness& h, const char* id)
{
    ImGuiWindow* panel = ImGui::FindWindowByName("##settings");
    if (!panel) return -1.0f;
    // The ID comes from the panel's own ID stack. It matches a control that was created with this
    // label directly inside the panel.
    const ImGuiID wanted = panel->GetID(id);
    const float x = ControlColumnX();
    // Walks the panel top to bottom in 6-pixel steps and returns the first height at which the
    // wanted control is reported as hovered.
    for (float y = panel->Pos.y; y < panel->Pos.y + panel->Size.y; y += 6.0f) {
        h.Hover(x, y);
        if (ImGui::GetCurrentContext()->HoveredId == wanted) return y;
    }
    return -1.0f;
}

class Overlays : public testing::Test
{
protected:
    // An optional settings text is written before start-up, so the application reads it when it
    // starts. The returned raw pointer stays usable only while the harness's application keeps the
    // scene.
    PaintScene* Start(std::vector<std::string> args, const std::string& settingsFile = "")
    {
        if (!settingsFile.empty()) qel::test::WriteFile(h / "qel_settings.ini", settingsFile);
        h.Start(GameConfig(), SizedArgs(std::move(args)));
        auto scene = std::make_unique<PaintScene>();
        PaintScene* raw = scene.get();
        h.Add(std::move(scene));
        return raw;
    }
    // Draws frames until the panel has settled, then shoots one.
    Image Shoot()
    {
        // Three frames let the panel settle before the request. One more frame lets the capture
        // happen, and then the PNG is read back.
        h.Frames(3);
        h.App().RequestScreenshot((h / "shot.png").string());
        h.Frames(1);
        return qel::test::LoadPng(h / "shot.png");
    }

    AppHarness h;
};

TEST_F(Overlays, PanelsAreCentredWithTheirWidthAndDimWhenPaused)
{
    struct Case
    {
        const char* ui;
        const char* settings;
        bool dimmed;
        float width;  // pixels
    };
    // Derives the unit at scale 1.25 from the font's real pixel size, so the expected widths
    // follow font rounding rather than an exact factor of 1.25.
    const float largeUnit = qel::UiFontPixelSize(18.0f, 0, 1.25f) / 18.0f;
    const Case cases[] = {
        {"pause", "", true, 340.0f},
        {"help", "", false, 560.0f},
        {"settings", "", false, 520.0f},
        {"pause", "ui_scale=1.25\n", true, 340.0f * largeUnit},
        {"settings", "ui_scale=1.25\n", false, 520.0f * largeUnit},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.ui) + " " + c.settings);
        Start({"--ui", c.ui}, c.settings);
        const Image img = Shoot();
        ASSERT_EQ(img.width, kWidth);

        // Pause dims the scene with black at 0.55. Help and settings leave it undimmed.
        const std::vector<double> around = SceneColor(c.dimmed ? 0.55 : 0.0);
        // Two samples lie outside any panel: a 40-pixel block on the left edge at mid-height, and
        // the top-right corner.
        ExpectMean(img, 4, kHeight / 2 - 20, 40, 40, around, "left of the panel");
        ExpectMean(img, kWidth - 44, 4, 40, 40, around, "top right corner");

        // Searches the middle row for the panel's background at 0.98 alpha over its surroundings.
        // The run must match the width within 2 pixels, and its centre must lie within 1.5 pixels
        // of x = 400.
        const auto [left, right] = RunAcross(img, kHeight / 2, PanelOver(0.98, around));
        EXPECT_NEAR(right - left, c.width, 2.0f);
        EXPECT_NEAR((left + right) * 0.5f, kWidth * 0.5f, 1.5f);
    }
}

TEST_F(Overlays, CornerWindowsShowTheirBackground)
{
    struct Case
    {
        std::vector<std::string> args;
        const char* settings;
        bool bottom;
        double alpha;
    };
    // Each case gives the background alpha of its corner window. When both the counter and the
    // developer tools are on, the developer overlay's 0.7 is what appears.
    const Case cases[] = {
        {{}, "show_fps=1\n", false, 0.4},
        {{}, "dev_tools=1\n", false, 0.7},
        {{}, "", true, 0.35},                          // the "Esc  menu" hint
        {{}, "show_fps=1\ndev_tools=1\n", false, 0.7},  // developer overlay instead of the counter
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.settings);
        Start(c.args, c.settings);
        const Image img = Shoot();
        // Corner windows keep a 12-pixel margin. A point 8 pixels past that margin from the top or
        // bottom, and 4 pixels past it from the right, lands inside them.
        const int y = c.bottom ? kHeight - 12 - 8 : 12 + 8;
        EXPECT_TRUE(Near(img.At(kWidth - 12 - 4, y), PanelOver(c.alpha, SceneColor(0.0))));
        // Nothing outside the 12-pixel margin.
        EXPECT_TRUE(Near(img.At(kWidth - 6, y), SceneColor(0.0)));
    }
}

TEST_F(Overlays, SettingsRowsFollowTheMenus)
{
    // A game offers the developer tools; the editor (menus off) the welcome
    // tips instead, and shows no menu hint.
    for (const bool menus : {true, false}) {
        SCOPED_TRACE(menus);
        qel::AppConfig config = GameConfig();
        config.showMenus = menus;
        // Starts without the Overlays::Start helper, because the menus flag changes between cases.
        h.Start(config, SizedArgs({"--ui", "settings"}));
        h.Add(std::make_unique<PaintScene>());
        h.Frames(3);
        // A height of zero or more means the row was found. The developer row must exist exactly
        // when the menus are on, and the welcome row exactly when they are off.
        EXPECT_EQ(FindControl(h, "##dev") >= 0.0f, menus);
        EXPECT_EQ(FindControl(h, "##welcome") >= 0.0f, !menus);
        // Closes the overlay directly. Two frames then let the hint window be created or left out.
        h.App().overlay = qel::Overlay::None;
        h.Frames(2);
        EXPECT_EQ(ImGui::FindWindowByName("##hint") != nullptr, menus);
    }
}

TEST_F(Overlays, ResetToDefaultsWritesTheFileAndTellsTheSceneWhenQualityChanged)
{
    struct Case
    {
        const char* file;
        int qualityChanges;
    };
    // The first file sets quality=2, which differs from the default of 1, so the reset changes
    // quality once. The second file already holds quality=1, so the scene gets no call.
    const Case cases[] = {
        {"quality=2\nshow_fps=1\nmouse_sensitivity=4\nvsync=0\n", 1},
        {"quality=1\nshow_fps=1\n", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        PaintScene* scene = Start({"--ui", "settings"}, c.file);
        h.Frames(3);
        // Showing the overlay changes nothing: a sensitivity above the
        // slider's range but inside the file's stays as read.
        EXPECT_EQ(qel::test::ReadFile(h / "qel_settings.ini"), c.file);
        // Expects 4 for the file that sets sensitivity to 4, and the default 1 for the file that
        // has no sensitivity line.
        EXPECT_FLOAT_EQ(h.App().settings.mouseSensitivity, std::string(c.file).find("=4") != std::string::npos ? 4.0f : 1.0f);

        // Reset sits in the left half of the panel's 42-unit last row, and Done in the right half.
        const ImVec2 reset = LastRowButton("##settings", 42.0f, false);
        h.Click(reset.x, reset.y);
        // The reset writes every key in a fixed order, including keys the file never had, each at
        // its default value.
        EXPECT_EQ(qel::test::ReadFile(h / "qel_settings.ini"),
                  "fullscreen=0\nvsync=1\nquality=1\nmouse_sensitivity=1\nui_scale=1\nshow_fps=0\ndev_tools=0\n"
                  "show_welcome=1\nmusic_volume=1\neffects_volume=1\ncamera_shake=1\n");
        // The first file had vsync=0, so this also checks that the reset turns vsync back on for
        // the window.
        EXPECT_TRUE(h.App().window->IsVSync());
        EXPECT_EQ(scene->qualityChanges, c.qualityChanges);
        // Resetting leaves the overlay open. Only Done closes it.
        EXPECT_EQ(h.App().overlay, qel::Overlay::Settings);

        const ImVec2 done = LastRowButton("##settings", 42.0f, true);
        h.Click(done.x, done.y);
        EXPECT_EQ(h.App().overlay, qel::Overlay::None);
    }
}

TEST_F(Overlays, TypedSensitivityIsClampedToTheSlider)
{
    Start({"--ui", "settings"});
    h.Frames(3);
    const float x = ControlColumnX();
    const float y = FindControl(h, "##sens");
    ASSERT_GE(y, 0.0f);

    // Ctrl+click turns the slider into a text field; type 9 and Enter.
    h.Key(GLFW_KEY_LEFT_CONTROL, true);
    h.Click(x, y);
    h.Key(GLFW_KEY_LEFT_CONTROL, false);
    // Types 9, which is above the slider's range. The test expects the stored value to be clamped
    // to 3, and the saved file to show the same 3.
    h.Type("9");
    h.Frames(1);
    h.Key(GLFW_KEY_ENTER, true);
    h.Frames(1);
    h.Key(GLFW_KEY_ENTER, false);
    h.Frames(1);
    EXPECT_FLOAT_EQ(h.App().settings.mouseSensitivity, 3.0f);
    EXPECT_NE(qel::test::ReadFile(h / "qel_settings.ini").find("mouse_sensitivity=3\n"), std::string::npos);
}

TEST_F(Overlays, InterfaceSizeIsPickedFromItsListWithTwoClicks)
{
    // The game, the editor (menus off) and the home screen (no scene) all
    // show the same list.
    struct Case
    {
        const char* what;
        bool menus;
        bool home;
    };
    const Case cases[] = {{"game", true, false}, {"editor", false, false}, {"home screen", true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        qel::AppConfig config = GameConfig();
        config.showMenus = c.menus;
        config.showHome = c.home;
        // Empties the settings file, so each case starts at scale 1 whatever the previous case
        // saved.
        qel::test::WriteFile(h / "qel_settings.ini", "");
        h.Start(config, SizedArgs({"--ui", "settings"}));
        h.Add(std::make_unique<PaintScene>());
        h.Frames(3);
        const float unitBefore = qel::UiUnit();
        const float y = FindControl(h, "##ui");
        ASSERT_GE(y, 0.0f);
        h.Click(ControlColumnX(), y);
        h.Frames(2);

        // The list stays open; hover down it until "Large" is under the pointer.
        const ImGuiContext& g = *ImGui::GetCurrentContext();
        // The dropdown list is expected to be the only open popup.
        ASSERT_EQ(g.OpenPopupStack.Size, 1);
        ImGuiWindow* list = g.OpenPopupStack[0].Window;
        ASSERT_NE(list, nullptr);
        const ImGuiID large = list->GetID("Large");
        const float x = list->Pos.x + list->Size.x * 0.5f;
        float pick = -1.0f;
        // Steps 4 pixels at a time down the middle of the list and stops at the first height where
        // "Large" is hovered.
        for (float ly = list->Pos.y; ly < list->Pos.y + list->Size.y && pick < 0.0f; ly += 4.0f) {
            h.Hover(x, ly);
            if (g.HoveredId == large) pick = ly;
        }
        ASSERT_GE(pick, 0.0f);
        h.Click(x, pick);
        h.Frames(2);

        EXPECT_FLOAT_EQ(h.App().settings.uiScale, 1.25f);
        // The UI unit should grow with the chosen size. A tolerance of 0.1 allows for font-size
        // rounding.
        EXPECT_NEAR(qel::UiUnit(), unitBefore * 1.25f, 0.1f);
        EXPECT_NE(qel::test::ReadFile(h / "qel_settings.ini").find("ui_scale=1.25\n"), std::string::npos);
        // Picking an entry closes the list but keeps the settings overlay open.
        EXPECT_EQ(g.OpenPopupStack.Size, 0);
        EXPECT_EQ(h.App().overlay, qel::Overlay::Settings);
    }
}

TEST_F(Overlays, QuitToDesktopAsksTheScene)
{
    PaintScene* scene = Start({"--ui", "pause"});
    h.Frames(3);
    // Quit sits in the left half of the pause panel's last row, which is 46 units tall.
    const ImVec2 quit = LastRowButton("##pause", 46.0f, false);
    h.Click(quit.x, quit.y);
    h.Frames(1);
    EXPECT_EQ(scene->closeRequests, 1);  // it refused, so the game goes on
    EXPECT_TRUE(h.App().paused);
}

TEST_F(Overlays, HelpOnTheHomeScreenListsEveryScene)
{
    // Taller with three scenes listed than with the one current scene.
    auto helpHeight = [this](bool home) {
        qel::AppConfig config = GameConfig();
        config.showHome = home;
        h.Start(config, SizedArgs({"--ui", "help"}));
        // Three scenes are added in both runs. The home-screen help lists all three, while the
        // in-scene help shows only the current scene.
        for (int i = 0; i < 3; ++i) h.Add(std::make_unique<PaintScene>());
        h.Frames(3);
        return WindowRect("##help").GetHeight();
    };
    const float inScene = helpHeight(false);
    const float onHome = helpHeight(true);
    EXPECT_GT(inScene, 100.0f);
    // Listing two more scenes must add at least 60 pixels of height.
    EXPECT_GT(onHome, inScene + 60.0f);
}

} // namespace
