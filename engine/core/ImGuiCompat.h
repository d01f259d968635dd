// Helpers that give Dear ImGui 1.86 the few newer calls the UI is written
// against: separator text, item tooltips, bordered children, filled
// ellipses, a status bar, key queries by GLFW code and by who holds the
// keyboard, and the newer style colour names. The input queue's bridge to
// 1.86 is ImGuiInputBridge, the dock space's stand-in DockLayout.
#pragma once

#include <imgui.h>

#include <functional>

namespace qel::compat {

// ---- Widgets ---------------------------------------------------------------

// Metrics of SeparatorText, which 1.86's ImGuiStyle lacks; the theme sets
// them together with the rest of the style.
struct SeparatorTextStyle
{
    float borderSize = 3.0f;
    ImVec2 padding{20.0f, 3.0f};
};
SeparatorTextStyle& GetSeparatorTextStyle();

// A horizontal separator with a label near its left end.
void SeparatorText(const char* label);

// A tooltip for the last item while it is hovered; end it with
// ImGui::EndTooltip when this returns true.
bool BeginItemTooltip();
// A one-line tooltip for the last item while it is hovered.
void SetItemTooltip(const char* text);

// A child window with a border; always pair with ImGui::EndChild.
bool BeginBorderedChild(const char* id, const ImVec2& size, ImGuiWindowFlags flags = 0);

// An axis-aligned filled ellipse; segments 0 picks a count from the size.
void AddEllipseFilled(ImDrawList* drawList, const ImVec2& centre, const ImVec2& radius, ImU32 colour,
                      int segments = 0);

// A bar one frame tall along the bottom of the main viewport; `contents`
// draws into its menu bar. The work area shrinks by the bar's height.
void DrawStatusBar(const char* name, const std::function<void()>& contents);

inline constexpr ImGuiSelectableFlags kSelectableAllowOverlap = ImGuiSelectableFlags_AllowItemOverlap;

// A collapsing header with a close button beside it, as a tab has: the
// header ends a gap short of the button, so a click on its title only opens
// or closes it (1.86's button lies over the end of the title in a narrow
// panel). `*open` turns false when the button is pressed; nothing is drawn
// while it is false.
bool CollapsingHeaderWithClose(const char* label, bool* open, ImGuiTreeNodeFlags flags = 0);

// ---- Keys ------------------------------------------------------------------
// The GLFW backend fills io.KeysDown[] by GLFW key code, so letters and
// function keys are queried by that code.

bool IsGlfwKeyPressed(int glfwKey, bool repeat = false);
bool IsGlfwKeyDown(int glfwKey);
bool IsCtrlDown();
bool IsShiftDown();
// Whether the user did anything this frame: a key or mouse button held or
// let go, a character typed or the wheel turned. A pointer that only moves
// is not counted.
bool AnyUserInput();
// A text field is being edited now. io.WantTextInput tells the frame
// before: it stays set for a frame after Enter has ended the edit.
bool TextFieldHasKeyboard();
// Seconds until the caret of the field being edited next shows or hides
// (infinite where it does not blink), as the last frame left it.
double SecondsToCaretBlink();
// The keyboard focus goes to another item in the coming frame (a popup's
// field asked for it, Tab moved it): Dear ImGui drops what is typed in
// the frame a field takes it.
bool KeyboardFocusMoving();

// ---- Style colour names ----------------------------------------------------

inline constexpr ImGuiCol kColTabSelected = ImGuiCol_TabActive;
inline constexpr ImGuiCol kColTabDimmed = ImGuiCol_TabUnfocused;
inline constexpr ImGuiCol kColTabDimmedSelected = ImGuiCol_TabUnfocusedActive;
inline constexpr ImGuiCol kColNavCursor = ImGuiCol_NavHighlight;

} // namespace qel::compat
