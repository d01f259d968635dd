// The play HUD: a pure layout step that turns the play state into boxes,
// texts and a crosshair at fixed places (testable without OpenGL), and the
// drawing of that layout into a Dear ImGui draw list.
#pragma once

#include <glm/vec2.hpp>

#include <cstdint>
#include <string>
#include <vector>

struct ImDrawList;

namespace qel {

class PlayRuntime;
struct WorldSettings;

struct HudColor
{
    std::uint8_t r = 255, g = 255, b = 255, a = 255;
};

enum class HudItemKind { Box, Text, Dot };

// One draw call of the HUD.
struct HudItem
{
    HudItemKind kind = HudItemKind::Text;
    glm::vec2 min{0.0f};  // box corner, text position or dot centre
    glm::vec2 max{0.0f};  // box corner
    float rounding = 0.0f;
    float radius = 0.0f;
    HudColor color;
    int font = 1;            // the application's UI font index
    float fontScale = 1.0f;  // of that font's size
    std::string text;
};

struct HudRect
{
    float x0 = 0.0f, y0 = 0.0f, x1 = 0.0f, y1 = 0.0f;
};

// The unwrapped size of text in UI font `font` drawn at fontScale times its size.
using HudMeasureFn = glm::vec2 (*)(int font, float fontScale, const std::string& text);

// The HUD's draw calls in drawing order. crosshair: the player has control
// (mouse captured or virtual input), else the click-to-play hint shows.
std::vector<HudItem> LayoutHud(const PlayRuntime& play, const WorldSettings& settings, bool crosshair,
                               HudMeasureFn measure, const HudRect& rect);
// A filled box with rounded corners.
HudItem HudBoxItem(glm::vec2 min, glm::vec2 max, HudColor color, float rounding = 0.0f);
// Measures with the application's UI fonts; needs a Dear ImGui frame.
glm::vec2 MeasureHudText(int font, float fontScale, const std::string& text);
void DrawHudItems(ImDrawList* drawList, const std::vector<HudItem>& items);

} // namespace qel
