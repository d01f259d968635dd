// The exported game's input as a player's hands give it, on a display of
// its own with the X server's key repeat on: a held key stops the player
// the frame after it comes up however slow the frames, a tap still walks,
// and the guide's mouse-aimed game and menu of HUD buttons work as it says.
#include "AppHarness.h"
#include "GameFolder.h"
#include "TestSupport.h"
#include "WalkProbe.h"

#include "core/Process.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

using qel::test::CountLines;
using qel::test::ProgramRun;
using qel::test::WalkStep;

using qel::test::GameFolder;
using qel::test::GuideBlock;

constexpr const char* kExeName = qel::test::kGameExeName;

// The game running while the test's hands act on its window.
class LiveGame
{
public:
    LiveGame(const GameFolder& game, int width, int height, const std::string& settings = "")
        : m_Run((game.dir / kExeName).string())
    {
        if (!settings.empty()) qel::test::WriteFile(m_Run.Cwd() / "qel_settings.ini", settings);
        m_Run.Env("QEL_TEST_FRAME_COUNTER", (m_Run.Cwd() / "frames").string());
        m_Run.Arg("--size").Arg(std::to_string(width) + "x" + std::to_string(height));
        m_Thread = std::thread([this] {
            m_Result = m_Run.Run();
            m_Ended = true;
        });
        WaitUntil([&] { return Frames() >= kFramesBeforeInput; });
        const qel::ProcessResult child =
            qel::RunProcess({"pgrep", "-x", "-P", std::to_string(::getpid()), kExeName}, true);
        m_Pid = static_cast<pid_t>(std::atoi(child.output.c_str()));
        const qel::ProcessResult found = qel::RunProcess(
            {"timeout", "60", "xdotool", "search", "--sync", "--all", "--pid", std::to_string(m_Pid), "--name", "."},
            true);
        m_Window = found.output.substr(0, found.output.find('\n'));
        EXPECT_FALSE(m_Window.empty());
        Hands({"windowfocus", "--sync", m_Window});
    }

    ~LiveGame()
    {
        if (m_Pid > 0 && !m_Ended) ::kill(m_Pid, SIGTERM);
        m_Thread.join();
    }

    LiveGame(const LiveGame&) = delete;
    LiveGame& operator=(const LiveGame&) = delete;

    // xdotool with these arguments.
    void Hands(std::vector<std::string> args)
    {
        args.insert(args.begin(), "xdotool");
        qel::RunProcess(args);
    }

    std::int64_t Frames() const { return qel::test::FramesPresented(m_Run.Cwd() / "frames"); }
    std::string Out() const { return qel::test::ReadFile(m_Run.Cwd() / "stdout.txt"); }

    // Until `done` or the run ends; the run has a time limit of its own.
    void WaitUntil(const std::function<bool()>& done) const
    {
        while (!done() && !m_Ended) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_FALSE(m_Ended.load()) << m_Result.err;
    }

    void WaitFrames(std::int64_t n) const
    {
        const std::int64_t until = Frames() + n;
        WaitUntil([&] { return Frames() >= until; });
    }

private:
    // Frames shown before the hands act: the scripts have started.
    static constexpr std::int64_t kFramesBeforeInput = 3;

    ProgramRun m_Run;
    std::thread m_Thread;
    qel::test::RunResult m_Result;
    std::atomic<bool> m_Ended{false};
    pid_t m_Pid = -1;
    std::string m_Window;
};

std::vector<WalkStep> Steps(const std::string& out)
{
    std::vector<std::string> lines;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return qel::test::WalkSteps(lines);
}

