// A hidden GL context that shares its objects with the window's, for a
// thread that fills buffers or textures while the window's thread draws.
// Made and destroyed on the window's thread; current on one thread at a time.
#pragma once

struct GLFWwindow;

namespace qel {

class SharedGlContext
{
public:
    // Null Get() where no such context can be had (no window, or the driver
    // refuses to share).
    explicit SharedGlContext(GLFWwindow* window);
    ~SharedGlContext();
    SharedGlContext(const SharedGlContext&) = delete;
    SharedGlContext& operator=(const SharedGlContext&) = delete;

    GLFWwindow* Get() const { return m_Context; }

private:
    GLFWwindow* m_Context = nullptr;
};

} // namespace qel
