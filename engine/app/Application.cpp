// Start-up, the frame loop and teardown of the application.
#include "app/Application.h"

#include "core/CommandLine.h"
#include "core/Gamepad.h"
#include "core/ImGuiCompat.h"
#include "core/ImGuiInputBridge.h"
#include "core/Input.h"
#include "core/Log.h"
#include "core/Platform.h"
#include "core/Process.h"
#include "core/Screenshot.h"
#include "core/UiTheme.h"
#include "render/DebugLines.h"
#include "render/Renderer2D.h"
#include "render/Renderer3D.h"
#include "render/Shader.h"
#include "render/TextureChanges.h"

#include <glad/gl.h>
#include <GLFW/glfw3.h>
#include <imgui.h>
#include <imgui_impl_glfw.h>
#include <imgui_impl_opengl3.h>

#include <algorithm>
#include <cstdlib>
#include <exception>
#include <stdexcept>
#include <string>

#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#endif

namespace qel {

Application* g_App = nullptr;

namespace {

constexpr float kMaxFrameTime = 0.1f;      // seconds; a stall never becomes a larger step
constexpr float kFpsWindow = 0.5f;         // seconds averaged by the frame-rate figures
// Frames and seconds drawn after the latest input, wake or busy frame
// before the loop may rest (tooltips wait 0.3 s for a still pointer).
constexpr std::int64_t kSettleFrames = 3;
constexpr double kSettleSeconds = 0.5;
// The window's colour where nothing is drawn.
const ImVec4 kClearColor{0.05f, 0.06f, 0.08f, 1.0f};
#ifdef __EMSCRIPTEN__
constexpr const char* kGlslVersion = "#version 300 es";

// One frame per animation frame of the browser; the page's status counts them.
void RunBrowserFrame(void* app)
{
    Application& a = *static_cast<Application*>(app);
    if (!a.RunFrame()) {
        emscripten_cancel_main_loop();
        return;
    }
    EM_ASM({ if (Module.qelFrameDrawn) Module.qelFrameDrawn($0); }, static_cast<double>(a.frameCount));
}
#else
constexpr const char* kGlslVersion = "#version 410 core";
#endif

} // namespace

// Dear ImGui's context with the GLFW and OpenGL 3 backends.
class Application::UiContext
{
public:
    explicit UiContext(GLFWwindow* window)
    {
        IMGUI_CHECKVERSION();
        ImGui::CreateContext();
        ImGui::GetIO().IniFilename = nullptr;  // no "imgui.ini"
        ImGui_ImplGlfw_InitForOpenGL(window, true);
        compat::FitPastesToFields();
        ImGui_ImplOpenGL3_Init(kGlslVersion);
    }
    ~UiContext()
    {
        ImGui_ImplOpenGL3_Shutdown();
        ImGui_ImplGlfw_Shutdown();
        ImGui::DestroyContext();
    }
    UiContext(const UiContext&) = delete;
    UiContext& operator=(const UiContext&) = delete;
};

// The engine service singletons, from start-up to teardown: the core
// renderers around the services the program adds.
class Application::EngineServices
{
public:
    explicit EngineServices(const AppConfig& config) : services(config.services)
    {
        Renderer2D::Init();
        Renderer3D::Init(config.variant == AppVariant::Showcase ? Renderer3D::Variant::Plain
                                                                 : Renderer3D::Variant::Full);
        for (const AppService& s : services) s.init();
        DebugLines::Init();
    }
    ~EngineServices()
    {
        DebugLines::Shutdown();
        for (auto s = services.rbegin(); s != services.rend(); ++s) s->shutdown();
        Renderer3D::Shutdown();
        Renderer2D::Shutdown();
    }
    EngineServices(const EngineServices&) = delete;
    EngineServices& operator=(const EngineServices&) = delete;