TEST(GameInputProgram, AReleasedKeyStopsThePlayerAtOnceAtAnyFrameRateAndATapStillWalks)
{
    struct Case
    {
        const char* what;
        bool slow;
        int width, height;
    };
    // Slower than a keyboard repeats, and as quick as the machine draws.
    const Case cases[] = {{"slow frames", true, 640, 360}, {"quick frames", false, 320, 180}};
    // Frames after the release by which it must have been taken, and
    // after which the probe waits for changes that must not come.
    constexpr std::int64_t kReleaseTakenWithin = 6;
    constexpr std::int64_t kFramesAfter = 10;
    for (const Case& c : cases) {
        const qel::test::PrivateDisplay display;
        qel::RunProcess({"xset", "r", "on"});
        GameFolder game(qel::test::WalkProbeScript(c.slow, false));
        LiveGame live(game, c.width, c.height);
        // A click captures the mouse: the keys walk.
        live.Hands({"mousemove", std::to_string(c.width / 2), std::to_string(c.height / 2), "click", "1"});
        // Frames enough for a slow probe to reach its pace.
        constexpr std::int64_t kWarmUpFrames = 40;
        live.WaitFrames(kWarmUpFrames);
        live.Hands({"keydown", "w", "sleep", "3", "keyup", "w"});
        const std::int64_t released = live.Frames();
        live.WaitUntil([&] { return live.Frames() >= released + kReleaseTakenWithin; });
        std::vector<WalkStep> steps = Steps(live.Out());
        const auto firstDown = std::find_if(steps.begin(), steps.end(), [](const WalkStep& s) { return s.down; });
        ASSERT_TRUE(firstDown != steps.end()) << c.what << "\n" << live.Out();
        const auto up = std::find_if(firstDown, steps.end(), [](const WalkStep& s) { return !s.down; });
        ASSERT_TRUE(up != steps.end()) << c.what << ": the release was not taken within " << kReleaseTakenWithin
                                   << " frames\n" << live.Out();
        const long releaseFrame = up->frame;
        EXPECT_GT(std::hypot(up->x - firstDown->x, up->z - firstDown->z), 1.0) << c.what << ": W did not walk";

        live.WaitFrames(kFramesAfter);
        steps = Steps(live.Out());
        for (const WalkStep& s : steps)
            EXPECT_LE(s.frame, releaseFrame + 1) << c.what << ": moved in frame " << s.frame << " after the release in "
                                                 << releaseFrame;

        // A tap far shorter than a slow frame still walks.
        const WalkStep before = steps.back();
        live.Hands({"keydown", "w", "sleep", "0.05", "keyup", "w"});
        live.WaitUntil([&] {
            const std::vector<WalkStep> now = Steps(live.Out());
            return !now.empty() && now.back().frame > before.frame && !now.back().down;
        });
        steps = Steps(live.Out());
        EXPECT_GT(std::hypot(steps.back().x - before.x, steps.back().z - before.z), 0.01) << c.what << ": a tap";
    }
}

TEST(GameInputProgram, MousePositionIsInHudUnitsAtAnyWindowSizeAndScale)
{
    struct Case
    {
        const char* what;
        int width, height;
        const char* settings;
        double scale;
    };
    const Case cases[] = {{"800 x 600 at scale 1", 800, 600, "", 1.0},
                          {"1200 x 900 at scale 1.5", 1200, 900, "ui_scale=1.5\n", 1.5}};
    for (const Case& c : cases) {
        const qel::test::PrivateDisplay display;
        GameFolder game(GuideBlock("Qel.MousePosition()"));
        LiveGame live(game, c.width, c.height, c.settings);
        const auto px = [&](double units) { return std::to_string(static_cast<int>(units * c.scale)); };
        // The target in the middle of a 800 x 600 HUD, then a corner.
        live.Hands({"mousemove", px(400), px(300), "click", "1"});
        live.WaitUntil([&] { return CountLines(live.Out(), "Hit at 400, 300") == 1; });
        live.Hands({"mousemove", px(100), px(150), "click", "1"});
        live.WaitUntil([&] { return CountLines(live.Out(), "Miss at 100, 150") == 1; });
        // The clicks stayed clicks: the cursor is free, so it still moves the pointer.
        live.Hands({"mousemove", px(390), px(310), "click", "1"});
        live.WaitUntil([&] { return CountLines(live.Out(), "Hit at 390, 310") == 1; });
        EXPECT_EQ(CountLines(live.Out(), "Hit at ") + CountLines(live.Out(), "Miss at "), 3) << c.what << "\n"
                                                                                              << live.Out();
    }
}

