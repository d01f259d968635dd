// The HUD's area and scale, the game's pointer in HUD units, and the
// buttons scripts place on the HUD with their looks and layout.
#include "gameplay/HudButtons.h"

#include "app/Application.h"
#include "core/Input.h"

#include <GLFW/glfw3.h>
#include <glm/common.hpp>

#include <algorithm>
#include <utility>

namespace qel {

namespace {

// The HUD's boxes, a shade darker under the pointer, lit while pressed,
// ringed in the hint's colour while they have the keyboard focus.
constexpr HudColor kButtonColor{0, 0, 0, 110};
constexpr HudColor kButtonHoverColor{0, 0, 0, 190};
constexpr HudColor kButtonPressedColor{60, 120, 135, 220};
constexpr HudColor kFocusColor{170, 240, 255, 255};
constexpr HudColor kButtonTextColor{255, 255, 255, 235};
// Rounding and ring width are in HUD units and are multiplied by the area's scale at layout: at
// scale 2 the ring is 4 px wide.
constexpr float kButtonRounding = 8.0f;  // HUD units
constexpr float kFocusRing = 2.0f;       // HUD units outside the button

bool Inside(const HudBox& box, glm::vec2 p)
{
    // Half-open: the left and top edges count as inside and the right and bottom edges as outside,
    // so two boxes that touch never both claim a point.
    return p.x >= box.x && p.y >= box.y && p.x < box.x + box.width && p.y < box.y + box.height;
}

} // namespace

// ---- Where the HUD is ---------------------------------------------------------

float HudScale()
{
    // Gives 1 without the application or its window. Otherwise, uiScale 1.25 on a display with
    // content scale 2 gives 2.5.
    if (g_App == nullptr || !g_App->window) return 1.0f;
    return g_App->settings.uiScale * g_App->window->GetContentScale();
}

glm::vec2 ToHudUnits(const HudArea& area, glm::vec2 windowPoint)
{
    // A scale of 0 or less is taken as 1, so there is no division by zero. Origin (100, 50), scale
    // 2 and point (300, 250) give (100, 100).
    const float scale = area.scale > 0.0f ? area.scale : 1.0f;
    return (windowPoint - area.origin) / scale;
}

// The far corner in HUD units, which is size divided by scale: an 800 by 600 area at scale 2 is
// 400 by 300 units.
glm::vec2 HudSizeInUnits(const HudArea& area) { return ToHudUnits(area, area.origin + area.size); }

HudPointer ReadHudPointer(const HudArea& area, bool cursorFree)
{
    HudPointer p;
    p.position = ToHudUnits(area, Input::MousePosition());
    // The pointer is free only when the game freed the cursor, the mouse is not captured and the
    // area can be reached. Otherwise only position is filled and the other fields keep their
    // defaults.
    p.free = cursorFree && !Input::IsMouseCaptured() && area.reachable;
    if (!p.free) return p;
    // The view's own panel may hold Dear ImGui's mouse (the editor): the
    // frame's buttons are read as they came.
    p.leftDown = Input::Frame().buttons[GLFW_MOUSE_BUTTON_LEFT];
    p.tabPressed = Input::KeyPressed(GLFW_KEY_TAB);
    p.shiftDown = Input::KeyDown(GLFW_KEY_LEFT_SHIFT) || Input::KeyDown(GLFW_KEY_RIGHT_SHIFT);
    p.enterPressed = Input::KeyPressed(GLFW_KEY_ENTER) || Input::KeyPressed(GLFW_KEY_KP_ENTER);
    return p;
}

// ---- Buttons --------------------------------------------------------------------

void HudButtons::BeginFrame(const HudPointer& pointer)
{
    // The previous frame's left button is kept so that press and release are edges: down now and
    // up before is a press, up now and down before is a release.
    m_LeftBefore = m_Pointer.leftDown;
    m_Pointer = pointer;
    // A press starts anew: only the button under it may be clicked by it.
    if (!pointer.free || (pointer.leftDown && !m_LeftBefore) || (!pointer.leftDown && !m_LeftBefore))
        m_Pressed.clear();
    if (!pointer.free) {
        m_Focused.clear();
    } else if (pointer.tabPressed && !m_Placed.empty()) {
        // Tab cycles through last frame's buttons in their placing order, since m_Placed is
        // cleared only after this. With 3 buttons and focus on the third, Tab goes to the first
        // and Shift+Tab goes to the second. With no focus, Tab goes to the first button and
        // Shift+Tab to the last.
        const auto at = std::find_if(m_Placed.begin(), m_Placed.end(),
                                     [&](const Placed& b) { return b.id == m_Focused; });
        const std::ptrdiff_t n = static_cast<std::ptrdiff_t>(m_Placed.size());
        std::ptrdiff_t i = at - m_Placed.begin();
        if (at == m_Placed.end()) i = pointer.shiftDown ? n - 1 : 0;
        else i = (i + (pointer.shiftDown ? n - 1 : 1)) % n;
        m_Focused = m_Placed[static_cast<std::size_t>(i)].id;
    }
    m_Placed.clear();
}

bool HudButtons::Button(const std::string& id, const std::string& text, const HudBox& box)
{
    // Past kMaxButtons a call neither places nor clicks a button, so that button is not drawn.
    if (m_Placed.size() >= kMaxButtons) return false;
    const bool over = m_Pointer.free && Inside(box, m_Pointer.position);
    const bool pressedNow = m_Pointer.leftDown && !m_LeftBefore;
    const bool releasedNow = !m_Pointer.leftDown && m_LeftBefore;
    if (over && pressedNow) m_Pressed = id;
    const bool held = m_Pressed == id;
    // A mouse click needs both the press and the release over this button; Enter clicks the
    // focused button instead.
    bool clicked = over && releasedNow && held;
    const bool focused = m_Pointer.free && m_Focused == id;
    clicked = clicked || (focused && m_Pointer.enterPressed);

    Placed placed{id, text, box};
    placed.look = over && held && m_Pointer.leftDown ? Look::Pressed : (over ? Look::Hovered : Look::Normal);
    placed.focused = focused;
    m_Placed.push_back(std::move(placed));
    return clicked;
}

// Call after this frame's Button calls: it lays out the m_Placed list that BeginFrame clears at
// the start of the next frame.
void HudButtons::Layout(const HudArea& area, HudMeasureFn measure, std::vector<HudItem>& items) const
{
    for (const Placed& b : m_Placed) {
        const glm::vec2 min = area.origin + glm::vec2(b.box.x, b.box.y) * area.scale;
        const glm::vec2 max = min + glm::max(glm::vec2(b.box.width, b.box.height), glm::vec2(0.0f)) * area.scale;
        const float rounding = kButtonRounding * area.scale;
        if (b.focused) {
            // Four bars just outside the button: its own look shows through.
            const float t = kFocusRing * area.scale;
            const glm::vec2 outMin = min - glm::vec2(t);
            const glm::vec2 outMax = max + glm::vec2(t);
            // Top, bottom, left and right bars without rounding, pushed before the body so the
            // body is drawn over them where they overlap.
            const glm::vec2 bars[4][2] = {{outMin, {outMax.x, min.y}},
                                          {{outMin.x, max.y}, outMax},
                                          {{outMin.x, min.y}, {min.x, max.y}},
                                          {{max.x, min.y}, {outMax.x, max.y}}};
            for (const auto& bar : bars) {
                HudItem ring;
                ring.kind = HudItemKind::Box;
                ring.min = bar[0];
                ring.max = bar[1];
                ring.color = kFocusColor;
                items.push_back(std::move(ring));
            }
        }
        HudItem body;
        body.kind = HudItemKind::Box;
        body.min = min;
        body.max = max;
        body.rounding = rounding;
        body.color = b.look == Look::Pressed ? kButtonPressedColor
                                             : (b.look == Look::Hovered ? kButtonHoverColor : kButtonColor);
        items.push_back(std::move(body));
        HudItem label;
        label.kind = HudItemKind::Text;
        label.font = 1;
        label.color = kButtonTextColor;
        // Centres the label: a box from (10, 10) to (110, 40) with text 40 by 20 puts the text at
        // (40, 15).
        label.min = (min + max - measure(label.font, label.fontScale, b.text)) / 2.0f;
        label.text = b.text;
        items.push_back(std::move(label));
    }
}

// Drops every press, focus and placed button, as if no frame had been seen.
void HudButtons::Reset()
{
    m_Placed.clear();
    m_Pointer = HudPointer{};
    m_LeftBefore = false;
    m_Pressed.clear();
    m_Focused.clear();
}

} // namespace qel
