// The HUD's texts, fonts, places and colours, and their drawing.
#include "gameplay/Hud.h"

#include "app/Application.h"
#include "gameplay/PlayRuntime.h"
#include "world/WorldSettings.h"

#include <imgui.h>

#include <cfloat>
#include <cstdio>

namespace qel {

namespace {

// Formatted texts are cut at this many bytes.
constexpr int kHudTextBuffer = 256;
// Padding and corner rounding of the box behind each centred text, in pixels.
constexpr float kTextPadX = 14.0f;
constexpr float kTextPadY = 6.0f;
constexpr float kTextBoxRounding = 8.0f;
constexpr HudColor kBoxColor{0, 0, 0, 110};
constexpr HudColor kGoalColor{255, 220, 110, 255};
constexpr HudColor kLineColor{255, 255, 255, 235};
constexpr HudColor kWhite{255, 255, 255, 255};
constexpr HudColor kWinColor{255, 215, 90, 255};
constexpr HudColor kLoseColor{255, 90, 80, 255};
constexpr HudColor kCrosshairColor{255, 255, 255, 210};
constexpr HudColor kHintColor{170, 240, 255, 255};
constexpr float kTopMargin = 14.0f;
constexpr float kLineGap = 12.0f;
// Fractions of the HUD's height: the message sits 62% of the way down and the win or lose banner
// 28%.
constexpr float kMessageHeight = 0.62f;
constexpr float kBannerHeight = 0.28f;
constexpr float kSubLineGap = 20.0f;
constexpr float kCrosshairRadius = 3.0f;
constexpr float kHintGap = 8.0f;
constexpr const char* kHint = "Click to play   (WASD move, Space jump, Shift run, Esc release mouse)";
constexpr const char* kGameOver = "GAME OVER";

// Script HUD lines: font 1 at a smaller size in their own boxes.
constexpr float kLineFontScale = 0.85f;
constexpr float kLineBoxLeft = 12.0f;
// A line's box starts 12 px from the left and its text 9 px further in; kLineBoxRight minus
// kLineTextLeft leaves the same 9 px after the text.
constexpr float kLineTextLeft = 21.0f;
constexpr float kLineBoxRight = 30.0f;
constexpr float kLineBoxPadY = 4.0f;
constexpr float kLineBoxRounding = 6.0f;

class HudBuilder
{
public:
    // Holds the caller's vector by reference and every helper appends to it, so the push order is
    // the drawing order.
    HudBuilder(HudMeasureFn measure, std::vector<HudItem>& items) : m_Measure(measure), m_Items(items) {}

    glm::vec2 Measure(int font, const std::string& text, float scale = 1.0f) const
    {
        return m_Measure(font, scale, text);
    }

    void Box(glm::vec2 min, glm::vec2 max, float rounding)
    {
        m_Items.push_back(HudBoxItem(min, max, kBoxColor, rounding));
    }

    void Text(int font, float scale, glm::vec2 at, HudColor color, std::string text)
    {
        HudItem item;
        item.kind = HudItemKind::Text;
        item.min = at;
        item.font = font;
        item.fontScale = scale;
        item.color = color;
        item.text = std::move(text);
        m_Items.push_back(std::move(item));
    }

    // A text centred on cx with its padded box behind it; returns its size.
    glm::vec2 BoxedText(int font, float cx, float y, HudColor color, const std::string& text)
    {
        // For example, a text 200 by 20 centred on cx 400 starts at x 300; its box spans 286 to
        // 514 across and y-6 to y+26 down.
        const glm::vec2 size = Measure(font, text);
        const glm::vec2 at(cx - size.x / 2.0f, y);
        const glm::vec2 pad(kTextPadX, kTextPadY);
        Box(at - pad, at + size + pad, kTextBoxRounding);
        Text(font, 1.0f, at, color, text);
        return size;
    }

