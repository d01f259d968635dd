// The 2D renderer: batching and statistics, and real pixels of quads,
// textures, discs, glows and lines.
#include "render/Renderer2D.h"

#include "RenderTestSupport.h"
#include "render/Camera.h"
#include "render/Texture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

using qel::Renderer2D;
using qel::Texture;
using qel::test::Image;
using qel::test::MeanNear;

constexpr int kSize = 256;

class Renderer2DGl : public qel::test::GlTest
{
protected:
    void SetUp() override
    {
        GlTest::SetUp();
        Renderer2D::Init();
        Renderer2D::ResetStats();
    }
    void TearDown() override
    {
        Renderer2D::Shutdown();
        GlTest::TearDown();
    }

    // One world unit per pixel, the origin at the image centre.
    static glm::mat4 PixelCamera()
    {
        qel::Camera2D camera;
        camera.zoom = static_cast<float>(kSize);
        return camera.ViewProjection(1.0f);
    }

    Image Scene(const std::function<void()>& draw)
    {
        return Render(kSize, [&] {
            Renderer2D::BeginScene(PixelCamera());
            draw();
            Renderer2D::EndScene();
        });
    }

    static std::vector<std::unique_ptr<Texture>> Textures(int count)
    {
        std::vector<std::unique_ptr<Texture>> textures;
        for (int i = 0; i < count; ++i) textures.push_back(Texture::Checkerboard(2, 1, glm::vec4(1), glm::vec4(1), {}));
        return textures;
    }
};

TEST_F(Renderer2DGl, QuadsOfKnownColoursLandWhereTheyShould)
{
    const Image image = Scene([] {
        Renderer2D::DrawQuad(glm::vec2(-64, 64), glm::vec2(64, 64), glm::vec4(1, 0, 0, 1));
        Renderer2D::DrawQuad(glm::vec3(64, -64, 0.5f), glm::vec2(64, 32), glm::vec4(0, 1, 0, 1));
        // Half-transparent blue over the red quad's right half.
        Renderer2D::DrawQuad(glm::vec2(-32, 64), glm::vec2(64, 64), glm::vec4(0, 0, 1, 0.5f));
    });
    // Red spans x 32..96, y 32..96 (top-left origin); blue covers x 64..128.
    EXPECT_TRUE(MeanNear(image, 34, 34, 28, 60, 255, 0, 0));
    EXPECT_TRUE(MeanNear(image, 66, 34, 28, 60, 128, 0, 128));
    EXPECT_TRUE(MeanNear(image, 98, 34, 28, 60, 0, 0, 128));
    // Green spans x 160..224, y 176..208.
    EXPECT_TRUE(MeanNear(image, 162, 178, 60, 28, 0, 255, 0));
    EXPECT_TRUE(MeanNear(image, 162, 212, 60, 20, 0, 0, 0));
    EXPECT_TRUE(MeanNear(image, 0, 128, 128, 128, 0, 0, 0));
    EXPECT_EQ(Renderer2D::GetStats().drawCalls, 1u);
    EXPECT_EQ(Renderer2D::GetStats().quadCount, 3u);
}

TEST_F(Renderer2DGl, TexturedQuadSamplesItsSlotWithTiling)
{
    const auto board = Texture::Checkerboard(2, 2, glm::vec4(1, 1, 0, 1), glm::vec4(0, 1, 1, 1), {true, true, false});
    const Image image = Scene([&] {
        Renderer2D::DrawQuad(glm::vec2(-64, 0), glm::vec2(128, 128), board.get(), glm::vec4(1), 1.0f);
        Renderer2D::DrawQuad(glm::vec2(64, 0), glm::vec2(128, 128), board.get(), glm::vec4(1, 1, 1, 1), 2.0f);
    });
    // Untiled: even cyan at the bottom-left, odd yellow at the top-left.
    EXPECT_TRUE(MeanNear(image, 8, 136, 48, 48, 0, 255, 255));
    EXPECT_TRUE(MeanNear(image, 8, 72, 48, 48, 255, 255, 0));
    EXPECT_TRUE(MeanNear(image, 72, 72, 48, 48, 0, 255, 255));
    // Tiled twice: cells of 32 pixels.
    EXPECT_TRUE(MeanNear(image, 132, 164, 24, 24, 0, 255, 255));
    EXPECT_TRUE(MeanNear(image, 164, 164, 24, 24, 255, 255, 0));
    EXPECT_EQ(Renderer2D::GetStats().drawCalls, 1u);
}

