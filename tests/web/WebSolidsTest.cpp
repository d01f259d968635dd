// Rays and touches in the web player page: a small probe level whose
// scripts cast rays and log the touches of an object moving through two
// others prints the very lines, in the same order, that the native game
// prints for it.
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

// Updates the level needs: the mover passes both boxes by its 14th.
constexpr int kFrames = 18;

// Lua returns nothing from Qel.Raycast on a miss, so show tests the argument count and prints
// "nothing"; on a hit it prints the hit entity, the point and the distance. For example, the
// downward ray from y 3 stops on Target's top at y 1, a distance of 2.
constexpr const char* kProbe = R"(local Probe = {}
local function show(tag, ...)
    if select("#", ...) == 0 then print(tag .. " nothing") return end
    local hit, x, y, z, d = ...
    print(string.format("%s %s %.4f %.4f %.4f %.4f", tag, tostring(hit), x, y, z, d))
end
function Probe:Start()
    show("ray down", Qel.Raycast(0, 3, -6, 0, -1, 0, 10))
    show("ray slanted", Qel.Raycast(-6, 2, -6, 3, -0.7, 0.01, 20))
    show("ray short", Qel.Raycast(-6, 0.5, -6, 1, 0, 0, 2))
    show("ray away", Qel.Raycast(0, 0.5, 0, 0, 0, 1, 50))
end
return Probe
)";

// Each update moves the mover 0.5 along x for 14 updates, taking it from x -3 to x 4, past Target
// at 0 and Post at 2.5.
constexpr const char* kMover = R"(local Mover = {}
function Mover:Update()
    self.steps = (self.steps or 0) + 1
    if self.steps <= 14 then self.entity:Move(0.5, 0, 0) end
end
return Mover
)";

// The extra parentheses keep only GetPosition's first result, the x, so a touch line reads like
// "touch Target Mover -0.5", which is the mover after five steps.
constexpr const char* kToucher = R"(local Toucher = {}
local function where(other) return string.format("%.1f", (other:GetPosition())) end
function Toucher:OnTouch(other) print("touch " .. self.entity:GetName() .. " " .. other:GetName() .. " " .. where(other)) end
function Toucher:OnTouchEnd(other) print("end " .. self.entity:GetName() .. " " .. other:GetName() .. " " .. where(other)) end
return Toucher
)";

void AddBox(qel::World& level, const std::string& name, const glm::vec3& at, const std::string& script)
{
    qel::Entity* e = level.CreateEntity(name);
    e->position = at;
    e->mesh.emplace();
    e->script = script;
}

qel::World ProbeLevel()
{
    qel::World level;
    level.CreateEntity("Probe")->script = "Scripts/Probe.lua";
    AddBox(level, "Mover", {-3.0f, 0.5f, -6.0f}, "Scripts/Mover.lua");
    AddBox(level, "Target", {0.0f, 0.5f, -6.0f}, "Scripts/Toucher.lua");
    AddBox(level, "Post", {2.5f, 0.5f, -6.0f}, "Scripts/Toucher.lua");
    return level;
}

// The info lines the native game's play runtime and script host print
// over the level's first frames.
std::vector<std::string> NativeLines(const std::string& sceneJson, const fs::path& project)
{
    // The console is cleared before the run so that only this level's lines are collected. It is
    // cleared again at the end so that later tests start with it empty.
    qel::ClearConsole();
    qel::World world;
    std::string error;
    EXPECT_TRUE(qel::SceneFromJson(world, sceneJson, &error)) << error;
    qel::PlayRuntime play;
    qel::ScriptRuntime scripts;
    // Play begins before the scripts start. Each frame then steps play and then the scripts with a
    // fixed 1/60 s, so the output does not depend on real time.
    play.Begin(world, qel::Camera());
    scripts.Start(&world, &play, project.u8string(), "Main");
    for (int frame = 0; frame < kFrames; ++frame) {
        play.Update(world, 1.0f / 60.0f, qel::PlayInput());
        scripts.Update(1.0f / 60.0f);
    }
    scripts.Stop();
    std::vector<std::string> lines;
    for (const qel::ConsoleEntry& e : qel::ConsoleEntries())
        if (e.level == qel::kConsoleInfo) lines.push_back(e.text);
    qel::ClearConsole();
    return lines;
}

// Whether the page's console holds every line, in this order.
bool PageHasInOrder(const nlohmann::json& report, const std::vector<std::string>& lines, std::string& missing)
{
    const nlohmann::json console = report.value("console", nlohmann::json::array());
    // at only moves forward, so the expected lines must come in order and each one uses up a
    // separate console entry. Unrelated page lines may sit between them. Matching is by substring,
    // because a page entry can carry more text than the bare line.
    std::size_t at = 0;
    for (const std::string& line : lines) {
        while (at < console.size() && console[at].value("text", "").find(line) == std::string::npos) ++at;
        if (at == console.size()) {
            missing = line;
            return false;
        }
        ++at;
    }
    return true;
}

TEST(WebSolids, RaysAndTouchesPrintTheNativeGamesLinesInItsOrder)
{
    if (!qel::test::WebPlayerAvailable()) GTEST_SKIP() << "the web player page is not built in this build";
    qel::test::TempDir dir;
    const fs::path project = dir / "project";
    qel::test::WriteFile(project / "Scripts/Probe.lua", kProbe);
    qel::test::WriteFile(project / "Scripts/Mover.lua", kMover);
    qel::test::WriteFile(project / "Scripts/Toucher.lua", kToucher);
    // The scene goes through JSON once, and the native run and the page are both given that same
    // text.
    const std::string scene = qel::SceneToJson(ProbeLevel());

    const std::vector<std::string> expected = NativeLines(scene, project);
    // The native lines are checked against fixed text first. A change in native behaviour then
    // fails here instead of showing up as a page mismatch.
    ASSERT_EQ(expected, (std::vector<std::string>{
                            "ray down Entity(Target) 0.0000 1.0000 -6.0000 2.0000",
                            "ray slanted Entity(Target) -0.5000 0.7167 -5.9817 5.6478",
                            "ray short nothing",
                            "ray away nothing",
                            "touch Target Mover -0.5",
                            "end Target Mover 1.0",
                            "touch Post Mover 2.0",
                            "end Post Mover 3.5",
                        }));

    const fs::path page = dir / "solids.html";
    ASSERT_TRUE(qel::test::ExportPage(scene, project, page, "Solids"));

    // The page is given two more frames than the native loop's kFrames.
    qel::test::PageLoad load{"--until-frames", std::to_string(kFrames + 2)};
    load.width = 320;
    load.height = 180;
    const nlohmann::json report = qel::test::DrivePage(page, {}, load);
    EXPECT_FALSE(report.value("timedOut", true)) << report.dump(2);
    EXPECT_TRUE(qel::test::PageErrors(report).empty()) << report.dump(2);
    std::string missing;
    EXPECT_TRUE(PageHasInOrder(report, expected, missing)) << missing << "\n" << report.dump(2);
}

} // namespace
