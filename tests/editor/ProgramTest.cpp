// QelEngine run as a program: editor or game mode, the window size, the
// screenshot of the last frame and the start-up error box.
#include "core/Process.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using qel::test::CountLines;
using qel::test::ProgramRun;
using qel::test::RunResult;

// Every failed start writes this prefix to stderr; the tests append the expected error text to it.
constexpr const char* kStartError = "[Qel][error] Qel Engine could not start: ";
// A failed start prints this advice once on stderr and also puts it in the error box after a blank
// line; a fault after start-up must leave it out.
constexpr const char* kAdvice =
    "Qel Engine needs a graphics card with OpenGL 4.1 support. Updating your graphics drivers usually fixes this.";

// The screenshot is taken from the last of the five frames. A mean alpha of 255 over the whole
// image means every pixel is opaque. No zenity call means no error box was shown, and the run must
// not leave imgui.ini or qel_settings.ini in its working folder.
TEST(Program, EditorRunsFramesAndSavesAnOpaqueScreenshot)
{
    ProgramRun run;
    const RunResult r = run.Arg("--frames").Arg("5").Arg("--screenshot").Arg("shot.png").Run();
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(CountLines(r.out, "[Qel] Playing: Qel Editor"), 1);
    EXPECT_EQ(CountLines(r.out, "[Qel] Saved screenshot shot.png"), 1);
    const qel::test::Image shot = qel::test::LoadPng(run.Cwd() / "shot.png");
    ASSERT_EQ(shot.width, 1600);
    ASSERT_EQ(shot.height, 900);
    EXPECT_DOUBLE_EQ(shot.Mean(0, 0, shot.width, shot.height)[3], 255.0);
    EXPECT_TRUE(qel::test::StubCalls(run.StubLog(), "zenity").empty());
    EXPECT_FALSE(fs::exists(run.Cwd() / "imgui.ini"));
    EXPECT_FALSE(fs::exists(run.Cwd() / "qel_settings.ini"));
}

TEST(Program, SizeOption)
{
    struct Case
    {
        const char* size;
        int width;
        int height;
    };
    // A zero or missing dimension keeps its default, so "0x720" gives 1600x720 and "640" gives
    // 640x900, the same 1600x900 default that the first test sees.
    const Case cases[] = {{"1280x720", 1280, 720}, {"0x720", 1600, 720}, {"640", 640, 900}};
    for (const Case& c : cases) {
        ProgramRun run;
        const RunResult r = run.Arg("--size").Arg(c.size).Arg("--frames").Arg("1").Arg("--screenshot").Arg("s.png").Run();
        ASSERT_EQ(r.exitCode, 0) << c.size << r.err;
        const qel::test::Image shot = qel::test::LoadPng(run.Cwd() / "s.png");
        EXPECT_EQ(shot.width, c.width) << c.size;
        EXPECT_EQ(shot.height, c.height) << c.size;
    }
}

// A copy of the executable in its own folder, optionally beside a game entry.
struct GameFolder
{
    // gameEntry must not be null. "file" writes a minimal scene as game.qel, "folder" makes a
    // directory of that name, and any other value, such as "none", leaves the executable alone.
    GameFolder(const std::string& exeName, const char* gameEntry)
    {
        exe = dir / exeName;
        fs::copy_file(QEL_ENGINE_EXE, exe);
        // An empty level: the game's frames cost little more than the sky.
        if (std::string(gameEntry) == "file")
            qel::test::WriteFile(dir / "game.qel", R"({"entities": [], "format": "qel-scene", "version": 1})");
        if (std::string(gameEntry) == "folder") fs::create_directory(dir / "game.qel");
    }
    qel::test::TempDir dir;
    fs::path exe;
};

TEST(Program, ModeFromTheGameFileBesideTheExecutable)
{
    struct Case
    {
        const char* exeName;
        const char* gameEntry;  // "file", "folder" or "none"
        std::vector<std::string> args;
        const char* playing;
    };
    // A game.qel directory still selects game mode, and "Dot.Game.exe" plays as "Dot.Game", so
    // only the ".exe" ending is dropped. --editor overrides the game entry, and with no entry the
    // editor runs.
    const Case cases[] = {
        {"My Game", "file", {}, "My Game"},
        {"My Game", "file", {"--editor"}, "Qel Editor"},
        {"Dot.Game.exe", "folder", {}, "Dot.Game"},
        {"Lonely", "none", {}, "Qel Editor"},
    };
    for (const Case& c : cases) {
        GameFolder game(c.exeName, c.gameEntry);
        ProgramRun run(game.exe.string());
        for (const std::string& a : c.args) run.Arg(a);
        const RunResult r = run.Arg("--frames").Arg("2").Run();
        ASSERT_EQ(r.exitCode, 0) << c.exeName << r.err;
        // The first "Playing: " must be the one followed by the expected name and a newline, so a
        // name that merely starts with the expected one fails.
        EXPECT_EQ(r.out.find("[Qel] Playing: "), r.out.find(std::string("[Qel] Playing: ") + c.playing + "\n"))
            << c.exeName << "\n" << r.out;
        EXPECT_EQ(CountLines(r.out, "[Qel] Playing: "), 1) << c.exeName;
    }
}