// The textures of a mixed batch: every third one nearest and half of those
// repeating, or all linear and clamped, nearest and clamped, or nearest and
// repeating (of mixed sizes, or all 16 texels a side as the layers are).
enum class BatchTextures { Mixed, Linear, Nearest, NearestRepeating, NearestRepeatingFull };

// What a mixed batch holds: its textures, quads tiled past their texture's
// edges or not, discs and glows or not.
struct MixedBatchCase
{
    const char* name;
    BatchTextures textures;
    bool tiled;
    bool shapes;
    const char* variant;  // the layered program's #define lines
};

qel::TextureOptions BatchTextureOptions(BatchTextures textures, int i, bool mipmaps)
{
    switch (textures) {
    case BatchTextures::Mixed: return {i % 3 == 0, i % 3 == 0 && i % 2 == 0, mipmaps};
    case BatchTextures::Linear: return {false, false, mipmaps};
    case BatchTextures::Nearest: return {true, false, mipmaps};
    default: return {true, true, mipmaps};
    }
}

// A width x height board of one-texel cells in two colours.
std::unique_ptr<Texture> Board(int width, int height, const glm::vec4& odd, const glm::vec4& even,
                               qel::TextureOptions options)
{
    std::vector<std::uint8_t> rgba;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const glm::vec4& c = (x + y) % 2 ? odd : even;
            for (int k = 0; k < 4; ++k) rgba.push_back(static_cast<std::uint8_t>(std::lround(255.0f * c[k])));
        }
    }
    return std::make_unique<Texture>(width, height, rgba.data(), options);
}

// Twenty textures of mixed sizes, wide and tall (two batches), as quads,
// rotated and tinted quads, textured discs and glows. Drawn magnified, a
// mipmapped texture samples only its top level, yet mipmaps keep it out of
// the slot array: with `mipmaps` the same picture comes from one sampler
// per slot.
Image MixedBatch(const MixedBatchCase& c, bool mipmaps, const std::function<Image(const std::function<void()>&)>& scene)
{
    std::vector<std::unique_ptr<Texture>> textures;
    for (int i = 0; i < 20; ++i) {
        const bool full = c.textures == BatchTextures::NearestRepeatingFull;
        const float v = static_cast<float>(i) / 20.0f;
        textures.push_back(Board(full ? 16 : 2 << (i % 4), full ? 16 : 2 << ((i + 1) % 4),
                                 glm::vec4(v, 1 - v, 0.5f, 1), glm::vec4(1, v, 0.2f, 0.9f),
                                 BatchTextureOptions(c.textures, i, mipmaps)));
    }
    return scene([&] {
        for (int i = 0; i < 20; ++i) {
            const glm::vec2 p(-100.0f + 50.0f * static_cast<float>(i % 5), -90.0f + 60.0f * static_cast<float>(i / 5));
            Texture* t = textures[i].get();
            switch (i % 4) {
            case 0: Renderer2D::DrawQuad(p, glm::vec2(44, 40), t, glm::vec4(1), c.tiled ? 2.0f : 1.0f); break;
            case 1: Renderer2D::DrawRotatedQuad(p, glm::vec2(40), 0.6f, t, glm::vec4(1), 1.0f); break;
            case 2:
                if (c.shapes) Renderer2D::DrawCircle(p, 21.0f, 0.3f, t, glm::vec4(1, 1, 1, 0.8f));
                else Renderer2D::DrawRotatedQuad(p, glm::vec2(42), 0.3f, t, glm::vec4(1, 1, 1, 0.8f), 1.0f);
                break;
            default: Renderer2D::DrawRotatedQuad(p, glm::vec2(36, 44), -1.1f, t, glm::vec4(0.6f, 1, 0.8f, 0.7f), 1.0f);
            }
            if (c.shapes && i % 5 == 2) Renderer2D::DrawGlow(p + glm::vec2(12, 0), 30.0f, glm::vec4(1, 0.8f, 0.3f, 0.5f));
        }
    });
}

