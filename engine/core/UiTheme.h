// The UI fonts and colour theme the whole program draws with, the shared
// colours of the menus, and buttons coloured from one base colour.
#pragma once

#include <imgui.h>

#include <cstdint>

namespace qel {

inline constexpr int kUiFontCount = 4;

// Pixel size of UI font `index` (0..3) for a base size and a scale (UI scale
// times content scale), rounded to a whole pixel, halves away from zero.
float UiFontPixelSize(float baseSize, int index, float scale);

// The letters the UI fonts hold: pairs of first and last code point, ending
// in 0, as Dear ImGui's glyph ranges.
const ImWchar* UiGlyphRanges();

// Replaces the atlas's fonts with the four UI sizes of the embedded font,
// holding the letters of UiGlyphRanges, and builds the atlas.
void LoadUiFonts(ImFontAtlas& atlas, float baseSize, float scale, ImFont* fonts[kUiFontCount]);

// QelEngine's colours, or the showcase's green ones over the dark preset.
enum class UiTheme
{
    Teal,
    Green,
};

// Resets `style` to the dark preset, applies the theme's metrics and colours,
// then scales every size by `scale`.
void ApplyUiTheme(ImGuiStyle& style, float scale, UiTheme theme = UiTheme::Teal);

// The layout unit of the menus: the current font size relative to 18 px.
float UiUnit();

// Shared colours of the menus.
inline const ImVec4 kHeadingColor{0.62f, 0.95f, 0.58f, 1.0f};
inline const ImVec4 kSubtitleColor{0.70f, 0.78f, 0.72f, 1.0f};
inline const ImVec4 kDangerPauseColor{0.45f, 0.16f, 0.16f, 1.0f};
inline const ImVec4 kDangerQuitColor{0.55f, 0.18f, 0.18f, 1.0f};
inline const ImVec4 kConfirmColor{0.22f, 0.50f, 0.30f, 1.0f};

// A packed 0xRRGGBB colour as floats times `factor`, alpha 1.
ImVec4 AccentColor(std::uint32_t rgb, float factor = 1.0f);

struct ButtonColors
{
    ImVec4 normal;
    ImVec4 hovered;
    ImVec4 active;
};

// Hovered is the base brightened by 1.18, active darkened by 0.85; alpha kept.
ButtonColors MakeButtonColors(const ImVec4& base);

// A button in the colours made from `base`, restored right after it.
bool ColoredButton(const char* label, const ImVec4& base, const ImVec2& size);

} // namespace qel
