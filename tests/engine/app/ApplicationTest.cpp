// The application's frame loop driven in-process with a recording scene.
#include "app/Application.h"

#include "AppHarness.h"
#include "TestSupport.h"
#include "core/EventWait.h"
#include "services/Audio.h"
#include "services/EngineServices.h"
#include "services/PostFX.h"

#include <GLFW/glfw3.h>
#include <gtest/gtest.h>
#include <imgui.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

// Counters shared between a test and its RecordingScene. They live outside the application, so
// they can still be read after the application and its scenes are destroyed.
struct Calls
{
    int enter = 0;
    int exit = 0;
    int update = 0;
    int render = 0;
    int ui = 0;
    int devTools = 0;
    int closeRequests = 0;
};

// Implements only GetName plus counters; the other operations keep the
// interface's defaults unless a flag says otherwise.
class RecordingScene : public qel::Scene
{
public:
    // Keeps only a raw pointer to calls, so calls must outlive the scene. With throwOnExit set,
    // OnExit counts the call and then throws, which lets tests check that teardown logs the
    // failure.
    RecordingScene(Calls* calls, bool throwOnExit = false) : m_Calls(calls), m_ThrowOnExit(throwOnExit) {}
    const char* GetName() const override { return "Recorder"; }
    void OnEnter() override { ++m_Calls->enter; }
    void OnExit() override
    {
        ++m_Calls->exit;
        if (m_ThrowOnExit) throw std::runtime_error("exit went wrong");
    }
    void OnUpdate(float) override { ++m_Calls->update; }
    void OnRender() override { ++m_Calls->render; }
    void OnUI() override { ++m_Calls->ui; }
    void OnDevToolsUI() override { ++m_Calls->devTools; }
    // Counts every close request and refuses it. Only Quit can then end the loop.
    bool OnCloseRequested() override
    {
        ++m_Calls->closeRequests;
        return false;
    }

private:
    Calls* m_Calls;
    bool m_ThrowOnExit;
};

// Overrides GetName alone, so tests can read the interface's default description, how-to-play
// text, accent colour and close answer.
class NameOnlyScene : public qel::Scene
{
public:
    const char* GetName() const override { return "Plain"; }
};

// Runs in a fresh working folder, since the application reads and writes
// its settings file there.
class ApplicationRun : public testing::Test
{
protected:
    // Moves the working directory into the temporary folder, where the settings file is read and
    // written. TearDown restores the old directory before the member TempDir is destroyed.
    void SetUp() override
    {
        m_OldCwd = std::filesystem::current_path();
        std::filesystem::current_path(m_Dir.Path());
    }
    void TearDown() override { std::filesystem::current_path(m_OldCwd); }

    // Builds an argv array: the program name first, then the arguments, then a null terminator.
    // Both vectors are members, so the char pointers stay valid for the application's lifetime.
    // Neither vector may change while an application made here still exists.
    std::unique_ptr<qel::Application> Make(std::vector<std::string> args, bool menus = false)
    {
        m_Args = std::move(args);
        m_Args.insert(m_Args.begin(), "QelEngine");
        m_Argv.clear();
        for (auto& a : m_Args) m_Argv.push_back(a.data());
        m_Argv.push_back(nullptr);
        qel::AppConfig config;
        config.showHome = false;
        config.showMenus = menus;
        config.width = 320;
        config.height = 200;
        config.argc = static_cast<int>(m_Args.size());
        config.argv = m_Argv.data();
        return std::make_unique<qel::Application>(config);
    }
    // Sets the scene's back pointer to the application before the scene list takes ownership.
    static void Add(qel::Application& app, std::unique_ptr<qel::Scene> scene)
    {
        scene->app = &app;
        app.scenes.push_back(std::move(scene));
    }

    qel::test::TempDir m_Dir;
    std::filesystem::path m_OldCwd;
    std::vector<std::string> m_Args;
    std::vector<char*> m_Argv;
};

