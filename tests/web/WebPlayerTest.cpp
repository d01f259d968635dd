// The web player page in headless Chromium (SwiftShader WebGL2), driven over
// the DevTools protocol: a page exported from a fixture project runs its
// game, and the page without a game says so.
#include "content/ProjectScaffold.h"
#include "content/WebExport.h"
#include "world/DefaultWorld.h"
#include "world/SceneFile.h"

#include "TestSupport.h"
#include "WebPage.h"

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;
using qel::test::PageLoad;
using qel::test::TempDir;

constexpr int kWidth = 1280;
constexpr int kHeight = 720;

class WebPlayer : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!qel::test::WebPlayerAvailable()) GTEST_SKIP() << "the web player page is not built in this build";
    }

    fs::path Screenshot() const { return m_Dir / "page.png"; }

    TempDir m_Dir;
};

TEST_F(WebPlayer, PageWithoutAGameSaysSo)
{
    const nlohmann::json report = qel::test::DrivePage(QEL_WEB_PLAYER_PAGE, Screenshot(), {"--until-status", "No game"});
    EXPECT_EQ(report.value("status", ""), "No game");
    EXPECT_FALSE(report.value("timedOut", true));
    EXPECT_TRUE(qel::test::PageErrors(report).empty()) << report.dump(2);
    // The message box is on screen: its panel is lighter than the page around it.
    const qel::test::Image shot = qel::test::LoadPng(Screenshot());
    ASSERT_EQ(shot.width, kWidth);
    EXPECT_GT(shot.Mean(kWidth / 2 - 100, kHeight / 2 - 20, 200, 40)[2], shot.Mean(0, 0, 100, 100)[2] + 10.0);
}

TEST_F(WebPlayer, ExportedFixtureProjectRunsInThePage)
{
    const fs::path project = m_Dir / "project";
    fs::create_directories(project / "Scripts");
    qel::test::WriteFile(project / "Scripts" / "Hello.lua", "print('hello from the web page')\n");

    qel::WebExportRequest request;
    request.sceneJson = qel::SceneToJson(qel::MakeDefaultWorld());
    request.projectFolder = project;
    request.outputPath = (m_Dir / "game.html").string();
    request.gameName = "TestWebGame";
    request.templateCandidates = {QEL_WEB_PLAYER_PAGE};
    const qel::WebExportReport exported = qel::ExportWebPage(request);
    ASSERT_TRUE(exported.ok) << exported.message;

    // A frame of the full level takes about a second in SwiftShader.
    constexpr int kFrames = 3;
    const nlohmann::json report =
        qel::test::DrivePage(request.outputPath, Screenshot(), {"--until-frames", std::to_string(kFrames)});
    EXPECT_FALSE(report.value("timedOut", true)) << report.dump(2);
    EXPECT_NE(report.value("status", "").find("frames drawn"), std::string::npos) << report.dump(2);
    EXPECT_GE(report["stats"].value("frames", 0), kFrames);
    EXPECT_TRUE(qel::test::PageErrors(report).empty()) << report.dump(2);
    EXPECT_TRUE(qel::test::ConsoleHas(report, "Playing: TestWebGame")) << report.dump(2);

    // The level is drawn: sky above the horizon, grass-covered ground below.
    const qel::test::Image shot = qel::test::LoadPng(Screenshot());
    ASSERT_EQ(shot.width, kWidth);
    ASSERT_EQ(shot.height, kHeight);
    const std::vector<double> sky = shot.Mean(0, kHeight / 8, kWidth, kHeight / 8);
    const std::vector<double> ground = shot.Mean(0, kHeight * 7 / 8, kWidth, kHeight / 8);
    EXPECT_GT(sky[2], sky[0] + 30.0) << "the sky should be blue";
    EXPECT_GT(ground[1], ground[2] + 20.0) << "the ground should be green";
    EXPECT_GT(ground[1], ground[0]) << "the ground should be green";
}

TEST_F(WebPlayer, StarterProjectRunsItsScriptsInThePage)
{
    const fs::path project = m_Dir / "project";
    qel::EnsureProjectScaffold(project.string());

    qel::WebExportRequest request;
    request.sceneJson = qel::test::ReadFile(project / "Levels" / "Main.qel");
    request.projectFolder = project;
    request.outputPath = (m_Dir / "starter.html").string();
    request.gameName = "Starter";
    request.templateCandidates = {QEL_WEB_PLAYER_PAGE};
    const qel::WebExportReport exported = qel::ExportWebPage(request);
    ASSERT_TRUE(exported.ok) << exported.message;

    const nlohmann::json report = qel::test::DrivePage(request.outputPath, Screenshot(), {"--until-frames", "2"});
    EXPECT_FALSE(report.value("timedOut", true)) << report.dump(2);
    EXPECT_TRUE(qel::test::PageErrors(report).empty()) << report.dump(2);
    // The Game Mode script's print reaches the page's console.
    EXPECT_TRUE(qel::test::ConsoleHas(report, "Level started with 5 coins")) << report.dump(2);
}

} // namespace
