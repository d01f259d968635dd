// Frame-to-frame comparison of Dear ImGui's draw lists. Each list is paired
// with the list at its place in the frame before; where a pair differs, the
// triangles both have in common at its start and at its end are drawn alike
// in both frames, and only the triangles between (of either frame) can give
// a pixel another value. Since every pairing keeps the drawing order, a pixel
// outside all those triangles is covered by the same triangles in the same
// order in both frames.
#include "render/UiDamage.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace qel {

namespace {

// Antialiased edges and the rasterizer's snapping never reach past this.
constexpr int kTriangleMargin = 1;

// An overlap with no area becomes the default rectangle, so callers never carry inverted
// coordinates into Union or Area.
PixelRect Intersect(const PixelRect& a, const PixelRect& b)
{
    const PixelRect r{std::max(a.x0, b.x0), std::max(a.y0, b.y0), std::min(a.x1, b.x1), std::min(a.y1, b.y1)};
    return r.Empty() ? PixelRect{} : r;
}

// An empty side is skipped, so the default, empty damage never stretches the box towards pixel 0.
PixelRect Union(const PixelRect& a, const PixelRect& b)
{
    if (a.Empty()) return b;
    if (b.Empty()) return a;
    return {std::min(a.x0, b.x0), std::min(a.y0, b.y0), std::max(a.x1, b.x1), std::max(a.y1, b.y1)};
}

// Keeps NaN and huge coordinates out of integer conversions.
float Bounded(float v, float lo, float hi)
{
    // NaN fails every comparison, so it falls to the first test and becomes lo.
    if (!(v >= lo)) return lo;
    if (!(v <= hi)) return hi;
    return v;
}

// The scissor box the OpenGL 3 backend sets for a command, computed as it
// computes it (framebuffer scale 1).
PixelRect ScissorOf(const ImDrawCmd& command, const ImVec2& origin, int framebufferHeight)
{
    // ClipRect is in display coordinates, top-down; subtracting the origin makes it relative to
    // the framebuffer.
    const ImVec2 lo(command.ClipRect.x - origin.x, command.ClipRect.y - origin.y);
    const ImVec2 hi(command.ClipRect.z - origin.x, command.ClipRect.w - origin.y);
    // A clip box with no width or height, or with NaN, gives no scissor; Add then skips the
    // triangle, as no pixel of it is drawn.
    if (!(hi.x > lo.x) || !(hi.y > lo.y)) return {};
    const int x = static_cast<int>(lo.x);
    // GL counts scissor rows from the bottom: with height 600 and a clip from y 100 to 200, the
    // box starts at row 400 and ends at row 500.
    const int y = static_cast<int>(static_cast<float>(framebufferHeight) - hi.y);
    return {x, y, x + static_cast<int>(hi.x - lo.x), y + static_cast<int>(hi.y - lo.y)};
}

// Any differing field makes SameCommands report the list as changed, which sends the pair to the
// triangle comparison.
bool SameCommand(const ImDrawCmd& a, const ImDrawCmd& b)
{
    return a.ClipRect.x == b.ClipRect.x && a.ClipRect.y == b.ClipRect.y && a.ClipRect.z == b.ClipRect.z &&
           a.ClipRect.w == b.ClipRect.w && a.TextureId == b.TextureId && a.VtxOffset == b.VtxOffset &&
           a.IdxOffset == b.IdxOffset && a.ElemCount == b.ElemCount && a.UserCallback == b.UserCallback &&
           a.UserCallbackData == b.UserCallbackData;
}

// Only what a triangle's pixels depend on is compared: its vertices byte for byte, its texture and
// its clip. Offsets and counts are left out, so a triangle that only moved within the buffers
// still matches.
bool SameCorners(const DrawnTriangle& a, const DrawnTriangle& b)
{
    return std::memcmp(a.corners, b.corners, sizeof a.corners) == 0 && a.command->TextureId == b.command->TextureId &&
           a.command->ClipRect.x == b.command->ClipRect.x && a.command->ClipRect.y == b.command->ClipRect.y &&
           a.command->ClipRect.z == b.command->ClipRect.z && a.command->ClipRect.w == b.command->ClipRect.w;
}

// One list's triangles in drawing order, their corners looked up.
void Flatten(const ImDrawVert* vertices, const ImDrawIdx* indices, const ImDrawCmd* commands, int commandCount,
             std::vector<DrawnTriangle>& out)
{
    for (int c = 0; c < commandCount; ++c) {
        const ImDrawCmd& command = commands[c];
        // A trailing partial triangle is skipped: ElemCount 7 visits e = 0 and 3.
        for (unsigned e = 0; e + 2 < command.ElemCount; e += 3) {
            DrawnTriangle t{};
            for (int k = 0; k < 3; ++k)
                t.corners[k] = vertices[command.VtxOffset + indices[command.IdxOffset + e + static_cast<unsigned>(k)]];
            // The pointer is into the command array Flatten was given, so it is valid only while
            // that array is unchanged.
            t.command = &command;
            out.push_back(t);
        }
    }
}

class DamageWalk
{
public:
    DamageWalk(const ImVec2& origin, int width, int height) : m_Origin(origin), m_Width(width), m_Height(height) {}

