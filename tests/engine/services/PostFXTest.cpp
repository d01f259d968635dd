// Post-processing drawn for real: exposure, tone curve, vignette and bloom
// measured in read-back pixels, the target fall-backs and Begin/End rules.
#include "services/PostFX.h"

#include "GlState.h"
#include "RenderTestSupport.h"
#include "render/Mesh.h"
#include "render/Renderer3D.h"

#include <gtest/gtest.h>
#include <glm/gtc/matrix_transform.hpp>

#include <cmath>
#include <functional>
#include <limits>
#include <string>

namespace {

using qel::PostFX;
using qel::PostFXSettings;
using qel::test::Image;

// Side of the square test target. Fill also uses it to centre its scissor.
constexpr int kSize = 64;
// Allowed error, in 8-bit colour levels.
constexpr double kTolerance = 2.0;

// The composite's tone curve.
double ToneMap(double x)
{
    const double k = 0.75;
    // Below the knee k = 0.75 the value passes unchanged. Above it, the value rises toward 1 with
    // slope 1 at the knee. For example, 1.0 gives 0.75 + 0.25 × (1 − e⁻¹) ≈ 0.908, which is about
    // 231.6 in 8 bits, and 4.0 gives almost exactly 1.
    return x < k ? x : k + (1.0 - k) * (1.0 - std::exp(-(x - k) / (1.0 - k)));
}

PostFXSettings Plain()
{
    // With bloom off and no vignette, each pixel depends only on exposure and the tone curve, so
    // one formula predicts it.
    PostFXSettings s;
    s.bloom = false;
    s.vignette = 0.0f;
    return s;
}

// Fills the bound target (or a square of `side` pixels at its centre) with a grey value.
void Fill(float value, int side = 0)
{
    if (side > 0) {
        glEnable(GL_SCISSOR_TEST);
        // For side 4 the scissor is 4x4 at (30, 30). That covers the 2x2 block that Centre
        // averages.
        glScissor((kSize - side) / 2, (kSize - side) / 2, side, side);
    }
    glClearColor(value, value, value, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    // The scissor is switched off again so that the next Fill clears the whole target.
    glDisable(GL_SCISSOR_TEST);
}

GLint BoundSamples()
{
    // GL_SAMPLES describes the framebuffer bound for drawing, so calling this inside a scene reads
    // the post target's sample count.
    GLint samples = -1;
    glGetIntegerv(GL_SAMPLES, &samples);
    return samples;
}

class PostFXTest : public qel::test::GlTest
{
protected:
    void SetUp() override
    {
        GlTest::SetUp();
        // Init needs the context made by the base SetUp, so it is skipped when that failed.
        if (HasFatalFailure()) return;
        PostFX::Init();
    }

    void TearDown() override
    {
        PostFX::Shutdown();
        // The failure hook is reset so that a forced failure cannot carry over into the next test.
        PostFX::SetTargetFailureForTesting(nullptr);
        GlTest::TearDown();
    }

    // One frame through post-processing into a grey test target.
    Image Frame(const PostFXSettings& settings, const std::function<void()>& scene)
    {
        // The target is first filled with 0.2, so a frame that never reaches the target would show
        // 0.2. Begin must succeed, and End must bind the original target again.
        return Render(kSize, [&] {
            const GLuint target = qel::test::BoundFramebuffer();
            Fill(0.2f);
            EXPECT_TRUE(PostFX::Begin(settings));
            scene();
            PostFX::End();
            EXPECT_EQ(qel::test::BoundFramebuffer(), target);
        });
    }

    // kSize is even, so no single pixel sits at the centre. The red mean of the four middle pixels
    // stands in for one.
    static double Centre(const Image& image) { return image.Mean(kSize / 2 - 1, kSize / 2 - 1, 2, 2)[0]; }
};

TEST_F(PostFXTest, ExposureAndToneCurve)
{
    struct Case
    {
        float value, exposure;
    };
    // Scene values above 1 (2.0 and 30.0) show the curve compressing HDR input instead of clipping
    // it. For example, 0.5 × 1.5 = 0.75 lands exactly on the knee and gives 191.25.
    const Case cases[] = {{0.25f, 1.0f}, {0.25f, 2.0f}, {0.5f, 1.0f}, {0.5f, 1.5f}, {0.9f, 1.0f}, {2.0f, 1.0f}, {30.0f, 1.0f}};
    for (const Case& c : cases) {
        PostFXSettings s = Plain();
        s.exposure = c.exposure;
        const Image image = Frame(s, [&] { Fill(c.value); });
        EXPECT_NEAR(Centre(image), ToneMap(c.value * c.exposure) * 255.0, kTolerance) << c.value << " x " << c.exposure;
        EXPECT_LE(image.At(kSize / 2, kSize / 2)[0], 255);
    }
}

TEST_F(PostFXTest, VignetteDarkensOnlyTheCorners)
{
    for (float vignette : {0.0f, 0.15f, 0.6f}) {
        PostFXSettings s = Plain();
        s.vignette = vignette;
        const Image image = Frame(s, [] { Fill(0.5f); });
        // The centre keeps 127.5 for every strength. The two opposite corners are scaled by 1 −
        // vignette, so 0.6 gives 51.
        EXPECT_NEAR(Centre(image), 127.5, kTolerance) << vignette;
        for (const auto& corner : {std::pair{0, 0}, std::pair{kSize - 1, kSize - 1}})
            EXPECT_NEAR(image.At(corner.first, corner.second)[0], 127.5 * (1.0 - vignette), kTolerance) << vignette;
    }
}

TEST_F(PostFXTest, BloomSpreadsABrightEmissiveObject)
{
    qel::Renderer3D::Init();
    auto cube = qel::Mesh::Cube();
    qel::Camera camera;
    camera.position = {0.0f, 0.0f, 5.0f};
    camera.aspect = 1.0f;
    // With no sun, no ambient light and no fog, only the emissive cube gives light, so pixels
    // beside it are black unless bloom reaches them.
    qel::Environment env;
    env.sunIntensity = 0.0f;
    env.ambient = 0.0f;
    env.fogDensity = 0.0f;
    qel::Material glow;
    glow.emissive = 8.0f;
    const auto scene = [&] {
        qel::Renderer3D::BeginScene(camera, env);
        qel::Renderer3D::DrawMesh(*cube, glm::scale(glm::mat4(1.0f), glm::vec3(0.5f)), glow);
        qel::Renderer3D::EndScene();
    };
    struct Case
    {
        bool bloom;
        float strength;
    };
    // The order runs from bloom off, to bloom with zero strength, then to rising strengths. Each
    // blooming case is compared with the case before it.
    const Case cases[] = {{false, 0.6f}, {true, 0.0f}, {true, 0.6f}, {true, 1.5f}};
    // previous is updated after every case. The 0.6 case is therefore measured against the
    // near-black zero-strength case, and 1.5 against 0.6.
    double previous = -1.0;
    for (const Case& c : cases) {
        PostFXSettings s = Plain();
        s.bloom = c.bloom;
        s.bloomStrength = c.strength;
        const Image image = Frame(s, scene);
        EXPECT_GT(Centre(image), 250.0) << "the object itself";
        // Taken 10 pixels right of centre, off the cube, where only bloom can add light.
        const double beside = image.Mean(kSize / 2 + 10, kSize / 2 - 1, 2, 2)[0];
        const bool blooms = c.bloom && c.strength > 0.0f;
        if (blooms)
            EXPECT_GT(beside, previous + 5.0) << c.strength;
        else
            EXPECT_NEAR(beside, 0.0, kTolerance) << c.bloom << " " << c.strength;
        previous = beside;
    }
    cube.reset();
    qel::Renderer3D::Shutdown();
}

TEST_F(PostFXTest, BadPixelsTurnBlackAndDoNotBloom)
{
    const float inf = std::numeric_limits<float>::infinity();
    PostFXSettings s = Plain();
    s.bloom = true;
    // Reference frame with bloom on and no bad pixels, used to compare the glow 8 pixels from
    // centre.
    const Image clean = Frame(s, [] { Fill(0.5f); });
    for (float bad : {inf, -inf, std::nanf("")}) {
        const Image image = Frame(s, [&] {
            Fill(0.5f);
            // A 4x4 centre square of infinity or NaN covers the whole block that Centre reads.
            Fill(bad, 4);
        });
        EXPECT_NEAR(Centre(image), 0.0, kTolerance) << bad;
        const int x = kSize / 2 + 8;
        // Non-finite pixels must turn black and add no bloom. The pixel 8 to the right must
        // therefore match the clean frame.
        EXPECT_NEAR(image.At(x, kSize / 2)[0], clean.At(x, kSize / 2)[0], kTolerance) << bad;
    }
}

// Failure hooks get the sample count and internal format of a target. Returning true makes that
// target count as failed, which drives PostFX to its next fallback.
bool FailMultisampled(int samples, GLenum) { return samples > 0; }
bool FailHalfFloat(int, GLenum format) { return format == GL_RGBA16F; }
bool FailAll(int, GLenum) { return true; }

TEST_F(PostFXTest, FallbackChainStillShowsTheFrame)
{
    struct Case
    {
        const char* name;
        PostFX::TargetFailure fails;
        bool multisampled;
        const char* line;
        double bright;  // output of a scene value of 4: the 8-bit target clamps it to 1
    };
    // The fallback order is multisampled HDR, then single-sample HDR, then 8-bit. Only the 8-bit
    // case clamps the value 4 down to ToneMap(1), about 231.6, instead of about 255.
    const Case cases[] = {
        {"multisampled HDR", nullptr, true, "PostFX: 64x64 HDR buffers", ToneMap(4.0)},
        {"single-sample HDR", FailMultisampled, false, "PostFX: 64x64 HDR buffers", ToneMap(4.0)},
        {"8-bit", FailHalfFloat, false, "PostFX: 64x64 8-bit buffers", ToneMap(1.0)},
    };
    PostFXSettings s = Plain();
    s.samples = 4;
    for (const Case& c : cases) {
        PostFX::Shutdown();
        // A fresh Init starts each case with no buffers, so each case logs its own build.
        PostFX::Init();
        PostFX::SetTargetFailureForTesting(c.fails);
        // One stdout capture spans both frames. Exactly one "PostFX:" line proves the buffers were
        // built once, not once per frame.
        testing::internal::CaptureStdout();
        GLint samples = -1;
        const Image first = Frame(s, [&] {
            samples = BoundSamples();
            Fill(0.5f);
        });
        const Image second = Frame(s, [] { Fill(4.0f); });
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(samples > 0, c.multisampled) << c.name;
        EXPECT_EQ(qel::test::CountLines(out, "PostFX:"), 1) << c.name << ": built once\n" << out;
        EXPECT_EQ(qel::test::CountLines(out, c.line), 1) << c.name << "\n" << out;
        EXPECT_NEAR(Centre(first), 127.5, kTolerance) << c.name;
        EXPECT_NEAR(Centre(second), c.bright * 255.0, kTolerance) << c.name;
    }
}

TEST_F(PostFXTest, NoTargetDisablesPostEffectsForGood)
{
    PostFX::SetTargetFailureForTesting(FailAll);
    const std::string err = qel::test::CaptureStderrOf([&] {
        Render(kSize, [] {
            const GLuint target = qel::test::BoundFramebuffer();
            // With every target failing, Begin returns false and leaves the caller's framebuffer
            // bound.
            EXPECT_FALSE(PostFX::Begin(Plain()));
            EXPECT_EQ(qel::test::BoundFramebuffer(), target) << "nothing redirected";
            // Clearing the hook does not bring effects back. The failure holds until Shutdown, and
            // End stays harmless.
            PostFX::SetTargetFailureForTesting(nullptr);
            EXPECT_FALSE(PostFX::Begin(Plain())) << "stays off";
            PostFX::End();
            EXPECT_EQ(qel::test::BoundFramebuffer(), target);
        });
    });
    // The warning goes to stderr once, even though Begin was called twice.
    EXPECT_EQ(qel::test::CountLines(err, "[Qel][warn] PostFX: off-screen buffers not supported, post effects disabled"),
              1);
}

TEST_F(PostFXTest, SampleCountIsClamped)
{
    GLint maxSamples = 0;
    glGetIntegerv(GL_MAX_SAMPLES, &maxSamples);
    struct Case
    {
        int requested;
        GLint expected;
    };
    // 8 becomes min(8, max). Negative and zero requests turn multisampling off. 1000 is cut to
    // GL_MAX_SAMPLES.
    const Case cases[] = {{8, std::min(8, maxSamples)}, {-2, 0}, {0, 0}, {1000, maxSamples}};
    for (const Case& c : cases) {
        PostFXSettings s = Plain();
        s.samples = c.requested;
        GLint samples = -1;
        Frame(s, [&] { samples = BoundSamples(); });
        if (c.expected == 0)
            EXPECT_EQ(samples, 0) << c.requested;
        else
            EXPECT_GE(samples, c.expected) << c.requested << " (drivers may round up)";
    }
}

TEST_F(PostFXTest, BeginAndEndPairUp)
{
    // End with no open Begin must change neither the binding nor the pixels, so the 0.2 fill stays
    // at 51.
    const auto endAlone = [] {
        const GLuint target = qel::test::BoundFramebuffer();
        Fill(0.2f);
        PostFX::End();
        EXPECT_EQ(qel::test::BoundFramebuffer(), target);
    };
    EXPECT_NEAR(Centre(Render(kSize, endAlone)), 0.2 * 255.0, kTolerance) << "End before any Begin";

    const Image paired = Render(kSize, [] {
        const GLuint target = qel::test::BoundFramebuffer();
        ASSERT_TRUE(PostFX::Begin(Plain()));
        const GLuint offscreen = qel::test::BoundFramebuffer();
        EXPECT_NE(offscreen, target);
        // A second Begin while one is open returns false and keeps the offscreen target bound.
        EXPECT_FALSE(PostFX::Begin(Plain())) << "nested";
        EXPECT_EQ(qel::test::BoundFramebuffer(), offscreen);
        Fill(0.5f);
        PostFX::End();
        EXPECT_EQ(qel::test::BoundFramebuffer(), target);
        // End leaves depth testing and culling on and blending off.
        EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
        EXPECT_TRUE(glIsEnabled(GL_CULL_FACE));
        EXPECT_FALSE(glIsEnabled(GL_BLEND));
    });
    EXPECT_NEAR(Centre(paired), 127.5, kTolerance);

    // After a completed pair, a further End is again a no-op.
    EXPECT_NEAR(Centre(Render(kSize, endAlone)), 0.2 * 255.0, kTolerance) << "a second End";
}

TEST_F(PostFXTest, EmptyViewportIsRefusedQuietly)
{
    for (const auto& size : {std::pair{0, kSize}, std::pair{kSize, 0}}) {
        testing::internal::CaptureStdout();
        const std::string err = qel::test::CaptureStderrOf([&] {
            Render(kSize, [&] {
                const GLuint target = qel::test::BoundFramebuffer();
                // Begin takes its size from the current viewport, so a zero width or height must
                // make it return false without any message.
                glViewport(0, 0, size.first, size.second);
                EXPECT_FALSE(PostFX::Begin(Plain()));
                EXPECT_EQ(qel::test::BoundFramebuffer(), target);
            });
        });
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
        EXPECT_EQ(err, "");
    }
}

TEST_F(PostFXTest, BeginClearsDepthAndStencilWhateverTheWriteMasks)
{
    PostFXSettings s = Plain();
    s.samples = 0;  // a single-sample target can be read back
    // The first frame leaves depth 0.25 and stencil 7 in the kept offscreen buffers, so the next
    // Begin has stale values to clear.
    Frame(s, [] {
        glClearDepth(0.25);
        glClearStencil(7);
        glClear(GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
        glClearDepth(1.0);
        glClearStencil(0);
    });
    Render(kSize, [&] {
        glDepthMask(GL_FALSE);
        // Depth and stencil writes are masked off, yet Begin must still clear both.
        glStencilMask(0);
        ASSERT_TRUE(PostFX::Begin(s));
        GLuint depthStencil = 0;
        // In the packed 24_8 format the upper 24 bits hold depth and the low 8 hold stencil, so a
        // depth of 1.0 reads as 0xFFFFFF.
        glReadPixels(kSize / 2, kSize / 2, 1, 1, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8, &depthStencil);
        EXPECT_EQ(depthStencil >> 8, 0xFFFFFFu) << "depth cleared to 1";
        EXPECT_EQ(depthStencil & 0xFFu, 0u) << "stencil cleared to 0";
        PostFX::End();
    });
}

TEST_F(PostFXTest, BrokenPostProgramLeavesTheSceneVisible)
{
    const std::string original = qel::test::ReadFile(qel::test::TestAssetFolder() / "shaders/post.frag");
    PostFX::Shutdown();
    qel::test::WriteAsset("shaders/post.frag", "#version 410 core\nnot a shader\n");
    // Init runs on a fragment shader that does not compile, with its stderr output captured. The
    // real file is then written back so that later tests load it.
    qel::test::CaptureStderrOf([] { PostFX::Init(); });
    qel::test::WriteAsset("shaders/post.frag", original);

    const Image image = Render(kSize, [] {
        const GLuint target = qel::test::BoundFramebuffer();
        // With no usable post program, Begin refuses and the scene goes straight into the target.
        EXPECT_FALSE(PostFX::Begin(Plain()));
        EXPECT_EQ(qel::test::BoundFramebuffer(), target);
        Fill(0.5f);  // the scene, drawn straight into the target
    });
    EXPECT_NEAR(Centre(image), 127.5, kTolerance);
}

TEST(PostFXLifecycle, WithoutStateNothingHappens)
{
    // This runs without the GL fixture. Shutdown first clears any leftover state, then Begin must
    // return false and End and a second Shutdown must do nothing.
    PostFX::Shutdown();
    EXPECT_FALSE(PostFX::Begin(PostFXSettings{}));
    PostFX::End();
    PostFX::Shutdown();
}

} // namespace