// The #define lines of the fragment stage of the program bound last.
std::string BoundVariant()
{
    GLint program = 0;
    glGetIntegerv(GL_CURRENT_PROGRAM, &program);
    GLuint stages[2] = {};
    GLsizei count = 0;
    glGetAttachedShaders(static_cast<GLuint>(program), 2, &count, stages);
    std::string variant;
    for (GLsizei i = 0; i < count; ++i) {
        GLint type = 0, length = 0;
        glGetShaderiv(stages[i], GL_SHADER_TYPE, &type);
        glGetShaderiv(stages[i], GL_SHADER_SOURCE_LENGTH, &length);
        if (type != GL_FRAGMENT_SHADER || length <= 0) continue;
        std::string source(static_cast<std::size_t>(length), '\0');
        glGetShaderSource(stages[i], length, nullptr, source.data());
        std::istringstream lines(source);
        for (std::string line; std::getline(lines, line);)
            if (line.rfind("#define ", 0) == 0) variant += line + "\n";
    }
    return variant;
}

TEST_F(Renderer2DGl, EveryBatchVariantGivesThePictureAndStatisticsOfOneSamplerPerSlot)
{
    constexpr const char* kArrayShapes = "#define ARRAY_SAMPLER\n#define SHAPES\n";
    const MixedBatchCase cases[] = {
        {"mixed, tiled", BatchTextures::Mixed, true, true, "#define SHAPES\n"},
        {"mixed rects", BatchTextures::Mixed, false, false, ""},
        {"linear", BatchTextures::Linear, false, true, kArrayShapes},
        {"linear, tiled past the edges", BatchTextures::Linear, true, true, "#define SHAPES\n"},
        {"linear rects", BatchTextures::Linear, false, false, "#define ARRAY_SAMPLER\n"},
        {"nearest", BatchTextures::Nearest, false, true, kArrayShapes},
        {"nearest and repeating, smaller than the layers", BatchTextures::NearestRepeating, false, true,
         "#define SHAPES\n"},
        {"nearest and repeating, filling the layers", BatchTextures::NearestRepeatingFull, false, true, kArrayShapes},
    };
    const auto scene = [this](const std::function<void()>& draw) { return Scene(draw); };
    for (const MixedBatchCase& c : cases) {
        SCOPED_TRACE(c.name);
        Renderer2D::ResetStats();
        const Image perSlot = MixedBatch(c, true, scene);
        const Renderer2D::Stats perSlotStats = Renderer2D::GetStats();
        Renderer2D::ResetStats();
        const Image layered = MixedBatch(c, false, scene);
        const Renderer2D::Stats layeredStats = Renderer2D::GetStats();
        EXPECT_EQ(BoundVariant(), c.variant);

        EXPECT_EQ(layeredStats.drawCalls, 2u);
        EXPECT_EQ(layeredStats.drawCalls, perSlotStats.drawCalls);
        EXPECT_EQ(layeredStats.quadCount, perSlotStats.quadCount);
        ASSERT_EQ(layered.rgba.size(), perSlot.rgba.size());
        int largest = 0;
        std::size_t apart = 0;
        for (std::size_t i = 0; i < layered.rgba.size(); ++i) {
            const int d = std::abs(static_cast<int>(layered.rgba[i]) - static_cast<int>(perSlot.rgba[i]));
            largest = std::max(largest, d);
            if (d > 1) ++apart;
        }
        EXPECT_LE(largest, 3);
        EXPECT_LE(apart, layered.rgba.size() / 1000);
        // Something was drawn: the picture is not empty.
        EXPECT_GT(layered.Mean(0, 0, kSize, kSize)[1], 40.0);
    }
}

TEST_F(Renderer2DGl, CircleDiscardsOutsideTheDisc)
{
    const Image image = Scene([] { Renderer2D::DrawCircle(glm::vec2(0, 0), 64.0f, glm::vec4(1, 1, 1, 1)); });
    EXPECT_TRUE(MeanNear(image, 120, 120, 16, 16, 255, 255, 255));
    // Inside the 128-pixel quad but outside the disc: its corners.
    EXPECT_TRUE(MeanNear(image, 64, 64, 12, 12, 0, 0, 0));
    EXPECT_TRUE(MeanNear(image, 180, 180, 12, 12, 0, 0, 0));
    // Fully covered 60 pixels out, empty 68 out, a soft rim between.
    EXPECT_TRUE(MeanNear(image, 128 + 59, 127, 2, 2, 255, 255, 255, 10));
    EXPECT_TRUE(MeanNear(image, 128 + 67, 127, 2, 2, 0, 0, 0, 10));
    const double rim = image.Mean(128 + 63, 127, 1, 2)[0];
    EXPECT_GT(rim, 20.0);
    EXPECT_LT(rim, 235.0);
}