TEST_F(ApplicationRun, FrameLimitDrawsExactlyThatManyFrames)
{
    Calls calls;
    // Captures standard output to count the log lines for playing the scene and saving the
    // screenshot.
    testing::internal::CaptureStdout();
    {
        auto app = Make({"--frames", "3", "--screenshot", "out.png"});
        EXPECT_EQ(qel::g_App, app.get());
        Add(*app, std::make_unique<RecordingScene>(&calls));
        app->Run();
        EXPECT_EQ(app->frameCount, 3);
        // Each frame's delta is clamped at 0.1, so three frames can advance time by at most 0.3.
        EXPECT_LE(app->time, 0.3f + 1e-5f);
    }
    const std::string out = testing::internal::GetCapturedStdout();
    // The application is destroyed at the end of the block above. That is where the scene's exit
    // ran and the global pointer was cleared.
    EXPECT_EQ(qel::g_App, nullptr);
    EXPECT_EQ(calls.enter, 1);
    EXPECT_EQ(calls.update, 3);
    EXPECT_EQ(calls.render, 3);
    EXPECT_EQ(calls.ui, 3);
    EXPECT_EQ(calls.devTools, 0);
    EXPECT_EQ(calls.exit, 1);
    EXPECT_EQ(calls.closeRequests, 0);  // the frame limit ends the loop without asking
    EXPECT_EQ(qel::test::CountLines(out, "[Qel] Playing: Recorder"), 1);
    EXPECT_EQ(qel::test::CountLines(out, "[Qel] Saved screenshot out.png"), 1);
    const qel::test::Image shot = qel::test::LoadPng(m_Dir / "out.png");
    EXPECT_EQ(shot.width, 320);
    EXPECT_EQ(shot.height, 200);
    // Nothing changed a setting, so the settings file was not written.
    EXPECT_FALSE(std::filesystem::exists(m_Dir / "qel_settings.ini"));
}

TEST_F(ApplicationRun, SceneMayRefuseTheClose)
{
    Calls calls;
    auto app = Make({});
    Add(*app, std::make_unique<RecordingScene>(&calls));
    // The first frame enters the scene. The close request then reaches the scene during the next
    // frame, and because the scene refuses, that frame still returns true.
    app->RunFrame();
    app->RequestClose();
    EXPECT_TRUE(app->RunFrame());
    EXPECT_EQ(calls.closeRequests, 1);
    EXPECT_FALSE(app->window->ShouldClose());
    // Quit skips the scene. The next frame returns false, and the close-request count stays at 1.
    app->Quit();
    EXPECT_FALSE(app->RunFrame());
    EXPECT_EQ(calls.closeRequests, 1);
}

TEST_F(ApplicationRun, PausedSceneIsDrawnButNotUpdated)
{
    Calls calls;
    auto app = Make({"--ui", "pause"}, true);
    Add(*app, std::make_unique<RecordingScene>(&calls));
    // With developer tools on, their UI is drawn on both paused frames, while the paused scene
    // gets no update at all.
    app->settings.devTools = true;
    app->RunFrame();
    app->RunFrame();
    EXPECT_TRUE(app->paused);
    EXPECT_EQ(calls.update, 0);
    EXPECT_EQ(calls.render, 2);
    EXPECT_EQ(calls.devTools, 2);
}

TEST_F(ApplicationRun, PauseRequestIgnoredWithoutMenus)
{
    Calls calls;
    // Without menus the pause request from --ui is dropped, so the scene updates on its first
    // frame.
    auto app = Make({"--ui", "pause"}, false);
    Add(*app, std::make_unique<RecordingScene>(&calls));
    app->RunFrame();
    EXPECT_FALSE(app->paused);
    EXPECT_EQ(calls.update, 1);
}

TEST_F(ApplicationRun, SettingsOverlaySurvivesTheFirstSwitch)
{
    Calls calls;
    auto app = Make({"--ui", "settings"}, true);
    Add(*app, std::make_unique<RecordingScene>(&calls));
    // The first frame switches into the scene, and the overlay requested with --ui is still open
    // afterwards.
    app->RunFrame();
    EXPECT_EQ(app->overlay, qel::Overlay::Settings);
    EXPECT_EQ(calls.update, 0);  // an open overlay stops the update
}

