// The program's one desktop window and its OpenGL 4.1 core context, with the
// fullscreen switch, the files dropped onto it and the changes of it that a
// frame must show.
#pragma once

#include "core/EventWait.h"

#include <cstdint>
#include <string>
#include <vector>

struct GLFWwindow;
struct GLFWmonitor;

namespace qel {

struct WindowConfig
{
    std::string title;  // UTF-8
    std::int32_t width = 1600;
    std::int32_t height = 900;
    bool vsync = true;
    std::int32_t samples = 4;
};

// Paths dropped onto the window, in drop order, until taken.
extern std::vector<std::string> g_DroppedFiles;

void GlfwDropCallback(GLFWwindow* window, int count, const char** paths);
void GlfwErrorCallback(int code, const char* text);

// The call that creates the GLFW window; tests replace it to make the first
// attempt fail.
using CreateGlfwWindowFunction = GLFWwindow* (*)(int, int, const char*, GLFWmonitor*, GLFWwindow*);
extern CreateGlfwWindowFunction g_CreateGlfwWindow;

class Window
{
public:
    // Initialises GLFW and opens the window; throws std::runtime_error when
    // GLFW, the window or the OpenGL functions cannot be had.
    explicit Window(const WindowConfig& config);
    ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    bool ShouldClose() const;
    void RequestClose();
    void CancelClose();
    void PollEvents();
    // Polls the events; true when one changed what a frame shows of the
    // window: its size or scale, a part to draw again, the focus, the
    // pointer entering or leaving, iconified or maximized, a close request
    // or files dropped. Input goes to its queue as ever.
    bool PollForChange();
    // Waits up to `seconds` for an event or a wake; takes no event.
    EventWait::End WaitForEvents(double seconds) { return waiter.Wait(seconds); }
    // Takes the wakes that came so far, as a frame begins.
    void TakeWakes() { waiter.TakeWakes(); }
    void SwapBuffers();

    std::int32_t GetFramebufferWidth() const;
    std::int32_t GetFramebufferHeight() const;
    // Framebuffer width / height; 1 when the height is not positive.
    float GetAspectRatio() const;
    // Horizontal content scale; 1 when the system reports 0.5 or less.
    float GetContentScale() const;

    void SetVSync(bool on);
    bool IsVSync() const { return vsync; }
    // Switches to the primary monitor's video mode and back to the windowed
    // rectangle saved when fullscreen began.
    void SetFullscreen(bool on);
    bool IsFullscreen() const { return fullscreen; }
    // Nobody sees it draw: not focused, iconified or hidden.
    bool IsOutOfSight() const;
    void SetTitle(const std::string& title);
    std::vector<std::string> TakeDroppedFiles();

    GLFWwindow* GetHandle() const { return handle; }

private:
    void SetIcon();
    void WatchChanges();
    static void NoteChange(GLFWwindow* w);

    GLFWwindow* handle = nullptr;
    bool vsync = true;
    bool fullscreen = false;
    std::int32_t windowedX = 100;
    std::int32_t windowedY = 100;
    std::int32_t windowedWidth = 1600;
    std::int32_t windowedHeight = 900;
    bool changed = false;  // set by the callbacks of WatchChanges
    EventWait waiter;
};

} // namespace qel
