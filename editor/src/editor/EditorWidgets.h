// The small drawing helpers the editor's panels share: kind icons and kind
// names, a label-plus-field row, a coloured button, a row of buttons, text
// cut to a width, a three-axis vector field, a help marker, a centred modal,
// a long operation's progress and a left-to-right flow of items that wraps
// in narrow panels. They keep no state beyond one flow's line. They live in
// their own namespace because
// the engine's menus already use some of these names with other factors and
// another unit.
#pragma once

#include <imgui.h>

#include <glm/vec3.hpp>

#include <cstddef>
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

// The icons DrawKindIcon knows (0..14).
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
    kIconParticles = 14,
};

// Draws icon `kind` centred on `centre`, `size` wide; other kinds draw nothing.
void DrawKindIcon(ImDrawList* drawList, ImVec2 centre, float size, int kind);
// The icon of an object, by the first matching component rule.
int EntityIconKind(const Entity& entity);
// The display name of an object's kind ("Player Start", "Sun Light", ...).
const char* EntityKindName(const Entity& entity);

// ---- Widgets -----------------------------------------------------------------

// A property row: the label, then the caller's next widget fills the rest.
// In a narrow panel the label column narrows so the field stays legible,
// and a label too long for it gets a line of its own above the field.
void PropertyLabel(const char* label);
// The same row with the label in a colour of its own.
void PropertyLabel(const char* label, const ImVec4& colour);
// The narrowest a value field gets beside its label.
float MinFieldWidth();
// The width of a button with this label and no size of its own.
float ButtonWidth(const char* label);
// Buttons sharing the row's width equally; when a share is narrower than a
// label they wrap, fewer to a line. Returns the index clicked, or -1.
int ButtonRow(const char* const* labels, int count);
// Text cut with "..." to `maxWidth`; the whole text is the tooltip of a cut one.
void EllipsisText(const char* text, float maxWidth);
// "(?)" on the same line with a wrapped tooltip.
void HelpMarker(const char* text);
// A hint in the disabled colour, wrapped at the panel's edge.
void HintText(const char* text);
// `text` as it fits into `width` pixels of the current font: whole, or cut
// between two characters and ended with "...".
std::string FitText(const std::string& text, float width);
// Hovered is the colour times 1.2 and active times 0.85, both opaque.
// A text field over a fixed buffer of `size` bytes whose characters beyond
// U+FFFF stay as they are while the others are edited (WideCharStandIns).
bool TextField(const char* id, char* buffer, std::size_t size, ImGuiInputTextFlags flags = 0);

bool ColoredButton(const char* label, const ImVec4& colour, ImVec2 size = ImVec2(0.0f, 0.0f));
// Unbounded drag fields of `count` (1 to 3) floats, or one double: a typed
// value that is no finite number leaves them as they were.
bool DragFloats(const char* id, float* values, int count, float speed, const char* format);
bool DragNumber(const char* id, double& value, float speed, const char* format);
// Three drag fields with axis bars and an "R" button that resets all three.
void DragVec3(const char* label, glm::vec3& value, float speed, float resetValue, const char* format = "%.2f");
// A popup's primary button in the primary colour and "Cancel" beside it,
// each `width` wide; either closes the popup and clears `open`. True for
// the primary one.
bool PrimaryOrCancelButtons(const char* primary, float width, bool& open);
// Opens (when not open) and begins a centred, auto-sized modal popup; the
// caller ends it with ImGui::EndPopup when this returns true. A null `open`
// gives no close button.
bool BeginCenteredModal(const char* name, bool* open, float width);
// BeginCenteredModal without a close button whose width stays put while
// its rows come and go (a progress popup whose bar shows only in some phases).
bool BeginFixedWidthModal(const char* name, float width);

// What a progress popup shows: a heading, a line of detail, a bar filled to
// `fraction` and the seconds so far. An indeterminate bar has a band
// sweeping over its unfilled part: the work goes on but cannot say how far.
struct ProgressView
{
    std::string heading;
    std::string detail;
    float fraction = -1.0f;
    bool indeterminate = false;
    double seconds = 0.0;
};
// The body of a progress popup, inside a modal the caller began.
// fraction < 0: no bar. True when Cancel was clicked or Esc pressed.
bool ProgressPopupBody(const ProgressView& view);

// ---- Layout ------------------------------------------------------------------

// How a row's `width` is shared between a name and a label after it: the
// name keeps its room (cut only when it alone is wider than the row); the
// label gets the rest after `gap`, shortened, or dropped (0) when less than
// `minLabel` is left.
struct NameLabelWidths
{
    float name;
    float label;
};
NameLabelWidths SplitNameAndLabel(float width, float nameWidth, float labelWidth, float gap, float minLabel);

// Places items left to right from the cursor's x, going on at that x on the
// next line when an item would cross `right` (window coordinates).
class ItemFlow
{
public:
    explicit ItemFlow(float right);
    // Places the next item, `width` wide, `gap` after the previous one on
    // its line (the style's item spacing when negative).
    void Next(float width, float gap = -1.0f);

private:
    float m_Left;
    float m_Right;
    bool m_First = true;
};

} // namespace qel::editor
