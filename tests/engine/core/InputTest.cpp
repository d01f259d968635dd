// The input snapshot: query bounds, the idle rules while Dear ImGui wants
// input, mouse capture and the virtual input record.
#include "core/Input.h"
#include "core/Window.h"

#include <GLFW/glfw3.h>
#include <gtest/gtest.h>
#include <imgui.h>

#include <memory>

namespace {

using qel::Input;

TEST(Input, QueriesOutsideTheRangesAreFalse)
{
    for (int key : {-1, 0, 31, Input::kKeyCount, 1000}) {
        EXPECT_FALSE(Input::KeyDown(key)) << key;
        EXPECT_FALSE(Input::KeyPressed(key)) << key;
        EXPECT_FALSE(Input::KeyReleased(key)) << key;
    }
    for (int button : {-1, Input::kButtonCount, 100}) {
        EXPECT_FALSE(Input::MouseDown(button)) << button;
        EXPECT_FALSE(Input::MousePressed(button)) << button;
        EXPECT_FALSE(Input::MouseReleased(button)) << button;
    }
}

TEST(Input, VirtualMove)
{
    Input::SetVirtualInputActive(false);
    Input::SetVirtualMove({0.005f, 0.0f});
    EXPECT_FLOAT_EQ(Input::GetVirtualMove().x, 0.005f);
    EXPECT_FALSE(Input::IsVirtualInputActive());
    Input::SetVirtualMove({3.0f, 4.0f});
    EXPECT_FLOAT_EQ(Input::GetVirtualMove().x, 0.6f);
    EXPECT_FLOAT_EQ(Input::GetVirtualMove().y, 0.8f);
    EXPECT_TRUE(Input::IsVirtualInputActive());
    Input::SetVirtualMove({0.0f, 0.0f});
    EXPECT_TRUE(Input::IsVirtualInputActive());  // only the setter switches it off
    Input::SetVirtualInputActive(false);
    EXPECT_FALSE(Input::IsVirtualInputActive());
}

// A real window with a Dear ImGui context, the input installed on it.
class InputWindow : public testing::Test
{
protected:
    void SetUp() override
    {
        qel::WindowConfig c;
        c.title = "qel-input-test";
        c.width = 320;
        c.height = 200;
        m_Window = std::make_unique<qel::Window>(c);
        ImGui::CreateContext();
        Input::Install(m_Window->GetHandle());
        Input::Update();
    }
    void TearDown() override
    {
        Input::SetMouseCaptured(false);
        ImGui::DestroyContext();
        m_Window.reset();
    }
    static void Scroll(double y) { qel::GlfwScrollCallback(nullptr, 0.0, y); }

    std::unique_ptr<qel::Window> m_Window;
};

TEST_F(InputWindow, ScrollIsIdleWhileTheUiWantsTheMouse)
{
    ImGuiIO& io = ImGui::GetIO();
    Scroll(1.0);
    Scroll(2.0);
    Input::Update();
    EXPECT_FLOAT_EQ(Input::ScrollDelta(), 3.0f);
    Input::Update();
    EXPECT_FLOAT_EQ(Input::ScrollDelta(), 0.0f);

    // Over a UI window the scroll is dropped, not carried into later frames.
    io.WantCaptureMouse = true;
    Scroll(1.0);
    Input::Update();
    EXPECT_FLOAT_EQ(Input::ScrollDelta(), 0.0f);
    io.WantCaptureMouse = false;
    Input::Update();
    EXPECT_FLOAT_EQ(Input::ScrollDelta(), 0.0f);
}

TEST_F(InputWindow, CapturedMouseIsPolledEvenWhenTheUiWantsIt)
{
    ImGuiIO& io = ImGui::GetIO();
    io.WantCaptureMouse = true;
    io.WantCaptureKeyboard = true;
    Input::SetMouseCaptured(true);
    Scroll(-2.0);
    Input::Update();
    EXPECT_FLOAT_EQ(Input::ScrollDelta(), -2.0f);
}

TEST_F(InputWindow, CaptureHidesTheCursorAndKeepsTheUiOffTheMouse)
{
    GLFWwindow* w = m_Window->GetHandle();
    ImGuiIO& io = ImGui::GetIO();
    EXPECT_FALSE(Input::IsMouseCaptured());
    Input::SetMouseCaptured(true);
    EXPECT_TRUE(Input::IsMouseCaptured());
    EXPECT_EQ(glfwGetInputMode(w, GLFW_CURSOR), GLFW_CURSOR_DISABLED);
    EXPECT_TRUE(io.ConfigFlags & ImGuiConfigFlags_NoMouse);

    Input::SetMouseCaptured(false);
    EXPECT_FALSE(Input::IsMouseCaptured());
    EXPECT_EQ(glfwGetInputMode(w, GLFW_CURSOR), GLFW_CURSOR_NORMAL);
    EXPECT_FALSE(io.ConfigFlags & ImGuiConfigFlags_NoMouse);
}

TEST_F(InputWindow, CaptureChangesMakeTheNextMovementZero)
{
    // The pointer is shared with other windows on the display, so wherever
    // it is, both mode changes must report no movement.
    GLFWwindow* w = m_Window->GetHandle();
    glfwSetCursorPos(w, 10.0, 10.0);
    Input::SetMouseCaptured(true);
    glfwSetCursorPos(w, 150.0, 90.0);
    Input::Update();
    EXPECT_EQ(Input::MouseDelta(), glm::vec2(0.0f));

    glfwSetCursorPos(w, 20.0, 20.0);
    Input::SetMouseCaptured(false);
    Input::Update();
    EXPECT_EQ(Input::MouseDelta(), glm::vec2(0.0f));
}

TEST_F(InputWindow, VirtualLookAndJumpLastOneFrame)
{
    Input::AddVirtualLook({1.0f, 2.0f});
    Input::AddVirtualLook({0.5f, 0.0f});
    Input::PressVirtualJump();
    Input::Update();
    EXPECT_FLOAT_EQ(Input::GetVirtualLook().x, 1.5f);
    EXPECT_FLOAT_EQ(Input::GetVirtualLook().y, 2.0f);
    EXPECT_TRUE(Input::VirtualJumpPressed());
    Input::Update();
    EXPECT_FLOAT_EQ(Input::GetVirtualLook().x, 0.0f);
    EXPECT_FALSE(Input::VirtualJumpPressed());
    Input::SetVirtualInputActive(false);
}

} // namespace
