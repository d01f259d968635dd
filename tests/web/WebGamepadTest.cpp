// The page's gamepad: a fake navigator.getGamepads serves the recorded pad
// play of the native game's test, frame by frame, as a pad with the
// browser's standard mapping; the page gives the same results.
#include "content/WebExport.h"

#include "PadPlay.h"
#include "TestSupport.h"
#include "WebPage.h"

#include <gtest/gtest.h>

#include <string>

namespace {

namespace fs = std::filesystem;

TEST(WebGamepad, TheRecordedPadPlaysAsInTheNativeGame)
{
    if (!qel::test::WebPlayerAvailable()) GTEST_SKIP() << "the web player page is not built in this build";
    qel::test::TempDir dir;
    const fs::path project = dir / "project";
    qel::test::WriteFile(project / qel::test::kPadPlayProbePath, qel::test::PadPlayProbe());

    qel::WebExportRequest request;
    request.sceneJson = qel::test::PadPlayLevel();
    request.projectFolder = project;
    request.outputPath = (dir / "pad.html").string();
    request.gameName = "PadGame";
    request.templateCandidates = {QEL_WEB_PLAYER_PAGE};
    const qel::WebExportReport exported = qel::ExportWebPage(request);
    ASSERT_TRUE(exported.ok) << exported.message;

    const std::string padName = "Fake Pad (STANDARD GAMEPAD)";
    qel::test::PageLoad load{"--until-frames", std::to_string(qel::test::kPadPlayFrames)};
    load.width = 480;
    load.height = 270;
    load.beforeLoad = qel::test::PadPlayFakeGamepads(padName);
    const nlohmann::json report = qel::test::DrivePage(request.outputPath, {}, load);
    EXPECT_FALSE(report.value("timedOut", true)) << report.dump(2);
    EXPECT_TRUE(qel::test::PageErrors(report).empty()) << report.dump(2);
    std::string console;
    for (const auto& line : report.value("console", nlohmann::json::array()))
        console += line.value("text", "") + "\n";
    qel::test::ExpectPadPlay(console, padName);
}

} // namespace
