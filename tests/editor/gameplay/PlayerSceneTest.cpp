// The exported game run as a program: a copy of QelEngine beside a
// "game.qel" made from the starter level plays it with its HUD; a game file
// that cannot be loaded is reported once and the built-in level plays.
#include "content/ProjectScaffold.h"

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
using qel::test::Image;
using qel::test::ProgramRun;
using qel::test::RunResult;

constexpr int kWidth = 960;
constexpr int kHeight = 540;

// A starter project exported by hand: the program copy, "game.qel" from the
// main starter level and the content folders the game reads.
struct StarterGameFolder
{
    StarterGameFolder()
    {
        qel::EnsureProjectScaffold(dir.Path().string());
        fs::copy_file(dir / "Levels/Main.qel", dir / "game.qel");
        fs::copy_file(QEL_ENGINE_EXE, exe);
    }
    qel::test::TempDir dir;
    fs::path exe = dir / "Starter Game";
};

template <typename Pred>
int CountPixels(const Image& img, int x0, int y0, int w, int h, Pred pred)
{
    int count = 0;
    for (int y = y0; y < y0 + h; ++y)
        for (int x = x0; x < x0 + w; ++x) {
            const std::uint8_t* p = img.At(x, y);
            if (pred(p[0], p[1], p[2])) ++count;
        }
    return count;
}

bool HasArg(const std::vector<std::string>& call, const std::string& arg)
{
    return std::find(call.begin(), call.end(), arg) != call.end();
}

TEST(PlayerSceneProgram, StarterLevelPlaysWithItsHud)
{
    StarterGameFolder game;
    ProgramRun run(game.exe.string());
    const std::string size = std::to_string(kWidth) + "x" + std::to_string(kHeight);
    const RunResult r = run.Arg("--size").Arg(size).Arg("--frames").Arg("12").Arg("--screenshot").Arg("game.png").Run();
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(CountLines(r.out, "[Qel] Playing: Starter Game"), 1) << r.out;
    EXPECT_EQ(CountLines(r.err, "Could not load game"), 0) << r.err;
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
    EXPECT_GT(CountPixels(img, 0, 60, kWidth, 60, skyBlue), kWidth * 60 / 2);
    EXPECT_GT(CountPixels(img, 0, kHeight - 100, kWidth, 100, green), kWidth * 100 / 2);
}

TEST(PlayerSceneProgram, UnloadableGameFileIsReportedAndTheBuiltInLevelPlays)
{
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
    };
    for (const Case& c : cases) {
        qel::test::TempDir dir;
        const fs::path exe = dir / "Broken";
        fs::copy_file(QEL_ENGINE_EXE, exe);
        const fs::path file = dir / "game.qel";
        c.make(file);
        const std::string reason = c.reasonStart.empty() ? "Could not open " + file.string() : c.reasonStart;

        ProgramRun run(exe.string());
        const RunResult r = run.Arg("--size").Arg("320x180").Arg("--frames").Arg("3").Run(60);
        ASSERT_EQ(r.exitCode, 0) << c.name << r.err;
        EXPECT_EQ(CountLines(r.err, "[Qel][error] Could not load game: " + reason), 1) << c.name << "\n" << r.err;
        const auto calls = qel::test::StubCalls(run.StubLog(), "zenity");
        ASSERT_EQ(calls.size(), 1u) << c.name;
        EXPECT_TRUE(HasArg(calls[0], "--title=Could not load game")) << c.name;
        const auto text = std::find_if(calls[0].begin(), calls[0].end(),
                                       [&](const std::string& a) { return a.rfind("--text=" + reason, 0) == 0; });
        EXPECT_NE(text, calls[0].end()) << c.name;
        EXPECT_EQ(CountLines(r.out, "[Qel] Playing: Broken"), 1) << c.name;
    }
}

} // namespace
