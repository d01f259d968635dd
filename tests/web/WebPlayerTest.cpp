// The web player page in headless Chromium (SwiftShader WebGL2), driven over
// the DevTools protocol by drive_page.js: a page exported from a fixture
// project runs its game, and the page without a game says so.
#include "content/WebExport.h"
#include "world/DefaultWorld.h"
#include "world/SceneFile.h"

#include "TestSupport.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;
using qel::test::ProgramRun;
using qel::test::TempDir;
using qel::test::WriteFile;

constexpr const char* kNode = "/usr/bin/node";
constexpr int kWidth = 1280;
constexpr int kHeight = 720;
// Seconds the driver waits for the page; the runner's own limit is above it.
constexpr int kPageTimeout = 150;
constexpr int kRunTimeout = kPageTimeout + 60;

struct PageRun
{
    nlohmann::json report;  // status, console, exceptions, log, stats, timedOut
    fs::path screenshot;
};

class WebPlayer : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!fs::is_regular_file(QEL_WEB_PLAYER_PAGE) || !fs::exists(kNode) || !fs::exists("/usr/bin/chromium"))
            GTEST_SKIP() << "the web player page is not built in this build";
    }

    // Loads page until the condition ("--until-frames N" or "--until-status T").
    PageRun Drive(const fs::path& page, const std::string& untilKey, const std::string& untilValue)
    {
        PageRun run;
        run.screenshot = m_Dir / "page.png";
        ProgramRun driver(kNode);
        driver.Arg(QEL_WEB_DRIVER).Arg("--page").Arg(page.string()).Arg("--screenshot").Arg(run.screenshot.string());
        driver.Arg("--width").Arg(std::to_string(kWidth)).Arg("--height").Arg(std::to_string(kHeight));
        driver.Arg(untilKey).Arg(untilValue).Arg("--timeout").Arg(std::to_string(kPageTimeout));
        const qel::test::RunResult result = driver.Run(kRunTimeout);
        EXPECT_EQ(result.exitCode, 0) << result.err;
        run.report = nlohmann::json::parse(result.out, nullptr, false);
        EXPECT_FALSE(run.report.is_discarded()) << result.out << result.err;
        return run;
    }

    // Exceptions, and console lines or browser log entries that report an
    // error: the engine's "[Qel][error]" lines and the browser's WebGL errors.
    static std::vector<std::string> Errors(const nlohmann::json& report)
    {
        const auto isError = [](const std::string& level, const std::string& text) {
            return level == "error" || text.find("[Qel][error]") != std::string::npos ||
                   text.find("WebGL:") != std::string::npos || text.find("GL_INVALID") != std::string::npos;
        };
        std::vector<std::string> errors;
        for (const auto& e : report.value("exceptions", nlohmann::json::array())) errors.push_back(e.dump());
        for (const auto& entry : report.value("log", nlohmann::json::array()))
            if (isError(entry.value("level", ""), entry.value("text", ""))) errors.push_back(entry.value("text", ""));
        for (const auto& line : report.value("console", nlohmann::json::array()))
            if (isError(line.value("type", ""), line.value("text", ""))) errors.push_back(line.value("text", ""));
        return errors;
    }

    static bool ConsoleHas(const nlohmann::json& report, const std::string& needle)
    {
        for (const auto& line : report.value("console", nlohmann::json::array()))
            if (line.value("text", "").find(needle) != std::string::npos) return true;
        return false;
    }

    TempDir m_Dir;
};

TEST_F(WebPlayer, PageWithoutAGameSaysSo)
{
    const PageRun run = Drive(QEL_WEB_PLAYER_PAGE, "--until-status", "No game");
    EXPECT_EQ(run.report.value("status", ""), "No game");
    EXPECT_FALSE(run.report.value("timedOut", true));
    EXPECT_TRUE(Errors(run.report).empty()) << run.report.dump(2);
    // The message box is on screen: its panel is lighter than the page around it.
    const qel::test::Image shot = qel::test::LoadPng(run.screenshot);
    ASSERT_EQ(shot.width, kWidth);
    EXPECT_GT(shot.Mean(kWidth / 2 - 100, kHeight / 2 - 20, 200, 40)[2], shot.Mean(0, 0, 100, 100)[2] + 10.0);
}

TEST_F(WebPlayer, ExportedFixtureProjectRunsInThePage)
{
    const fs::path project = m_Dir / "project";
    fs::create_directories(project / "Scripts");
    WriteFile(project / "Scripts" / "Hello.lua", "print('hello from the web page')\n");

    qel::WebExportRequest request;
    request.sceneJson = qel::SceneToJson(qel::MakeDefaultWorld());
    request.projectFolder = project;
    request.outputPath = (m_Dir / "game.html").string();
    request.gameName = "TestWebGame";
    request.templateCandidates = {QEL_WEB_PLAYER_PAGE};
    const qel::WebExportReport export_ = qel::ExportWebPage(request);
    ASSERT_TRUE(export_.ok) << export_.message;

    constexpr int kFrames = 5;
    const PageRun run = Drive(request.outputPath, "--until-frames", std::to_string(kFrames));
    EXPECT_FALSE(run.report.value("timedOut", true)) << run.report.dump(2);
    EXPECT_NE(run.report.value("status", "").find("frames drawn"), std::string::npos) << run.report.dump(2);
    EXPECT_GE(run.report["stats"].value("frames", 0), kFrames);
    EXPECT_TRUE(Errors(run.report).empty()) << run.report.dump(2);
    EXPECT_TRUE(ConsoleHas(run.report, "Playing: TestWebGame")) << run.report.dump(2);
}

} // namespace
