// The hidden shared context: the same kind as the window's, or sharing is
// refused.
#include "editor/SharedGlContext.h"

#include <GLFW/glfw3.h>

namespace qel {

SharedGlContext::SharedGlContext(GLFWwindow* window)
{
    if (window == nullptr) return;
    glfwDefaultWindowHints();
    glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 4);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 1);
    glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
    glfwWindowHint(GLFW_OPENGL_FORWARD_COMPAT, GLFW_TRUE);
    m_Context = glfwCreateWindow(1, 1, "", nullptr, window);
    glfwDefaultWindowHints();
}

SharedGlContext::~SharedGlContext()
{
    if (m_Context != nullptr) glfwDestroyWindow(m_Context);
}

} // namespace qel
