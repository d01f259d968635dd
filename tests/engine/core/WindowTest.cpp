// The window: context creation with its multisample retry, framebuffer
// queries, fullscreen round trip and dropped files.
#include "core/Window.h"

#include <glad/gl.h>
#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>

namespace {

// The base config, 320×200. The framebuffer tests expect this size, and the clamp test's case with
// no warning uses it.
qel::WindowConfig SmallConfig()
{
    qel::WindowConfig c;
    c.title = "qel-window-test";
    c.width = 320;
    c.height = 200;
    return c;
}

// Replaces the window creation for one test and counts the attempts.
class CreateSeam
{
public:
    // Installs Create as the engine's window-creation hook. The first `failures` calls return null
    // and later calls create a real window. The counters are static because the hook is a plain
    // function pointer.
    explicit CreateSeam(int failures)
    {
        s_Failures = failures;
        s_Calls = 0;
        qel::g_CreateGlfwWindow = &Create;
    }
    // Puts back the real GLFW function so later windows are created normally.
    ~CreateSeam() { qel::g_CreateGlfwWindow = glfwCreateWindow; }
    CreateSeam(const CreateSeam&) = delete;
    CreateSeam& operator=(const CreateSeam&) = delete;
    int Calls() const { return s_Calls; }

private:
    static GLFWwindow* Create(int w, int h, const char* title, GLFWmonitor* monitor, GLFWwindow* share)
    {
        ++s_Calls;
        if (s_Calls <= s_Failures) return nullptr;
        return glfwCreateWindow(w, h, title, monitor, share);
    }
    static inline int s_Failures = 0;
    static inline int s_Calls = 0;
};

// Sample count of the current context's default framebuffer, or -1 if the query writes nothing.
GLint DefaultFramebufferSamples()
{
    GLint samples = -1;
    glGetIntegerv(GL_SAMPLES, &samples);
    return samples;
}

TEST(Window, OpensMultisampledContext)
{
    CreateSeam seam(0);
    qel::Window window(SmallConfig());
    EXPECT_EQ(seam.Calls(), 1);
    // A single attempt succeeded, and the context has 4 samples.
    EXPECT_EQ(DefaultFramebufferSamples(), 4);
    EXPECT_TRUE(window.IsVSync());
    EXPECT_FALSE(window.IsFullscreen());
}

TEST(Window, RetriesOnceWithoutMultisampling)
{
    CreateSeam seam(1);
    qel::Window window(SmallConfig());
    EXPECT_EQ(seam.Calls(), 2);
    // After one failed attempt, the retry asks for no multisampling, so there are 0 samples but
    // the requested size is kept.
    EXPECT_EQ(DefaultFramebufferSamples(), 0);
    EXPECT_EQ(window.GetFramebufferWidth(), 320);
}

TEST(Window, SecondFailureThrowsTheStartUpError)
{
    CreateSeam seam(2);
    testing::internal::CaptureStderr();
    try {
        qel::Window window(SmallConfig());
        FAIL() << "expected an exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Failed to create window (OpenGL 4.1 core required)");
    }
    // The captured error text is discarded; capturing only keeps it out of the test output.
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(seam.Calls(), 2);
    // GLFW was terminated: a fresh window opens normally afterwards.
    qel::g_CreateGlfwWindow = glfwCreateWindow;
    qel::Window again(SmallConfig());
    EXPECT_NE(again.GetHandle(), nullptr);
}

TEST(Window, FramebufferQueriesAndVSync)
{
    qel::Window window(SmallConfig());
    EXPECT_EQ(window.GetFramebufferWidth(), 320);
    EXPECT_EQ(window.GetFramebufferHeight(), 200);
    EXPECT_FLOAT_EQ(window.GetAspectRatio(), 1.6f);
    EXPECT_FLOAT_EQ(window.GetContentScale(), 1.0f);
    window.SetVSync(false);
    EXPECT_FALSE(window.IsVSync());
}

