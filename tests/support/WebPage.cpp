// The DevTools driver run as a sandboxed program.
#include "WebPage.h"

#include "content/WebExport.h"
#include "gameplay/ConsoleLog.h"
#include "gameplay/PlayRuntime.h"
#include "scripting/ScriptRuntime.h"
#include "services/Audio.h"
#include "world/SceneFile.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

namespace qel::test {

namespace {

// The driver and browser are looked for only at these fixed paths, and WebPlayerAvailable reports
// false when either is missing.
constexpr const char* kNode = "/usr/bin/node";
constexpr const char* kChromium = "/usr/bin/chromium";
// The runner's own limit stays above the driver's.
constexpr int kRunnerGraceSeconds = 60;

} // namespace

bool WebPlayerAvailable()
{
    // All three must be present: the built page as a regular file, node and chromium only as
    // existing paths.
    return std::filesystem::is_regular_file(QEL_WEB_PLAYER_PAGE) && std::filesystem::exists(kNode) &&
           std::filesystem::exists(kChromium);
}

nlohmann::json DrivePage(const std::filesystem::path& page, const std::filesystem::path& screenshot,
                         const PageLoad& load)
{
    // The driver script is node's first argument, and every option after it is a flag followed by
    // its value; each list item gets its own flag, so presses {"F1", "F2"} pass "--press F1
    // --press F2".
    ProgramRun driver(kNode);
    driver.Arg(QEL_WEB_DRIVER).Arg("--page").Arg(page.string());
    if (!screenshot.empty()) driver.Arg("--screenshot").Arg(screenshot.string());
    driver.Arg("--width").Arg(std::to_string(load.width)).Arg("--height").Arg(std::to_string(load.height));
    // `until` is itself the flag and `value` its argument, so a load of {"--until-frames", "3"}
    // passes "--until-frames 3".
    driver.Arg(load.until).Arg(load.value).Arg("--timeout").Arg(std::to_string(load.timeoutSeconds));
    if (!load.resize.empty()) driver.Arg("--resize").Arg(load.resize);
    for (const std::string& key : load.presses) driver.Arg("--press").Arg(key);
    for (const std::string& hold : load.holds) driver.Arg("--hold").Arg(hold);
    for (const std::string& expression : load.evals) driver.Arg("--eval").Arg(expression);
    if (!load.renderer.empty()) driver.Arg("--renderer").Arg(load.renderer);
    if (!load.beforeLoad.empty()) driver.Arg("--before-load").Arg(load.beforeLoad);
    if (!load.profile.empty()) driver.Arg("--profile").Arg(load.profile);
    // The runner waits 60 seconds past the driver's own time-out (540 with the default 480), so
    // the driver can still report a time-out before it is killed.
    const RunResult result = driver.Run(load.timeoutSeconds + kRunnerGraceSeconds);
    EXPECT_EQ(result.exitCode, 0) << result.err;
    // Parsed without exceptions: empty or malformed output gives a discarded value, which is
    // returned after the test is marked failed.
    nlohmann::json report = nlohmann::json::parse(result.out, nullptr, false);
    EXPECT_FALSE(report.is_discarded()) << result.out << result.err;
    return report;
}

std::vector<std::string> PageErrors(const nlohmann::json& report)
{
    // A line is an error when its level says so, or when its text carries the engine's error tag
    // or a WebGL message at any level.
    const auto isError = [](const std::string& level, const std::string& text) {
        return level == "error" || text.find("[Qel][error]") != std::string::npos ||
               text.find("WebGL:") != std::string::npos || text.find("GL_INVALID") != std::string::npos;
    };
    std::vector<std::string> errors;
    // A discarded or non-object report has nothing to read, so the list stays empty.
    if (!report.is_object()) return errors;
    // Each exception is kept whole, as its JSON text.
    for (const auto& e : report.value("exceptions", nlohmann::json::array())) errors.push_back(e.dump());
    // Log entries name their level "level", console lines name theirs "type"; both go through the
    // same test.
    for (const auto& entry : report.value("log", nlohmann::json::array()))
        if (isError(entry.value("level", ""), entry.value("text", ""))) errors.push_back(entry.value("text", ""));
    for (const auto& line : report.value("console", nlohmann::json::array()))
        if (isError(line.value("type", ""), line.value("text", ""))) errors.push_back(line.value("text", ""));
    return errors;
}

bool ConsoleHas(const nlohmann::json& report, const std::string& needle)
{
    if (!report.is_object()) return false;
    for (const auto& line : report.value("console", nlohmann::json::array()))
        if (line.value("text", "").find(needle) != std::string::npos) return true;
    return false;
}

std::vector<std::string> PageLinesFrom(const nlohmann::json& report, const std::string& prefix)
{
    std::vector<std::string> lines;
    if (!report.is_object()) return lines;
    for (const auto& line : report.value("console", nlohmann::json::array())) {
        const std::string text = line.value("text", "");
        // The line is kept from its first match of prefix onward, so "[page] probe 1" with prefix
        // "probe " becomes "probe 1".
        const std::size_t at = text.find(prefix);
        if (at != std::string::npos) lines.push_back(text.substr(at));
    }
    return lines;
}

std::vector<std::string> NativeLinesFrom(World level, const std::filesystem::path& project, int frames,
                                         const std::string& prefix)
{
    // Cleared both before and after, so only this run's lines are read and none are left for the
    // next test.
    ClearConsole();
    PlayRuntime play;
    ScriptRuntime host;
    host.Start(&level, &play, project.u8string(), "Main");
    for (int i = 0; i < frames; ++i) {
        // A fixed step of 1/60 s, so 120 frames are two seconds of play time however long they
        // take to run.
        host.Update(1.0f / 60.0f);
        Audio::Update();
    }
    host.Stop();
    std::vector<std::string> lines;
    for (const ConsoleEntry& entry : ConsoleEntries())
        if (entry.text.rfind(prefix, 0) == 0) lines.push_back(entry.text);
    ClearConsole();
    return lines;
}

nlohmann::json PlayLevelInPage(const World& level, const std::filesystem::path& project,
                               const std::filesystem::path& page, int frames)
{
    constexpr int kWidth = 320;
    constexpr int kHeight = 180;
    // On a failed export the result is a null JSON value; ExportPage has already failed the test.
    // The page's stem names the game, "walk.html" giving "walk".
    if (!ExportPage(SceneToJson(level), project, page, page.stem().string())) return {};
    PageLoad load{"--until-frames", std::to_string(frames)};
    load.width = kWidth;
    load.height = kHeight;
    const nlohmann::json report = DrivePage(page, {}, load);
    // A report without "timedOut", such as a discarded one, counts as timed out here.
    EXPECT_FALSE(report.value("timedOut", true)) << report.dump(2);
    EXPECT_TRUE(PageErrors(report).empty()) << report.dump(2);
    return report;
}

bool ExportPage(const std::string& sceneJson, const std::filesystem::path& project, const std::filesystem::path& output,
                const std::string& gameName)
{
    WebExportRequest request;
    request.sceneJson = sceneJson;
    request.projectFolder = project;
    request.outputPath = output.string();
    request.gameName = gameName;
    // The built player page is the only template offered.
    request.templateCandidates = {QEL_WEB_PLAYER_PAGE};
    const WebExportReport exported = ExportWebPage(request);
    EXPECT_TRUE(exported.ok) << exported.message;
    return exported.ok;
}

} // namespace qel::test
