// The labels and bars scripts place on the HUD, and their layout as HUD
// items: a label drawn with the sharpest UI font for its size, a bar as a
// dark trough with its filled part over it.
#include "gameplay/HudMarks.h"

#include "core/UiTheme.h"

#include <glm/common.hpp>

#include <algorithm>
#include <utility>

namespace qel {

namespace {

// A bar's trough: the buttons' box colour.
constexpr HudColor kBarBackColor{0, 0, 0, 110};

// The smallest UI font at least `pixels` tall, else the largest: scaled
// down a little, text stays sharp; scaled up, it blurs.
int LabelFont(HudMeasureFn measure, float pixels, float& fontPixels)
{
    for (int font = 0; font < kUiFontCount; ++font) {
        // One line's height at the font's own size.
        fontPixels = measure(font, 1.0f, "M").y;
        if (fontPixels >= pixels) return font;
    }
    return kUiFontCount - 1;
}

float AlignShift(HudAlign align)
{
    switch (align) {
    case HudAlign::Left: return 0.0f;
    case HudAlign::Center: return 0.5f;
    case HudAlign::Right: return 1.0f;
    }
    return 0.0f;
}

}  // namespace

// ---- Labels and bars --------------------------------------------------------------

HudMarks::Mark* HudMarks::Place(const std::string& id)
{
    const auto at = std::find_if(m_Marks.begin(), m_Marks.end(), [&](const Mark& m) { return m.id == id; });
    if (at != m_Marks.end()) {
        *at = Mark{};
        at->id = id;
        return &*at;
    }
    if (m_Marks.size() >= kMaxMarks) return nullptr;
    m_Marks.emplace_back().id = id;
    return &m_Marks.back();
}

void HudMarks::Label(const std::string& id, const std::string& text, glm::vec2 at, const HudLabelStyle& style)
{
    Mark* mark = Place(id);
    if (mark == nullptr) return;
    mark->text = text;
    mark->at = at;
    mark->style = style;
}

void HudMarks::Bar(const std::string& id, const HudBox& box, float fraction, HudColor color)
{
    Mark* mark = Place(id);
    if (mark == nullptr) return;
    mark->bar = true;
    mark->box = box;
    mark->fraction = glm::clamp(fraction, 0.0f, 1.0f);
    mark->style.color = color;
}

void HudMarks::Layout(const HudArea& area, HudMeasureFn measure, std::vector<HudItem>& items) const
{
    for (const Mark& m : m_Marks) {
        if (m.bar) {
            const glm::vec2 min = area.origin + glm::vec2(m.box.x, m.box.y) * area.scale;
            const glm::vec2 size = glm::max(glm::vec2(m.box.width, m.box.height), glm::vec2(0.0f)) * area.scale;
            items.push_back(HudBoxItem(min, min + size, kBarBackColor));
            if (m.fraction > 0.0f)
                items.push_back(HudBoxItem(min, min + glm::vec2(size.x * m.fraction, size.y), m.style.color));
            continue;
        }
        const float pixels = m.style.size * area.scale;
        float fontPixels = 0.0f;
        HudItem label;
        label.kind = HudItemKind::Text;
        label.font = LabelFont(measure, pixels, fontPixels);
        label.fontScale = fontPixels > 0.0f ? pixels / fontPixels : 1.0f;
        label.color = m.style.color;
        const float width = measure(label.font, label.fontScale, m.text).x;
        label.min = area.origin + m.at * area.scale - glm::vec2(width * AlignShift(m.style.align), 0.0f);
        label.text = m.text;
        items.push_back(std::move(label));
    }
}

}  // namespace qel
