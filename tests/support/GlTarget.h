// An off-screen colour + depth-stencil framebuffer for GL tests, so drawing
// can be read back without relying on a window's back buffer.
#pragma once

#include "render/GlObject.h"

namespace qel::test {

class GlTarget
{
public:
    GlTarget(int width, int height, GLenum colorFormat = GL_RGBA8);

    // Binds the framebuffer and sets the viewport to the whole target.
    void Bind() const;
    GLuint Fbo() const { return m_Fbo.Get(); }
    int Width() const { return m_Width; }
    int Height() const { return m_Height; }

private:
    int m_Width;
    int m_Height;
    GlRenderbuffer m_Color;
    GlRenderbuffer m_Depth;
    GlFramebuffer m_Fbo;
};

// The framebuffer binding currently in force.
GLuint BoundFramebuffer();

} // namespace qel::test
