// Off-screen test framebuffer.
#include "GlTarget.h"

namespace qel::test {

namespace {

GlRenderbuffer Storage(GLenum format, int width, int height)
{
    GlRenderbuffer rbo = GlRenderbuffer::Create();
    glBindRenderbuffer(GL_RENDERBUFFER, rbo.Get());
    glRenderbufferStorage(GL_RENDERBUFFER, format, width, height);
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    return rbo;
}

} // namespace

GlTarget::GlTarget(int width, int height, GLenum colorFormat)
    : m_Width(width),
      m_Height(height),
      m_Color(Storage(colorFormat, width, height)),
      m_Depth(Storage(GL_DEPTH24_STENCIL8, width, height)),
      m_Fbo(GlFramebuffer::Create())
{
    glBindFramebuffer(GL_FRAMEBUFFER, m_Fbo.Get());
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, m_Color.Get());
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, m_Depth.Get());
    Bind();
}

void GlTarget::Bind() const
{
    glBindFramebuffer(GL_FRAMEBUFFER, m_Fbo.Get());
    glViewport(0, 0, m_Width, m_Height);
}

GLuint BoundFramebuffer()
{
    GLint fbo = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &fbo);
    return static_cast<GLuint>(fbo);
}

} // namespace qel::test
