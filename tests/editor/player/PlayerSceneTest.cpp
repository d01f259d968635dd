// The exported game run as a program: a copy of QelEngine beside a
// "game.qel" made from the starter level plays it with its scripts and HUD;
// scripts start and switch levels inside the game folder; a game file that
// cannot be loaded is reported once and the built-in level plays; the
// guide's platform ride carries the player.
#include "content/ProjectScaffold.h"

#include "PlatformRideGame.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

using qel::test::CountLines;
using qel::test::CountPixels;
using qel::test::Image;
using qel::test::ProgramRun;
using qel::test::RunResult;

// The screenshot size; the HUD and scenery regions checked below are fractions or offsets of it.
constexpr int kWidth = 960;
constexpr int kHeight = 540;

// A starter project exported by hand: the program copy, "game.qel" from the
// main starter level and the content folders the game reads.
struct StarterGameFolder
{
    // Scaffold a starter project in the temporary folder, make its main level the game file, and
    // copy the engine binary beside it under the game's name.
    StarterGameFolder()
    {
        qel::EnsureProjectScaffold(dir.Path().string());
        fs::copy_file(dir / "Levels/Main.qel", dir / "game.qel");
        fs::copy_file(QEL_ENGINE_EXE, exe);
    }
    qel::test::TempDir dir;
    // This relies on dir being declared above it, since members are initialised in declaration
    // order.
    fs::path exe = dir / "Starter Game";
};

// True only when one argument equals arg exactly; prefixed arguments need a separate search.
bool HasArg(const std::vector<std::string>& call, const std::string& arg)
{
    return std::find(call.begin(), call.end(), arg) != call.end();
}

TEST(PlayerSceneProgram, StarterLevelPlaysWithItsHud)
{
    StarterGameFolder game;
    ProgramRun run(game.exe.string());
    const std::string size = std::to_string(kWidth) + "x" + std::to_string(kHeight);
    // Twelve frames at 960x540, with the screenshot written into the run's working folder, where
    // it is read back below.
    const RunResult r = run.Arg("--size").Arg(size).Arg("--frames").Arg("12").Arg("--screenshot").Arg("game.png").Run();
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // The printed game name matches the copy's file name, as with "Broken" further down.
    EXPECT_EQ(CountLines(r.out, "[Qel] Playing: Starter Game"), 1) << r.out;
    EXPECT_EQ(CountLines(r.out, "[Qel] [script] Level started with 5 coins"), 1) << r.out;
    // Exactly one script line in all, so no other script prints during these frames.
    EXPECT_EQ(CountLines(r.out, "[Qel] [script] "), 1) << r.out;
    EXPECT_EQ(CountLines(r.err, "Could not load game"), 0) << r.err;
    // A good game file opens no zenity dialog.
    EXPECT_TRUE(qel::test::StubCalls(run.StubLog(), "zenity").empty());

    const Image img = qel::test::LoadPng(run.Cwd() / "game.png");
    ASSERT_EQ(img.width, kWidth);
    ASSERT_EQ(img.height, kHeight);
    const auto yellow = [](int r, int g, int b) { return r > 200 && g > 170 && b < 150; };
    const auto skyBlue = [](int r, int, int b) { return b > 150 && b > r + 30; };
    const auto green = [](int r, int g, int b) { return g > r && g > b; };
    // The goal line at the top centre, the sky above the horizon and the
    // meadow below it, seen through the player's eye.
    EXPECT_GT(CountPixels(img, kWidth / 4, 10, kWidth / 2, 40, yellow), 100);
    // Rows 60 to 119 across the whole width must be more than half sky blue: over 28800 pixels.
    // The bottom 100 rows must likewise be more than half green.
    EXPECT_GT(CountPixels(img, 0, 60, kWidth, 60, skyBlue), kWidth * 60 / 2);
    EXPECT_GT(CountPixels(img, 0, kHeight - 100, kWidth, 100, green), kWidth * 100 / 2);

    // The Game Mode's two HUD lines top left, under the goal line:
    // "Coins  0 / 5" above the shorter "Lives  3".
    const auto white = [](int r, int g, int b) { return r > 220 && g > 220 && b > 220; };
    // Scan the left third column by column and keep the last column with any white pixel in the
    // band y0 to y0 + h; -1 means none.
    const auto rightmostWhite = [&](int y0, int h) {
        int right = -1;
        for (int x = 0; x < kWidth / 3; ++x)
            if (CountPixels(img, x, y0, 1, h, white) > 0) right = x;
        return right;
    };
    const int coinsRight = rightmostWhite(50, 22);
    const int livesRight = rightmostWhite(82, 22);
    EXPECT_GT(CountPixels(img, 12, 50, 120, 22, white), 40);
    EXPECT_GT(CountPixels(img, 12, 82, 120, 22, white), 25);
    // The coins line is longer, so its right edge must lie at least 16 pixels beyond the lives
    // line's edge.
    EXPECT_GT(coinsRight, livesRight + 15) << coinsRight << " " << livesRight;
    // The Game Instance's welcome message at 0.62 of the height.
    EXPECT_GT(CountPixels(img, kWidth / 2 - 120, kHeight * 62 / 100, 240, 30, white), 100);
}

