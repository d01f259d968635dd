// The probe game (tests/support/ProbeGame.h) as the player gets it: the
// exported game folder and the web page each run it twice with the same
// saved data, and both print the probe's lines, the second run reading back
// the first one's counter.
#include "content/GameExport.h"

#include "ProbeGame.h"
#include "TestSupport.h"
#include "WebPage.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Enough for the probe's 1.3 s of game time when frames are as short as 2 ms
// (under Xvfb they take 10 to 30).
constexpr int kGameFrames = 600;
// The page draws at most 60 frames a second.
constexpr int kPageFrames = 150;

// The page's console as text, a line each.
std::string PageConsole(const nlohmann::json& report)
{
    std::string text;
    for (const auto& line : report.value("console", nlohmann::json::array())) text += line.value("text", "") + "\n";
    return text;
}

class WebProbe : public ::testing::Test
{
protected:
    void SetUp() override { scene = qel::test::WriteProbeGame(project); }

    qel::test::TempDir dir;
    fs::path project = dir / "project";
    std::string scene;
};

TEST_F(WebProbe, ExportedFolderPrintsTheProbesLinesAndReadsBackItsCounter)
{
    testing::internal::CaptureStdout();
    const qel::GameExportResult exported =
        qel::ExportGameFolder(scene, project.string(), (dir / "Probe").string(), "Probe", QEL_ENGINE_EXE);
    testing::internal::GetCapturedStdout();
    ASSERT_TRUE(exported.ok) << exported.message;
    for (const int run : {1, 2}) {
        qel::test::ProgramRun game((dir / "Probe" / "Probe").string());
        game.Env("XDG_DATA_HOME", (dir / "data").string());
        game.Arg("--size").Arg("320x180").Arg("--frames").Arg(std::to_string(kGameFrames));
        const qel::test::RunResult played = game.Run();
        EXPECT_EQ(played.exitCode, 0) << played.err;
        EXPECT_EQ(qel::test::ProbeLinesIn(played.out), qel::test::ProbeGameLines(run)) << played.out << played.err;
    }
}

TEST_F(WebProbe, PagePrintsTheProbesLinesAndReadsBackItsCounterInTheSameProfile)
{
    if (!qel::test::WebPlayerAvailable()) GTEST_SKIP() << "the web player page is not built in this build";
    const fs::path page = dir / "probe.html";
    ASSERT_TRUE(qel::test::ExportPage(scene, project, page, "Probe"));

    qel::test::PageLoad load{"--until-frames", std::to_string(kPageFrames)};
    load.width = 320;
    load.height = 180;
    load.profile = (dir / "profile").string();
    for (const int run : {1, 2}) {
        const nlohmann::json report = qel::test::DrivePage(page, {}, load);
        EXPECT_FALSE(report.value("timedOut", true)) << report.dump(2);
        EXPECT_TRUE(qel::test::PageErrors(report).empty()) << report.dump(2);
        EXPECT_EQ(qel::test::ProbeLinesIn(PageConsole(report)), qel::test::ProbeGameLines(run)) << report.dump(2);
    }
}

} // namespace