TEST(Program, GameWindowIsTitledAfterTheExecutable)
{
    GameFolder game("My Game", "file");
    ProgramRun run(game.exe.string());
    // Long enough to be seen; small, so the frames go fast.
    run.Arg("--size").Arg("160x120").Arg("--frames").Arg("1000");
    std::atomic<bool> done{false};
    RunResult result;
    // The program runs on its own thread so this thread can poll the window tree during the run;
    // done is atomic because both threads touch it, and result is read only after join.
    std::thread runner([&] {
        result = run.Run();
        done = true;
    });
    // Look for the window while the program runs.
    bool seen = false;
    // The loop polls every 50 ms and stops once the quoted title appears or the run ends, so a
    // missing window fails the test instead of hanging it.
    while (!done && !seen) {
        const qel::ProcessResult tree = qel::RunProcess({"xwininfo", "-root", "-tree"}, true);
        seen = tree.output.find("\"My Game\"") != std::string::npos;
        if (!seen) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    runner.join();
    EXPECT_TRUE(seen);
    EXPECT_EQ(result.exitCode, 0) << result.err;
}

// QEL_TEST_FAULT_FRAME set to 2 makes frame 2 of 5 fail. This is checked for both the editor and a
// game: exit code 1, the stop message once on stderr, no mention of OpenGL, and an error box
// holding only that message.
TEST(Program, AFailureAfterStartUpStopsTheProgramWithoutTheOpenGlAdvice)
{
    constexpr const char* kStopped = "Qel Engine stopped: a fault made for a test in frame 2";
    for (const char* gameEntry : {"none", "file"}) {
        GameFolder game("Faulty", gameEntry);
        ProgramRun run(game.exe.string());
        run.Env("QEL_TEST_FAULT_FRAME", "2");
        const RunResult r = run.Arg("--size").Arg("320x180").Arg("--frames").Arg("5").Run();
        EXPECT_EQ(r.exitCode, 1) << gameEntry;
        EXPECT_EQ(CountLines(r.err, std::string("[Qel][error] ") + kStopped), 1) << gameEntry << "\n" << r.err;
        EXPECT_EQ(CountLines(r.err, "OpenGL"), 0) << gameEntry << "\n" << r.err;
        EXPECT_EQ(qel::test::OnlyErrorBox(run.StubLog()), kStopped) << gameEntry;
    }
}

TEST(Program, FailedStartShowsOneErrorBox)
{
    struct Case
    {
        const char* name;
        const char* error;
        bool unsetDisplay;
    };
    // Forcing Mesa to report GL 3.3 makes window creation fail, and unsetting DISPLAY makes GLFW
    // initialisation fail. Both must exit with 1 before any "Playing" line and call zenity exactly
    // once, with the start-failure title and the error, a blank line and the advice as text.
    const Case cases[] = {
        {"no OpenGL 4.1", "Failed to create window (OpenGL 4.1 core required)", false},
        {"no display", "Failed to initialise GLFW", true},
    };
    for (const Case& c : cases) {
        ProgramRun run;
        if (c.unsetDisplay) run.Unset("DISPLAY");
        else run.Env("MESA_GL_VERSION_OVERRIDE", "3.3");
        const RunResult r = run.Arg("--frames").Arg("3").Run();
        EXPECT_EQ(r.exitCode, 1) << c.name;
        EXPECT_EQ(CountLines(r.err, std::string(kStartError) + c.error), 1) << c.name << "\n" << r.err;
        EXPECT_EQ(CountLines(r.err, kAdvice), 1) << c.name;
        EXPECT_EQ(CountLines(r.out, "Playing"), 0) << c.name;
        const auto calls = qel::test::StubCalls(run.StubLog(), "zenity");
        ASSERT_EQ(calls.size(), 1u) << c.name;
        EXPECT_NE(std::find(calls[0].begin(), calls[0].end(), "--title=Qel Engine could not start"), calls[0].end());
        EXPECT_NE(std::find(calls[0].begin(), calls[0].end(), std::string("--text=") + c.error + "\n\n" + kAdvice),
                  calls[0].end());
    }
}

} // namespace