TEST_F(ApplicationRun, SceneIndexOutOfRangeShowsTheHomeScreen)
{
    Calls calls;
    // Index 4 lies out of range with only one scene. No scene is entered, currentScene stays at
    // -1, and a close goes through because no scene is asked.
    auto app = Make({"--scene", "4"});
    Add(*app, std::make_unique<RecordingScene>(&calls));
    app->RunFrame();
    EXPECT_EQ(app->currentScene, -1);
    EXPECT_EQ(calls.enter, 0);
    app->RequestClose();
    EXPECT_FALSE(app->RunFrame());  // no scene to ask
}

TEST_F(ApplicationRun, DefaultRestartExitsThenEnters)
{
    auto app = Make({});
    Add(*app, std::make_unique<NameOnlyScene>());
    app->RunFrame();
    EXPECT_EQ(app->currentScene, 0);
    // Pauses by hand so the test can check that RestartScene clears the pause.
    app->paused = true;
    app->RestartScene();
    EXPECT_FALSE(app->paused);
    const qel::Scene& scene = *app->scenes[0];
    EXPECT_STREQ(scene.GetDescription(), "");
    EXPECT_STREQ(scene.GetHowToPlayText(), "");
    EXPECT_EQ(scene.GetAccentColor(), 0x5FBF6Au);
    EXPECT_TRUE(app->scenes[0]->OnCloseRequested());
}

TEST_F(ApplicationRun, ThrowingExitDuringTeardownIsLogged)
{
    Calls calls;
    testing::internal::CaptureStderr();
    {
        auto app = Make({});
        Add(*app, std::make_unique<RecordingScene>(&calls, true));
        app->RunFrame();
    }
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(calls.exit, 1);
    EXPECT_EQ(qel::test::CountLines(err, "[Qel][error] Scene Recorder failed to exit: exit went wrong"), 1);
    EXPECT_EQ(qel::g_App, nullptr);
}

TEST_F(ApplicationRun, DisplaySettingsAreSaved)
{
    auto app = Make({});
    app->settings.showFps = true;
    app->settings.vsync = false;
    // Applies vsync to the window and saves the whole file. Keys that were not touched appear at
    // their default values.
    app->ApplyDisplaySettings();
    EXPECT_FALSE(app->window->IsVSync());
    EXPECT_EQ(
        qel::test::ReadFile(m_Dir / "qel_settings.ini"),
        "fullscreen=0\nvsync=0\nquality=1\nmouse_sensitivity=1\nui_scale=1\nshow_fps=1\ndev_tools=0\nshow_welcome=1\n"
        "music_volume=1\neffects_volume=1\ncamera_shake=1\n");
}

TEST_F(ApplicationRun, SoundSettingsReachTheAudioServiceAndAreSaved)
{
    qel::test::WriteFile(m_Dir / "qel_settings.ini", "music_volume=0.5\n");
    qel::AppConfig config;
    config.showHome = false;
    config.width = 320;
    config.height = 200;
    // Registers the engine's services, audio among them. The music volume of 0.5 read from the
    // file must already reach the Music player when construction finishes.
    qel::AddEngineServices(config);
    qel::Application app(config);
    ASSERT_NE(qel::g_Audio, nullptr);
    const auto player = [](qel::SoundGroup group) {
        return qel::g_Audio->playerVolumes[static_cast<std::size_t>(group)];
    };
    EXPECT_FLOAT_EQ(player(qel::SoundGroup::Music), 0.5f);
    EXPECT_FLOAT_EQ(player(qel::SoundGroup::Effects), 1.0f);
    app.settings.effectsVolume = 0.25f;
    // Pushes the new effects volume to the audio service and saves it. The file must then hold
    // both volumes on adjacent lines.
    app.ApplySoundSettings();
    EXPECT_FLOAT_EQ(player(qel::SoundGroup::Effects), 0.25f);
    EXPECT_NE(qel::test::ReadFile(m_Dir / "qel_settings.ini").find("music_volume=0.5\neffects_volume=0.25\n"),
              std::string::npos);
}