    void Dot(glm::vec2 centre, float radius, HudColor color)
    {
        HudItem item;
        item.kind = HudItemKind::Dot;
        item.min = centre;
        item.radius = radius;
        item.color = color;
        m_Items.push_back(std::move(item));
    }

private:
    HudMeasureFn m_Measure;
    std::vector<HudItem>& m_Items;
};

ImU32 ToImColor(const HudColor& c)
{
    return IM_COL32(c.r, c.g, c.b, c.a);
}

ImFont* HudFont(int index)
{
    // Uses the application's fonts 0 to 3. The current Dear ImGui font is used instead when there
    // is no application, the index is out of that range or that font is not loaded.
    if (g_App != nullptr && index >= 0 && index < 4 && g_App->fonts[index] != nullptr) return g_App->fonts[index];
    return ImGui::GetFont();
}

} // namespace

std::vector<HudItem> LayoutHud(const PlayRuntime& play, const WorldSettings& settings, bool crosshair,
                               HudMeasureFn measure, const HudRect& rect)
{
    std::vector<HudItem> items;
    HudBuilder hud(measure, items);
    const float cx = (rect.x0 + rect.x1) / 2.0f;
    const float height = rect.y1 - rect.y0;
    // Shared by the formatted lines; snprintf cuts any line at 255 bytes.
    char buffer[kHudTextBuffer];

    // y runs down the stack at the top: the goal line, then each script line, each adding its
    // height plus kLineGap. The hint is placed after the last of them.
    float y = rect.y0 + kTopMargin;
    if (!settings.goalText.empty() || play.total > 0) {
        // The clock stops at endTime once the game is won or lost.
        const float t = (play.won || play.lost) ? play.endTime : play.playTime;
        // The count shows only when the game wins itself by collecting. Goal "Find gems", with 3
        // of 5 collected at 12.34 s, gives "Find gems    3 / 5    12.3s".
        if (settings.autoWin && play.total > 0)
            std::snprintf(buffer, sizeof buffer, "%s    %d / %d    %.1fs", settings.goalText.c_str(), play.collected,
                          play.total, static_cast<double>(t));
        else
            std::snprintf(buffer, sizeof buffer, "%s    %.1fs", settings.goalText.c_str(), static_cast<double>(t));
        y += hud.BoxedText(1, cx, y, kGoalColor, buffer).y + kLineGap;
    }

    for (const HudLine& line : play.hud) {
        const glm::vec2 size = hud.Measure(1, line.text, kLineFontScale);
        // Script lines are left-aligned rather than centred, each in a box sized to its measured
        // width.
        hud.Box({rect.x0 + kLineBoxLeft, y - kLineBoxPadY},
                {rect.x0 + kLineBoxRight + size.x, y + size.y + kLineBoxPadY}, kLineBoxRounding);
        hud.Text(1, kLineFontScale, {rect.x0 + kLineTextLeft, y}, kLineColor, line.text);
        y += size.y + kLineGap;
    }

    if (play.messageTimer > 0.0f && !play.message.empty()) {
        // Fades over the last half second; the box stays.
        const float fade = play.messageTimer * 2.0f;
        HudColor color = kWhite;
        if (fade < 1.0f) color.a = static_cast<std::uint8_t>(static_cast<int>(fade * 255.0f));
        hud.BoxedText(2, cx, rect.y0 + height * kMessageHeight, color, play.message);
    }

    if (play.won || play.lost) {
        const float ty = rect.y0 + height * kBannerHeight;
        // A win shows the level's win text and a loss the fixed GAME OVER. The sub-line below
        // shows the game's end text, or the end time when that text is empty.
        const glm::vec2 title = hud.BoxedText(3, cx, ty, play.won ? kWinColor : kLoseColor,
                                              play.won ? settings.winText : std::string(kGameOver));
        std::string sub = play.endText;
        if (sub.empty()) {
            std::snprintf(buffer, sizeof buffer, "Time: %.1f seconds", static_cast<double>(play.endTime));
            sub = buffer;
        }
        hud.BoxedText(2, cx, ty + title.y + kSubLineGap, kWhite, sub);
    }

    // The crosshair dot goes at the rect's centre. Without control, the hint goes just below the
    // stacked top lines.
    if (crosshair)
        hud.Dot({cx, (rect.y0 + rect.y1) / 2.0f}, kCrosshairRadius, kCrosshairColor);
    else if (!play.cursorFree)  // a game that freed the cursor is being played
        hud.BoxedText(1, cx, y + kHintGap, kHintColor, kHint);
    return items;
}

HudItem HudBoxItem(glm::vec2 min, glm::vec2 max, HudColor color, float rounding)
{
    HudItem item;
    item.kind = HudItemKind::Box;
    item.min = min;
    item.max = max;
    item.rounding = rounding;
    item.color = color;
    return item;
}

glm::vec2 MeasureHudText(int font, float fontScale, const std::string& text)
{
    ImFont* f = HudFont(font);
    // FLT_MAX as the wrap width keeps the text on one line; the size used is the font's own size
    // times fontScale.
    const ImVec2 size = f->CalcTextSizeA(f->FontSize * fontScale, FLT_MAX, 0.0f, text.data(), text.data() + text.size());
    return {size.x, size.y};
}

void DrawHudItems(ImDrawList* drawList, const std::vector<HudItem>& items)
{
    // Items are drawn in vector order, so later items cover earlier ones; a Dot's centre is kept
    // in min.
    for (const HudItem& item : items) {
        switch (item.kind) {
        case HudItemKind::Box:
            drawList->AddRectFilled({item.min.x, item.min.y}, {item.max.x, item.max.y}, ToImColor(item.color),
                                    item.rounding);
            break;
        case HudItemKind::Dot:
            drawList->AddCircleFilled({item.min.x, item.min.y}, item.radius, ToImColor(item.color));
            break;
        case HudItemKind::Text: {
            ImFont* font = HudFont(item.font);
            // The font is looked up again from the item's index at draw time, through the same
            // fallback MeasureHudText uses.
            drawList->AddText(font, font->FontSize * item.fontScale, {item.min.x, item.min.y}, ToImColor(item.color),
                              item.text.data(), item.text.data() + item.text.size());
            break;
        }
        }
    }
}

} // namespace qel
