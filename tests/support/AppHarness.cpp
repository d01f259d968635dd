// In-process application runs for tests.
#include "AppHarness.h"

#include "services/EngineServices.h"

#include <GLFW/glfw3.h>
#include <imgui_impl_glfw.h>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <memory>
#include <fcntl.h>
#include <spawn.h>
#include <stdexcept>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace qel::test {

namespace {

constexpr const char* kScreen = "1920x1080x24";

} // namespace

PrivateDisplay::PrivateDisplay()
{
    int fds[2];
    if (::pipe(fds) != 0) throw std::runtime_error("pipe failed");
    // Xvfb picks a free display and writes its number to the pipe.
    const std::string fd = std::to_string(fds[1]);
    std::vector<std::string> args = {"Xvfb", "-displayfd", fd, "-screen", "0", kScreen, "-nolisten", "tcp", "-noreset"};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    const int spawned = posix_spawnp(&m_Pid, "Xvfb", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    std::string number;
    char c = 0;
    while (spawned == 0 && ::read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    ::close(fds[0]);
    if (spawned != 0) throw std::runtime_error("Xvfb could not be started");
    if (number.empty()) {
        Stop();
        throw std::runtime_error("Xvfb did not report a display");
    }
    m_Name = ":" + number;
    m_Env.Set("DISPLAY", m_Name);
}

PrivateDisplay::~PrivateDisplay() { Stop(); }

void PrivateDisplay::Stop()
{
    ::kill(m_Pid, SIGTERM);
    ::waitpid(m_Pid, nullptr, 0);
}

AppHarness::AppHarness() : m_OldCwd(std::filesystem::current_path())
{
    std::filesystem::current_path(m_Dir.Path());
}

AppHarness::~AppHarness()
{
    Stop();
    std::filesystem::current_path(m_OldCwd);
}

Application& AppHarness::Start(AppConfig config, std::vector<std::string> args)
{
    Stop();
    m_Args = std::move(args);
    m_Args.insert(m_Args.begin(), "QelEngine");
    m_Argv.clear();
    for (std::string& a : m_Args) m_Argv.push_back(a.data());
    m_Argv.push_back(nullptr);
    config.argc = static_cast<int>(m_Args.size());
    config.argv = m_Argv.data();
    if (config.variant == AppVariant::Engine && config.services.empty()) AddEngineServices(config);
    m_App = std::make_unique<Application>(config);
    return *m_App;
}

void AppHarness::Add(std::unique_ptr<Scene> scene)
{
    scene->app = m_App.get();
    m_App->scenes.push_back(std::move(scene));
}

void AppHarness::Frames(int count)
{
    for (int i = 0; i < count; ++i) m_App->RunFrame();
}

bool AppHarness::FramesUntil(const std::function<bool()>& done, std::chrono::milliseconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        Frames(1);
    }
    return true;
}

void AppHarness::Stop() { m_App.reset(); }

void AppHarness::Hover(float x, float y)
{
    GLFWwindow* window = m_App->window->GetHandle();
    glfwSetCursorPos(window, x, y);
    // The backend reads the pointer of the window it was told it is over,
    // which does not depend on a window manager giving focus.
    ImGui_ImplGlfw_CursorEnterCallback(window, GLFW_TRUE);
    Frames(1);
}

void AppHarness::Move(float x, float y)
{
    GLFWwindow* window = m_App->window->GetHandle();
    glfwSetCursorPos(window, x, y);
    // GLFW reports no move for its own warp: the installed callback is told,
    // as for a move of the user's.
    const GLFWcursorposfun installed = glfwSetCursorPosCallback(window, nullptr);
    glfwSetCursorPosCallback(window, installed);
    if (installed != nullptr) installed(window, x, y);
}

void AppHarness::Click(float x, float y, int glfwButton)
{
    GLFWwindow* window = m_App->window->GetHandle();
    Hover(x, y);
    ImGui_ImplGlfw_MouseButtonCallback(window, glfwButton, GLFW_PRESS, 0);
    Frames(1);  // press
    ImGui_ImplGlfw_MouseButtonCallback(window, glfwButton, GLFW_RELEASE, 0);
    Frames(1);  // release: the click
}

void AppHarness::MouseButton(int glfwButton, bool down)
{
    // A real X button event, so the button stays held across frames (the
    // backend reads the window's button state every frame).
    // X numbers the middle button 2 and the right one 3; GLFW the other way.
    const int xButton = glfwButton == GLFW_MOUSE_BUTTON_RIGHT    ? 3
                        : glfwButton == GLFW_MOUSE_BUTTON_MIDDLE ? 2
                                                                 : glfwButton + 1;
    XInput(std::string(down ? "mousedown " : "mouseup ") + std::to_string(xButton));
}

void AppHarness::XInput(const std::string& commands)
{
    const std::string command = "xdotool " + commands;
    if (std::system(command.c_str()) != 0) ADD_FAILURE() << command << " failed";
}

void AppHarness::ButtonEvent(int glfwButton, bool down)
{
    ImGui_ImplGlfw_MouseButtonCallback(m_App->window->GetHandle(), glfwButton, down ? GLFW_PRESS : GLFW_RELEASE, 0);
}

void AppHarness::Key(int glfwKey, bool down)
{
    ImGui_ImplGlfw_KeyCallback(m_App->window->GetHandle(), glfwKey, 0, down ? GLFW_PRESS : GLFW_RELEASE, 0);
}

void AppHarness::Type(const std::string& text)
{
    for (const char c : text) ImGui_ImplGlfw_CharCallback(m_App->window->GetHandle(), static_cast<unsigned char>(c));
}

} // namespace qel::test