TEST(PlayerSceneProgram, ScriptsRunFromTheGameFolder)
{
    qel::test::TempDir dir;
    // One scripted entity plus game mode and game instance scripts, with paths relative to the
    // game folder.
    qel::test::WriteFile(dir / "game.qel", R"({"entities": [{"id": 1, "name": "Box", "script": "Scripts/Box.lua"}],
        "format": "qel-scene", "settings": {"gameModeScript": "Scripts/Mode.lua",
        "gameInstanceScript": "Scripts/Instance.lua"}, "version": 1})");
    qel::test::WriteFile(dir / "Scripts/Instance.lua", R"(local I = {}
function I:Start() print("instance start") end
return I)");
    qel::test::WriteFile(dir / "Scripts/Mode.lua", R"(local M = {}
function M:Start() print("mode start") end
function M:Update(dt) if not self.seen then self.seen = true print("mode update") end end
return M)");
    qel::test::WriteFile(dir / "Scripts/Box.lua", R"(local B = {}
function B:Start() print("box start", self.entity) end
return B)");
    const fs::path exe = dir / "Scripted";
    fs::copy_file(QEL_ENGINE_EXE, exe);
    ProgramRun run(exe.string());
    const RunResult r = run.Arg("--size").Arg("320x180").Arg("--frames").Arg("3").Run();
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // Each line is searched for with its prefix and newline. The order expected is instance start,
    // then the entity's start, then mode start, then the first mode update.
    const std::size_t instance = r.out.find("[Qel] [script] instance start\n");
    const std::size_t box = r.out.find("[Qel] [script] box start  Entity(Box)\n");
    const std::size_t mode = r.out.find("[Qel] [script] mode start\n");
    const std::size_t update = r.out.find("[Qel] [script] mode update\n");
    ASSERT_NE(update, std::string::npos) << r.out;
    EXPECT_LT(instance, box) << r.out;
    EXPECT_LT(box, mode);
    EXPECT_LT(mode, update);
    // The seen flag makes the update print once, however many frames run.
    EXPECT_EQ(CountLines(r.out, "mode update"), 1);
}