TEST_F(ApplicationRun, ReadsSettingsAndBuildsFourFontSizes)
{
    qel::test::WriteFile(m_Dir / "qel_settings.ini", "ui_scale=2\nvsync=0\n");
    auto app = Make({"--size", "400x300"});
    EXPECT_FALSE(app->window->IsVSync());
    EXPECT_EQ(app->window->GetFramebufferWidth(), 400);
    EXPECT_EQ(app->window->GetFramebufferHeight(), 300);
    // Building the atlas fails if the font data cannot be loaded.
    ASSERT_TRUE(ImGui::GetIO().Fonts->Build());  // the embedded font bytes are a usable font
    EXPECT_EQ(ImGui::GetIO().FontDefault, app->fonts[0]);
    // Expected sizes of the four fonts under ui_scale=2.
    const float expected[4] = {36.0f, 48.0f, 68.0f, 132.0f};
    for (int i = 0; i < 4; ++i) {
        ASSERT_NE(app->fonts[i], nullptr);
        EXPECT_FLOAT_EQ(app->fonts[i]->FontSize, expected[i]) << i;
    }
    // Reading the file never rewrites it.
    EXPECT_EQ(qel::test::ReadFile(m_Dir / "qel_settings.ini"), "ui_scale=2\nvsync=0\n");
}

// Esc as the UI sees it, on a display of its own: another test's window
// taking the focus would clear the UI's keys.
TEST(ApplicationEscape, FollowsTheMenusAndTheOpenOverlay)
{
    struct Case
    {
        const char* what;
        bool menus;
        std::vector<std::string> args;
        int presses;
        bool paused;
        qel::Overlay overlay;
    };
    const std::vector<Case> cases = {
        {"open overlay closes, pause untouched", true, {"--ui", "settings"}, 1, false, qel::Overlay::None},
        {"menus: first Esc pauses", true, {}, 1, true, qel::Overlay::None},
        {"menus: second Esc resumes", true, {}, 2, false, qel::Overlay::None},
        {"home screen: quit overlay", true, {"--scene", "7"}, 1, false, qel::Overlay::QuitConfirm},
        {"editor: nothing but the release", false, {}, 1, false, qel::Overlay::None},
    };
    // Declared before the harness, so the counters outlive the application that holds the scene.
    Calls calls;  // outlives the harness, whose application holds the scene
    qel::test::AppHarness h;
    for (const Case& c : cases) {
        qel::AppConfig config;
        config.showHome = false;
        config.showMenus = c.menus;
        // Start is called again for each case on the same harness, giving each case a fresh
        // application with its own configuration.
        h.Start(config, c.args);
        h.Add(std::make_unique<RecordingScene>(&calls));
        // One frame first, so the scene is current before any key goes down.
        h.Frames(1);
        // Each press takes two frames: one with Esc down and one with it released.
        for (int i = 0; i < c.presses; ++i) {
            h.Key(GLFW_KEY_ESCAPE, true);
            h.Frames(1);
            h.Key(GLFW_KEY_ESCAPE, false);
            h.Frames(1);
        }
        EXPECT_EQ(h.App().paused, c.paused) << c.what;
        EXPECT_EQ(h.App().overlay, c.overlay) << c.what;
    }
}

TEST_F(ApplicationRun, StallAdvancesTimeByAtMostATenth)
{
    auto app = Make({});
    Add(*app, std::make_unique<NameOnlyScene>());
    app->RunFrame();
    const float before = app->time;
    // Moving the last frame time back by three seconds makes the next frame look three seconds
    // long. Its delta is clamped to 0.1, and time advances by 0.1 only.
    app->lastFrameTime -= 3.0;  // a frame that took three seconds
    app->RunFrame();
    EXPECT_FLOAT_EQ(app->deltaTime, 0.1f);
    EXPECT_FLOAT_EQ(app->time - before, 0.1f);
}

