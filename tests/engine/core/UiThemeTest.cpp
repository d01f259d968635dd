// UI font sizes, the theme and coloured buttons.
#include "core/ImGuiCompat.h"
#include "core/UiTheme.h"

#include <gtest/gtest.h>

namespace {

TEST(UiTheme, FontSizesForEachScaleAndBase)
{
    // Four expected pixel sizes for each case, one per UI font index.
    struct Case
    {
        float base;
        float scale;
        float expected[4];
    };
    // Each size is base × scale × a fixed factor per font, rounded to whole pixels with halves
    // away from zero. Base 18 at scale 1 gives 18, 24, 34 and 66, so the factors are 1, 4/3, about
    // 1.89 and about 3.67. For example, 16 × 4/3 is 21.33, which becomes 21.
    const Case cases[] = {
        {18.0f, 1.0f, {18.0f, 24.0f, 34.0f, 66.0f}},
        {16.0f, 1.0f, {16.0f, 21.0f, 30.0f, 59.0f}},    // 21.33, 30.22, 58.67
        {18.0f, 3.0f, {54.0f, 72.0f, 102.0f, 198.0f}},  // UI scale 2 on content scale 1.5
        {18.0f, 0.85f, {15.0f, 20.0f, 29.0f, 56.0f}},   // 15.3, 20.4, 28.9, 56.1
        {18.0f, 1.25f, {23.0f, 30.0f, 43.0f, 83.0f}},   // 22.5 rounds away from zero
        {16.0f, 1.75f, {28.0f, 37.0f, 53.0f, 103.0f}},  // 37.33, 52.89, 102.67
    };
    for (const Case& c : cases) {
        for (int i = 0; i < qel::kUiFontCount; ++i)
            EXPECT_FLOAT_EQ(qel::UiFontPixelSize(c.base, i, c.scale), c.expected[i])
                << "base " << c.base << " scale " << c.scale << " font " << i;
    }
}

TEST(UiTheme, FontsHoldEveryLetterOfTheirRangesAndShowTheRestAsQuestionMarks)
{
    // Fonts are built into a fresh atlas at base 18 and scale 1.
    ImFontAtlas atlas;
    ImFont* fonts[qel::kUiFontCount] = {};
    qel::LoadUiFonts(atlas, 18.0f, 1.0f, fonts);
    // "ż ł Ș Ω й Ж є € … “ ” ₽" hold; polytonic Greek, a combining accent
    // and Chinese, Japanese and Korean do not.
    const ImWchar held[] = {0x017C, 0x0142, 0x0218, 0x03A9, 0x0439, 0x0416,
                            0x0454, 0x20AC, 0x2026, 0x201C, 0x201D, 0x20BD};
    const ImWchar missing[] = {0x1F00, 0x0301, 0x4E2D, 0x3042, 0xD55C};
    for (const ImFont* font : fonts) {
        ASSERT_NE(font, nullptr);
        // UiGlyphRanges is a zero-terminated list of inclusive [first, last] pairs. Every code
        // point in every pair must have its own glyph, not the fallback.
        for (const ImWchar* range = qel::UiGlyphRanges(); range[0] != 0; range += 2)
            for (unsigned c = range[0]; c <= range[1]; ++c)
                EXPECT_NE(font->FindGlyphNoFallback(static_cast<ImWchar>(c)), nullptr) << std::hex << c;
        for (ImWchar c : held) EXPECT_NE(font->FindGlyphNoFallback(c), nullptr) << std::hex << c;
        for (ImWchar c : missing) EXPECT_EQ(font->FindGlyphNoFallback(c), nullptr) << std::hex << c;
        // A code point without a glyph shows as '?'.
        EXPECT_EQ(font->FallbackChar, '?');
    }
}

TEST(UiTheme, FontAtlasStaysWithinTheTextureSizeOfWebGlDevicesAtLargeScales)
{
    // This is the largest texture side allowed. Even scale 3.5 must build an atlas within it.
    constexpr int kMaxSide = 8192;
    for (float scale : {1.0f, 3.0f, 3.5f}) {
        ImFontAtlas atlas;
        ImFont* fonts[qel::kUiFontCount] = {};
        qel::LoadUiFonts(atlas, 18.0f, scale, fonts);
        EXPECT_LE(atlas.TexWidth, kMaxSide) << scale;
        EXPECT_LE(atlas.TexHeight, kMaxSide) << scale;
        // Font 3, the largest, still holds Ж at every scale, so the atlas does not fit by dropping
        // glyphs.
        EXPECT_NE(fonts[3]->FindGlyphNoFallback(0x0416), nullptr) << scale;
    }
}

TEST(UiTheme, ThemeMetricsAndColoursScale)
{
    ImGuiStyle style;
    // At scale 1 the theme's metrics apply as they are. Colour channels are byte values over 255.
    qel::ApplyUiTheme(style, 1.0f);
    EXPECT_FLOAT_EQ(style.WindowPadding.x, 18.0f);
    EXPECT_FLOAT_EQ(style.WindowRounding, 10.0f);
    EXPECT_FLOAT_EQ(style.ItemSpacing.y, 9.0f);
    EXPECT_FLOAT_EQ(style.Colors[ImGuiCol_WindowBg].x, 9.0f / 255.0f);
    EXPECT_FLOAT_EQ(style.Colors[ImGuiCol_WindowBg].w, 0.97f);
    EXPECT_FLOAT_EQ(style.Colors[qel::compat::kColTabSelected].z, 78.0f / 255.0f);
    EXPECT_FLOAT_EQ(style.Colors[ImGuiCol_ModalWindowDimBg].w, 0.65f);
    // Colours the theme leaves alone keep the dark preset's values.
    ImGuiStyle dark;
    ImGui::StyleColorsDark(&dark);
    EXPECT_FLOAT_EQ(style.Colors[ImGuiCol_PlotLines].x, dark.Colors[ImGuiCol_PlotLines].x);
    EXPECT_FLOAT_EQ(qel::compat::GetSeparatorTextStyle().borderSize, 2.0f);

    // A second application starts from the defaults again, then scales.
    qel::ApplyUiTheme(style, 2.0f);
    // Padding 36 is 18 doubled, not 36 doubled. The rounding of 14 and scrollbar of 28 imply 7 and
    // 14 at scale 1.
    EXPECT_FLOAT_EQ(style.WindowPadding.x, 36.0f);
    EXPECT_FLOAT_EQ(style.FrameRounding, 14.0f);
    EXPECT_FLOAT_EQ(style.ScrollbarSize, 28.0f);
    EXPECT_FLOAT_EQ(qel::compat::GetSeparatorTextStyle().borderSize, 4.0f);
}

TEST(UiTheme, ButtonColoursFromOneBase)
{
    // The hovered colour multiplies each colour channel by 1.18 and the active one by 0.85. Alpha
    // stays at the base's 0.8.
    const qel::ButtonColors c = qel::MakeButtonColors(ImVec4(0.5f, 0.2f, 0.1f, 0.8f));
    EXPECT_FLOAT_EQ(c.normal.x, 0.5f);
    EXPECT_FLOAT_EQ(c.hovered.x, 0.5f * 1.18f);
    EXPECT_FLOAT_EQ(c.hovered.y, 0.2f * 1.18f);
    EXPECT_FLOAT_EQ(c.active.z, 0.1f * 0.85f);
    EXPECT_FLOAT_EQ(c.hovered.w, 0.8f);
    EXPECT_FLOAT_EQ(c.active.w, 0.8f);
}

TEST(UiTheme, AccentColourAsFloats)
{
    // Each byte of the 0xRRGGBB value is divided by 255, so 0x5F (95) gives 95/255 ≈ 0.3725. Alpha
    // is 1.
    const ImVec4 c = qel::AccentColor(0x5FBF6A);
    EXPECT_NEAR(c.x, 0.3725f, 1e-4f);
    EXPECT_NEAR(c.y, 0.7490f, 1e-4f);
    EXPECT_NEAR(c.z, 0.4157f, 1e-4f);
    EXPECT_FLOAT_EQ(c.w, 1.0f);
    // The second argument scales the colour channels but not alpha, so red 0xFF becomes 1 × 0.75.
    const ImVec4 dark = qel::AccentColor(0xFF8000, 0.75f);
    EXPECT_FLOAT_EQ(dark.x, 0.75f);
    EXPECT_FLOAT_EQ(dark.y, 128.0f / 255.0f * 0.75f);
    EXPECT_FLOAT_EQ(dark.w, 1.0f);
}

} // namespace
