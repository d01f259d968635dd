// The web player page's keys as a keyboard gives them: W held for three
// seconds with the browser's auto-repeats queued behind slow frames stops
// the player by the frame after the one that takes its release.
#include "content/WebExport.h"
#include "world/SceneFile.h"
#include "world/World.h"

#include "TestSupport.h"
#include "WalkProbe.h"
#include "WebPage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

TEST(WebPlayerInput, AHeldKeyStopsThePlayerByTheFrameAfterItsRelease)
{
    if (!qel::test::WebPlayerAvailable()) GTEST_SKIP() << "the web player page is not built in this build";
    qel::test::TempDir dir;
    const fs::path project = dir / "project";
    qel::test::WriteFile(project / "Scripts" / "Probe.lua", qel::test::WalkProbeScript(true, true));
    qel::WebExportRequest request;
    request.sceneJson = qel::SceneToJson(qel::test::FlatWalkLevel("Scripts/Probe.lua"));
    request.projectFolder = project;
    request.outputPath = (dir / "walk.html").string();
    request.gameName = "Walk";
    request.templateCandidates = {QEL_WEB_PLAYER_PAGE};
    const qel::WebExportReport exported = qel::ExportWebPage(request);
    ASSERT_TRUE(exported.ok) << exported.message;

    qel::test::PageLoad load{"--until-frames", "3"};
    load.width = 640;
    load.height = 360;
    load.holds = {"W:3"};
    const nlohmann::json report = qel::test::DrivePage(request.outputPath, {}, load);
    ASSERT_FALSE(report.value("timedOut", true)) << report.dump(2);
    EXPECT_TRUE(qel::test::PageErrors(report).empty()) << report.dump(2);

    std::vector<std::string> lines;
    for (const nlohmann::json& line : report["console"]) lines.push_back(line.value("text", ""));
    const std::vector<qel::test::WalkStep> steps = qel::test::WalkSteps(lines);
    std::size_t firstDown = 0;
    while (firstDown < steps.size() && !steps[firstDown].down) ++firstDown;
    ASSERT_LT(firstDown, steps.size()) << report.dump(2);
    std::size_t up = firstDown;
    while (up < steps.size() && steps[up].down) ++up;
    // The driver looked a few frames after the release: it had been taken.
    ASSERT_LT(up, steps.size()) << "the release was not taken\n" << report.dump(2);
    // The hold walked the player from where he stood before it: on a busy
    // machine the page may draw only one frame in its three seconds, and that
    // frame's line already shows its step.
    const qel::test::WalkStep& before = steps[firstDown > 0 ? firstDown - 1 : firstDown];
    EXPECT_GT(std::hypot(steps[up].x - before.x, steps[up].z - before.z), 0.0) << report.dump(2);
    for (std::size_t i = up; i < steps.size(); ++i)
        EXPECT_LE(steps[i].frame, steps[up].frame + 1) << "moved after the release\n" << report.dump(2);
}

} // namespace