TEST(Window, SizeIsClampedToTheScreenWithAWarning)
{
    struct Case
    {
        int width;
        int height;
        bool warned;
    };
    // Either dimension can be too large on its own. Each is clamped separately to the primary
    // monitor's mode, and any clamp prints the warning. A size that fits is used unchanged and
    // gives no warning.
    const Case cases[] = {{99999, 99999, true}, {99999, 200, true}, {320, 70000, true}, {320, 200, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        qel::WindowConfig config = SmallConfig();
        config.width = c.width;
        config.height = c.height;
        testing::internal::CaptureStderr();
        const qel::Window window(config);
        const std::string err = testing::internal::GetCapturedStderr();
        const GLFWvidmode* screen = glfwGetVideoMode(glfwGetPrimaryMonitor());
        ASSERT_NE(screen, nullptr);
        EXPECT_EQ(window.GetFramebufferWidth(), std::min(c.width, screen->width));
        EXPECT_EQ(window.GetFramebufferHeight(), std::min(c.height, screen->height));
        EXPECT_EQ(err.find("[Qel][warn] Window size " + std::to_string(c.width) + "x" + std::to_string(c.height) +
                           " is larger than the screen allows; using ") != std::string::npos,
                  c.warned)
            << err;
    }
}

TEST(Window, CloseFlag)
{
    qel::Window window(SmallConfig());
    EXPECT_FALSE(window.ShouldClose());
    window.RequestClose();
    EXPECT_TRUE(window.ShouldClose());
    window.CancelClose();
    EXPECT_FALSE(window.ShouldClose());
}

TEST(Window, FullscreenReturnsToTheWindowedRectangle)
{
    qel::Window window(SmallConfig());
    glfwSetWindowPos(window.GetHandle(), 40, 30);
    // Polling lets the window system apply the move before the position is read back.
    window.PollEvents();
    int x0 = 0, y0 = 0, w0 = 0, h0 = 0;
    glfwGetWindowPos(window.GetHandle(), &x0, &y0);
    glfwGetWindowSize(window.GetHandle(), &w0, &h0);

    window.SetFullscreen(true);
    window.PollEvents();
    EXPECT_TRUE(window.IsFullscreen());
    const GLFWvidmode* mode = glfwGetVideoMode(glfwGetPrimaryMonitor());
    ASSERT_NE(mode, nullptr);
    EXPECT_EQ(window.GetFramebufferWidth(), mode->width);
    EXPECT_EQ(window.GetFramebufferHeight(), mode->height);
    window.SetFullscreen(true);  // no change
    EXPECT_TRUE(window.IsFullscreen());

    window.SetFullscreen(false);
    window.PollEvents();
    EXPECT_FALSE(window.IsFullscreen());
    int x1 = 0, y1 = 0, w1 = 0, h1 = 0;
    glfwGetWindowPos(window.GetHandle(), &x1, &y1);
    glfwGetWindowSize(window.GetHandle(), &w1, &h1);
    // Leaving fullscreen restores the position and size the window had before, and vsync stays on
    // through both switches.
    EXPECT_EQ(x1, x0);
    EXPECT_EQ(y1, y0);
    EXPECT_EQ(w1, w0);
    EXPECT_EQ(h1, h0);
    EXPECT_TRUE(window.IsVSync());
}

TEST(Window, DroppedFilesAreTakenOnce)
{
    qel::Window window(SmallConfig());
    const char* paths[] = {"/tmp/a.fbx", "/tmp/b c.png", "/tmp/\xc3\xa9.obj"};
    // Calls the drop callback directly with paths that hold a blank and a UTF-8 é. They come back
    // unchanged and in order.
    qel::GlfwDropCallback(window.GetHandle(), 3, paths);
    const std::vector<std::string> first = window.TakeDroppedFiles();
    EXPECT_EQ(first, (std::vector<std::string>{"/tmp/a.fbx", "/tmp/b c.png", "/tmp/\xc3\xa9.obj"}));
    // Taking the files empties the list, so a second take returns nothing.
    EXPECT_TRUE(window.TakeDroppedFiles().empty());
}

TEST(Window, GlfwErrorsAreLogged)
{
    testing::internal::CaptureStderr();
    // The code and description follow a "GLFW" prefix at [Qel][error] level.
    qel::GlfwErrorCallback(65544, "X11: something");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "[Qel][error] GLFW 65544: X11: something\n");
}

} // namespace
