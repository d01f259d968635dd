// Helpers that give Dear ImGui 1.86 the few newer calls the UI is written
// against: separator text, item tooltips, bordered children, filled
// ellipses, a status bar, key queries by GLFW code, the input queue's frame
// fed to 1.86's once-per-frame key and button state, the newer style colour
// names, and the rectangle arithmetic that stands in for a dock space.
#pragma once

#include "core/Input.h"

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

// ---- Input -----------------------------------------------------------------
// 1.86 has no input queue: it reads key and button state once per frame. The
// frame the input queue delivers replaces what the GLFW backend's new frame
// read: keys (by GLFW code), modifiers, buttons, the characters (in place of
// those the backend took at poll time), and the pointer while the frame
// replays an earlier moment. 1.86 also times a double-click by its own
// frames; a press here is a repeat of the one before when the two events lie
// within io.MouseDoubleClickTime and io.MouseDoubleClickMaxDist of each
// other, however slow the frames between them. Call between the backend's
// new frame and ImGui::NewFrame.
void FeedInputFrame(const InputFrame& frame);

// ---- Style colour names ----------------------------------------------------

inline constexpr ImGuiCol kColTabSelected = ImGuiCol_TabActive;
inline constexpr ImGuiCol kColTabDimmed = ImGuiCol_TabUnfocused;
inline constexpr ImGuiCol kColTabDimmedSelected = ImGuiCol_TabUnfocusedActive;
inline constexpr ImGuiCol kColNavCursor = ImGuiCol_NavHighlight;

// ---- Dock layout -----------------------------------------------------------
// Panels are ordinary windows placed on rectangles cut from the work area
// the way a dock builder splits its nodes: the available length is the
// node's length minus the splitter, the first part is floored and the
// second gets the rest.

struct DockRect
{
    ImVec2 pos;
    ImVec2 size;
};

inline constexpr float kDockSplitterSize = 2.0f;

struct DockSplit
{
    DockRect atDir;      // the part on the side that was asked for
    DockRect remainder;  // the rest
};

// Splits `node` and gives `ratio` of it to the side `dir`.
DockSplit SplitDockRect(const DockRect& node, ImGuiDir dir, float ratio);

// Split ratios of the editor's default layout.
struct DockRatios
{
    float left = 0.17f;      // of the work area
    float right = 0.26f;     // of what is right of the left column
    float rightTop = 0.38f;  // of the right column
    float bottom = 0.27f;    // of the middle column
};

struct DockLayout
{
    DockRect left;
    DockRect rightTop;
    DockRect rightBottom;
    DockRect centre;
    DockRect bottom;
};

// The five panel rectangles of the default layout inside the work area.
DockLayout ComputeDockLayout(const DockRect& workArea, const DockRatios& ratios = DockRatios());

// Places the next window on `rect`: on its first use, or every frame the
// layout was reset or the framebuffer changed size (`force`).
void SetNextWindowDockRect(const DockRect& rect, bool force);

} // namespace qel::compat
