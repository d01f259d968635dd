// Play in the editor as a player's hands give it, with the X server's key
// repeat on: a held W stops the player the frame after its release on slow
// frames and quick ones, and a game that frees the cursor reads the mouse in
// HUD units of the Viewport's picture and takes clicks on its buttons, also
// when the press is held across many frames; the guide's gallery aims at the
// Viewport's middle.
#include "../content/GuideBlocks.h"
#include "AppHarness.h"
#include "EditorFixture.h"
#include "TestSupport.h"
#include "WalkProbe.h"
#include "core/DockLayout.h"
#include "core/Input.h"
#include "core/Process.h"
#include "gameplay/ConsoleLog.h"
#include "world/SceneFile.h"

#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using qel::test::EditorFixture;

class EditorPlayInput : public EditorFixture
{
protected:
    // Starts Play on a flat level whose Game Mode script is `gameMode`.
    qel::EditorScene& PlayWith(const std::string& gameMode)
    {
        qel::EditorScene& editor = Start();
        qel::test::WriteFile(Project() / "Scripts" / "Probe.lua", gameMode);
        editor.world = qel::test::FlatWalkLevel("Scripts/Probe.lua");
        editor.playMode.StartPlay();
        harness.Frames(2);
        return editor;
    }

    bool Logged(const std::string& text) const
    {
        for (const qel::ConsoleEntry& e : qel::ConsoleEntries())
            if (e.text == text) return true;
        return false;
    }
};

TEST_F(EditorPlayInput, AReleasedKeyStopsThePlayerByTheFrameAfterAtAnyFrameRate)
{
    struct Case
    {
        const char* what;
        bool slow;
    };
    const Case cases[] = {{"slow frames", true}, {"quick frames", false}};
    for (const Case& c : cases) {
        qel::RunProcess({"xset", "r", "on"});
        qel::EditorScene& editor = PlayWith(qel::test::WalkProbeScript(c.slow, false));
        ASSERT_TRUE(qel::Input::IsMouseCaptured()) << c.what;
        // Frames enough for a slow probe to reach its pace.
        constexpr int kWarmUpFrames = 40;
        harness.Frames(kWarmUpFrames);
        struct Sample
        {
            bool handsDone;  // the release had been sent when the frame began
            bool down;
            glm::vec3 feet;
        };
        std::vector<Sample> samples;
        std::atomic<bool> done{false};
        std::thread hands([&] {
            qel::RunProcess({"xdotool", "keydown", "w", "sleep", "3", "keyup", "w"});
            done = true;
        });
        constexpr int kFramesAfter = 8;
        int after = 0;
        while (after < kFramesAfter) {
            const bool handsDone = done;
            harness.Frames(1);
            samples.push_back({handsDone, qel::Input::KeyDown(GLFW_KEY_W), editor.playMode.play.feet});
            if (handsDone) ++after;
        }
        hands.join();

        std::size_t sent = 0;
        while (!samples[sent].handsDone) ++sent;
        std::size_t firstDown = 0;
        while (firstDown < samples.size() && !samples[firstDown].down) ++firstDown;
        ASSERT_LT(firstDown, sent) << c.what << ": W was never seen held";
        std::size_t release = firstDown;
        while (release < samples.size() && samples[release].down) ++release;
        // The frame that began after the release was sent, or the one after it.
        ASSERT_LE(release, sent + 1) << c.what;
        EXPECT_GT(glm::length(samples[release].feet - samples[firstDown].feet), 1.0f) << c.what;
        for (std::size_t i = release + 1; i < samples.size(); ++i)
            EXPECT_EQ(samples[i].feet, samples[release + 1].feet) << c.what << ", frame " << i - release << " after";
        editor.playMode.StopPlay();
        harness.Frames(1);
    }
}

