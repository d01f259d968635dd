// Where Dear ImGui's frame differs from the frame before it: the rectangle
// of the window's framebuffer outside which a whole redraw would give every
// pixel its old value, and the clip rectangles that limit a redraw to it.
#pragma once

#include <imgui.h>

#include <cstdint>
#include <vector>

namespace qel {

// Framebuffer pixels [x0, x1) x [y0, y1), GL's way up: row 0 at the bottom.
struct PixelRect
{
    int x0 = 0;
    int y0 = 0;
    int x1 = 0;
    int y1 = 0;

    bool Empty() const { return x1 <= x0 || y1 <= y0; }
    std::int64_t Area() const { return Empty() ? 0 : std::int64_t(x1 - x0) * (y1 - y0); }
    bool operator==(const PixelRect& o) const { return x0 == o.x0 && y0 == o.y0 && x1 == o.x1 && y1 == o.y1; }
};

// A triangle of a draw list as drawn: its corners looked up, its command.
struct DrawnTriangle
{
    ImDrawVert corners[3];
    const ImDrawCmd* command;
};

class UiDamage
{
public:
    // Compares the frame with the one tracked before and keeps it for the
    // next call. Empty when no pixel can differ; the whole framebuffer for
    // the first frame, after Forget, and for a frame of another size, scale
    // or origin, or with a draw callback (whose effect is unknown).
    PixelRect Track(const ImDrawData& frame);
    // The next Track covers the whole framebuffer.
    void Forget();

    // Limits the frame's clip rectangles to `rect` (within the framebuffer)
    // so that the OpenGL backend draws exactly the pixels of `rect` that a
    // whole redraw draws; Restore puts the frame's own rectangles back.
    // Only for a rectangle Track returned for this frame.
    void ClipTo(ImDrawData& frame, const PixelRect& rect);
    void Restore(ImDrawData& frame) const;

private:
    // One draw list as it was drawn.
    struct KeptList
    {
        std::vector<ImDrawVert> vertices;
        std::vector<ImDrawIdx> indices;
        std::vector<ImDrawCmd> commands;
    };

    bool m_Known = false;
    ImVec2 m_Origin{0.0f, 0.0f};
    ImVec2 m_Size{0.0f, 0.0f};
    std::vector<KeptList> m_Lists;
    std::vector<ImVec4> m_OwnClips;
    // A differing pair's triangles; kept so frames reuse their memory.
    std::vector<DrawnTriangle> m_Before;
    std::vector<DrawnTriangle> m_Now;
};

} // namespace qel