TEST_F(ApplicationRun, FrameRateFiguresComeFromTheRealFrameTimes)
{
    auto app = Make({});
    Add(*app, std::make_unique<NameOnlyScene>());
    app->RunFrame();
    // A run of frames that each stall a second, well over the clamp, on top
    // of their own time. The clock only goes forward: Dear ImGui refuses a
    // frame of no or negative time, however slow the machine.
    double elapsed = 0.0;
    for (int i = 0; i < 4; ++i) {
        const double before = app->lastFrameTime;
        // Pushes GLFW's clock forward one second before each frame, so every frame measures over a
        // second.
        glfwSetTime(glfwGetTime() + 1.0);
        app->RunFrame();
        // The real length of the frame just run, taken from the frame times the application
        // records.
        elapsed = app->lastFrameTime - before;
        EXPECT_FLOAT_EQ(app->deltaTime, 0.1f);
    }
    ASSERT_GE(elapsed, 1.0);
    // Each frame fills a window of the figures by itself: they tell its time.
    EXPECT_NEAR(app->fps, 1.0 / elapsed, 1e-3);
    EXPECT_NEAR(app->frameMs, elapsed * 1000.0, 0.5);
}

TEST_F(ApplicationRun, NumberedScreenshotsCountFromZero)
{
    auto app = Make({});
    Add(*app, std::make_unique<NameOnlyScene>());
    for (int i = 0; i < 2; ++i) {
        app->RequestNumberedScreenshot();  // what F12 and the developer overlay's button do
        app->RunFrame();
    }
    // Each request produces one file named with the current count, counting up from 0, so two
    // frames leave screenshot_0 and screenshot_1 and a counter of 2.
    EXPECT_EQ(app->screenshotCounter, 2);
    for (const char* name : {"screenshot_0.png", "screenshot_1.png"}) {
        const qel::test::Image shot = qel::test::LoadPng(m_Dir / name);
        EXPECT_EQ(shot.width, 320) << name;
    }
    EXPECT_FALSE(std::filesystem::exists(m_Dir / "screenshot_2.png"));
}

} // namespace