TEST_F(EditorPlayInput, AFreeCursorReadsTheViewportInHudUnitsAndClicksButtons)
{
    qel::EditorScene& editor = PlayWith(
        "local P = {}\n"
        "function P:Start() Qel.SetCursorFree(true) end\n"
        "function P:Update(dt)\n"
        "  local x, y = Qel.MousePosition()\n"
        "  if Qel.MouseDown(1) then print(string.format('down at %d %d', math.floor(x + 0.5), math.floor(y + 0.5))) end\n"
        "  if Qel.Button('go', 'Go', 50, 40, 120, 30) then print('Go clicked') end\n"
        "end\n"
        "return P\n");
    harness.Frames(2);
    EXPECT_FALSE(qel::Input::IsMouseCaptured());
    const glm::vec2 origin = editor.panels.viewportPanel.viewportPos;
    // A click beside the button: read where it is, clicks nothing, captures nothing.
    harness.Click(origin.x + 300.0f, origin.y + 150.0f);
    harness.Frames(2);
    EXPECT_TRUE(Logged("down at 300 150"));
    EXPECT_FALSE(Logged("Go clicked"));
    EXPECT_FALSE(qel::Input::IsMouseCaptured());
    harness.Click(origin.x + 60.0f, origin.y + 50.0f);
    harness.Frames(2);
    EXPECT_TRUE(Logged("Go clicked"));
    EXPECT_FALSE(qel::Input::IsMouseCaptured());
    editor.playMode.StopPlay();
}

TEST_F(EditorPlayInput, TheGuidesGalleryHitsTheMiddleOfTheViewportWhateverItsSize)
{
    qel::EditorScene& editor = PlayWith(qel::test::GuideBlock("Qel.MousePosition()"));
    harness.Frames(2);
    const glm::vec2 middle = editor.panels.viewportPanel.viewportPos + editor.panels.viewportPanel.viewportSize / 2.0f;
    harness.Click(middle.x, middle.y);
    harness.Frames(2);
    int hits = 0, misses = 0;
    for (const qel::ConsoleEntry& e : qel::ConsoleEntries()) {
        hits += e.text.rfind("Hit at ", 0) == 0 ? 1 : 0;
        misses += e.text.rfind("Miss at ", 0) == 0 ? 1 : 0;
    }
    EXPECT_EQ(hits, 1) << editor.panels.viewportPanel.viewportSize.x << " x " << editor.panels.viewportPanel.viewportSize.y;
    EXPECT_EQ(misses, 0);
    editor.playMode.StopPlay();
}

