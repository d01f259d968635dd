// Play in the editor as a player's hands give it, with the X server's key
// repeat on: a held W stops the player the frame after its release on slow
// frames and quick ones, and a game that frees the cursor reads the mouse in
// HUD units of the Viewport's picture and takes clicks on its buttons.
#include "EditorFixture.h"
#include "WalkProbe.h"
#include "core/Input.h"
#include "core/Process.h"
#include "gameplay/ConsoleLog.h"

#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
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
        editor.StartPlay();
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
            samples.push_back({handsDone, qel::Input::KeyDown(GLFW_KEY_W), editor.play.feet});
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
        editor.StopPlay();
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
    const glm::vec2 origin = editor.viewportPanel.viewportPos;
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
    editor.StopPlay();
}

} // namespace
