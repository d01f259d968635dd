// Dear ImGui 1.86 stand-ins for newer calls, and the dock rectangle maths.
#include "core/ImGuiCompat.h"

#include <GLFW/glfw3.h>
#include <imgui_internal.h>

#include <glm/geometric.hpp>

#include <algorithm>
#include <cfloat>
#include <cmath>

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

void FeedInputFrame(const InputFrame& frame)
{
    ImGuiIO& io = ImGui::GetIO();
    const auto down = [&frame](int key) { return frame.keys[static_cast<std::size_t>(key)]; };
    constexpr int keyCount = std::min(kInputKeyCount, static_cast<int>(IM_ARRAYSIZE(io.KeysDown)));
    for (int key = 0; key < keyCount; ++key) io.KeysDown[key] = down(key);
    io.KeyCtrl = down(GLFW_KEY_LEFT_CONTROL) || down(GLFW_KEY_RIGHT_CONTROL);
    io.KeyShift = down(GLFW_KEY_LEFT_SHIFT) || down(GLFW_KEY_RIGHT_SHIFT);
    io.KeyAlt = down(GLFW_KEY_LEFT_ALT) || down(GLFW_KEY_RIGHT_ALT);
    io.KeySuper = down(GLFW_KEY_LEFT_SUPER) || down(GLFW_KEY_RIGHT_SUPER);
    constexpr int buttonCount = std::min(kInputButtonCount, static_cast<int>(IM_ARRAYSIZE(io.MouseDown)));
    for (int button = 0; button < buttonCount; ++button) io.MouseDown[button] = frame.buttons[static_cast<std::size_t>(button)];
    if (frame.pointerFromQueue) io.MousePos = ImVec2(frame.pointer.x, frame.pointer.y);
    io.InputQueueCharacters.resize(0);
    for (const unsigned int c : frame.chars) io.AddInputCharacter(c);

    // NewFrame counts a press as a repeated click when its own clock, moved
    // on by DeltaTime, is within MouseDoubleClickTime of MouseClickedTime and
    // the pointer within MouseDoubleClickMaxDist of MouseClickedPos: set both
    // so that it agrees with the events.
    const double newFrameTime = ImGui::GetTime() + static_cast<double>(io.DeltaTime);
    for (int button = 0; button < buttonCount; ++button) {
        const std::size_t b = static_cast<std::size_t>(button);
        const bool pressedNow = io.MouseDown[button] && io.MouseDownDuration[button] < 0.0f;
        if (!pressedNow) continue;
        const ButtonPress& press = frame.lastPress[b];
        const ButtonPress& before = frame.pressBefore[b];
        const bool repeat = SecondsBetween(before, press) < static_cast<double>(io.MouseDoubleClickTime) &&
                            glm::distance(press.pointer, before.pointer) < io.MouseDoubleClickMaxDist;
        io.MouseClickedTime[button] = repeat ? newFrameTime : -static_cast<double>(FLT_MAX);
        io.MouseClickedPos[button] = io.MousePos;
    }
}

DockSplit SplitDockRect(const DockRect& node, ImGuiDir dir, float ratio)
{
    const int axis = (dir == ImGuiDir_Left || dir == ImGuiDir_Right) ? 0 : 1;
    const bool atDirFirst = dir == ImGuiDir_Left || dir == ImGuiDir_Up;
    const float length = axis == 0 ? node.size.x : node.size.y;
    const float available = std::max(length - kDockSplitterSize, 0.0f);
    const float firstShare = atDirFirst ? ratio : 1.0f - ratio;
    const float first = std::floor(available * std::clamp(firstShare, 0.0f, 1.0f));
    const float second = std::floor(available - first);

    DockRect a = node;
    DockRect b = node;
    if (axis == 0) {
        a.size.x = first;
        b.size.x = second;
        b.pos.x = node.pos.x + first + kDockSplitterSize;
    } else {
        a.size.y = first;
        b.size.y = second;
        b.pos.y = node.pos.y + first + kDockSplitterSize;
    }
    return atDirFirst ? DockSplit{a, b} : DockSplit{b, a};
}

DockLayout ComputeDockLayout(const DockRect& workArea, const DockRatios& ratios)
{
    const DockSplit left = SplitDockRect(workArea, ImGuiDir_Left, ratios.left);
    const DockSplit right = SplitDockRect(left.remainder, ImGuiDir_Right, ratios.right);
    const DockSplit rightTop = SplitDockRect(right.atDir, ImGuiDir_Up, ratios.rightTop);
    const DockSplit bottom = SplitDockRect(right.remainder, ImGuiDir_Down, ratios.bottom);
    return DockLayout{left.atDir, rightTop.atDir, rightTop.remainder, bottom.remainder, bottom.atDir};
}

void SetNextWindowDockRect(const DockRect& rect, bool force)
{
    const ImGuiCond cond = force ? ImGuiCond_Always : ImGuiCond_FirstUseEver;
    ImGui::SetNextWindowPos(rect.pos, cond);
    ImGui::SetNextWindowSize(rect.size, cond);
}

} // namespace qel::compat