TEST(EditorPlayInputProgram, APressHeldOverAButtonForManyFramesClicksItOnceAndReadsDownThroughout)
{
    namespace fs = std::filesystem;
    // Holds as a person's clicks last, each until the window has presented
    // frames enough that the press spans several of them however slow they
    // are; one ends dragged off the picture onto the Details panel.
    struct Case
    {
        double hold;  // seconds
        bool releasedOff;
    };
    const Case cases[] = {{0.3, false}, {0.45, false}, {0.6, false}, {0.45, true}};
    constexpr std::int64_t kLeastHeldFrames = 4;
    constexpr int kWidth = 1280;
    constexpr int kHeight = 720;
    constexpr float kBarHeight = 30.0f;  // the menu bar and the status bar
    constexpr std::int64_t kFramesToSettle = 3;
    const std::string downFor = "down for ";
    // A display of its own: the pointer and the focus are the test's.
    const qel::test::PrivateDisplay display;
    qel::test::ProgramRun editor;
    qel::test::WriteFile(editor.Cwd() / "qel_settings.ini", "show_welcome=0\nquality=0\n");
    const fs::path project = editor.Cwd() / "project";
    // A button over the whole picture; MouseDown's frames are told when it comes up.
    qel::test::WriteFile(project / "Scripts" / "Hold.lua",
                         "local P = {}\n"
                         "local held = 0\n"
                         "function P:Start() Qel.SetCursorFree(true) print('ready') end\n"
                         "function P:Update(dt)\n"
                         "  if Qel.MouseDown(1) then held = held + 1\n"
                         "  elseif held > 0 then print('" +
                             downFor +
                             "' .. held .. ' frames') held = 0 end\n"
                             "  if Qel.Button('hold', 'Hold', 0, 0, 4000, 4000) then print('clicked') end\n"
                             "end\n"
                             "return P\n");
    fs::create_directories(project / "Levels");
    ASSERT_TRUE(
        qel::SaveSceneFile(qel::test::FlatWalkLevel("Scripts/Hold.lua"), (project / "Levels" / "Main.qel").string()));
    const fs::path counter = editor.Cwd() / "frames";
    editor.Env("QEL_TEST_PLAY", "1").Env("QEL_TEST_FRAME_COUNTER", counter.string());
    editor.Arg("--editor").Arg("--size").Arg(std::to_string(kWidth) + "x" + std::to_string(kHeight));
    qel::test::RunResult result;
    std::atomic<bool> ended{false};
    std::thread run([&] {
        result = editor.Run();
        ended = true;
    });
    const auto frames = [&] { return qel::test::FramesPresented(counter); };
    const auto out = [&] { return qel::test::ReadFile(editor.Cwd() / "stdout.txt"); };
    // Each wait ends with its condition or with the run, which has a time limit.
    const auto waitUntil = [&](const std::function<bool()>& done) {
        while (!done() && !ended) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return done();
    };
    const auto waitFrames = [&](std::int64_t n) {
        const std::int64_t until = frames() + n;
        return waitUntil([&] { return frames() >= until; });
    };
    const auto hands = [](std::vector<std::string> args) {
        args.insert(args.begin(), {"timeout", "30", "xdotool"});
        qel::RunProcess(args);
    };
    const qel::compat::DockLayout l = qel::compat::ComputeDockLayout(
        {ImVec2(0.0f, kBarHeight), ImVec2(static_cast<float>(kWidth), kHeight - 2.0f * kBarHeight)});
    // With sync, once the server has moved the pointer: a busy server may
    // take its time, and the frames counted after the move must not.
    const auto moveTo = [&](const qel::compat::DockRect& panel, bool sync) {
        std::vector<std::string> move = {"mousemove"};
        if (sync) move.push_back("--sync");
        move.push_back(std::to_string(static_cast<int>(panel.pos.x + panel.size.x * 0.5f)));
        move.push_back(std::to_string(static_cast<int>(panel.pos.y + panel.size.y * 0.5f)));
        hands(move);
    };

    const bool started =
        waitUntil([&] { return qel::test::CountLines(out(), "ready") == 1; }) && waitFrames(kFramesToSettle);
    const qel::ProcessResult child =
        qel::RunProcess({"pgrep", "-x", "-P", std::to_string(::getpid()), "QelEngine"}, true);
    const pid_t pid = static_cast<pid_t>(std::atoi(child.output.c_str()));
    EXPECT_TRUE(started) << result.err;
    std::ostringstream table;
    table << "hold s | released | frames presented while held | frames MouseDown read down | clicks\n";
    int presses = 0;
    int clicksWanted = 0;
    for (const Case& c : cases) {
        if (!started) break;
        moveTo(l.centre, false);  // it may be there already, where a sync would wait on
        waitFrames(kFramesToSettle);
        ++presses;
        hands({"mousedown", "1"});
        const std::int64_t down = frames();
        std::this_thread::sleep_for(std::chrono::duration<double>(c.hold));
        waitUntil([&] { return frames() >= down + kLeastHeldFrames; });
        std::int64_t left = 0;  // frames presented before the pointer left the picture
        if (c.releasedOff) {
            moveTo(l.rightTop, true);
            left = frames() - down;
            waitFrames(kFramesToSettle);
        }
        hands({"mouseup", "1"});
        const std::int64_t spanned = frames() - down;
        waitUntil([&] { return qel::test::CountLines(out(), downFor) == presses; });
        waitFrames(kFramesToSettle);
        const std::string text = out();
        const std::size_t at = text.rfind(downFor);
        const long readDown = at == std::string::npos ? 0 : std::atol(text.c_str() + at + downFor.size());
        const int clicks = qel::test::CountLines(text, "clicked");
        table << c.hold << " | " << (c.releasedOff ? "off" : "on") << " the picture | " << spanned << " | " << readDown
              << " | " << clicks - clicksWanted << "\n";
        EXPECT_GE(spanned, kLeastHeldFrames) << c.hold;
        // Every frame that began after the press was sent and ended before
        // the pointer left or the release was sent read the button down.
        EXPECT_GE(readDown, c.releasedOff ? kLeastHeldFrames - 1 : spanned - 1) << c.hold << "\n" << text;
        // Off the picture the game has no mouse, once the frame under way
        // as the pointer left and the one that saw it leave are over.
        if (c.releasedOff) {
            EXPECT_LE(readDown, left + 2) << text;
        }
        clicksWanted += c.releasedOff ? 0 : 1;
        EXPECT_EQ(clicks, clicksWanted) << c.hold << "\n" << text;
    }
    std::cout << table.str();
    if (pid > 0 && !ended) ::kill(pid, SIGTERM);
    run.join();
}

} // namespace
