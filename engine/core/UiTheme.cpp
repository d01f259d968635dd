// UI fonts, the colour theme, the menus' layout unit and coloured buttons.
#include "core/UiTheme.h"

#include "core/Assets.h"
#include "core/ImGuiCompat.h"

#include <cmath>

namespace qel {

namespace {

// The four sizes relative to the base: body, prominent captions, overlay
// headings, the home title.
constexpr float kFontSizeFactors[kUiFontCount] = {1.0f, 4.0f / 3.0f, 17.0f / 9.0f, 11.0f / 3.0f};
constexpr int kFontOversampleH = 2;     // 1.86 defaults to 3
// Dear ImGui widens the atlas to at most 4096 texels and grows it downwards;
// past this height, the texture size limit of many WebGL devices, it is
// built again at this width.
constexpr int kMaxAtlasSide = 8192;
constexpr float kUnitFontSize = 18.0f;  // the font size at which one layout unit is one pixel
constexpr float kSeparatorTextBorderSize = 2.0f;
constexpr float kButtonHoverFactor = 1.18f;
constexpr float kButtonActiveFactor = 0.85f;

struct ThemeColor
{
    ImGuiCol index;
    int r, g, b;
    float a;
};

// The overline and docking colours of the theme have no 1.86 counterpart.
constexpr ThemeColor kThemeColors[] = {
    {ImGuiCol_Text, 222, 240, 245, 1.0f},
    {ImGuiCol_TextDisabled, 112, 146, 160, 1.0f},
    {ImGuiCol_WindowBg, 9, 26, 38, 0.97f},
    {ImGuiCol_ChildBg, 12, 33, 48, 0.95f},
    {ImGuiCol_PopupBg, 8, 24, 36, 0.98f},
    {ImGuiCol_Border, 32, 76, 96, 0.6f},
    {ImGuiCol_BorderShadow, 0, 0, 0, 0.0f},
    {ImGuiCol_FrameBg, 16, 44, 62, 1.0f},
    {ImGuiCol_FrameBgHovered, 21, 59, 81, 1.0f},
    {ImGuiCol_FrameBgActive, 26, 72, 98, 1.0f},
    {ImGuiCol_TitleBg, 6, 20, 30, 1.0f},
    {ImGuiCol_TitleBgActive, 9, 32, 46, 1.0f},
    {ImGuiCol_TitleBgCollapsed, 6, 20, 30, 0.8f},
    {ImGuiCol_MenuBarBg, 5, 17, 26, 1.0f},
    {ImGuiCol_ScrollbarBg, 6, 19, 28, 0.6f},
    {ImGuiCol_ScrollbarGrab, 30, 74, 94, 1.0f},
    {ImGuiCol_ScrollbarGrabHovered, 42, 104, 126, 1.0f},
    {ImGuiCol_ScrollbarGrabActive, 62, 200, 192, 1.0f},
    {ImGuiCol_CheckMark, 98, 230, 214, 1.0f},
    {ImGuiCol_SliderGrab, 62, 200, 192, 1.0f},
    {ImGuiCol_SliderGrabActive, 140, 240, 228, 1.0f},
    {ImGuiCol_Button, 18, 52, 72, 1.0f},
    {ImGuiCol_ButtonHovered, 26, 84, 108, 1.0f},
    {ImGuiCol_ButtonActive, 20, 110, 128, 1.0f},
    {ImGuiCol_Header, 17, 74, 90, 0.85f},
    {ImGuiCol_HeaderHovered, 22, 98, 116, 0.9f},
    {ImGuiCol_HeaderActive, 26, 118, 136, 1.0f},
    {ImGuiCol_Separator, 32, 76, 96, 0.7f},
    {ImGuiCol_SeparatorHovered, 62, 200, 192, 0.7f},
    {ImGuiCol_SeparatorActive, 62, 200, 192, 1.0f},
    {ImGuiCol_ResizeGrip, 62, 200, 192, 0.15f},
    {ImGuiCol_ResizeGripHovered, 62, 200, 192, 0.55f},
    {ImGuiCol_ResizeGripActive, 62, 200, 192, 0.9f},
    {ImGuiCol_TabHovered, 24, 88, 110, 1.0f},
    {ImGuiCol_Tab, 10, 30, 44, 1.0f},
    {compat::kColTabSelected, 16, 58, 78, 1.0f},
    {compat::kColTabDimmed, 8, 24, 36, 1.0f},
    {compat::kColTabDimmedSelected, 13, 42, 58, 1.0f},
    {ImGuiCol_PlotHistogram, 62, 200, 192, 1.0f},
    {ImGuiCol_TableHeaderBg, 12, 38, 54, 1.0f},
    {ImGuiCol_TableBorderStrong, 32, 76, 96, 1.0f},
    {ImGuiCol_TableBorderLight, 22, 54, 70, 1.0f},
    {ImGuiCol_TextSelectedBg, 62, 200, 192, 0.35f},
    {ImGuiCol_DragDropTarget, 255, 154, 110, 1.0f},
    {compat::kColNavCursor, 62, 200, 192, 1.0f},
    {ImGuiCol_ModalWindowDimBg, 2, 8, 14, 0.65f},
};

// The showcase's theme: these colours over the dark preset, the rest kept.
constexpr struct
{
    ImGuiCol index;
    float r, g, b, a;
} kGreenThemeColors[] = {
    {ImGuiCol_Text, 0.93f, 0.96f, 0.93f, 1.0f},
    {ImGuiCol_TextDisabled, 0.55f, 0.62f, 0.57f, 1.0f},
    {ImGuiCol_WindowBg, 0.07f, 0.10f, 0.09f, 0.94f},
    {ImGuiCol_ChildBg, 0.10f, 0.14f, 0.12f, 0.92f},
    {ImGuiCol_PopupBg, 0.08f, 0.11f, 0.10f, 0.97f},
    {ImGuiCol_Border, 0.25f, 0.38f, 0.30f, 0.55f},
    {ImGuiCol_FrameBg, 0.15f, 0.21f, 0.18f, 1.0f},
    {ImGuiCol_FrameBgHovered, 0.20f, 0.29f, 0.24f, 1.0f},
    {ImGuiCol_FrameBgActive, 0.24f, 0.35f, 0.28f, 1.0f},
    {ImGuiCol_TitleBg, 0.09f, 0.16f, 0.12f, 1.0f},
    {ImGuiCol_TitleBgActive, 0.12f, 0.24f, 0.17f, 1.0f},
    {ImGuiCol_CheckMark, 0.55f, 0.92f, 0.55f, 1.0f},
    {ImGuiCol_SliderGrab, 0.45f, 0.82f, 0.50f, 1.0f},
    {ImGuiCol_SliderGrabActive, 0.60f, 0.95f, 0.60f, 1.0f},
    {ImGuiCol_Button, 0.18f, 0.27f, 0.22f, 1.0f},
    {ImGuiCol_ButtonHovered, 0.25f, 0.40f, 0.31f, 1.0f},
    {ImGuiCol_ButtonActive, 0.16f, 0.32f, 0.23f, 1.0f},
    {ImGuiCol_Header, 0.20f, 0.36f, 0.27f, 0.85f},
    {ImGuiCol_HeaderHovered, 0.26f, 0.46f, 0.34f, 0.90f},
    {ImGuiCol_HeaderActive, 0.22f, 0.42f, 0.30f, 1.0f},
    {ImGuiCol_Separator, 0.25f, 0.38f, 0.30f, 0.60f},
    {ImGuiCol_ModalWindowDimBg, 0.0f, 0.0f, 0.0f, 0.55f},
};

// The embedded font's letters the interface draws, as the font holds them
// (runs it lacks are left out): Basic Latin and Latin-1, Latin Extended-A
// and -B, Greek without the Coptic letters, Cyrillic with its supplement,
// general punctuation (dashes, curly quotes, the ellipsis) and the currency
// signs. Its polytonic Greek, phonetic letters and combining marks stay
// out of the atlas, which holds every glyph at four sizes; it has no
// Chinese, Japanese or Korean. A letter outside draws as "?".
constexpr ImWchar kUiGlyphRanges[] = {
    0x0020, 0x007E, 0x00A0, 0x024F,                                  // Latin
    0x0370, 0x0377, 0x037A, 0x037F, 0x0384, 0x038A, 0x038C, 0x038C,  // Greek
    0x038E, 0x03A1, 0x03A3, 0x03E1, 0x03F0, 0x03FF,                  //
    0x0400, 0x052F,                                                  // Cyrillic
    0x2000, 0x2027, 0x202F, 0x205F,                                  // punctuation
    0x20A0, 0x20BE,                                                  // currency signs
    0,
};

ImVec4 ScaledRgb(const ImVec4& c, float factor) { return ImVec4(c.x * factor, c.y * factor, c.z * factor, c.w); }

} // namespace

float UiFontPixelSize(float baseSize, int index, float scale)
{
    return std::round(baseSize * kFontSizeFactors[index] * scale);
}

const ImWchar* UiGlyphRanges() { return kUiGlyphRanges; }

void LoadUiFonts(ImFontAtlas& atlas, float baseSize, float scale, ImFont* fonts[kUiFontCount])
{
    atlas.Clear();
    atlas.Flags |= ImFontAtlasFlags_NoPowerOfTwoHeight;  // no empty rows below the glyphs
    atlas.TexDesiredWidth = 0;
    ImFontConfig config;
    config.FontDataOwnedByAtlas = false;  // the font bytes are static
    config.OversampleH = kFontOversampleH;
    config.GlyphRanges = kUiGlyphRanges;
    const EmbeddedBlob font = EmbeddedUiFont();
    for (int i = 0; i < kUiFontCount; ++i) {
        fonts[i] = atlas.AddFontFromMemoryTTF(const_cast<unsigned char*>(font.data), static_cast<int>(font.size),
                                              UiFontPixelSize(baseSize, i, scale), &config);
    }
    atlas.Build();
    if (atlas.TexHeight > kMaxAtlasSide) {
        atlas.TexDesiredWidth = kMaxAtlasSide;
        atlas.Build();
    }
}

void ApplyUiTheme(ImGuiStyle& style, float scale, UiTheme theme)
{
    style = ImGuiStyle();
    ImGui::StyleColorsDark(&style);

    style.WindowPadding = ImVec2(18.0f, 16.0f);
    style.WindowRounding = 10.0f;
    style.WindowBorderSize = 0.0f;
    style.WindowTitleAlign = ImVec2(0.5f, 0.5f);
    style.ChildRounding = 10.0f;
    style.ChildBorderSize = 1.0f;
    style.PopupRounding = 8.0f;
    style.FramePadding = ImVec2(10.0f, 7.0f);
    style.FrameRounding = 7.0f;
    style.FrameBorderSize = 0.0f;
    style.ItemSpacing = ImVec2(10.0f, 9.0f);
    style.ItemInnerSpacing = ImVec2(8.0f, 6.0f);
    style.ScrollbarSize = 14.0f;
    style.GrabMinSize = 14.0f;
    style.GrabRounding = 7.0f;
    style.TabRounding = 7.0f;

    if (theme == UiTheme::Green) {
        for (const auto& c : kGreenThemeColors) style.Colors[c.index] = ImVec4(c.r, c.g, c.b, c.a);
    } else {
        for (const ThemeColor& c : kThemeColors)
            style.Colors[c.index] = ImVec4(c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, c.a);
    }

    style.ScaleAllSizes(scale);

    compat::SeparatorTextStyle& sep = compat::GetSeparatorTextStyle();
    sep = compat::SeparatorTextStyle();
    sep.borderSize = std::floor(kSeparatorTextBorderSize * scale);
    sep.padding = ImVec2(std::floor(sep.padding.x * scale), std::floor(sep.padding.y * scale));
}

float UiUnit() { return ImGui::GetFontSize() / kUnitFontSize; }

ImVec4 AccentColor(std::uint32_t rgb, float factor)
{
    const float r = static_cast<float>((rgb >> 16) & 0xFF) / 255.0f;
    const float g = static_cast<float>((rgb >> 8) & 0xFF) / 255.0f;
    const float b = static_cast<float>(rgb & 0xFF) / 255.0f;
    return ImVec4(r * factor, g * factor, b * factor, 1.0f);
}

ButtonColors MakeButtonColors(const ImVec4& base)
{
    return ButtonColors{base, ScaledRgb(base, kButtonHoverFactor), ScaledRgb(base, kButtonActiveFactor)};
}

bool ColoredButton(const char* label, const ImVec4& base, const ImVec2& size)
{
    const ButtonColors colors = MakeButtonColors(base);
    ImGui::PushStyleColor(ImGuiCol_Button, colors.normal);
    ImGui::PushStyleColor(ImGuiCol_ButtonHovered, colors.hovered);
    ImGui::PushStyleColor(ImGuiCol_ButtonActive, colors.active);
    const bool pressed = ImGui::Button(label, size);
    ImGui::PopStyleColor(3);
    return pressed;
}

} // namespace qel
