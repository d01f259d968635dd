// Helpers that give Dear ImGui 1.86 the few newer calls the UI is written
// against: separator text, item tooltips, bordered children, filled
// ellipses, a status bar, key queries by GLFW code, the input queue's frame
// fed to 1.86's once-per-frame key and button state, the newer style colour
// names, and the rectangle arithmetic that stands in for a dock space.
#pragma once

#include "core/Input.h"

#include <imgui.h>

#include <cstddef>
#include <functional>
#include <string>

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
// The keyboard focus goes to another item in the coming frame (a popup's
// field asked for it, Tab moved it): Dear ImGui drops what is typed in
// the frame a field takes it.
bool KeyboardFocusMoving();

// ---- Text fields -----------------------------------------------------------
// 1.86 is built with 16-bit characters: it turns a character outside the
// Basic Multilingual Plane into U+FFFD. Such characters are never typed or
// pasted into a field; this counts the ones refused since the start.
int RefusedCharacters();
// A paste reads the clipboard cut to what fits in the field that takes it,
// at a character boundary and without the characters a field drops (1.86
// refuses a paste that does not fit whole, and loses the selection it
// replaces). Call once after the GLFW backend is set up.
void FitPastesToFields();
// The text that fits in `room` bytes: whole characters that a single-line
// field keeps (no control characters, no private-use characters, nothing
// beyond 16 bits; `refused` counts those beyond), in order, up to `room`.
std::string FitPaste(const char* text, std::size_t room, int* refused = nullptr);

// ---- Input -----------------------------------------------------------------
// 1.86 has no input queue: it reads key and button state once per frame. The
// frame the input queue delivers replaces what the GLFW backend's new frame
// read: keys (by GLFW code), modifiers, buttons, the characters (in place of
// those the backend took at poll time), and the pointer while the frame
// replays an earlier moment. 1.86 also times a double-click by its own
// frames; a press here is a repeat of the one before when the two events lie
// within io.MouseDoubleClickTime and io.MouseDoubleClickMaxDist of each
// other, however slow the frames between them. Call between the backend's
// new frame and ImGui::NewFrame. Key repeats are the window system's: 1.86's
// own, timed by frames, are off.
void FeedInputFrame(const InputFrame& frame);
// 1.86's text field takes one editing key a frame: the frame's editing keys
// are applied to the field being edited in order here, as its own key
// handling would, and kept from it. Call after FeedInputFrame and before
// ImGui::NewFrame.
void ApplyEditingKeys(const InputFrame& frame);
// Each key the frame repeats reads as repeated once to IsKeyPressed with
// repeat (never as a new press); an editing key applied to the field reads
// as neither. Call right after ImGui::NewFrame.
void FeedKeyRepeats(const InputFrame& frame);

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
    // The least width of the right column and height of the bottom node in
    // pixels, as far as their largest shares allow: a small window keeps
    // its lists legible.
    float rightMinWidth = 0.0f;
    float bottomMinHeight = 0.0f;
};

inline constexpr float kMaxRightShare = 0.4f;    // of what is right of the left column
inline constexpr float kMaxBottomShare = 0.55f;  // of the middle column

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
