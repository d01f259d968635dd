// Labels and bars as an exported game draws them, read back from its
// screenshots: the HUD's size at any window size and interface scale,
// labels at their place, colour and alignment, bars filled to their
// fraction, and the guide's air gauge.
#include "GameFolder.h"
#include "HudLooks.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using qel::test::GameFolder;
using qel::test::GuideBlock;
using qel::test::Image;
using qel::test::ProgramRun;

// Frames before the screenshot: the scripts have drawn a few.
constexpr const char* kFrames = "6";

struct Shot
{
    qel::test::RunResult run;
    Image image;
};

// The game played in a window of width x height with these settings, and its last frame.
Shot PlayAndShoot(const GameFolder& game, int width, int height, const std::string& settings = "")
{
    ProgramRun run((game.dir / qel::test::kGameExeName).string());
    if (!settings.empty()) qel::test::WriteFile(run.Cwd() / "qel_settings.ini", settings);
    Shot shot;
    shot.run = run.Arg("--size")
                   .Arg(std::to_string(width) + "x" + std::to_string(height))
                   .Arg("--frames")
                   .Arg(kFrames)
                   .Arg("--screenshot")
                   .Arg("shot.png")
                   .Run();
    EXPECT_EQ(shot.run.exitCode, 0) << shot.run.err;
    shot.image = qel::test::LoadPng(run.Cwd() / "shot.png");
    EXPECT_EQ(shot.image.width, width);
    return shot;
}

TEST(HudLooksProgram, HudSizeIsTheWindowInHudUnitsAtAnyWindowSizeAndScale)
{
    struct Case
    {
        int width, height;
        const char* settings;
        const char* expected;
    };
    const Case cases[] = {{800, 600, "", "HUD 800 x 600"},
                          {1000, 500, "", "HUD 1000 x 500"},
                          {1200, 900, "ui_scale=1.5\n", "HUD 800 x 600"},
                          {1000, 500, "ui_scale=2\n", "HUD 500 x 250"}};
    GameFolder game(qel::test::kHudLooksScript);
    for (const Case& c : cases) {
        const Shot shot = PlayAndShoot(game, c.width, c.height, c.settings);
        EXPECT_EQ(qel::test::LastLineFrom(shot.run.out, "HUD "), c.expected)
            << c.width << " x " << c.height << " " << c.settings;
    }
}

TEST(HudLooksProgram, LabelsAndBarsLieWhereTheScriptPutsThemAtAnyScale)
{
    struct Case
    {
        int width, height;
        const char* settings;
        double scale;
    };
    const Case cases[] = {{800, 600, "", 1.0}, {1200, 900, "ui_scale=1.5\n", 1.5}};
    GameFolder game(qel::test::kHudLooksScript);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scale);
        const Shot shot = PlayAndShoot(game, c.width, c.height, c.settings);
        qel::test::ExpectHudLooks(shot.image, c.scale);
    }
}

TEST(HudLooksProgram, TheGuidesAirGaugeShowsAFullBarUnderItsCentredTitle)
{
    GameFolder game(GuideBlock("local Air = {}"));
    qel::test::ExpectFullAirGauge(PlayAndShoot(game, 800, 600).image);
}

}  // namespace
