// The player-facing menus and overlays (pause menu, how to play, quit and
// settings overlays, menu hint, FPS counter, developer overlay): their
// shared building blocks and the choices they offer. The Application's
// Draw* members that use them live in AppMenus.cpp.
#pragma once

#include <imgui.h>

#include <array>

namespace qel {

// A Dear ImGui window that is always ended, whether or not it began; its
// contents are drawn only when it converts to true.
class ScopedWindow
{
public:
    ScopedWindow(const char* name, ImGuiWindowFlags flags);
    ~ScopedWindow();
    ScopedWindow(const ScopedWindow&) = delete;
    ScopedWindow& operator=(const ScopedWindow&) = delete;

    explicit operator bool() const { return m_Open; }

private:
    bool m_Open;
};

// The full-screen dim behind a modal panel.
void DrawDim();

// A focused panel centred on the work area, `widthUnits` layout units wide
// with an automatic height.
ScopedWindow BeginModalPanel(const char* name, float widthUnits);

enum class Corner
{
    TopRight,
    BottomRight,
};

// Places the next window 12 pixels from a corner of the work area.
void PlaceNextWindowAtCorner(Corner corner);

// A small click-through window in a corner of the work area.
ScopedWindow BeginCornerWindow(const char* name, Corner corner, float backgroundAlpha);

// Text centred in the current window, in `font` when it is given.
void TextCentered(const char* text, const ImVec4& color, ImFont* font = nullptr);

// The FPS counter's colour: teal from 55 FPS, amber from 30, red below.
ImVec4 FpsColor(float fps);

// The "Interface size" entries and the UI scales they stand for.
inline constexpr std::array<const char*, 5> kUiScaleNames = {"Small", "Normal", "Large", "Larger", "Huge"};
inline constexpr std::array<float, 5> kUiScaleValues = {0.85f, 1.0f, 1.25f, 1.5f, 1.75f};
inline constexpr int kNormalUiScaleChoice = 1;

// The entry within 0.01 of `uiScale`, or -1 when none is.
int UiScaleChoice(float uiScale);

} // namespace qel
