// The small drawing helpers the editor's panels share: kind icons and kind
// names, a label-plus-field row, a coloured button, a three-axis vector
// field, a help marker and a centred modal. They keep no state. They live in
// their own namespace because the engine's menus already use some of these
// names with other factors and another unit.
#pragma once

#include <imgui.h>

#include <glm/vec3.hpp>

#include <string>

namespace qel {
struct Entity;
}

namespace qel::editor {

// ---- Units and colours -------------------------------------------------------

// The editor's layout unit: the current font size relative to 16 px.
float Unit();

inline const ImVec4 kPrimaryColor{0.07f, 0.42f, 0.47f, 1.0f};
inline const ImVec4 kMarkColor{0.39f, 0.88f, 0.83f, 1.0f};
inline const ImVec4 kPlayColor{0.91f, 0.42f, 0.30f, 1.0f};
inline const ImVec4 kStopColor{0.65f, 0.22f, 0.20f, 1.0f};
inline const ImVec4 kAccentColor{0.08f, 0.40f, 0.46f, 1.0f};
inline const ImVec4 kTipColor{1.0f, 0.8f, 0.3f, 1.0f};
inline const ImVec4 kErrorTextColor{1.0f, 0.4f, 0.35f, 1.0f};

// ---- Kind icons and names ----------------------------------------------------

// The icons DrawKindIcon knows (0..13).
enum IconKind : int {
    kIconCube = 0,
    kIconSphere = 1,
    kIconCylinder = 2,
    kIconPlane = 3,
    kIconRock = 4,
    kIconTerrain = 5,
    kIconGrass = 6,
    kIconPointLight = 7,
    kIconSun = 8,
    kIconPlayer = 9,
    kIconGem = 10,
    kIconEmpty = 11,
    kIconWater = 12,
    kIconModel = 13,
};

// Draws icon `kind` centred on `centre`, `size` wide; other kinds draw nothing.
void DrawKindIcon(ImDrawList* drawList, ImVec2 centre, float size, int kind);
// The icon of an object, by the first matching component rule.
int EntityIconKind(const Entity& entity);
// The display name of an object's kind ("Player Start", "Sun Light", ...).
const char* EntityKindName(const Entity& entity);

// ---- Widgets -----------------------------------------------------------------

// A property row: the label, then the caller's next widget fills the rest.
void PropertyLabel(const char* label);
// "(?)" on the same line with a wrapped tooltip.
void HelpMarker(const char* text);
// A hint in the disabled colour, wrapped at the panel's edge.
void HintText(const char* text);
// `text` as it fits into `width` pixels of the current font: whole, or cut
// between two characters and ended with "...".
std::string FitText(const std::string& text, float width);
// Hovered is the colour times 1.2 and active times 0.85, both opaque.
bool ColoredButton(const char* label, const ImVec4& colour, ImVec2 size = ImVec2(0.0f, 0.0f));
// Three drag fields with axis bars and an "R" button that resets all three.
void DragVec3(const char* label, glm::vec3& value, float speed, float resetValue, const char* format = "%.2f");
// Opens (when not open) and begins a centred, auto-sized modal popup; the
// caller ends it with ImGui::EndPopup when this returns true. A null `open`
// gives no close button.
bool BeginCenteredModal(const char* name, bool* open, float width);

} // namespace qel::editor
