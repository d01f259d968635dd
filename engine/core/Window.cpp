// The GLFW window, its context, icon, fullscreen switch and dropped files.
#include "core/Window.h"

#include "core/Assets.h"
#include "core/Log.h"

#include <glad/gl.h>
#include <GLFW/glfw3.h>
#include <stb_image.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <utility>

#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#include <emscripten/html5.h>
#endif

namespace qel {

namespace {

struct Size
{
    int width = 0;
    int height = 0;
};

// Each side of `size` no larger than `limit`'s, with a warning naming what
// sets the limit when one had to shrink.
Size FitWithin(Size size, Size limit, const char* what)
{
    const Size fit{std::min(size.width, limit.width), std::min(size.height, limit.height)};
    if (fit.width != size.width || fit.height != size.height)
        LogWarn("Window size {}x{} is larger than {} allows; using {}x{}", size.width, size.height, what, fit.width,
                fit.height);
    return fit;
}

// The screen's size; X keeps window sides in 16 bits, so without a monitor
// that is the bound.
Size ScreenSize()
{
    constexpr int kMaxWindowSide = 32767;
    GLFWmonitor* monitor = glfwGetPrimaryMonitor();
    const GLFWvidmode* mode = monitor != nullptr ? glfwGetVideoMode(monitor) : nullptr;
    if (mode == nullptr) return {kMaxWindowSide, kMaxWindowSide};
    return {mode->width, mode->height};
}

Size FramebufferSize(GLFWwindow* window)
{
    Size s;
    glfwGetFramebufferSize(window, &s.width, &s.height);
    return s;
}

#ifdef __EMSCRIPTEN__
// The canvas fills the page (web/shell.html); its drawing buffer has the
// page's size in device pixels, so the picture is neither blurred nor stretched.
Size PageSizeInPixels()
{
    double cssWidth = 0.0;
    double cssHeight = 0.0;
    emscripten_get_element_css_size("#canvas", &cssWidth, &cssHeight);
    const double ratio = emscripten_get_device_pixel_ratio();
    return {static_cast<int>(std::lround(cssWidth * ratio)), static_cast<int>(std::lround(cssHeight * ratio))};
}
#endif

} // namespace

std::vector<std::string> g_DroppedFiles;
CreateGlfwWindowFunction g_CreateGlfwWindow = glfwCreateWindow;

void GlfwDropCallback(GLFWwindow*, int count, const char** paths)
{
    for (int i = 0; i < count; ++i) g_DroppedFiles.emplace_back(paths[i]);
}

void GlfwErrorCallback(int code, const char* text)
{
    LogError("GLFW {}: {}", code, text);
}

Window::Window(const WindowConfig& config)
{
    glfwSetErrorCallback(GlfwErrorCallback);
    if (!glfwInit()) throw std::runtime_error("Failed to initialise GLFW");

#ifdef __EMSCRIPTEN__
    // WebGL2 (OpenGL ES 3.0) on the page's canvas.
    glfwWindowHint(GLFW_CLIENT_API, GLFW_OPENGL_ES_API);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 0);
    // The engine multisamples its own targets and resolves them into the
    // canvas: a multisampled canvas would only cost a second resolve.
    glfwWindowHint(GLFW_SAMPLES, 0);
#else
    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 4);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 1);
    glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
    glfwWindowHint(GLFW_OPENGL_FORWARD_COMPAT, GLFW_TRUE);
    glfwWindowHint(GLFW_SAMPLES, config.samples);
#endif
    // A window larger than the screen fails with an X error and no message.
    const Size size = FitWithin({config.width, config.height}, ScreenSize(), "the screen");
    handle = g_CreateGlfwWindow(size.width, size.height, config.title.c_str(), nullptr, nullptr);
    if (handle == nullptr) {
        // Some drivers offer no multisampled format: try once without.
        glfwWindowHint(GLFW_SAMPLES, 0);
        handle = g_CreateGlfwWindow(size.width, size.height, config.title.c_str(), nullptr, nullptr);
    }
    if (handle == nullptr) {
        glfwTerminate();
        throw std::runtime_error("Failed to create window (OpenGL 4.1 core required)");
    }
    glfwMakeContextCurrent(handle);
    if (!gladLoadGL(glfwGetProcAddress)) {
        glfwTerminate();
        throw std::runtime_error("Failed to load OpenGL functions");
    }
    LogInfo("{} | {} | {}", reinterpret_cast<const char*>(glGetString(GL_VERSION)),
            reinterpret_cast<const char*>(glGetString(GL_VENDOR)),
            reinterpret_cast<const char*>(glGetString(GL_RENDERER)));
    GLint viewport[2] = {size.width, size.height};
    glGetIntegerv(GL_MAX_VIEWPORT_DIMS, viewport);
    const Size drawable = FitWithin(size, {viewport[0], viewport[1]}, "OpenGL");
    if (drawable.width != size.width || drawable.height != size.height)
        glfwSetWindowSize(handle, drawable.width, drawable.height);

    SetVSync(config.vsync);
    glfwSetDropCallback(handle, GlfwDropCallback);
    WatchChanges();
    SetIcon();
}

Window::~Window()
{
    if (handle != nullptr) glfwDestroyWindow(handle);
    glfwTerminate();
}