    void Update() const
    {
        for (const AppService& s : services)
            if (s.update) s.update();
    }
    void ApplySettings(const AppSettings& settings) const
    {
        for (const AppService& s : services)
            if (s.applySettings) s.applySettings(settings);
    }

private:
    const std::vector<AppService> services;
};

Application::Application(const AppConfig& cfg) : config(cfg)
{
    Platform::KeepFreedMemory();
    ParseCommandLine(config.argc, config.argv);
    LoadSettings();

    WindowConfig wc;
    wc.title = config.name == "Qel Engine" ? config.title : config.name;
    wc.width = config.width;
    wc.height = config.height;
    wc.vsync = settings.vsync;
    wc.samples = config.samples;
    window = std::make_unique<Window>(wc);

    // Before the Dear ImGui backend, which chains to the callbacks it finds.
    Input::Install(window->GetHandle());
    ui = std::make_unique<UiContext>(window->GetHandle());
    ApplyUiScale();
#ifndef __EMSCRIPTEN__
    glEnable(GL_MULTISAMPLE);  // WebGL multisamples by the context's own setting
#endif
    engineServices = std::make_unique<EngineServices>(config);
    engineServices->ApplySettings(settings);

    if (!config.showHome && pendingScene < 0) pendingScene = 0;
    if (settings.fullscreen) window->SetFullscreen(true);
    if (const char* frame = std::getenv("QEL_TEST_FAULT_FRAME")) testFaultFrame = std::atoll(frame);
}

Application::~Application()
{
    ExitCurrentScene();
    scenes.clear();
    engineServices.reset();
    uiLayer.reset();
    ui.reset();
    window.reset();
}

void Application::ExitCurrentScene()
{
    if (currentScene < 0) return;
    // Teardown may run while an exception unwinds: a throwing scene must not
    // end the program.
    try {
        scenes[currentScene]->OnExit();
    } catch (const std::exception& e) {
        LogError("Scene {} failed to exit: {}", scenes[currentScene]->GetName(), e.what());
    } catch (...) {
        LogError("Scene {} failed to exit", scenes[currentScene]->GetName());
    }
}

int RunApplication(const std::function<std::unique_ptr<Application>()>& build)
{
    std::unique_ptr<Application> app;
    try {
        app = build();
    } catch (const std::exception& e) {
        ShowStartupError(e.what());
        return 1;
    }
    try {
        app->Run();
    } catch (const std::exception& e) {
        app.reset();  // no window is left open behind the box
        ShowStoppedError(e.what());
        return 1;
    }
    return 0;
}

void Application::Run()
{
    lastFrameTime = glfwGetTime();
    appliedUiScale = settings.uiScale;
#ifdef __EMSCRIPTEN__
    // The browser owns the loop. This returns by unwinding to the browser
    // without destructors: the application lives on with the page.
    emscripten_set_main_loop_arg(RunBrowserFrame, this, 0, true);
#else
    while (RunFrame()) WaitForFrame();
#endif
}

bool Application::WaitForFrame(double limit)
{
    const double now = glfwGetTime();
    if (Input::AnyEventThisFrame() || Input::EventsWaiting()) NoteActivity(now);
    const double due = SecondsUntilFrameDue(now);
    if (due <= 0.0) return true;
    const double wait = std::min(due, limit);
    const bool woke = WaitForCause(now + wait);
    // The rest is no time the level lived through: the next frame's step
    // and the frame-rate figures count from its end, and the figures of
    // the frames before it are no longer true.
    lastFrameTime = glfwGetTime();
    fpsFrames = 0;
    fpsTime = 0.0f;
    fps = 0.0f;
    frameMs = 0.0f;
    if (woke) NoteActivity(lastFrameTime);
    return woke || wait >= due;
}

bool Application::WaitForCause(double end)
{
    for (;;) {
        switch (window->WaitForEvents(end - glfwGetTime())) {
        case EventWait::End::TimedOut: return false;
        case EventWait::End::Woken: return true;
        case EventWait::End::Events:
            // Taken now, as a frame would: presses keep their server times.
            Input::PeekPressTimes();
            if (window->PollForChange() || Input::EventsWaiting()) return true;
            break;
        }
    }
}

double Application::SecondsUntilFrameDue(double now)
{
    if (frameLimit >= 1 || window->ShouldClose() || currentScene < 0 || pendingScene >= 0 || goHome || paused ||
        overlay != Overlay::None || !g_DroppedFiles.empty())
        return 0.0;
    const double sceneWait = scenes[currentScene]->IdleWaitSeconds();
    if (sceneWait <= 0.0) {
        NoteActivity(now);
        return 0.0;
    }
    if (frameCount - activeFrame < kSettleFrames || now - activeTime < kSettleSeconds) return 0.0;
    return sceneWait;
}

void Application::NoteActivity(double now)
{
    activeFrame = frameCount;
    activeTime = now;
}

bool Application::RunFrame()
{
    if (window->ShouldClose()) {
        if (currentScene < 0 || quitRequested || frameLimit > 0) return false;
        if (scenes[currentScene]->OnCloseRequested()) return false;
        window->CancelClose();
    }

    const double now = glfwGetTime();
    const float elapsed = static_cast<float>(now - lastFrameTime);
    const float dt = std::min(elapsed, kMaxFrameTime);
    lastFrameTime = now;
    time += dt;
    deltaTime = dt;
    // The figures tell the real frame rate; only the simulation's step is clamped.
    fpsFrames += 1;
    fpsTime += elapsed;
    if (fpsTime >= kFpsWindow) {
        fps = static_cast<float>(fpsFrames) / fpsTime;
        frameMs = fpsTime * 1000.0f / static_cast<float>(fpsFrames);
        fpsFrames = 0;
        fpsTime = 0.0f;
    }

    // A wake that came before the frame began announces what its polls
    // below see; it must not bring a frame of its own after the rest began.
    window->TakeWakes();
    Input::PeekPressTimes();
    window->PollEvents();

    if (settings.uiScale != appliedUiScale) {
        appliedUiScale = settings.uiScale;
        ApplyUiScale();
        ImGui_ImplOpenGL3_DestroyFontsTexture();
        ImGui_ImplOpenGL3_CreateFontsTexture();
        NoteTextureChange();
    }

    Input::BeginFrame();
    ImGui_ImplOpenGL3_NewFrame();
    ImGui_ImplGlfw_NewFrame();
    compat::FeedInputFrame(Input::Frame());
    compat::ApplyEditingKeys(Input::Frame());
    Gamepad::BeginFrame(deltaTime);
    ImGui::NewFrame();
    compat::FeedKeyRepeats(Input::Frame());
    Input::Update();
    engineServices->Update();
    ReapChildren();  // desktop helpers (xdg-open) started by the editor

    SwitchScenes();
    HandleEscape();
    HandleApplicationKeys();
    if (frameCount == testFaultFrame)
        throw std::runtime_error("a fault made for a test in frame " + std::to_string(frameCount));

    const int w = window->GetFramebufferWidth();
    const int h = window->GetFramebufferHeight();
    if (currentScene < 0) {
        ClearFrame(w, h);
        if (w > 0 && h > 0) DrawHomeBackground();
        DrawHomeMenu();
    } else {
        Scene& scene = *scenes[currentScene];
        if (!paused && overlay == Overlay::None) scene.OnUpdate(deltaTime);
        ClearFrame(w, h);
        if (w >= 1 && h >= 1) scene.OnRender();
        scene.OnUI();
        if (settings.devTools) scene.OnDevToolsUI();
        if (config.showMenus) {
            if (paused) DrawPauseOverlay();
            else if (overlay == Overlay::None && !Input::IsVirtualInputActive()) DrawMenuHint();
        }
    }
    DrawOverlays();
    Present();
    return true;
}

void Application::SwitchScenes()
{
    const bool switching = goHome || pendingScene >= 0;
    if (goHome && currentScene >= 0 && config.showHome) {
        scenes[currentScene]->OnExit();
        currentScene = -1;
    }
    if (pendingScene >= 0 && pendingScene < static_cast<std::int32_t>(scenes.size())) {
        if (currentScene >= 0) scenes[currentScene]->OnExit();
        currentScene = pendingScene;
        LogInfo("Playing: {}", scenes[currentScene]->GetName());
        scenes[currentScene]->OnEnter();
        // Settings or help asked for on the command line survive the first switch.
        if (overlay != Overlay::Settings && overlay != Overlay::HowToPlay) overlay = Overlay::None;
    }
    if (switching) {
        Input::SetMouseCaptured(false);
        if (goHome) {
            paused = false;
            overlay = Overlay::None;
        }
    }
    goHome = false;
    pendingScene = -1;
}

void Application::HandleEscape()
{
    const bool captured = Input::IsMouseCaptured();
    const bool menu = paused || overlay != Overlay::None;
    // Dear ImGui's own view of Esc lets it work while a UI window holds the
    // keyboard. A pad's Start is the pause key; its B goes back while a menu shows.
    const bool pressed = Input::KeyPressed(GLFW_KEY_ESCAPE) ||
                         (!captured && ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), false)) ||
                         Gamepad::ButtonPressed(GamepadButton::Start) ||
                         (menu && Gamepad::ButtonPressed(GamepadButton::B));
    if (!pressed) return;
    if (overlay != Overlay::None) {
        if (!captured || config.showMenus) overlay = Overlay::None;
    } else if (config.showMenus) {
        if (currentScene >= 0) paused = !paused;
        else overlay = Overlay::QuitConfirm;
    }
    Input::SetMouseCaptured(false);
}