// Along the row through the centre the distance grows a pixel a pixel, so
// the rim's alpha is smoothstep's over 1.5 pixels: 1 - smoothstep(R - 1.5,
// R, r) at each pixel centre's distance r.
TEST_F(Renderer2DGl, DiscRimFallsAsASmoothStepOverOneAndAHalfPixels)
{
    constexpr float kRadius = 64.0f;
    const Image image = Scene([] { Renderer2D::DrawCircle(glm::vec2(0, 0), kRadius, glm::vec4(1, 1, 1, 1)); });
    for (int k = 60; k <= 66; ++k) {
        const float r = std::hypot(static_cast<float>(k) + 0.5f, 0.5f);
        const float t = std::clamp((kRadius - r) / 1.5f, 0.0f, 1.0f);
        const double expected = 255.0 * t * t * (3.0f - 2.0f * t);
        EXPECT_NEAR(image.Mean(128 + k, 127, 1, 1)[0], expected, 8.0) << k;
    }
}

TEST_F(Renderer2DGl, GlowFallsWithTheSquareOfTheDistance)
{
    const Image image = Scene([] { Renderer2D::DrawGlow(glm::vec2(0, 0), 100.0f, glm::vec4(1, 1, 1, 0.8f)); });
    // Blended over black, the brightness is the alpha.
    EXPECT_TRUE(MeanNear(image, 127, 127, 2, 2, 0.8 * 255, 0.8 * 255, 0.8 * 255, 4));
    EXPECT_TRUE(MeanNear(image, 127 + 50, 127, 1, 2, 0.8 * 0.25 * 255, 0.8 * 0.25 * 255, 0.8 * 0.25 * 255, 4));
    EXPECT_TRUE(MeanNear(image, 128 + 99, 127, 1, 2, 0, 0, 0, 1));
}

TEST_F(Renderer2DGl, LineIsARotatedQuadBetweenItsEnds)
{
    const Image image = Scene([] {
        Renderer2D::DrawLine(glm::vec2(0, 0), glm::vec2(0, 100), 10.0f, glm::vec4(0, 1, 0, 1));
    });
    // From y = 128 up to y = 28 on screen, 10 pixels wide around x = 128.
    EXPECT_TRUE(MeanNear(image, 124, 32, 8, 92, 0, 255, 0));
    EXPECT_TRUE(MeanNear(image, 136, 32, 8, 92, 0, 0, 0));
    EXPECT_TRUE(MeanNear(image, 124, 132, 8, 20, 0, 0, 0));
    EXPECT_TRUE(MeanNear(image, 124, 10, 8, 14, 0, 0, 0));
}

TEST_F(Renderer2DGl, RotatedQuadTurnsCounterClockwise)
{
    const Image image = Scene([] {
        Renderer2D::DrawRotatedQuad(glm::vec2(0, 0), glm::vec2(200, 20), 0.5f * 3.1415927f, glm::vec4(1, 1, 1, 1));
    });
    EXPECT_TRUE(MeanNear(image, 124, 40, 8, 176, 255, 255, 255));
    EXPECT_TRUE(MeanNear(image, 40, 124, 60, 8, 0, 0, 0));
}

TEST_F(Renderer2DGl, FullBatchDrawsAndRestarts)
{
    Render(kSize, [] {
        Renderer2D::BeginScene(PixelCamera());
        for (int i = 0; i < Renderer2D::kMaxQuads + 1; ++i)
            Renderer2D::DrawQuad(glm::vec2(0, 0), glm::vec2(1, 1), glm::vec4(1));
        EXPECT_EQ(Renderer2D::GetStats().drawCalls, 1u);
        Renderer2D::EndScene();
    });
    EXPECT_EQ(Renderer2D::GetStats().drawCalls, 2u);
    EXPECT_EQ(Renderer2D::GetStats().quadCount, 20001u);
}

