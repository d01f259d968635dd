// Runs a real Application in-process for tests: on an X server of its own
// (pointer moves of parallel tests never meet, and the server never resets
// between applications), in a fresh working folder (the settings file lives
// there), with an argument vector kept alive for it, scenes added the way
// the program entry adds them, and pointer clicks delivered through the UI
// backend.
#pragma once

#include "TestSupport.h"
#include "app/Application.h"

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace qel::test {

// A private Xvfb server, made the DISPLAY for the object's lifetime.
class PrivateDisplay
{
public:
    PrivateDisplay();
    ~PrivateDisplay();
    PrivateDisplay(const PrivateDisplay&) = delete;
    PrivateDisplay& operator=(const PrivateDisplay&) = delete;

private:
    void Stop();

    pid_t m_Pid = -1;
    std::string m_Name;  // ":N"
    ScopedEnv m_Env;
};

class AppHarness
{
public:
    // Far beyond any background step of a test on a loaded machine.
    static constexpr std::chrono::milliseconds kBackgroundWorkLimit{120000};

    AppHarness();
    ~AppHarness();
    AppHarness(const AppHarness&) = delete;
    AppHarness& operator=(const AppHarness&) = delete;

    // Builds the application from `config` with `args` after the program
    // name; the previous one, if any, is destroyed first. A QelEngine
    // configuration without services gets QelEngine's (post-processing and
    // audio), as its entry adds them.
    Application& Start(AppConfig config, std::vector<std::string> args);
    Application& App() { return *m_App; }
    void Add(std::unique_ptr<Scene> scene);
    void Frames(int count);
    // Draws frames while `done` does not hold (none when it holds now): for
    // work off the frame (jobs, children, the file watcher) that takes what
    // a busy machine gives it. False when `limit` passed first.
    bool FramesUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = kBackgroundWorkLimit);
    // Destroys the application (its scenes exit and are deleted).
    void Stop();

    // Moves the pointer to window pixel (x, y) and draws a frame.
    void Hover(float x, float y);
    // Moves the pointer to window pixel (x, y) as the window reports a user's
    // move, without drawing a frame.
    void Move(float x, float y);
    // Hovers (x, y), then presses and releases a button (GLFW code, the
    // left one by default) over the next frames, as a user's click arrives.
    void Click(float x, float y, int glfwButton = 0);
    // A mouse button (GLFW code) goes down or up where the pointer is, seen
    // by the UI from the next frame.
    void MouseButton(int glfwButton, bool down);
    // A key (GLFW code) goes down or up, seen by the UI from the next frame.
    void Key(int glfwKey, bool down);
    // A mouse button (GLFW code) event where the pointer is, without drawing
    // a frame.
    void ButtonEvent(int glfwButton, bool down);
    // Real X input events, an xdotool command chain such as "mousemove 10
    // 20 click 1"; the window reads them at the next frame. The window sits
    // at the screen's origin, so screen and window pixels agree.
    void XInput(const std::string& commands);
    // Characters typed into the focused text field.
    void Type(const std::string& text);

    const std::filesystem::path& Dir() const { return m_Dir.Path(); }
    std::filesystem::path operator/(const std::string& rel) const { return m_Dir / rel; }

private:
    PrivateDisplay m_Display;
    TempDir m_Dir;
    std::filesystem::path m_OldCwd;
    std::vector<std::string> m_Args;
    std::vector<char*> m_Argv;
    std::unique_ptr<Application> m_App;
};

} // namespace qel::test