TEST(PlayerSceneProgram, LevelSwitchesInsideTheGameFolder)
{
    qel::test::TempDir dir;
    // The %s marker is cut out by position and replaced with the mode script's path, since it is
    // two characters long.
    const std::string scene = R"({"entities": [], "format": "qel-scene", "settings": {"gameModeScript": "%s",
        "gameInstanceScript": "Scripts/Instance.lua"}, "version": 1})";
    const auto level = [&](const std::string& mode) { return scene.substr(0, scene.find("%s")) + mode +
                                                               scene.substr(scene.find("%s") + 2); };
    qel::test::WriteFile(dir / "game.qel", level("Scripts/Mode.lua"));
    qel::test::WriteFile(dir / "Levels/Next.qel", level("Scripts/NextMode.lua"));
    qel::test::WriteFile(dir / "Scripts/Instance.lua", R"(local I = {}
function I:Start() self.kept = "yes" print("level " .. Qel.CurrentLevel()) end
function I:OnLevelLoaded(name) print("loaded " .. name .. " " .. Qel.CurrentLevel() .. " kept " .. self.kept) end
return I)");
    // Frame 1 asks for a level that does not exist; frame 2 asks twice, and
    // only the second request counts.
    qel::test::WriteFile(dir / "Scripts/Mode.lua", R"(local M = {}
function M:Update(dt)
    self.frame = (self.frame or 0) + 1
    if self.frame == 1 then Qel.LoadLevel("Levels/Missing.qel") end
    if self.frame == 2 then Qel.LoadLevel("Levels/Nowhere.qel") Qel.LoadLevel("Levels/Next.qel") end
end
return M)");
    qel::test::WriteFile(dir / "Scripts/NextMode.lua", R"(local M = {}
function M:Start() print("next mode start") end
return M)");
    const fs::path exe = dir / "Switcher";
    fs::copy_file(QEL_ENGINE_EXE, exe);
    ProgramRun run(exe.string());
    const RunResult r = run.Arg("--size").Arg("320x180").Arg("--frames").Arg("5").Run();
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // The game file plays as the level named Main.
    EXPECT_EQ(CountLines(r.out, "[Qel] [script] level Main"), 1) << r.out;
    // The missing level is reported with its full path inside the game folder, showing relative
    // paths resolve there.
    EXPECT_EQ(CountLines(r.err, "[Qel][error] LoadLevel failed: Could not open " + (dir / "Levels/Missing.qel").string()), 1)
        << r.err;
    // Nowhere is never tried, because the later request in the same frame replaced it.
    EXPECT_EQ(CountLines(r.err, "Nowhere"), 0) << r.err;
    EXPECT_EQ(CountLines(r.out, "[Qel] [script] next mode start"), 1) << r.out;
    // The instance survives the switch: its kept field still holds yes, and CurrentLevel already
    // reports Next.
    EXPECT_EQ(CountLines(r.out, "[Qel] [script] loaded Next Next kept yes"), 1) << r.out;
    // The new level's mode starts before the instance hears OnLevelLoaded.
    EXPECT_LT(r.out.find("next mode start"), r.out.find("loaded Next"));
    EXPECT_TRUE(qel::test::StubCalls(run.StubLog(), "zenity").empty());
}

TEST(PlayerSceneProgram, AnUnreadableLevelOrPrefabIsReportedAndPlayGoesOn)
{
    qel::test::TempDir dir;
    // "/proc/self/mem" opens as a regular file and fails every read.
    qel::test::WriteFile(dir / "game.qel", R"({"entities": [], "format": "qel-scene", "settings": {
        "gameModeScript": "Scripts/Mode.lua"}, "version": 1})");
    qel::test::WriteFile(dir / "Scripts/Mode.lua", R"(local M = {}
function M:Update(dt)
    self.frame = (self.frame or 0) + 1
    if self.frame == 1 then Qel.LoadLevel("/proc/self/mem") print("spawned " .. tostring(Qel.Spawn("/proc/self/mem"))) end
    if self.frame == 3 then print("still playing " .. Qel.CurrentLevel()) end
end
return M)");
    const fs::path exe = dir / "Reader";
    fs::copy_file(QEL_ENGINE_EXE, exe);
    ProgramRun run(exe.string());
    const RunResult r = run.Arg("--size").Arg("320x180").Arg("--frames").Arg("5").Run();
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // The text the read failure produces for this file, shared by both messages.
    const std::string reason = "Could not read /proc/self/mem: Input/output error";
    EXPECT_EQ(CountLines(r.err, "[Qel][error] LoadLevel failed: " + reason), 1) << r.err;
    // The Spawn failure may appear on either stream, so both are searched.
    EXPECT_EQ(CountLines(r.out + r.err, "Qel.Spawn: " + reason), 1) << r.out << r.err;
    // A failed Spawn returns nil to the script, and by frame 3 the level is still Main.
    EXPECT_EQ(CountLines(r.out, "[Qel] [script] spawned nil"), 1) << r.out;
    EXPECT_EQ(CountLines(r.out, "[Qel] [script] still playing Main"), 1) << r.out;
    EXPECT_EQ(CountLines(r.err, "Qel Engine"), 0) << r.err;
    // Failures inside a running game are only logged; unlike a bad game file, they open no dialog.
    EXPECT_TRUE(qel::test::StubCalls(run.StubLog(), "zenity").empty());
}

