// Textures: upload options, image files, the magenta fallback and
// checkerboards, checked through the texels GL holds.
#include "render/Texture.h"

#include "RenderTestSupport.h"

#include <gtest/gtest.h>
#include <stb_image_write.h>

#include <array>
#include <atomic>
#include <random>
#include <vector>

namespace {

using qel::Texture;
using qel::TextureOptions;
using qel::test::CaptureStderrOf;
using qel::test::CountLines;
using Texel = std::array<int, 4>;

// Fixture whose helpers read back what GL stores for a texture, and whose temporary directory
// holds the image files the tests write.
class TextureGl : public qel::test::GlTest
{
protected:
    // Texels of level 0, bottom row first.
    static std::vector<Texel> Texels(const Texture& texture)
    {
        // The width is cast to size_t before multiplying, so the byte count is not limited to int
        // range; a 64x64 texture needs 16384 bytes.
        std::vector<std::uint8_t> raw(static_cast<std::size_t>(texture.Width()) * texture.Height() * 4);
        glBindTexture(GL_TEXTURE_2D, texture.Id());
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, raw.data());
        std::vector<Texel> texels;
        // Bytes are grouped in fours in GL's order, bottom row first and left to right, so index y
        // * width + x is texel (x, y).
        for (std::size_t i = 0; i < raw.size(); i += 4) texels.push_back({raw[i], raw[i + 1], raw[i + 2], raw[i + 3]});
        return texels;
    }

    // Texels of a level as GL holds them, and its size.
    static std::vector<std::uint8_t> LevelBytes(const Texture& texture, int level, int& width, int& height)
    {
        glBindTexture(GL_TEXTURE_2D, texture.Id());
        // A level the texture lacks reports width and height 0, so the buffer and the returned
        // bytes are empty.
        glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_WIDTH, &width);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_HEIGHT, &height);
        std::vector<std::uint8_t> raw(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glGetTexImage(GL_TEXTURE_2D, level, GL_RGBA, GL_UNSIGNED_BYTE, raw.data());
        return raw;
    }

    // The fallback for any failed load is a single opaque magenta texel.
    static void ExpectMagenta(const Texture& texture)
    {
        EXPECT_EQ(texture.Width(), 1);
        EXPECT_EQ(texture.Height(), 1);
        EXPECT_EQ(Texels(texture), (std::vector<Texel>{{255, 0, 255, 255}}));
    }

    qel::test::TempDir m_Dir;
};

TEST_F(TextureGl, OptionsSetFilteringAndWrapping)
{
    // As the table shows, the first option flag picks nearest over linear filtering, the second
    // repeat over clamped wrapping, and the third adds mipmaps, which change only the minifying
    // filter.
    struct Case { TextureOptions options; GLint min, mag, wrap; };
    const Case cases[] = {
        {{false, false, false}, GL_LINEAR, GL_LINEAR, GL_CLAMP_TO_EDGE},
        {{true, true, false}, GL_NEAREST, GL_NEAREST, GL_REPEAT},
        {{false, true, true}, GL_LINEAR_MIPMAP_LINEAR, GL_LINEAR, GL_REPEAT},
        {{true, false, true}, GL_NEAREST_MIPMAP_NEAREST, GL_NEAREST, GL_CLAMP_TO_EDGE},
    };
    const std::vector<std::uint8_t> pixels(4 * 4 * 4, 200);
    for (const Case& c : cases) {
        // The queries below read GL_TEXTURE_2D and rely on the constructor leaving the new texture
        // bound there.
        const Texture texture(4, 4, pixels.data(), c.options);
        GLint min = 0, mag = 0, wrapS = 0, wrapT = 0, levels = 0;
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &min);
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &mag);
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &wrapS);
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, &wrapT);
        // A 4x4 texture halves to 2x2 and then 1x1, so level 2 reports width 1 when mipmaps were
        // built and 0 when they were not.
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 2, GL_TEXTURE_WIDTH, &levels);
        EXPECT_EQ(min, c.min);
        EXPECT_EQ(mag, c.mag);
        EXPECT_EQ(wrapS, c.wrap);
        EXPECT_EQ(wrapT, c.wrap);
        EXPECT_EQ(levels, c.options.mipmaps ? 1 : 0);  // the 1x1 level exists only with mipmaps
    }
}

