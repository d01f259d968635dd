// Timers and tweens in the web player page: a probe level whose script uses
// Qel.After, Qel.Every, Cancel, Qel.LevelTime, MoveTo and ScaleTo prints the
// same lines, in the same order, as the native game's script host.
#include "gameplay/ConsoleLog.h"
#include "gameplay/PlayRuntime.h"
#include "scripting/ScriptRuntime.h"
#include "world/SceneFile.h"
#include "world/World.h"

#include "TestSupport.h"
#include "WebPage.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Its lines do not depend on the frames' lengths, only on their order: the
// tween is looked at once the timers are done.
constexpr const char* kProbe = R"(local P = {}
function P:Start()
    print('probe: level time ' .. Qel.LevelTime())
    local n = 0
    local every
    every = Qel.Every(0, function()
        n = n + 1
        print('probe: every ' .. n)
        if n == 3 then every:Cancel() self.cancelled = true print('probe: every cancelled') end
    end)
    Qel.After(0, function() print('probe: cancelled timer fired') end):Cancel()
    Qel.After(0, function()
        print('probe: after fired')
        Qel.After(0, function() print('probe: inner fired') end)
    end)
    self.entity:MoveTo(1, 2, 3, 0.05, 'inout')
    self.entity:ScaleTo(2, 0.05, 'out')
end
function P:Update()
    if self.done or not self.cancelled then return end
    local x, y, z = self.entity:GetPosition()
    local s = self.entity:GetScale()
    if x == 1 and y == 2 and z == 3 and s == 2 then
        self.done = true
        print(string.format('probe: tween done at %.2f %.2f %.2f scale %.2f', x, y, z, s))
    end
end
return P
)";

constexpr int kPageFrames = 12;

qel::World ProbeLevel()
{
    qel::World level;
    level.CreateEntity("Probe")->script = "Scripts/Probe.lua";
    return level;
}

// The probe's lines as the native script host prints them at 60 frames a second.
std::vector<std::string> NativeProbeLines(const fs::path& project)
{
    qel::ClearConsole();
    qel::World level = ProbeLevel();
    qel::PlayRuntime play;
    qel::ScriptRuntime host;
    host.Start(&level, &play, project.u8string(), "Main");
    for (int i = 0; i < kPageFrames; ++i) host.Update(1.0f / 60.0f);
    host.Stop();
    std::vector<std::string> lines;
    for (const qel::ConsoleEntry& entry : qel::ConsoleEntries())
        if (entry.text.rfind("probe: ", 0) == 0) lines.push_back(entry.text);
    qel::ClearConsole();
    return lines;
}

// The page's console lines that end with a probe line, in order.
std::vector<std::string> PageProbeLines(const nlohmann::json& report)
{
    std::vector<std::string> lines;
    for (const auto& line : report.value("console", nlohmann::json::array())) {
        const std::string text = line.value("text", "");
        const std::size_t at = text.find("probe: ");
        if (at != std::string::npos) lines.push_back(text.substr(at));
    }
    return lines;
}

TEST(WebTimers, ProbeLevelPrintsTheNativeGamesLines)
{
    if (!qel::test::WebPlayerAvailable()) GTEST_SKIP() << "the web player page is not built in this build";
    qel::test::TempDir dir;
    const fs::path project = dir / "project";
    qel::test::WriteFile(project / "Scripts/Probe.lua", kProbe);

    const std::vector<std::string> expected = NativeProbeLines(project);
    ASSERT_EQ(expected, (std::vector<std::string>{"probe: level time 0.0", "probe: every 1", "probe: after fired",
                                                  "probe: every 2", "probe: inner fired", "probe: every 3",
                                                  "probe: every cancelled",
                                                  "probe: tween done at 1.00 2.00 3.00 scale 2.00"}));

    const fs::path page = dir / "probe.html";
    ASSERT_TRUE(qel::test::ExportPage(qel::SceneToJson(ProbeLevel()), project, page, "Probe"));

    qel::test::PageLoad load{"--until-frames", std::to_string(kPageFrames)};
    load.width = 320;
    load.height = 180;
    const nlohmann::json report = qel::test::DrivePage(page, {}, load);
    EXPECT_FALSE(report.value("timedOut", true)) << report.dump(2);
    EXPECT_TRUE(qel::test::PageErrors(report).empty()) << report.dump(2);
    EXPECT_EQ(PageProbeLines(report), expected) << report.dump(2);
}

} // namespace
