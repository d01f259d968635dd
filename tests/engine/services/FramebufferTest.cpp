// Viewport framebuffer: sizes, sample caps, rebuilds, resolve and the
// pixels of a cleared target.
#include "services/Framebuffer.h"

#include "RenderTestSupport.h"

#include <gtest/gtest.h>

namespace {

using qel::Framebuffer;

class FramebufferGl : public qel::test::GlTest
{
protected:
    // Reads the sample count of the renderbuffer attached as colour 0 of the multisampled
    // framebuffer. It binds that framebuffer to look the attachment up, then binds the default
    // framebuffer again so later checks start from 0. The renderbuffer stays bound afterwards.
    static GLint RenderbufferSamples(const Framebuffer& fb)
    {
        GLint rbo = 0, samples = -1;
        glBindFramebuffer(GL_FRAMEBUFFER, fb.MsaaFbo());
        glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0,
                                              GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME, &rbo);
        glBindRenderbuffer(GL_RENDERBUFFER, static_cast<GLuint>(rbo));
        glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_SAMPLES, &samples);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        return samples;
    }

    static GLint Binding(GLenum which)
    {
        // Starts at -1 so that a query which writes nothing cannot be mistaken for a binding of 0.
        GLint value = -1;
        glGetIntegerv(which, &value);
        return value;
    }
};

TEST_F(FramebufferGl, NothingExistsBeforeTheFirstResize)
{
    // A sample count alone makes no GL objects: width and both names stay 0 until the first
    // Resize.
    const Framebuffer fb(4);
    EXPECT_EQ(fb.Width(), 0);
    EXPECT_EQ(fb.MsaaFbo(), 0u);
    EXPECT_EQ(fb.ResolveTexture(), 0u);
}

TEST_F(FramebufferGl, SizesBelowOneBecomeOne)
{
    Framebuffer fb(4);
    // Each side below one is raised to one, so 0 and -5 give a 1x1 target, and the objects are
    // then created.
    fb.Resize(0, -5);
    EXPECT_EQ(fb.Width(), 1);
    EXPECT_EQ(fb.Height(), 1);
    EXPECT_NE(fb.MsaaFbo(), 0u);
}

TEST_F(FramebufferGl, SamplesAreCappedAndNegativeMeansNone)
{
    GLint maxSamples = 0;
    glGetIntegerv(GL_MAX_SAMPLES, &maxSamples);
    struct Case { int requested, stored, effective; };
    // Samples() keeps the request but turns a negative one into 0, while the renderbuffer gets the
    // request capped at GL_MAX_SAMPLES. For example, 64 is stored as 64 but allocated with the
    // driver maximum, and -3 is stored and allocated as 0.
    for (const Case& c : {Case{64, 64, maxSamples}, Case{4, 4, std::min(4, static_cast<int>(maxSamples))},
                          Case{0, 0, 0}, Case{-3, 0, 0}}) {
        SCOPED_TRACE(c.requested);
        Framebuffer fb(c.requested);
        // Stderr is captured so each case can also show that capping writes no message.
        std::string err = qel::test::CaptureStderrOf([&] { fb.Resize(16, 16); });
        EXPECT_EQ(fb.Samples(), c.stored);
        EXPECT_EQ(RenderbufferSamples(fb), c.effective);
        EXPECT_TRUE(err.empty()) << err;
    }
}

TEST_F(FramebufferGl, SameSizeBuildsOnceAndReleaseForcesARebuild)
{
    Framebuffer fb(4);
    fb.Resize(32, 16);
    const GLuint texture = fb.ResolveTexture();
    // A texture made in between would take a freed name.
    GLuint probe = 0;
    // A second Resize to the same size must not rebuild, so the texture name stays the same.
    fb.Resize(32, 16);
    EXPECT_EQ(fb.ResolveTexture(), texture);
    glGenTextures(1, &probe);
    EXPECT_NE(probe, texture);
    glDeleteTextures(1, &probe);

    // Release drops the GL objects but keeps the size, so Width stays 32. The next Resize to that
    // same size must still rebuild.
    fb.Release();
    EXPECT_EQ(fb.MsaaFbo(), 0u);
    EXPECT_EQ(fb.Width(), 32);
    fb.Resize(32, 16);
    EXPECT_NE(fb.MsaaFbo(), 0u);
    GLint width = 0;
    glBindTexture(GL_TEXTURE_2D, fb.ResolveTexture());
    // Level 0 of the rebuilt resolve texture must have the requested width of 32.
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
    EXPECT_EQ(width, 32);
}

TEST_F(FramebufferGl, ClearedTargetResolvesToItsColourAfterResize)
{
    Framebuffer fb(4);
    // The same object is resized from 40x30 to 64x48, so Bind must pick up the new size each time.
    for (const auto& [w, h] : {std::pair{40, 30}, std::pair{64, 48}}) {
        fb.Resize(w, h);
        fb.Bind();
        GLint viewport[4] = {};
        glGetIntegerv(GL_VIEWPORT, viewport);
        EXPECT_EQ(viewport[2], w);
        EXPECT_EQ(viewport[3], h);
        glClearColor(0.2f, 0.4f, 0.6f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        // Resolve must leave both the draw and the read binding at the default framebuffer.
        fb.Resolve();
        EXPECT_EQ(Binding(GL_DRAW_FRAMEBUFFER_BINDING), 0);
        EXPECT_EQ(Binding(GL_READ_FRAMEBUFFER_BINDING), 0);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, fb.ResolveFbo());
        const qel::test::Image image = m_Gl.ReadPixels(w, h);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
        // In 8 bits the clear colour 0.2, 0.4, 0.6 becomes 51, 102, 153; a mean off by more than 1
        // fails.
        EXPECT_TRUE(qel::test::MeanNear(image, 0, 0, w, h, 51, 102, 153, 1));
    }
}

TEST_F(FramebufferGl, UnbindRestoresTheWindowViewport)
{
    Framebuffer fb(4);
    fb.Resize(20, 10);
    fb.Bind();
    // Unbind is static and takes the window size. It binds framebuffer 0 and sets the viewport to
    // that size, not to the framebuffer's.
    Framebuffer::Unbind(300, 200);
    GLint viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[2], 300);
    EXPECT_EQ(viewport[3], 200);
    EXPECT_EQ(Binding(GL_FRAMEBUFFER_BINDING), 0);
}

} // namespace