namespace {

// Each slot records the clock value at the moment its event ran, so the numbers 1..4 give the
// order of the four events.
int g_ServiceEvents[4] = {};  // init a, init b, shutdown a, shutdown b: the order number of each
int g_ServiceClock = 0;
int g_ServiceUpdates = 0;

TEST(ApplicationServices, StartInOrderUpdateEachFrameAndStopInReverse)
{
    // The globals outlive a single test, so the counters are reset before the run.
    g_ServiceClock = 0;
    g_ServiceUpdates = 0;
    qel::AppConfig config;
    config.showHome = false;
    // Each service is given as an init, a shutdown and an optional per-frame update. The second
    // service has no update.
    config.services.push_back({[] { g_ServiceEvents[0] = ++g_ServiceClock; },
                               [] { g_ServiceEvents[2] = ++g_ServiceClock; }, [] { ++g_ServiceUpdates; }});
    config.services.push_back({[] { g_ServiceEvents[1] = ++g_ServiceClock; },
                               [] { g_ServiceEvents[3] = ++g_ServiceClock; }, nullptr});
    {
        qel::test::AppHarness h;
        h.Start(config, {});
        h.Add(std::make_unique<NameOnlyScene>());
        // Both inits have already run during Start, in the order they were added, before any
        // frame.
        EXPECT_EQ(g_ServiceEvents[0], 1);
        EXPECT_EQ(g_ServiceEvents[1], 2);
        h.Frames(3);
        EXPECT_EQ(g_ServiceUpdates, 3);
    }
    EXPECT_EQ(g_ServiceEvents[3], 3) << "the last started stops first";
    EXPECT_EQ(g_ServiceEvents[2], 4);
}

TEST_F(ApplicationRun, QelEngineAddsPostProcessingAndAudio)
{
    for (const bool engine : {false, true}) {
        qel::AppConfig config;
        config.showHome = false;
        config.width = 320;
        config.height = 200;
        // Only the engine services provide audio and post-processing. Without them, g_Audio stays
        // null and Begin returns false.
        if (engine) qel::AddEngineServices(config);
        qel::Application app(config);
        EXPECT_EQ(qel::g_Audio != nullptr, engine);
        EXPECT_EQ(qel::PostFX::Begin(qel::PostFXSettings{}), engine);
        // End is called after every Begin, whether Begin succeeded or not.
        qel::PostFX::End();
    }
}

// A scene that asks the loop to wait this long before its next frame.
class RestingScene : public qel::Scene
{
public:
    // How long the loop may rest before this scene's next frame. A wait of 0 means every frame
    // runs, and kWaitForEvents is the case the test below treats as infinite.
    explicit RestingScene(double wait) : m_Wait(wait) {}
    const char* GetName() const override { return "Resting"; }
    double IdleWaitSeconds() const override { return m_Wait; }

private:
    double m_Wait;
};

// Frames for a second and at least ten, well past the frames the loop
// draws after start-up before it may rest.
void FramesPastTheStart(qel::Application& app)
{
    const double start = glfwGetTime();
    // Runs frames until at least ten have passed and a full second has gone by.
    for (int frames = 0; frames < 10 || glfwGetTime() - start < 1.0; ++frames) app.RunFrame();
}

// The loop waits only when the scene lets it and no frame limit counts the
// frames; a wake from another thread or the scene's own timer ends the
// wait, and the rest is no time the scene lives through.
TEST(ApplicationRest, WaitsOnlyForARestingSceneAndWakesOnAWakeOrItsTimer)
{
    // A bound for the waits that must end early through a wake or a timer, so a failing case
    // cannot hang the run forever.
    constexpr double kDeadline = 30.0;  // seconds; far beyond any wake
    struct Case
    {
        const char* what;
        double sceneWait;
        std::vector<std::string> args;
    };
    const Case cases[] = {
        {"a game runs every frame", 0.0, {}},
        {"a run with a frame limit never waits", qel::kWaitForEvents, {"--frames", "100000"}},
        {"a resting scene", qel::kWaitForEvents, {}},
        {"a scene's timer", 0.05, {}},
    };
    qel::test::AppHarness harness;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        qel::AppConfig config;
        config.showHome = false;
        config.showMenus = false;
        qel::Application& app = harness.Start(config, c.args);
        harness.Add(std::make_unique<RestingScene>(c.sceneWait));
        FramesPastTheStart(app);
        // A scene that asks for no rest, or a run with a frame limit, must never wait: a
        // zero-length wait reports a frame due at once.
        if (c.sceneWait == 0.0 || !c.args.empty()) {
            for (int i = 0; i < 10; ++i) {
                EXPECT_TRUE(app.WaitForFrame(0.0));
                app.RunFrame();
            }
            continue;
        }
        const float before = app.time;
        EXPECT_GT(app.fps, 0.0f);
        // Nothing is due within a hundredth of a second, so the wait returns false.
        EXPECT_FALSE(app.WaitForFrame(0.01)) << "nothing is due within a hundredth";
        // Resting clears the frame-rate figures rather than showing the rate from before the rest.
        EXPECT_EQ(app.fps, 0.0f) << "no figure of the frames before the rest";
        EXPECT_EQ(app.frameMs, 0.0f);
        if (std::isinf(c.sceneWait)) {
            // A scene that waits for events is still idle after 0.3 seconds. Only the wake from
            // the other thread ends the next wait.
            EXPECT_FALSE(app.WaitForFrame(0.3));
            std::thread waker([] { qel::WakeFrameLoop(); });
            EXPECT_TRUE(app.WaitForFrame(kDeadline));
            waker.join();
        } else {
            // The scene's 0.05-second timer ends the wait well before the deadline.
            EXPECT_TRUE(app.WaitForFrame(kDeadline));
        }
        app.RunFrame();
        // The time spent resting is not added to the scene's clock. The next frame advances time
        // by at most the 0.1 clamp.
        EXPECT_LE(app.deltaTime, 0.1f);
        EXPECT_LE(app.time - before, 0.1f);
    }
}

} // namespace
