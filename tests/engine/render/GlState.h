// Small queries of OpenGL state shared by the 3D renderer, post-processing
// and showcase tests: bindings and the uniforms of the program in use.
#pragma once

#include <glad/gl.h>
#include <glm/glm.hpp>

namespace qel::test {

inline GLuint BoundFramebuffer()
{
    GLint fbo = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &fbo);
    return static_cast<GLuint>(fbo);
}

inline GLuint CurrentProgram()
{
    GLint program = 0;
    glGetIntegerv(GL_CURRENT_PROGRAM, &program);
    return static_cast<GLuint>(program);
}

inline GLint Location(const char* name) { return glGetUniformLocation(CurrentProgram(), name); }

inline int UniformInt(const char* name)
{
    GLint value = -1;
    glGetUniformiv(CurrentProgram(), Location(name), &value);
    return value;
}

template <typename T>
T UniformFloats(const char* name)
{
    T value{};
    glGetUniformfv(CurrentProgram(), Location(name), reinterpret_cast<GLfloat*>(&value));
    return value;
}

inline float UniformFloat(const char* name) { return UniformFloats<glm::vec1>(name).x; }

} // namespace qel::test
