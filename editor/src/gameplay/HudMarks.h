// The labels and bars scripts place on the HUD for one frame: texts at a
// position with a size, colour and alignment, and bars filled to a
// fraction, kept in call order and laid out as HUD items. Pure logic over
// a measuring function, so testable without OpenGL.
#pragma once

#include "gameplay/Hud.h"
#include "gameplay/HudButtons.h"

#include <glm/vec2.hpp>

#include <cstddef>
#include <string>
#include <vector>

namespace qel {

// ---- Looks --------------------------------------------------------------------

// Where a label's x lies along its text.
enum class HudAlign { Left, Center, Right };

struct HudLabelStyle
{
    // The HUD's script lines are this tall (font 1 at scale 1).
    static constexpr float kDefaultSize = 24.0f;

    float size = kDefaultSize;  // a line's height in HUD units
    HudColor color{255, 255, 255, 255};
    HudAlign align = HudAlign::Left;
};

// A bar's fill when the script names no colour.
constexpr HudColor kDefaultBarColor{90, 200, 110, 255};

// ---- Labels and bars --------------------------------------------------------------

class HudMarks
{
public:
    // Marks a frame keeps; calls beyond them are not drawn.
    static constexpr std::size_t kMaxMarks = 256;

    // Places a label for this frame: x by its alignment, y its top (HUD
    // units). A second mark with the same id in a frame replaces the first.
    void Label(const std::string& id, const std::string& text, glm::vec2 at, const HudLabelStyle& style);
    // Places a bar: its box in HUD units, filled from the left to
    // `fraction` (0 to 1) of its width.
    void Bar(const std::string& id, const HudBox& box, float fraction, HudColor color);
    // This frame's marks as HUD items in window pixels.
    void Layout(const HudArea& area, HudMeasureFn measure, std::vector<HudItem>& items) const;
    // Forgets the marks (each frame, and a new play).
    void Clear() { m_Marks.clear(); }

    std::size_t Count() const { return m_Marks.size(); }

private:
    struct Mark
    {
        std::string id;
        bool bar = false;
        std::string text;
        glm::vec2 at{0.0f};
        HudLabelStyle style;
        HudBox box;
        float fraction = 0.0f;
    };

    // The mark for id: the one placed this frame, else a new one (null when full).
    Mark* Place(const std::string& id);

    std::vector<Mark> m_Marks;
};

}  // namespace qel