TEST_F(Renderer2DGl, SixteenthTextureStartsANewBatch)
{
    const auto textures = Textures(16);
    Render(kSize, [&] {
        Renderer2D::BeginScene(PixelCamera());
        for (int round = 0; round < 2; ++round) {
            for (int i = 0; i < 15; ++i)
                Renderer2D::DrawQuad(glm::vec2(0), glm::vec2(4), textures[i].get(), glm::vec4(1), 1.0f);
        }
        Renderer2D::DrawQuad(glm::vec2(0), glm::vec2(4), glm::vec4(1));  // white slot 0 fits as well
        EXPECT_EQ(Renderer2D::GetStats().drawCalls, 0u);
        Renderer2D::DrawQuad(glm::vec2(0), glm::vec2(4), textures[15].get(), glm::vec4(1), 1.0f);
        EXPECT_EQ(Renderer2D::GetStats().drawCalls, 1u);
        // The new batch holds the 16th texture in slot 1, so one old one fits
        // without another draw.
        Renderer2D::DrawQuad(glm::vec2(0), glm::vec2(4), textures[0].get(), glm::vec4(1), 1.0f);
        EXPECT_EQ(Renderer2D::GetStats().drawCalls, 1u);
        Renderer2D::EndScene();
    });
    EXPECT_EQ(Renderer2D::GetStats().drawCalls, 2u);
    EXPECT_EQ(Renderer2D::GetStats().quadCount, 33u);
}

TEST_F(Renderer2DGl, OverflowBatchesDrawTheRightTextures)
{
    // Sixteen solid-colour textures side by side: the last one spills into a
    // second batch, yet every quad shows its own colour.
    std::vector<std::unique_ptr<Texture>> textures;
    for (int i = 0; i < 16; ++i) {
        const float v = static_cast<float>(i + 1) / 16.0f;
        textures.push_back(Texture::Checkerboard(1, 1, glm::vec4(v, 0, 1 - v, 1), glm::vec4(v, 0, 1 - v, 1), {}));
    }
    const Image image = Scene([&] {
        for (int i = 0; i < 16; ++i)
            Renderer2D::DrawQuad(glm::vec2(-120 + 16 * i, 0), glm::vec2(16, 16), textures[i].get(), glm::vec4(1), 1.0f);
    });
    EXPECT_EQ(Renderer2D::GetStats().drawCalls, 2u);
    for (int i = 0; i < 16; ++i) {
        const double v = (i + 1) / 16.0 * 255.0;
        EXPECT_TRUE(MeanNear(image, 16 * i + 4, 124, 8, 8, v, 0, 255 - v, 2)) << i;
    }
}

TEST_F(Renderer2DGl, EmptySceneDrawsNothingAndStatsAccumulate)
{
    Render(kSize, [] {
        Renderer2D::BeginScene(PixelCamera());
        Renderer2D::EndScene();
        EXPECT_EQ(Renderer2D::GetStats().drawCalls, 0u);
        for (int scene = 0; scene < 3; ++scene) {
            Renderer2D::BeginScene(PixelCamera());
            Renderer2D::DrawCircle(glm::vec2(0), 4.0f, glm::vec4(1));
            Renderer2D::DrawGlow(glm::vec2(0), 4.0f, glm::vec4(1));
            Renderer2D::EndScene();
        }
    });
    EXPECT_EQ(Renderer2D::GetStats().drawCalls, 3u);
    EXPECT_EQ(Renderer2D::GetStats().quadCount, 6u);
    Renderer2D::ResetStats();
    EXPECT_EQ(Renderer2D::GetStats().drawCalls, 0u);
    EXPECT_EQ(Renderer2D::GetStats().quadCount, 0u);
}

TEST_F(Renderer2DGl, SceneLeftWithoutEndIsDiscarded)
{
    const Image image = Render(kSize, [] {
        Renderer2D::BeginScene(PixelCamera());
        Renderer2D::DrawQuad(glm::vec2(0), glm::vec2(100), glm::vec4(1, 0, 0, 1));
        Renderer2D::BeginScene(PixelCamera());
        Renderer2D::EndScene();
    });
    EXPECT_EQ(Renderer2D::GetStats().drawCalls, 0u);
    EXPECT_TRUE(MeanNear(image, 100, 100, 56, 56, 0, 0, 0));
}

TEST_F(Renderer2DGl, ShutdownTwiceIsHarmless)
{
    Renderer2D::Shutdown();
    Renderer2D::Shutdown();
    Renderer2D::Init();
}

} // namespace