TEST(GameInputProgram, TheGuidesGalleryAimsAtTheMiddleOfAHudOfAnySize)
{
    const qel::test::PrivateDisplay display;
    GameFolder game(GuideBlock("Qel.MousePosition()"));
    LiveGame live(game, 1000, 700);
    // The middle of this HUD, then where the middle of a 800 x 600 one would be.
    live.Hands({"mousemove", "500", "350", "click", "1"});
    live.WaitUntil([&] { return CountLines(live.Out(), "Hit at 500, 350") == 1; });
    live.Hands({"mousemove", "400", "300", "click", "1"});
    live.WaitUntil([&] { return CountLines(live.Out(), "Miss at 400, 300") == 1; });
    EXPECT_EQ(CountLines(live.Out(), "Hit at ") + CountLines(live.Out(), "Miss at "), 2) << live.Out();
}

TEST(GameInputProgram, HudButtonsAreClickedOnlyWhileTheCursorIsFree)
{
    const qel::test::PrivateDisplay display;
    GameFolder game(GuideBlock("Qel.Button("));
    LiveGame live(game, 800, 600);
    constexpr std::int64_t kFramesToAct = 5;
    // The first click captures the mouse, the second lands on "Walk fast" captured.
    live.Hands({"mousemove", "100", "270", "click", "1"});
    live.WaitFrames(kFramesToAct);
    live.Hands({"mousemove", "100", "270", "click", "1"});
    live.WaitFrames(kFramesToAct);
    EXPECT_EQ(CountLines(live.Out(), "Walking"), 0) << live.Out();

    // M frees the cursor: a click on the button clicks it, one beside it nothing.
    live.Hands({"key", "m"});
    live.WaitFrames(kFramesToAct);
    live.Hands({"mousemove", "100", "270", "click", "1"});
    live.WaitUntil([&] { return CountLines(live.Out(), "Walking fast") == 1; });
    live.Hands({"mousemove", "500", "270", "click", "1"});
    live.WaitFrames(kFramesToAct);
    EXPECT_EQ(CountLines(live.Out(), "Walking"), 1) << live.Out();

    // Tab gives the first button the focus, Enter clicks it.
    live.Hands({"key", "Tab"});
    live.WaitFrames(kFramesToAct);
    live.Hands({"key", "Return"});
    live.WaitUntil([&] { return CountLines(live.Out(), "Walking slowly") == 1; });
    EXPECT_EQ(CountLines(live.Out(), "Walking"), 2) << live.Out();
}

TEST(GameInputProgram, HudButtonsLookLikeTheHud)
{
    GameFolder game(GuideBlock("Qel.Button("));
    ProgramRun run((game.dir / kExeName).string());
    const qel::test::RunResult r = run.Arg("--size").Arg("800x600").Arg("--frames").Arg("8").Arg("--screenshot").Arg("menu.png").Run();
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const qel::test::Image img = qel::test::LoadPng(run.Cwd() / "menu.png");
    ASSERT_EQ(img.width, 800);
    const auto brightness = [&](int x0, int y0, int w, int h) {
        const std::vector<double> mean = img.Mean(x0, y0, w, h);
        return (mean[0] + mean[1] + mean[2]) / 3.0;
    };
    const auto white = [](int r, int g, int b) { return r > 200 && g > 200 && b > 200; };
    for (const int top : {200, 250}) {
        // The button's dark box, a stripe of its rim clear of the text, against
        // the picture just right of it; its label white in the middle.
        EXPECT_LT(brightness(30, top + 3, 20, 6), 0.8 * brightness(215, top + 3, 20, 6)) << top;
        EXPECT_GT(qel::test::CountPixels(img, 40, top + 8, 140, 24, white), 20) << top;
    }
}

} // namespace
