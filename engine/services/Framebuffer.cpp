// Viewport framebuffer: building, resizing and resolving the MSAA target.
#include "services/Framebuffer.h"

#include "core/Log.h"
#include "render/TextureChanges.h"

#include <algorithm>

namespace qel {

namespace {

// Creates a renderbuffer with multisampled storage and leaves it bound to GL_RENDERBUFFER; a
// sample count of 0 still goes through the multisample call.
GLuint MultisampledRenderbuffer(GLsizei samples, GLenum format, int width, int height)
{
    GLuint rbo = 0;
    glGenRenderbuffers(1, &rbo);
    glBindRenderbuffer(GL_RENDERBUFFER, rbo);
    glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, format, width, height);
    return rbo;
}

// Deletes one GL name through the given glDelete* function and zeroes it, so Release can run twice
// and skips names that were never generated.
template <typename DeleteFn>
void DeleteName(DeleteFn deleteFn, GLuint& name)
{
    if (name == 0) return;
    deleteFn(1, &name);
    name = 0;
}

// Checks whichever framebuffer is bound right now and only logs when it is incomplete; the build
// carries on either way.
void ReportIncomplete(const char* message)
{
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) LogError("{}", message);
}

} // namespace

// The count is an upper bound only: Resize lowers it to GL_MAX_SAMPLES, while Samples() keeps
// reporting the requested value.
Framebuffer::Framebuffer(int samples) : m_Samples(std::max(samples, 0)) {}

Framebuffer::~Framebuffer()
{
    Release();
}

void Framebuffer::Release()
{
    // An unbuilt target makes no GL call (it may outlive no context at all).
    DeleteName(glDeleteFramebuffers, m_MsaaFbo);
    DeleteName(glDeleteFramebuffers, m_ResolveFbo);
    DeleteName(glDeleteRenderbuffers, m_ColorRbo);
    DeleteName(glDeleteRenderbuffers, m_DepthRbo);
    DeleteName(glDeleteTextures, m_ResolveTexture);
}

void Framebuffer::Resize(int width, int height)
{
    width = std::max(width, 1);
    height = std::max(height, 1);
    // The check needs m_MsaaFbo as well: after Release the size is kept but the names are 0, so an
    // equal size still rebuilds.
    if (width == m_Width && height == m_Height && m_MsaaFbo != 0) return;

    Release();
    m_Width = width;
    m_Height = height;

    // Example: 8 requested on a driver reporting 4 builds with 4, and m_Samples keeps 8, so the
    // next rebuild asks again.
    GLint maxSamples = 0;
    glGetIntegerv(GL_MAX_SAMPLES, &maxSamples);
    const GLsizei samples = std::min(m_Samples, static_cast<int>(maxSamples));

    // Colour and depth-stencil use one sample count, which GL requires of all attachments for the
    // framebuffer to be complete.
    m_ColorRbo = MultisampledRenderbuffer(samples, GL_RGBA8, width, height);
    m_DepthRbo = MultisampledRenderbuffer(samples, GL_DEPTH24_STENCIL8, width, height);
    glGenFramebuffers(1, &m_MsaaFbo);
    glBindFramebuffer(GL_FRAMEBUFFER, m_MsaaFbo);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, m_ColorRbo);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, m_DepthRbo);
    ReportIncomplete("Viewport framebuffer (MSAA) is incomplete");

    NoteTextureChange();
    glGenTextures(1, &m_ResolveTexture);
    glBindTexture(GL_TEXTURE_2D, m_ResolveTexture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // The resolve target is single-sampled, so the blit in Resolve averages the samples into the
    // texture the panel shows.
    glGenFramebuffers(1, &m_ResolveFbo);
    glBindFramebuffer(GL_FRAMEBUFFER, m_ResolveFbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, m_ResolveTexture, 0);
    ReportIncomplete("Viewport framebuffer (resolve) is incomplete");

    // Puts the default framebuffer back, so later drawing does not go into the target that was
    // just built.
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

// Drawing goes into the multisampled renderbuffers, not the texture; the texture only shows the
// frame after Resolve.
void Framebuffer::Bind() const
{
    glBindFramebuffer(GL_FRAMEBUFFER, m_MsaaFbo);
    glViewport(0, 0, m_Width, m_Height);
}

void Framebuffer::Resolve() const
{
    glBindFramebuffer(GL_READ_FRAMEBUFFER, m_MsaaFbo);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, m_ResolveFbo);
    // Both rectangles are the same size with GL_NEAREST, as a multisample resolve blit requires;
    // only colour is copied, and depth stays in its renderbuffer.
    glBlitFramebuffer(0, 0, m_Width, m_Height, 0, 0, m_Width, m_Height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    NoteTextureChange();
}

// Static, because it only rebinds framebuffer 0 and restores the window viewport that Bind
// replaced.
void Framebuffer::Unbind(int windowWidth, int windowHeight)
{
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glViewport(0, 0, windowWidth, windowHeight);
}

} // namespace qel