void Application::HandleApplicationKeys()
{
    if (config.showMenus && Input::KeyPressed(GLFW_KEY_F1)) {
        settings.devTools = !settings.devTools;
        SaveSettings();
    }
    if (Input::KeyPressed(GLFW_KEY_F11)) {
        settings.fullscreen = !settings.fullscreen;
        window->SetFullscreen(settings.fullscreen);
        window->SetVSync(settings.vsync);
        SaveSettings();
    }
    if (config.showMenus && Input::KeyPressed(GLFW_KEY_F5)) Shader::ReloadAll();
    if (Input::KeyPressed(GLFW_KEY_F12)) RequestNumberedScreenshot();
}

bool Application::InterfaceOnly() const
{
    return currentScene >= 0 && scenes[currentScene]->ShowsOnlyInterface();
}

void Application::ClearFrame(int width, int height)
{
    glViewport(0, 0, width, height);
    Renderer2D::ResetStats();
    Renderer3D::ResetStats();
    // The interface's layer is copied over the whole window.
    if (InterfaceOnly()) return;
    glDepthMask(GL_TRUE);
    glClearColor(kClearColor.x, kClearColor.y, kClearColor.z, kClearColor.w);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

void Application::DrawOverlays()
{
    switch (overlay) {
    case Overlay::HowToPlay: DrawHowToPlay(); break;
    case Overlay::QuitConfirm: DrawQuitConfirm(); break;
    case Overlay::Settings: DrawSettings(); break;
    case Overlay::None: break;
    }
    if (!config.showMenus) return;
    if (settings.devTools) DrawDeveloperOverlay();
    else if (settings.showFps) DrawFpsCounter();
}

void Application::Present()
{
    ImGui::Render();
    if (InterfaceOnly()) {
        if (!uiLayer) uiLayer = std::make_unique<UiLayer>(kClearColor);
        uiLayer->Draw(*ImGui::GetDrawData());
    } else {
        if (uiLayer) uiLayer->Forget();
        ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
    }
    frameCount += 1;
    const bool lastFrame = frameLimit >= 1 && frameCount >= frameLimit &&
                           !(currentScene >= 0 && scenes[currentScene]->WorkRunning());
    // Read before the swap, so the images include the UI layer.
    if (lastFrame && !screenshotPath.empty()) SaveScreenshot(screenshotPath);
    if (!pendingScreenshot.empty()) {
        SaveScreenshot(pendingScreenshot);
        pendingScreenshot.clear();
    }
    window->SwapBuffers();
    testFrameCounter.Publish(frameCount);
    if (lastFrame) {
        quitRequested = true;
        window->RequestClose();
    }
}

void Application::PlayScene(int index)
{
    if (index >= 0 && index < static_cast<int>(scenes.size())) pendingScene = index;
}

void Application::GoToMainMenu()
{
    if (config.showHome) goHome = true;
}

void Application::OpenSettings() { overlay = Overlay::Settings; }
void Application::RequestClose() { window->RequestClose(); }

void Application::RestartScene()
{
    if (currentScene < 0) return;
    scenes[currentScene]->OnRestart();
    paused = false;
}

void Application::Quit()
{
    quitRequested = true;
    window->RequestClose();
}

void Application::RequestScreenshot(const std::string& path) { pendingScreenshot = path; }

void Application::RequestNumberedScreenshot()
{
    pendingScreenshot = Format("screenshot_{}.png", screenshotCounter);
    screenshotCounter += 1;
}

void Application::ApplyDisplaySettings()
{
    window->SetFullscreen(settings.fullscreen);
    window->SetVSync(settings.vsync);
    SaveSettings();
}

void Application::ApplySoundSettings()
{
    engineServices->ApplySettings(settings);
    SaveSettings();
}

void Application::LoadSettings() { LoadSettingsFile(kSettingsFileName, settings); }
void Application::SaveSettings() { SaveSettingsFile(kSettingsFileName, settings); }

void Application::ParseCommandLine(int argc, char** argv)
{
    const CommandLineOptions o = qel::ParseCommandLine(argc, argv, config.showMenus);
    if (o.scene) pendingScene = *o.scene;
    if (o.frames) frameLimit = *o.frames;
    if (o.screenshot) screenshotPath = *o.screenshot;
    if (o.width) config.width = *o.width;
    if (o.height) config.height = *o.height;
    if (o.overlay) overlay = *o.overlay;
    if (o.startPaused) paused = true;
}

void Application::SaveScreenshot(const std::string& path)
{
    const int w = window->GetFramebufferWidth();
    const int h = window->GetFramebufferHeight();
    if (w <= 0 || h <= 0) return;
    if (SaveBackBufferPng(path, w, h)) LogInfo("Saved screenshot {}", path);
    else LogError("Failed to write screenshot {}", path);
}

void Application::ApplyUiScale()
{
    const float scale = settings.uiScale * window->GetContentScale();
    ImGuiIO& io = ImGui::GetIO();
    LoadUiFonts(*io.Fonts, config.fontSize, scale, fonts);
    io.FontDefault = fonts[0];
    ApplyUiTheme(ImGui::GetStyle(), scale, config.variant == AppVariant::Showcase ? UiTheme::Green : UiTheme::Teal);
}

} // namespace qel