TEST_F(TextureGl, PngLoadsAsRgbaBottomRowFirst)
{
    // Top row red, green; bottom row blue, white (RGB, no alpha).
    const std::uint8_t rgb[] = {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255};
    const std::string path = (m_Dir / "rgb.png").string();
    // The stride of 6 is 2 pixels times 3 channels. The PNG stores its top row first, so the
    // expected texels, bottom row first, are blue, white, red, green.
    ASSERT_NE(stbi_write_png(path.c_str(), 2, 2, 3, rgb, 6), 0);
    const auto texture = Texture::LoadFile(path, {});
    ASSERT_EQ(texture->Width(), 2);
    ASSERT_EQ(texture->Height(), 2);
    EXPECT_EQ(Texels(*texture),
              (std::vector<Texel>{{0, 0, 255, 255}, {255, 255, 255, 255}, {255, 0, 0, 255}, {0, 255, 0, 255}}));
}

TEST_F(TextureGl, GreyPngArrivesAsGreyRgb)
{
    const std::uint8_t grey[] = {10, 200};
    const std::string path = (m_Dir / "grey.png").string();
    // A one-channel image is expected to spread its grey into all three colour channels with alpha
    // 255.
    ASSERT_NE(stbi_write_png(path.c_str(), 2, 1, 1, grey, 2), 0);
    const auto texture = Texture::LoadFile(path, {});
    EXPECT_EQ(Texels(*texture), (std::vector<Texel>{{10, 10, 10, 255}, {200, 200, 200, 255}}));
}

TEST_F(TextureGl, UnusableFilesGiveMagentaAndOneErrorLine)
{
    // Three files that exist yet can't be used: bytes that are not an image, a directory, and a
    // named pipe.
    qel::test::WriteFile(m_Dir / "corrupt.png", "this is not an image at all");
    std::filesystem::create_directories(m_Dir / "folder.png");
    const qel::test::Fifo pipe(m_Dir / "pipe.png");
    struct Case { std::string path; std::string reason; };
    const Case cases[] = {
        {(m_Dir / "missing.png").string(), "can't fopen"},
        {(m_Dir / "corrupt.png").string(), "it is not an image Qel can read"},
        {(m_Dir / "folder.png").string(), "can't fopen"},
        {pipe.String(), "can't fopen"},  // never opened: it would block
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        std::unique_ptr<Texture> texture;
        // Only stderr written during the load is checked, and it must hold exactly one line tagged
        // [Qel], the error itself.
        const std::string err = CaptureStderrOf([&] { texture = Texture::LoadFile(c.path, {}); });
        ExpectMagenta(*texture);
        EXPECT_EQ(CountLines(err, "[Qel][error] Failed to load texture " + c.path + ": " + c.reason), 1) << err;
        EXPECT_EQ(CountLines(err, "[Qel]"), 1) << err;
    }
    // The pipe must never have been opened, since an open would wait for a writer.
    EXPECT_EQ(pipe.Opens(), 0);
}

TEST_F(TextureGl, ImageLargerThanTheGpuLimitGivesMagenta)
{
    GLint maxSize = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
    // One grey row one texel wider than GL_MAX_TEXTURE_SIZE, so its stride equals its width.
    const std::vector<std::uint8_t> row(static_cast<std::size_t>(maxSize) + 1, 128);
    const std::string path = (m_Dir / "wide.png").string();
    ASSERT_NE(stbi_write_png(path.c_str(), maxSize + 1, 1, 1, row.data(), maxSize + 1), 0);
    std::unique_ptr<Texture> texture;
    const std::string err = CaptureStderrOf([&] { texture = Texture::LoadFile(path, {}); });
    ExpectMagenta(*texture);
    EXPECT_EQ(CountLines(err, "Failed to load texture " + path + ": "), 1) << err;
    // The error must name the rejected size, for example 16385x1 when the limit is 16384.
    EXPECT_EQ(CountLines(err, std::to_string(maxSize + 1) + "x1"), 1) << err;
}

