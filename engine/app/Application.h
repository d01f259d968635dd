// The one application object: owns the configuration, the window, Dear
// ImGui, the scenes and the player-facing settings, and runs the frame loop.
// Scenes reach it through Scene::app or g_App.
#pragma once

#include "core/AppConfig.h"
#include "core/FrameCounterFile.h"
#include "app/Scene.h"
#include "core/Settings.h"
#include "core/Window.h"
#include "render/UiLayer.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

struct ImFont;

namespace qel {

class Application;

// The running application; null before its constructor and after its destructor.
extern Application* g_App;

class Application
{
public:
    // Builds the window, Dear ImGui and the engine services; throws what the
    // window throws.
    explicit Application(const AppConfig& config);
    ~Application();
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    void Run();
    // One frame; false ends the loop.
    bool RunFrame();
    // The rest between frames: while nothing needs a new frame, waits for
    // input, a change of the window, a wake (WakeFrameLoop) or the scene's
    // own timer, at most `limit` seconds. True when a frame is due, false when
    // `limit` ran out first. A run with a frame limit never waits.
    bool WaitForFrame(double limit = kWaitForEvents);

    // Requests; each acts at the frame step that handles it.
    void PlayScene(int index);
    void GoToMainMenu();
    void OpenSettings();
    void RequestClose();
    void RestartScene();
    void Quit();
    void RequestScreenshot(const std::string& path);
    // "screenshot_<counter>.png" in the working folder, as F12 names it.
    void RequestNumberedScreenshot();
    void ApplyDisplaySettings();
    // Hands the volumes to the services and saves.
    void ApplySoundSettings();

    void LoadSettings();
    void SaveSettings();
    void ParseCommandLine(int argc, char** argv);
    // Writes the back buffer as a PNG; nothing when the framebuffer is empty.
    void SaveScreenshot(const std::string& path);
    // Rebuilds the four UI fonts and the style for the current UI scale.
    void ApplyUiScale();

    // The player-facing menus and overlays over the scene.
    void DrawPauseOverlay();
    void DrawPauseMenu();
    void DrawMenuHint();
    void DrawHowToPlay();
    void DrawQuitConfirm();
    void DrawSettings();
    void DrawFpsCounter();
    void DrawDeveloperOverlay();
    void DrawHomeBackground();
    void DrawHomeMenu();

private:
    // Keeps g_App pointing at the application for exactly its lifetime,
    // also when the constructor throws.
    struct GlobalPointer
    {
        explicit GlobalPointer(Application* app) { g_App = app; }
        ~GlobalPointer() { g_App = nullptr; }
        GlobalPointer(const GlobalPointer&) = delete;
        GlobalPointer& operator=(const GlobalPointer&) = delete;
    };
    class UiContext;
    class EngineServices;

    GlobalPointer globalPointer{this};

public:
    AppConfig config;
    std::unique_ptr<Window> window;
    std::vector<std::unique_ptr<Scene>> scenes;
    std::int32_t currentScene = -1;
    std::int32_t pendingScene = -1;
    bool goHome = false;
    bool paused = false;
    bool quitRequested = false;
    double lastFrameTime = 0.0;
    float fpsTime = 0.0f;
    std::int32_t fpsFrames = 0;
    float appliedUiScale = 1.0f;
    Overlay overlay = Overlay::None;
    AppSettings settings;
    ImFont* fonts[4] = {};
    float time = 0.0f;
    float deltaTime = 0.0f;
    float fps = 0.0f;
    float frameMs = 0.0f;
    std::int64_t frameCount = 0;
    std::int64_t frameLimit = -1;
    std::string pendingScreenshot;
    std::string screenshotPath;
    std::int32_t screenshotCounter = 0;
    // The kept interface of a scene that shows only the interface; made at
    // its first frame.
    std::unique_ptr<UiLayer> uiLayer;

private:
    // The current scene, or null on the home screen.
    Scene* CurrentScene() const;
    void SwitchScenes();
    void HandleEscape();
    void HandleApplicationKeys();
    // Whether this frame's window shows the interface alone (the layer).
    bool InterfaceOnly() const;
    void ClearFrame(int width, int height);
    void DrawOverlays();
    void Present();
    void ExitCurrentScene();
    // Seconds until the next frame is due: 0 now, kWaitForEvents when only
    // input or a wake brings it.
    double SecondsUntilFrameDue(double now);
    // Rests until the glfwGetTime `end` or a cause for a frame: a wake, input,
    // or a change of the window a frame shows. Window events that change
    // nothing shown (a property another client sets, a move) are taken on
    // the way, so they bring no frame.
    bool WaitForCause(double end);
    void NoteActivity(double now);

    // Dear ImGui's context and backends; shut down before the window.
    std::unique_ptr<UiContext> ui;
    // The renderer singletons; shut down after the scenes, before Dear ImGui.
    std::unique_ptr<EngineServices> engineServices;
    // QEL_TEST_FAULT_FRAME: the frame that throws, so tests can see a failure
    // after start-up; -1 for none.
    std::int64_t testFaultFrame = -1;
    // QEL_TEST_FRAME_COUNTER: where the presented frames are counted for tests.
    FrameCounterFile testFrameCounter;
    // The frame and time of the latest input, wake or busy frame: frames go
    // on a little after it, so Dear ImGui's hover delays, popups and windows
    // that size themselves over two frames settle before the loop rests.
    std::int64_t activeFrame = 0;
    double activeTime = 0.0;
};

// A program entry's whole run, returning its exit code: a failure while
// `build` makes the application and its scenes is a start-up failure (the
// box about OpenGL 4.1), one while the frames run stops the program ("Qel
// Engine stopped").
int RunApplication(const std::function<std::unique_ptr<Application>()>& build);

} // namespace qel
