// Owners of single OpenGL object names (textures, framebuffers,
// renderbuffers, vertex arrays, buffers): each name is deleted exactly once, when its
// owner is reset or goes away. Needs the GL context current.
#pragma once

#include <glad/gl.h>

namespace qel {

template <void (*Gen)(GLuint*), void (*Delete)(GLuint)>
class GlObject
{
public:
    GlObject() = default;
    ~GlObject() { Reset(); }
    GlObject(const GlObject&) = delete;
    GlObject& operator=(const GlObject&) = delete;
    GlObject(GlObject&& other) noexcept : m_Id(other.m_Id) { other.m_Id = 0; }
    GlObject& operator=(GlObject&& other) noexcept
    {
        if (this != &other) {
            Reset();
            m_Id = other.m_Id;
            other.m_Id = 0;
        }
        return *this;
    }

    static GlObject Create()
    {
        GlObject object;
        Gen(&object.m_Id);
        return object;
    }

    GLuint Get() const { return m_Id; }
    explicit operator bool() const { return m_Id != 0; }
    // Hands the name to an owner of another kind, which deletes it.
    GLuint Release()
    {
        const GLuint id = m_Id;
        m_Id = 0;
        return id;
    }
    void Reset()
    {
        if (m_Id != 0) Delete(m_Id);
        m_Id = 0;
    }

private:
    GLuint m_Id = 0;
};

namespace gl_detail {
inline void GenTexture(GLuint* id) { glGenTextures(1, id); }
inline void DeleteTexture(GLuint id) { glDeleteTextures(1, &id); }
inline void GenFramebuffer(GLuint* id) { glGenFramebuffers(1, id); }
inline void DeleteFramebuffer(GLuint id) { glDeleteFramebuffers(1, &id); }
inline void GenRenderbuffer(GLuint* id) { glGenRenderbuffers(1, id); }
inline void DeleteRenderbuffer(GLuint id) { glDeleteRenderbuffers(1, &id); }
inline void GenVertexArray(GLuint* id) { glGenVertexArrays(1, id); }
inline void DeleteVertexArray(GLuint id) { glDeleteVertexArrays(1, &id); }
inline void GenBuffer(GLuint* id) { glGenBuffers(1, id); }
inline void DeleteBuffer(GLuint id) { glDeleteBuffers(1, &id); }
} // namespace gl_detail

using GlTexture = GlObject<gl_detail::GenTexture, gl_detail::DeleteTexture>;
using GlFramebuffer = GlObject<gl_detail::GenFramebuffer, gl_detail::DeleteFramebuffer>;
using GlRenderbuffer = GlObject<gl_detail::GenRenderbuffer, gl_detail::DeleteRenderbuffer>;
using GlVertexArray = GlObject<gl_detail::GenVertexArray, gl_detail::DeleteVertexArray>;
using GlBuffer = GlObject<gl_detail::GenBuffer, gl_detail::DeleteBuffer>;

} // namespace qel