TEST_F(TextureGl, AssetWithoutTheFileGivesMagenta)
{
    std::unique_ptr<Texture> texture;
    const std::string err = CaptureStderrOf([&] { texture = Texture::LoadAsset("textures/none.png", {}); });
    ExpectMagenta(*texture);
    EXPECT_EQ(CountLines(err, "textures/none.png: can't fopen"), 1) << err;
}

TEST_F(TextureGl, CheckerboardCells)
{
    const glm::vec4 a(1, 0, 0, 1), b(0, 0, 1, 1);
    const Texel A{255, 0, 0, 255}, B{0, 0, 255, 255};
    // 64 texels in 2 cells per side gives 32-texel cells; b starts at the bottom-left and the
    // colours alternate.
    const auto board = Texture::Checkerboard(64, 2, a, b, {true, false, false});
    const std::vector<Texel> texels = Texels(*board);
    auto at = [&](int x, int y) { return texels[static_cast<std::size_t>(y) * 64 + x]; };
    EXPECT_EQ(at(0, 0), B);    // bottom-left
    EXPECT_EQ(at(31, 31), B);
    EXPECT_EQ(at(32, 0), A);   // bottom-right
    EXPECT_EQ(at(0, 32), A);   // top-left
    EXPECT_EQ(at(63, 63), B);  // top-right
}

TEST_F(TextureGl, CheckerboardEdgeCases)
{
    const glm::vec4 a(1, 1, 1, 1), b(0, 0, 0, 1);
    struct Case { int size, cells, expectedSize; bool onePixelCells; };
    // Eight cells on 4 texels give one-texel cells. Zero or negative cells give one colour
    // throughout. A size of 0 or less gives a 1x1 board.
    const Case cases[] = {{4, 8, 4, true}, {4, 0, 4, false}, {4, -2, 4, false}, {0, 2, 1, false}, {-5, 2, 1, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.size << " / " << c.cells);
        const auto board = Texture::Checkerboard(c.size, c.cells, a, b, {});
        ASSERT_EQ(board->Width(), c.expectedSize);
        const std::vector<Texel> texels = Texels(*board);
        // Texel 0 is expected to hold b, here black, in every case.
        EXPECT_EQ(texels[0], (Texel{0, 0, 0, 255}));
        const Texel white{255, 255, 255, 255}, black{0, 0, 0, 255};
        if (c.expectedSize > 1) {
            EXPECT_EQ(texels[1], c.onePixelCells ? white : black);
        }
    }
}

TEST_F(TextureGl, CheckerboardColoursAreClampedAndRounded)
{
    // Each channel of b is clamped to 0..1, scaled by 255 and rounded: -0.5 gives 0, 0.5 gives
    // 127.5 and then 128, 2.0 gives 255, 0.2 gives 51.
    const auto board = Texture::Checkerboard(1, 1, glm::vec4(0), glm::vec4(-0.5f, 0.5f, 2.0f, 0.2f), {});
    EXPECT_EQ(Texels(*board), (std::vector<Texel>{{0, 128, 255, 51}}));
}

// A side whose halving the GL's sample positions follow exactly: an even
// one, or one more than twice a power of two (513 to 256).
bool HalvesExactly(int side)
{
    const int half = side / 2;
    // For 513, half is 256 and 256 & 255 is 0, so the side counts as exact. For 37, half is 18 and
    // 18 & 17 is 16, so it does not.
    return side % 2 == 0 || side == 1 || (half & (half - 1)) == 0;
}