void Window::SetIcon()
{
    const EmbeddedBlob png = EmbeddedWindowIcon();
    int width = 0;
    int height = 0;
    int channels = 0;
    // The thread's own setting, which a texture decode on this thread set,
    // wins over the global one.
    stbi_set_flip_vertically_on_load_thread(0);
    stbi_uc* pixels = stbi_load_from_memory(png.data, static_cast<int>(png.size), &width, &height, &channels, 4);
    if (pixels == nullptr) return;  // the window simply has no icon
    const GLFWimage icon{width, height, pixels};
    glfwSetWindowIcon(handle, 1, &icon);
    stbi_image_free(pixels);
}

bool Window::ShouldClose() const { return glfwWindowShouldClose(handle) != 0; }
void Window::RequestClose() { glfwSetWindowShouldClose(handle, GLFW_TRUE); }
void Window::CancelClose() { glfwSetWindowShouldClose(handle, GLFW_FALSE); }
void Window::PollEvents()
{
    glfwPollEvents();
#ifdef __EMSCRIPTEN__
    // The browser's window has no resize event for GLFW: the canvas follows
    // the page here, through the browser library so that GLFW's sizes follow too.
    const Size page = PageSizeInPixels();
    const Size now = FramebufferSize(handle);
    if (page.width > 0 && page.height > 0 && (page.width != now.width || page.height != now.height))
        EM_ASM({ Browser.setCanvasSize($0, $1); }, page.width, page.height);
#endif
}

bool Window::PollForChange()
{
    changed = false;
    PollEvents();
    return changed || !g_DroppedFiles.empty();
}

void Window::WatchChanges()
{
#ifndef __EMSCRIPTEN__  // the browser runs the loop: nothing waits
    // Before Dear ImGui's backend, which chains to the focus and enter
    // callbacks it finds. A property another client sets (a window
    // manager's state, a title) or a move calls none of them.
    glfwSetWindowUserPointer(handle, this);
    glfwSetWindowSizeCallback(handle, [](GLFWwindow* w, int, int) { NoteChange(w); });
    glfwSetFramebufferSizeCallback(handle, [](GLFWwindow* w, int, int) { NoteChange(w); });
    glfwSetWindowRefreshCallback(handle, [](GLFWwindow* w) { NoteChange(w); });
    glfwSetWindowFocusCallback(handle, [](GLFWwindow* w, int) { NoteChange(w); });
    glfwSetCursorEnterCallback(handle, [](GLFWwindow* w, int) { NoteChange(w); });
    glfwSetWindowIconifyCallback(handle, [](GLFWwindow* w, int) { NoteChange(w); });
    glfwSetWindowCloseCallback(handle, [](GLFWwindow* w) { NoteChange(w); });
    glfwSetWindowMaximizeCallback(handle, [](GLFWwindow* w, int) { NoteChange(w); });
    glfwSetWindowContentScaleCallback(handle, [](GLFWwindow* w, float, float) { NoteChange(w); });
#endif
}

void Window::NoteChange(GLFWwindow* w) { static_cast<Window*>(glfwGetWindowUserPointer(w))->changed = true; }

void Window::SwapBuffers() { glfwSwapBuffers(handle); }

std::int32_t Window::GetFramebufferWidth() const { return FramebufferSize(handle).width; }
std::int32_t Window::GetFramebufferHeight() const { return FramebufferSize(handle).height; }

float Window::GetAspectRatio() const
{
    const Size s = FramebufferSize(handle);
    if (s.height <= 0) return 1.0f;
    return static_cast<float>(s.width) / static_cast<float>(s.height);
}

float Window::GetContentScale() const
{
    constexpr float kSmallestTrustedScale = 0.5f;
#ifdef __EMSCRIPTEN__
    // The canvas is sized in device pixels (the browser's GLFW 3.2 has no content scale).
    const float x = static_cast<float>(emscripten_get_device_pixel_ratio());
#else
    float x = 1.0f;
    float y = 1.0f;
    glfwGetWindowContentScale(handle, &x, &y);
#endif
    return x > kSmallestTrustedScale ? x : 1.0f;
}

void Window::SetVSync(bool on)
{
    glfwSwapInterval(on ? 1 : 0);
    vsync = on;
}

void Window::SetFullscreen(bool on)
{
    if (on == fullscreen) return;
    if (on) {
        glfwGetWindowPos(handle, &windowedX, &windowedY);
        glfwGetWindowSize(handle, &windowedWidth, &windowedHeight);
        GLFWmonitor* monitor = glfwGetPrimaryMonitor();
        const GLFWvidmode* mode = monitor != nullptr ? glfwGetVideoMode(monitor) : nullptr;
        if (mode == nullptr) return;
        glfwSetWindowMonitor(handle, monitor, 0, 0, mode->width, mode->height, mode->refreshRate);
    } else {
        glfwSetWindowMonitor(handle, nullptr, windowedX, windowedY, windowedWidth, windowedHeight, 0);
    }
    fullscreen = on;
    // A mode change may reset the swap interval.
    SetVSync(vsync);
}

bool Window::IsOutOfSight() const
{
    return glfwGetWindowAttrib(handle, GLFW_FOCUSED) == 0 || glfwGetWindowAttrib(handle, GLFW_ICONIFIED) != 0 ||
           glfwGetWindowAttrib(handle, GLFW_VISIBLE) == 0;
}

void Window::SetTitle(const std::string& title) { glfwSetWindowTitle(handle, title.c_str()); }

std::vector<std::string> Window::TakeDroppedFiles() { return std::exchange(g_DroppedFiles, {}); }

} // namespace qel
