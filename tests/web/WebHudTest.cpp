// Labels and bars on the web player page: the same script draws the same
// HUD there as in the exported game (tests/editor/gameplay), and the
// guide's air gauge shows.
#include "content/WebExport.h"
#include "world/SceneFile.h"
#include "world/World.h"

#include "../editor/content/GuideBlocks.h"
#include "HudLooks.h"
#include "TestSupport.h"
#include "WalkProbe.h"
#include "WebPage.h"

#include <gtest/gtest.h>

#include <string>

namespace {

namespace fs = std::filesystem;

TEST(WebHud, HudSizeLabelsAndBarsDrawAsInTheGame)
{
    if (!qel::test::WebPlayerAvailable()) GTEST_SKIP() << "the web player page is not built in this build";
    qel::test::TempDir dir;
    const fs::path project = dir / "project";
    // The guide's air gauge script is the Game Mode that FlatWalkLevel plays.
    qel::test::WriteFile(project / "Scripts" / "Air.lua", qel::test::GuideBlock("local Air = {}"));
    qel::test::WriteFile(project / "Scripts" / "Looks.lua", qel::test::kHudLooksScript);
    qel::World level = qel::test::FlatWalkLevel("Scripts/Air.lua");
    // A second object runs the HUD looks script beside the Game Mode.
    level.CreateEntity("Looks")->script = "Scripts/Looks.lua";
    qel::WebExportRequest request;
    request.sceneJson = qel::SceneToJson(level);
    request.projectFolder = project;
    request.outputPath = (dir / "hud.html").string();
    request.gameName = "Hud";
    request.templateCandidates = {QEL_WEB_PLAYER_PAGE};
    const qel::WebExportReport exported = qel::ExportWebPage(request);
    ASSERT_TRUE(exported.ok) << exported.message;

    // Three frames at 800 by 600, the size the HUD line below must report.
    qel::test::PageLoad load{"--until-frames", "3"};
    load.width = 800;
    load.height = 600;
    const fs::path shot = dir / "page.png";
    const nlohmann::json report = qel::test::DrivePage(request.outputPath, shot, load);
    // A time-out stops the test here, since the console and the screenshot would then be
    // incomplete.
    ASSERT_FALSE(report.value("timedOut", true)) << report.dump(2);
    EXPECT_TRUE(qel::test::PageErrors(report).empty()) << report.dump(2);

    std::string out;
    // The console lines are joined one per line so LastLineFrom can pick the last "HUD " line.
    for (const nlohmann::json& line : report["console"]) out += line.value("text", "") + "\n";
    // The script prints the HUD size it sees, which must be the page's window size.
    EXPECT_EQ(qel::test::LastLineFrom(out, "HUD "), "HUD 800 x 600") << report.dump(2);
    const qel::test::Image image = qel::test::LoadPng(shot);
    ASSERT_EQ(image.width, 800);
    // Both checks read the screenshot's pixels, the labels and bars first, then the full air
    // gauge.
    qel::test::ExpectHudLooks(image, 1.0);
    qel::test::ExpectFullAirGauge(image);
}

}  // namespace
