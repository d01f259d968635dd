// Dear ImGui 1.86 stand-ins for newer calls and the keyboard queries.
#include "core/ImGuiCompat.h"

#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace qel::compat {

SeparatorTextStyle& GetSeparatorTextStyle()
{
    static SeparatorTextStyle style;
    return style;
}

void SeparatorText(const char* label)
{
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    if (window->SkipItems) return;
    const ImGuiStyle& style = ImGui::GetStyle();
    const SeparatorTextStyle& sep = GetSeparatorTextStyle();

    const ImVec2 labelSize = ImGui::CalcTextSize(label, nullptr, true);
    const ImVec2 pos = window->DC.CursorPos;
    const float width = std::max(ImGui::GetContentRegionAvail().x, labelSize.x + sep.padding.x * 2.0f);
    const float height = std::max(labelSize.y + sep.padding.y * 2.0f, sep.borderSize);
    const ImRect bb(pos, ImVec2(pos.x + width, pos.y + height));
    ImGui::ItemSize(ImVec2(width, height), 0.0f);
    if (!ImGui::ItemAdd(bb, 0)) return;

    // Left-aligned label with a short line before it and a long one after.
    const ImVec2 labelPos(pos.x + sep.padding.x, pos.y + (height - labelSize.y) * 0.5f);
    const float lineY = std::floor(pos.y + height * 0.5f - sep.borderSize * 0.5f);
    const ImU32 colour = ImGui::GetColorU32(ImGuiCol_Separator);
    ImDrawList* drawList = window->DrawList;
    const float beforeEnd = labelPos.x - style.ItemSpacing.x;
    if (labelSize.x > 0.0f && beforeEnd > bb.Min.x)
        drawList->AddRectFilled(ImVec2(bb.Min.x, lineY), ImVec2(beforeEnd, lineY + sep.borderSize), colour);
    const float afterStart = labelPos.x + labelSize.x + std::max(style.ItemSpacing.x, 0.0f);
    if (bb.Max.x > afterStart)
        drawList->AddRectFilled(ImVec2(afterStart, lineY), ImVec2(bb.Max.x, lineY + sep.borderSize), colour);
    ImGui::RenderTextEllipsis(drawList, labelPos, ImVec2(bb.Max.x, bb.Max.y), bb.Max.x, bb.Max.x, label, nullptr,
                              &labelSize);
}

bool CollapsingHeaderWithClose(const char* label, bool* open, ImGuiTreeNodeFlags flags)
{
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    if (window->SkipItems || !*open) return false;
    const ImGuiContext& g = *GImGui;
    // The button's hit box, as ImGui::CloseButton makes it.
    const float button = g.FontSize + 2.0f * g.Style.FramePadding.x;
    // A framed header reaches half the window padding past the work area;
    // the button takes the end of that span and the header stops before it.
    const float reach = std::floor(window->WindowPadding.x * 0.5f);
    const float workRight = window->WorkRect.Max.x;
    const float buttonX = std::max(workRight + reach - button, window->DC.CursorPos.x);
    window->WorkRect.Max.x = std::max(buttonX - g.Style.ItemInnerSpacing.x - reach, window->DC.CursorPos.x);
    const bool expanded = ImGui::CollapsingHeader(label, flags);
    window->WorkRect.Max.x = workRight;
    const ImGuiLastItemData header = g.LastItemData;
    if (ImGui::CloseButton(ImGui::GetIDWithSeed("#CLOSE", nullptr, header.ID), ImVec2(buttonX, header.Rect.Min.y)))
        *open = false;
    GImGui->LastItemData = header;
    return expanded;
}

bool BeginItemTooltip()
{
    if (!ImGui::IsItemHovered()) return false;
    ImGui::BeginTooltip();
    return true;
}

void SetItemTooltip(const char* text)
{
    if (!BeginItemTooltip()) return;
    ImGui::TextUnformatted(text);
    ImGui::EndTooltip();
}