TEST(PlayerSceneProgram, UnloadableGameFileIsReportedAndTheBuiltInLevelPlays)
{
    // make puts the bad game file in place. An empty reasonStart means the expected reason is
    // "Could not open " followed by the path.
    struct Case
    {
        const char* name;
        void (*make)(const fs::path& file);
        std::string reasonStart;  // empty: "Could not open " + the path
    };
    const Case cases[] = {
        {"folder", [](const fs::path& f) { fs::create_directory(f); }, ""},
        {"fifo", [](const fs::path& f) { ASSERT_EQ(::mkfifo(f.c_str(), 0600), 0); }, ""},
        {"not a scene", [](const fs::path& f) { qel::test::WriteFile(f, "{}"); }, "Not a Qel scene file."},
        {"not JSON", [](const fs::path& f) { qel::test::WriteFile(f, "garbage"); }, "Not a valid scene file: "},
        // Opens as a regular file, and every read fails.
        {"unreadable", [](const fs::path& f) { fs::create_symlink("/proc/self/mem", f); }, "Could not read "},
    };
    for (const Case& c : cases) {
        // Each case gets its own folder and binary copy, so no case's file affects another.
        qel::test::TempDir dir;
        const fs::path exe = dir / "Broken";
        fs::copy_file(QEL_ENGINE_EXE, exe);
        const fs::path file = dir / "game.qel";
        c.make(file);
        const std::string reason = c.reasonStart.empty() ? "Could not open " + file.string() : c.reasonStart;

        ProgramRun run(exe.string());
        const RunResult r = run.Arg("--size").Arg("320x180").Arg("--frames").Arg("3").Run();
        ASSERT_EQ(r.exitCode, 0) << c.name << r.err;
        // The failure is logged exactly once, and it raises exactly one zenity dialog.
        EXPECT_EQ(CountLines(r.err, "[Qel][error] Could not load game: " + reason), 1) << c.name << "\n" << r.err;
        const auto calls = qel::test::StubCalls(run.StubLog(), "zenity");
        ASSERT_EQ(calls.size(), 1u) << c.name;
        EXPECT_TRUE(HasArg(calls[0], "--title=Could not load game")) << c.name;
        const auto text = std::find_if(calls[0].begin(), calls[0].end(),
                                       [&](const std::string& a) { return a.rfind("--text=" + reason, 0) == 0; });
        EXPECT_NE(text, calls[0].end()) << c.name;
        // After the report the built-in level plays under the copy's name.
        EXPECT_EQ(CountLines(r.out, "[Qel] Playing: Broken"), 1) << c.name;
    }
}

// The guide's platform recipe as the exported game plays it: a ferry and a
// lift carry the player who starts on them, and he keeps his place on them.
TEST(PlayerSceneProgram, GuidePlatformRideCarriesThePlayer)
{
    // Both ride variants, first without and then with the upDown flag.
    for (const bool upDown : {false, true}) {
        qel::test::TempDir dir;
        qel::test::WriteFile(dir / "game.qel", qel::test::WritePlatformRideGame(dir.Path(), upDown));
        const fs::path exe = dir / "Ride";
        fs::copy_file(QEL_ENGINE_EXE, exe);
        ProgramRun run(exe.string());
        const RunResult r =
            run.Arg("--size").Arg("320x180").Arg("--frames").Arg(std::to_string(qel::test::kRideFrames + 5)).Run();
        ASSERT_EQ(r.exitCode, 0) << r.err;
        // The kept line must be printed exactly once in each variant.
        EXPECT_EQ(CountLines(r.out, std::string("[Qel] [script] ") + qel::test::kRideKept), 1) << upDown << r.out;
    }
}

} // namespace
