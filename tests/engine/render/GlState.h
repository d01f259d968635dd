// Small queries of OpenGL state shared by the 3D renderer and post-processing tests.
#pragma once

#include <glad/gl.h>

namespace qel::test {

inline GLuint BoundFramebuffer()
{
    GLint fbo = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &fbo);
    return static_cast<GLuint>(fbo);
}

} // namespace qel::test
