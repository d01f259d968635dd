// Timers and tweens in the web player page: a probe level whose script uses
// Qel.After, Qel.Every, Cancel, Qel.LevelTime, MoveTo and ScaleTo prints the
// same lines, in the same order, as the native game's script host.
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

TEST(WebTimers, ProbeLevelPrintsTheNativeGamesLines)
{
    if (!qel::test::WebPlayerAvailable()) GTEST_SKIP() << "the web player page is not built in this build";
    qel::test::TempDir dir;
    const fs::path project = dir / "project";
    qel::test::WriteFile(project / "Scripts/Probe.lua", kProbe);

    const std::vector<std::string> expected = qel::test::NativeLinesFrom(ProbeLevel(), project, kPageFrames, "probe: ");
    ASSERT_EQ(expected, (std::vector<std::string>{"probe: level time 0.0", "probe: every 1", "probe: after fired",
                                                  "probe: every 2", "probe: inner fired", "probe: every 3",
                                                  "probe: every cancelled",
                                                  "probe: tween done at 1.00 2.00 3.00 scale 2.00"}));

    const nlohmann::json report = qel::test::PlayLevelInPage(ProbeLevel(), project, dir / "Probe.html", kPageFrames);
    EXPECT_EQ(qel::test::PageLinesFrom(report, "probe: "), expected) << report.dump(2);
}

} // namespace