bool BeginBorderedChild(const char* id, const ImVec2& size, ImGuiWindowFlags flags)
{
    return ImGui::BeginChild(id, size, true, flags);
}

void AddEllipseFilled(ImDrawList* drawList, const ImVec2& centre, const ImVec2& radius, ImU32 colour, int segments)
{
    if ((colour & IM_COL32_A_MASK) == 0 || radius.x <= 0.0f || radius.y <= 0.0f) return;
    if (segments <= 0) segments = drawList->_CalcCircleAutoSegmentCount(std::max(radius.x, radius.y));
    const float step = 2.0f * IM_PI / static_cast<float>(segments);
    // Clockwise on screen (y down), as anti-aliased convex fills need.
    for (int i = 0; i < segments; ++i) {
        const float a = step * static_cast<float>(i);
        drawList->PathLineTo(ImVec2(centre.x + std::cos(a) * radius.x, centre.y + std::sin(a) * radius.y));
    }
    drawList->PathFillConvex(colour);
}

void DrawStatusBar(const char* name, const std::function<void()>& contents)
{
    const ImGuiWindowFlags flags =
        ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_MenuBar;
    if (ImGui::BeginViewportSideBar(name, ImGui::GetMainViewport(), ImGuiDir_Down, ImGui::GetFrameHeight(), flags)) {
        if (ImGui::BeginMenuBar()) {
            contents();
            ImGui::EndMenuBar();
        }
    }
    ImGui::End();
}

bool IsGlfwKeyPressed(int glfwKey, bool repeat) { return ImGui::IsKeyPressed(glfwKey, repeat); }
bool IsGlfwKeyDown(int glfwKey) { return ImGui::IsKeyDown(glfwKey); }
bool IsCtrlDown() { return ImGui::GetIO().KeyCtrl; }
bool IsShiftDown() { return ImGui::GetIO().KeyShift; }

bool AnyUserInput()
{
    const ImGuiIO& io = ImGui::GetIO();
    if (io.MouseWheel != 0.0f || io.MouseWheelH != 0.0f || !io.InputQueueCharacters.empty()) return true;
    for (int i = 0; i < IM_ARRAYSIZE(io.MouseDown); ++i)
        if (io.MouseDown[i] || io.MouseReleased[i]) return true;
    // A key down in the previous frame and up now was let go in this one.
    for (int i = 0; i < IM_ARRAYSIZE(io.KeysDown); ++i)
        if (io.KeysDown[i] || io.KeysDownDurationPrev[i] >= 0.0f) return true;
    return false;
}

bool TextFieldHasKeyboard()
{
    const ImGuiContext& g = *ImGui::GetCurrentContext();
    return g.ActiveId != 0 && g.InputTextState.ID == g.ActiveId;
}

double SecondsToCaretBlink()
{
    // 1.86 shows the caret from the start of an edit until 0.8 s into each
    // 1.2 s of its clock, and hides it for the rest.
    constexpr float kBlinkPeriod = 1.2f;
    constexpr float kShownPart = 0.8f;
    // Past the step, so the frame that comes shows the change.
    constexpr double kMargin = 0.01;
    if (!ImGui::GetIO().ConfigInputTextCursorBlink) return std::numeric_limits<double>::infinity();
    const float clock = GImGui->InputTextState.CursorAnim;
    const float phase = clock <= 0.0f ? clock : std::fmod(clock, kBlinkPeriod);
    const float left = phase <= kShownPart ? kShownPart - phase : kBlinkPeriod - phase;
    return static_cast<double>(left) + kMargin;
}

bool KeyboardFocusMoving()
{
    const ImGuiContext& g = *ImGui::GetCurrentContext();
    // A focus request made in a frame is resolved as the next one begins.
    const bool tabbing = g.NavMoveSubmitted && (g.NavMoveFlags & ImGuiNavMoveFlags_Tabbing) != 0;
    return tabbing || g.NavNextActivateId != 0 || g.NavMoveForwardToNextFrame;
}

} // namespace qel::compat