    // The triangle's bounding box in framebuffer pixels, widened by the margin and cut to its
    // scissor and the framebuffer, is merged into the damage.
    void Add(const DrawnTriangle& t)
    {
        const PixelRect scissor = ScissorOf(*t.command, m_Origin, m_Height);
        if (scissor.Empty()) return;
        float minX = t.corners[0].pos.x, maxX = minX, minY = t.corners[0].pos.y, maxY = minY;
        for (const ImDrawVert& v : t.corners) {
            minX = std::min(minX, v.pos.x);
            maxX = std::max(maxX, v.pos.x);
            minY = std::min(minY, v.pos.y);
            maxY = std::max(maxY, v.pos.y);
        }
        // Clamping to one pixel beyond each side keeps the casts in range while still covering
        // every pixel the triangle can reach.
        const float w = static_cast<float>(m_Width), h = static_cast<float>(m_Height);
        const int x0 = static_cast<int>(std::floor(Bounded(minX - m_Origin.x, -1.0f, w + 1.0f)));
        const int x1 = static_cast<int>(std::ceil(Bounded(maxX - m_Origin.x, -1.0f, w + 1.0f)));
        const int top = static_cast<int>(std::floor(Bounded(minY - m_Origin.y, -1.0f, h + 1.0f)));
        const int bottom = static_cast<int>(std::ceil(Bounded(maxY - m_Origin.y, -1.0f, h + 1.0f)));
        // Top-down rows become GL rows: with height 600 and y from 10.2 to 20.7, top is 10 and
        // bottom 21, so rows 578 to 591 are damaged.
        const PixelRect box{x0 - kTriangleMargin, m_Height - bottom - kTriangleMargin, x1 + kTriangleMargin,
                            m_Height - top + kTriangleMargin};
        m_Damage = Union(m_Damage, Intersect(Intersect(box, scissor), Whole()));
    }
    void AddRange(const std::vector<DrawnTriangle>& triangles, std::size_t from, std::size_t to)
    {
        for (std::size_t i = from; i < to; ++i) Add(triangles[i]);
    }

    PixelRect Whole() const { return {0, 0, m_Width, m_Height}; }
    const PixelRect& Damage() const { return m_Damage; }

private:
    ImVec2 m_Origin;
    int m_Width;
    int m_Height;
    PixelRect m_Damage;
};

// Damage between two lists' triangles: what lies between their common start and end.
void AddDifference(const std::vector<DrawnTriangle>& before, const std::vector<DrawnTriangle>& now, DamageWalk& walk)
{
    // head counts the leading triangles the two lists share.
    std::size_t head = 0;
    const std::size_t shorter = std::min(before.size(), now.size());
    while (head < shorter && SameCorners(before[head], now[head])) ++head;
    std::size_t tail = 0;
    while (tail < shorter - head && SameCorners(before[before.size() - 1 - tail], now[now.size() - 1 - tail])) ++tail;
    // Triangles that left and triangles that came can both change pixels, so both ranges are
    // added.
    walk.AddRange(before, head, before.size() - tail);
    walk.AddRange(now, head, now.size() - tail);
}

template <typename T>
bool SameItems(const std::vector<T>& kept, const ImVector<T>& now)
{
    // Sizes are compared first; memcmp is only called on a non-empty vector.
    return kept.size() == static_cast<std::size_t>(now.Size) &&
           (kept.empty() || std::memcmp(kept.data(), now.Data, kept.size() * sizeof(T)) == 0);
}

bool SameCommands(const std::vector<ImDrawCmd>& kept, const ImVector<ImDrawCmd>& now)
{
    if (kept.size() != static_cast<std::size_t>(now.Size)) return false;
    for (std::size_t i = 0; i < kept.size(); ++i)
        if (!SameCommand(kept[i], now[static_cast<int>(i)])) return false;
    return true;
}

bool HasCallback(const ImDrawData& frame)
{
    for (int l = 0; l < frame.CmdListsCount; ++l)
        for (const ImDrawCmd& command : frame.CmdLists[l]->CmdBuffer)
            if (command.UserCallback != nullptr) return true;
    return false;
}

template <typename T>
void Keep(std::vector<T>& kept, const ImVector<T>& now)
{
    // assign reuses the kept vector's memory from earlier frames.
    kept.assign(now.Data, now.Data + now.Size);
}

} // namespace

