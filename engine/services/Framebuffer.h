// The editor viewport's off-screen target: multisampled colour and depth
// renderbuffers resolved into an RGBA8 texture that the panel shows.
#pragma once

#include <glad/gl.h>

namespace qel {

class Framebuffer
{
public:
    // Negative sample counts count as 0 (no multisampling).
    explicit Framebuffer(int samples);
    ~Framebuffer();
    Framebuffer(const Framebuffer&) = delete;
    Framebuffer& operator=(const Framebuffer&) = delete;

    // Deletes the GL objects; the size is kept and the next Resize rebuilds.
    void Release();
    // Sides below 1 become 1; an unchanged size rebuilds nothing.
    void Resize(int width, int height);
    void Bind() const;
    // Copies the multisampled colour into the texture; leaves framebuffer 0 bound.
    void Resolve() const;
    static void Unbind(int windowWidth, int windowHeight);

    int Samples() const { return m_Samples; }
    int Width() const { return m_Width; }
    int Height() const { return m_Height; }
    GLuint MsaaFbo() const { return m_MsaaFbo; }
    GLuint ResolveFbo() const { return m_ResolveFbo; }
    GLuint ResolveTexture() const { return m_ResolveTexture; }

private:
    int m_Samples = 0;
    int m_Width = 0;
    int m_Height = 0;
    GLuint m_MsaaFbo = 0;
    GLuint m_ColorRbo = 0;
    GLuint m_DepthRbo = 0;
    GLuint m_ResolveFbo = 0;
    GLuint m_ResolveTexture = 0;
};

} // namespace qel
