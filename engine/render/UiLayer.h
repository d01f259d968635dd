// The interface's kept picture, for a window that shows nothing but Dear
// ImGui's frame (the editor draws its level into a target of its own): the
// frame is drawn into a target the layer keeps, with the window's samples,
// again only where it changed since the frame before, and the whole target
// is copied into the window's framebuffer, samples and all. The window shows
// what drawing the frame there directly shows. While every frame changes
// everything, frames are drawn straight into the window instead.
#pragma once

#include "render/GlObject.h"
#include "render/UiDamage.h"

#include <imgui.h>

#include <cstdint>

namespace qel {

class UiLayer
{
public:
    // `clearColor`: the window's colour where the interface draws nothing.
    explicit UiLayer(const ImVec4& clearColor) : m_Clear(clearColor) {}

    // Draws the frame into the layer where it may have changed and copies
    // the layer into framebuffer 0, or draws it straight into framebuffer 0
    // after a frame that changed everything too. The frame's clip
    // rectangles are its own again on return.
    void Draw(ImDrawData& frame);
    // The next Draw draws everything: the window showed something else.
    void Forget() { m_Damage.Forget(); }
    // Framebuffer pixels the last Draw drew again.
    std::int64_t LastDrawnPixels() const { return m_LastDrawn; }

private:
    void Build(int width, int height);

    GlFramebuffer m_Target;
    GlRenderbuffer m_Color;
    int m_Width = 0;
    int m_Height = 0;
    UiDamage m_Damage;
    std::uint64_t m_TextureChanges = 0;
    ImVec4 m_Clear;
    std::int64_t m_LastDrawn = 0;
    // The last frame changed everything; the layer holds an older frame
    // than the window.
    bool m_ChangedWhole = false;
    bool m_LayerBehind = false;
};

} // namespace qel
