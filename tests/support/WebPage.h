// Loading a web page in headless Chromium (WebGL2 on SwiftShader or llvmpipe)
// through tests/web/drive_page.js: its status element, console lines, browser
// log entries, exceptions, the player's frame figures and a screenshot; and
// the lines a level's scripts print natively, for a page to match.
#pragma once

#include "world/World.h"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <string>
#include <vector>

namespace qel::test {

struct PageLoad
{
    std::string until;  // "--until-frames" or "--until-status"
    std::string value;  // the frame count or the status text
    int width = 1280;
    int height = 720;
    int timeoutSeconds = 480;  // holds for a frame or two of a full level on a 2-core machine three times busier
    std::string resize{};                // "WxH": the window's size once the condition holds
    std::vector<std::string> presses{};  // keys pressed after that, such as "F1"
    std::vector<std::string> holds{};    // then keys held with their repeats, "KEY:SECONDS" such as "W:3"
    std::vector<std::string> evals{};    // evaluated on the page once loaded: the report's "evals"
    std::string renderer{};              // "llvmpipe" or "swiftshader"; empty: the driver's default (SwiftShader)
    std::string beforeLoad{};            // a script run in the page before its own
    std::string profile{};               // the browser's profile folder, kept for the next load; empty: a fresh one
};

// True when this build made the web player page and node and chromium are installed.
bool WebPlayerAvailable();

// The driver's report ({status, console, exceptions, log, stats, evals, timedOut});
// a discarded value when the driver failed (the test is failed too). An
// empty screenshot path takes none: on a busy machine a capture waits for a
// whole frame of the level.
nlohmann::json DrivePage(const std::filesystem::path& page, const std::filesystem::path& screenshot,
                         const PageLoad& load);

// Exceptions, and console lines or log entries that report an error: the
// engine's "[Qel][error]" lines and the browser's WebGL errors.
std::vector<std::string> PageErrors(const nlohmann::json& report);

bool ConsoleHas(const nlohmann::json& report, const std::string& needle);
// The page's console lines that hold prefix, from it on, in order.
std::vector<std::string> PageLinesFrom(const nlohmann::json& report, const std::string& prefix);
// The lines starting with prefix that the native script host prints playing
// level, its scripts read from project, for frames frames at 60 a second
// (the audio service updated after each), for a page to match.
std::vector<std::string> NativeLinesFrom(World level, const std::filesystem::path& project, int frames,
                                         const std::string& prefix);
// Exports level from project as page and drives it, small, for frames
// frames: the report. A failed export, the driver's time-out or an error
// on the page fails the test.
nlohmann::json PlayLevelInPage(const World& level, const std::filesystem::path& project,
                               const std::filesystem::path& page, int frames);

// Exports the level from project as the page `output` of gameName; false,
// with the test failed, when it cannot.
bool ExportPage(const std::string& sceneJson, const std::filesystem::path& project,
                const std::filesystem::path& output, const std::string& gameName);

} // namespace qel::test