PixelRect UiDamage::Track(const ImDrawData& frame)
{
    // Framebuffer pixels, the size the result is clipped to.
    const int width = static_cast<int>(frame.DisplaySize.x * frame.FramebufferScale.x);
    const int height = static_cast<int>(frame.DisplaySize.y * frame.FramebufferScale.y);
    DamageWalk walk(frame.DisplayPos, width, height);
    // The backend's scissors are reproduced exactly only at scale 1 from a
    // whole-pixel origin.
    const bool followable = frame.FramebufferScale.x == 1.0f && frame.FramebufferScale.y == 1.0f &&
                            std::floor(frame.DisplayPos.x) == frame.DisplayPos.x &&
                            std::floor(frame.DisplayPos.y) == frame.DisplayPos.y && !HasCallback(frame);
    // A whole frame still keeps its lists below, so the frame after it can be compared.
    const bool whole = !m_Known || !followable || frame.DisplayPos.x != m_Origin.x ||
                       frame.DisplayPos.y != m_Origin.y || frame.DisplaySize.x != m_Size.x ||
                       frame.DisplaySize.y != m_Size.y;

    const std::size_t count = static_cast<std::size_t>(std::max(frame.CmdListsCount, 0));
    // Running to the larger count covers lists that vanished (their old triangles are damage) and
    // new lists (all their triangles are).
    for (std::size_t l = 0; l < std::max(count, m_Lists.size()); ++l) {
        const ImDrawList* list = l < count ? frame.CmdLists[l] : nullptr;
        const bool kept = l < m_Lists.size();
        if (list && kept && SameItems(m_Lists[l].vertices, list->VtxBuffer) &&
            SameItems(m_Lists[l].indices, list->IdxBuffer) && SameCommands(m_Lists[l].commands, list->CmdBuffer))
            continue;
        // m_Before and m_Now are cleared for each pair, so AddDifference sees only this pair's
        // triangles.
        if (!whole) {
            m_Before.clear();
            m_Now.clear();
            if (kept) {
                const KeptList& k = m_Lists[l];
                Flatten(k.vertices.data(), k.indices.data(), k.commands.data(), static_cast<int>(k.commands.size()),
                        m_Before);
            }
            if (list)
                Flatten(list->VtxBuffer.Data, list->IdxBuffer.Data, list->CmdBuffer.Data, list->CmdBuffer.Size, m_Now);
            AddDifference(m_Before, m_Now, walk);
        }
        // Keeping comes after the comparison: m_Before's command pointers lead into
        // m_Lists[l].commands, which Keep replaces.
        if (list) {
            if (!kept) m_Lists.emplace_back();
            Keep(m_Lists[l].vertices, list->VtxBuffer);
            Keep(m_Lists[l].indices, list->IdxBuffer);
            Keep(m_Lists[l].commands, list->CmdBuffer);
        }
    }
    // Lists beyond this frame's count are dropped, so a list reappearing there is compared with
    // nothing.
    m_Lists.resize(count);
    // A frame that could not be followed makes the next one whole as well.
    m_Known = followable;
    m_Origin = frame.DisplayPos;
    m_Size = frame.DisplaySize;
    return whole ? walk.Whole() : walk.Damage();
}

void UiDamage::Forget()
{
    // The kept lists stay; with m_Known false the next Track compares no triangles and returns the
    // whole framebuffer.
    m_Known = false;
}

void UiDamage::ClipTo(ImDrawData& frame, const PixelRect& rect)
{
    // Unscaled height, as ScissorOf assumes, for the scale-1 frames Track can follow.
    const int height = static_cast<int>(frame.DisplaySize.y);
    const ImVec2 origin = frame.DisplayPos;
    m_OwnClips.clear();
    for (int l = 0; l < frame.CmdListsCount; ++l) {
        for (ImDrawCmd& command : frame.CmdLists[l]->CmdBuffer) {
            // Every command's own clip is saved in walking order, the order Restore walks.
            m_OwnClips.push_back(command.ClipRect);
            const PixelRect s = Intersect(ScissorOf(command, origin, height), rect);
            // Whole pixels from a whole-pixel origin: the backend's scissor is exactly s.
            command.ClipRect = s.Empty() ? ImVec4(origin.x, origin.y, origin.x, origin.y)
                                         : ImVec4(static_cast<float>(s.x0) + origin.x,
                                                  static_cast<float>(height - s.y1) + origin.y,
                                                  static_cast<float>(s.x1) + origin.x,
                                                  static_cast<float>(height - s.y0) + origin.y);
        }
    }
}

void UiDamage::Restore(ImDrawData& frame) const
{
    // Restore assumes the lists and commands are as ClipTo saw them; the bound stops at the number
    // of clips saved.
    std::size_t i = 0;
    for (int l = 0; l < frame.CmdListsCount; ++l)
        for (ImDrawCmd& command : frame.CmdLists[l]->CmdBuffer)
            if (i < m_OwnClips.size()) command.ClipRect = m_OwnClips[i++];
}

} // namespace qel