// A chain built on the processor holds what the GL's own build makes: texel
// for texel while every halving above a level is exact, else within 1 of
// 255 for each inexact halving above it. Even and odd sides, a column, a
// row, a single texel and a large odd image.
TEST_F(TextureGl, MipChainBuiltAheadMatchesTheGlBuild)
{
    struct Case { int width, height; };
    const Case cases[] = {{64, 64},   {512, 256}, {37, 20},   {1, 5},     {6, 1},      {1, 1},
                          {513, 257}, {3, 1025},  {511, 513}, {777, 333}, {4095, 4097}};
    // A fixed seed gives the same random texels on every run, so a mismatch can be reproduced.
    std::mt19937 random(7);
    const TextureOptions options{false, true, true};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        std::vector<std::uint8_t> pixels(static_cast<std::size_t>(c.width) * static_cast<std::size_t>(c.height) * 4);
        for (std::uint8_t& byte : pixels) byte = static_cast<std::uint8_t>(random() & 0xff);
        const Texture byGl(c.width, c.height, pixels.data(), options);
        const qel::MipChain chain = qel::BuildMipChain(c.width, c.height, pixels.data());
        // The same pixels are uploaded twice: once leaving the mip levels to GL, once with the
        // chain built beforehand on the processor.
        const Texture ahead(c.width, c.height, pixels.data(), options, &chain);
        EXPECT_EQ(ahead.Options().mipmaps, true);
        // The chain holds only the levels below level 0 (six for 64x64), so the loop runs from
        // level 0 through the last chain level.
        const int levels = static_cast<int>(chain.size());
        int inexact = 0;  // halvings above the level that the GL rounds otherwise
        int above = 0, aboveHeight = 0;
        for (int level = 0; level <= levels; ++level) {
            int glWidth = 0, glHeight = 0, width = 0, height = 0;
            const std::vector<std::uint8_t> expected = LevelBytes(byGl, level, glWidth, glHeight);
            const std::vector<std::uint8_t> got = LevelBytes(ahead, level, width, height);
            ASSERT_EQ(width, glWidth) << "level " << level;
            ASSERT_EQ(height, glHeight) << "level " << level;
            // The tolerance grows by one for each inexact halving. For 37x20, level 1 comes from
            // the odd side 37 and allows 1; level 2 comes from 18x10, both even, and still allows
            // 1.
            if (level > 0 && !(HalvesExactly(above) && HalvesExactly(aboveHeight))) ++inexact;
            int worst = 0;
            // The byte difference is computed in int, so std::abs sees its sign.
            for (std::size_t i = 0; i < got.size(); ++i) worst = std::max(worst, std::abs(got[i] - expected[i]));
            EXPECT_LE(worst, inexact) << "level " << level;
            above = width;
            aboveHeight = height;
        }
        // The chain ends at 1x1, so the texture is complete.
        GLint beyond = 0;
        glBindTexture(GL_TEXTURE_2D, byGl.Id());
        // The level just past the last chain level must report width 0.
        glGetTexLevelParameteriv(GL_TEXTURE_2D, levels + 1, GL_TEXTURE_WIDTH, &beyond);
        EXPECT_EQ(beyond, 0);
    }
}

// A stop seen between rows ends the build with no levels.
TEST(MipChain, StopEndsTheBuildEmpty)
{
    const std::vector<std::uint8_t> pixels(64 * 64 * 4, 9);
    // A stop already set when the build starts yields no levels, while a clear one yields all six
    // halvings of 64 down to 1.
    const std::atomic<bool> stop{true};
    EXPECT_TRUE(qel::BuildMipChain(64, 64, pixels.data(), &stop).empty());
    const std::atomic<bool> going{false};
    EXPECT_EQ(qel::BuildMipChain(64, 64, pixels.data(), &going).size(), 6u);
}

TEST_F(TextureGl, BindSelectsTheUnit)
{
    const auto board = Texture::Checkerboard(2, 1, glm::vec4(1), glm::vec4(1), {});
    // Binding to unit 3 must switch the active unit as well as bind the texture there.
    board->Bind(3);
    GLint active = 0, bound = 0;
    glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_EQ(active, GL_TEXTURE3);
    EXPECT_EQ(static_cast<GLuint>(bound), board->Id());
    // Unit 0 is made active again so later GL calls on this context don't land on unit 3.
    glActiveTexture(GL_TEXTURE0);
}

} // namespace
