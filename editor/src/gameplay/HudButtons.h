// The mouse as a game's scripts see it and the buttons they put on the HUD:
// where the HUD lies in the window and the size of its unit, the pointer in
// those units, a button's click, hover, pressed and keyboard-focus looks,
// and its layout as HUD items. The buttons are pure logic over one frame's
// pointer and keys, so they are testable without OpenGL.
#pragma once

#include "gameplay/Hud.h"

#include <glm/vec2.hpp>

#include <cstddef>
#include <string>
#include <vector>

namespace qel {

// ---- Where the HUD is -------------------------------------------------------

// The HUD's rectangle in window pixels and its scale: one HUD unit is
// `scale` window pixels, and (0, 0) is the rectangle's top-left corner.
struct HudArea
{
    glm::vec2 origin{0.0f};
    glm::vec2 size{0.0f};
    float scale = 1.0f;
    // The pointer may act on the game: nothing else covers the view.
    bool reachable = true;
};

// The HUD's scale: the interface scale setting times the display's content
// scale, the factor the HUD's fonts are made at. Needs the application.
float HudScale();

// A window position (pixels) in HUD units.
glm::vec2 ToHudUnits(const HudArea& area, glm::vec2 windowPoint);
// The HUD's width and height in HUD units.
glm::vec2 HudSizeInUnits(const HudArea& area);

// ---- One frame's pointer and keys --------------------------------------------

struct HudPointer
{
    glm::vec2 position{0.0f};  // HUD units
    // The cursor is free and over the view: buttons take clicks and keys.
    bool free = false;
    bool leftDown = false;
    bool tabPressed = false;
    bool shiftDown = false;
    bool enterPressed = false;
};

// The pointer and keys of this frame for a play whose cursor is free or not,
// from the application's input snapshot.
HudPointer ReadHudPointer(const HudArea& area, bool cursorFree);

// ---- Buttons ----------------------------------------------------------------

struct HudBox
{
    float x = 0.0f, y = 0.0f, width = 0.0f, height = 0.0f;  // HUD units
};

class HudButtons
{
public:
    // Buttons a frame keeps; calls beyond them are neither drawn nor clicked.
    static constexpr std::size_t kMaxButtons = 64;

    // Starts a frame: Tab moves the focus along the previous frame's buttons
    // (Shift+Tab back), and the buttons called so far are forgotten.
    void BeginFrame(const HudPointer& pointer);
    // Places a button for this frame; true when it is clicked in it: the
    // left button let go over it after going down over it, or Enter while
    // it has the focus. Only while the cursor is free.
    bool Button(const std::string& id, const std::string& text, const HudBox& box);
    // This frame's buttons as HUD items in window pixels.
    void Layout(const HudArea& area, HudMeasureFn measure, std::vector<HudItem>& items) const;
    // Forgets the buttons, the press and the focus (a new play).
    void Reset();

    std::size_t Count() const { return m_Placed.size(); }

private:
    enum class Look { Normal, Hovered, Pressed };
    struct Placed
    {
        std::string id;
        std::string text;
        HudBox box;
        Look look = Look::Normal;
        bool focused = false;
    };

    std::vector<Placed> m_Placed;
    HudPointer m_Pointer;
    bool m_LeftBefore = false;
    std::string m_Pressed;  // the button the left button went down over
    std::string m_Focused;
};

} // namespace qel
