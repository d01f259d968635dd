// Drawing Dear ImGui's frame into the kept layer and copying it to the window.
#include "render/UiLayer.h"

#include "core/Log.h"
#include "render/TextureChanges.h"

#include <imgui_impl_opengl3.h>

namespace qel {

void UiLayer::Build(int width, int height)
{
    // Framebuffer 0's samples: the copy keeps them, so the swap resolves
    // the same samples a direct draw leaves.
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    GLint samples = 0;
    glGetIntegerv(GL_SAMPLES, &samples);
    m_Color = GlRenderbuffer::Create();
    glBindRenderbuffer(GL_RENDERBUFFER, m_Color.Get());
    glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_RGBA8, width, height);
    m_Target = GlFramebuffer::Create();
    glBindFramebuffer(GL_FRAMEBUFFER, m_Target.Get());
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, m_Color.Get());
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) LogError("Interface layer is incomplete");
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    m_Width = width;
    m_Height = height;
    m_Damage.Forget();
}

void UiLayer::Draw(ImDrawData& frame)
{
    const int width = static_cast<int>(frame.DisplaySize.x * frame.FramebufferScale.x);
    const int height = static_cast<int>(frame.DisplaySize.y * frame.FramebufferScale.y);
    m_LastDrawn = 0;
    if (width <= 0 || height <= 0) return;  // a minimized window shows nothing
    if (!m_Target || width != m_Width || height != m_Height) Build(width, height);
    const std::uint64_t textureChanges = TextureChangeCount();
    if (textureChanges != m_TextureChanges) m_Damage.Forget();
    m_TextureChanges = textureChanges;

    const PixelRect whole{0, 0, width, height};
    PixelRect rect = m_Damage.Track(frame);
    const bool changedWhole = rect == whole;
    if (changedWhole && m_ChangedWhole) {
        // Everything changes frame after frame (Play, a camera move): the
        // copy would only add to each frame, so it is drawn straight into
        // the window, and into the layer again once changes become local.
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glClearColor(m_Clear.x, m_Clear.y, m_Clear.z, m_Clear.w);
        glClear(GL_COLOR_BUFFER_BIT);
        ImGui_ImplOpenGL3_RenderDrawData(&frame);
        m_LayerBehind = true;
        m_LastDrawn = whole.Area();
        return;
    }
    m_ChangedWhole = changedWhole;
    if (m_LayerBehind) rect = whole;
    m_LayerBehind = false;
    m_LastDrawn = rect.Area();
    glBindFramebuffer(GL_FRAMEBUFFER, m_Target.Get());
    if (!rect.Empty()) {
        glEnable(GL_SCISSOR_TEST);
        glScissor(rect.x0, rect.y0, rect.x1 - rect.x0, rect.y1 - rect.y0);
        glClearColor(m_Clear.x, m_Clear.y, m_Clear.z, m_Clear.w);
        glClear(GL_COLOR_BUFFER_BIT);
        glDisable(GL_SCISSOR_TEST);
        const bool partly = !(rect == whole);
        if (partly) m_Damage.ClipTo(frame, rect);
        ImGui_ImplOpenGL3_RenderDrawData(&frame);
        if (partly) m_Damage.Restore(frame);
    }
    glBindFramebuffer(GL_READ_FRAMEBUFFER, m_Target.Get());
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    glBlitFramebuffer(0, 0, width, height, 0, 0, width, height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

} // namespace qel
