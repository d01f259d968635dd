// "Divavu Dodiv": sprite spawning, motion, drawing and the "##storm" panel.
#include "StressScene.h"

#include "app/Application.h"
#include "app/AppMenus.h"
#include "render/Renderer2D.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>

namespace qel::showcase {

namespace {

// Units per second squared in the 2D camera's world units.
constexpr float kGravity = 9.0f;
constexpr float kFloorBounce = 0.98f;
// An upward kick is added at every floor bounce, so bounces do not die out. A fall at 4 units/s
// leaves at 4 × 0.98 + 2 = 5.92 units/s.
constexpr float kFloorKick = 2.0f;  // upwards speed added at every floor bounce
constexpr int kSpriteTextureSize = 16;

struct CheckerSpec
{
    int cells;
    glm::vec4 odd;
    glm::vec4 even;
};

// Three textures, one per textureIndex 0..2; each adds more checker cells than the one before.
const CheckerSpec kSpriteTextures[] = {
    {2, {1.0f, 1.0f, 1.0f, 1.0f}, {0.6f, 0.6f, 0.6f, 1.0f}},
    {4, {1.0f, 0.9f, 0.6f, 1.0f}, {0.9f, 0.5f, 0.3f, 1.0f}},
    {8, {0.6f, 1.0f, 0.8f, 1.0f}, {0.3f, 0.6f, 0.9f, 1.0f}},
};

} // namespace

// ---- Scene -------------------------------------------------------------------

StressScene::StressScene() { camera.zoom = kZoom; }

const char* StressScene::GetName() const { return "Divavu Dodiv"; }

const char* StressScene::GetDescription() const
{
    return "Tech demo. Tens of thousands of bouncing sprites drawn in a handful of draw calls - see how far your PC "
           "can go.";
}

const char* StressScene::GetHowToPlayText() const
{
    return "Drag the slider to change how many sprites bounce around.\nPress Respawn to throw them all back in the air.";
}

std::uint32_t StressScene::GetAccentColor() const { return 0x4A90E2; }

void StressScene::OnEnter()
{
    // Textures are made on the first enter only; later enters reuse them.
    if (textures.empty()) {
        for (const CheckerSpec& spec : kSpriteTextures)
            textures.push_back(Texture::Checkerboard(kSpriteTextureSize, spec.cells, spec.odd, spec.even,
                                                     TextureOptions{true, true, false}));
    }
    // rng is not reseeded, so each enter starts a fresh set of sprites that differs from the
    // previous one.
    sprites.clear();
    Respawn();
}

void StressScene::Respawn()
{
    // A typed value may lie outside the slider's range.
    spriteCount = std::clamp(spriteCount, kMinSprites, kMaxSprites);
    const std::size_t wanted = static_cast<std::size_t>(spriteCount);
    // Shrinking keeps the first sprites. Growing keeps the existing ones in motion and only
    // appends new ones.
    if (wanted < sprites.size()) sprites.resize(wanted);
    sprites.reserve(wanted);
    while (sprites.size() < wanted) {
        StormSprite s;
        // g blends the tint from blue (0.4, 0.7, 1.0) towards orange (1.0, 0.6, 0.4).
        const float g = rng.NextFloat();
        s.color = glm::vec4(0.4f + 0.6f * g, 0.7f - 0.1f * g, 1.0f - 0.6f * g, 1.0f);
        s.position.x = rng.Range(-15.0f, 15.0f);
        s.position.y = rng.Range(-5.0f, 9.0f);
        s.velocity.x = rng.Range(-4.0f, 4.0f);
        s.velocity.y = rng.Range(-2.0f, 6.0f);
        s.size = rng.Range(0.08f, 0.3f);
        s.rotation = rng.Range(0.0f, 6.28f);
        s.spin = rng.Range(-4.0f, 4.0f);
        // The index stays within 0..2, and OnRender uses it to pick from textures.
        s.textureIndex = static_cast<int>(rng.Next() % 3u);
        // About three sprites in ten become plain discs.
        s.disc = rng.NextFloat() < 0.3f;
        sprites.push_back(s);
    }
}

float StressScene::Aspect() const { return app ? app->window->GetAspectRatio() : 16.0f / 9.0f; }

void StressScene::OnUpdate(float dt) { Step(dt, Aspect()); }

void StressScene::Step(float dt, float aspect)
{
    // The walls follow the aspect ratio: at 16:9 the half width is 16 and the half height is 9.
    const float hw = aspect * kZoom / 2.0f;
    const float hh = kZoom / 2.0f;
    for (StormSprite& s : sprites) {
        s.velocity.y -= kGravity * dt;
        s.position += s.velocity * dt;
        s.rotation += s.spin * dt;
        // The side walls reflect without loss. Taking the absolute value keeps a sprite that is
        // already heading inward going that way.
        if (s.position.x < -hw) {
            s.position.x = -hw;
            s.velocity.x = std::abs(s.velocity.x);
        }
        if (s.position.x > hw) {
            s.position.x = hw;
            s.velocity.x = -std::abs(s.velocity.x);
        }
        // There is only a floor and no ceiling; sprites may rise above the view and fall back.
        if (s.position.y < -hh) {
            s.position.y = -hh;
            s.velocity.y = std::abs(s.velocity.y) * kFloorBounce + kFloorKick;
        }
    }
}

void StressScene::OnRender()
{
    // The same Aspect() as in OnUpdate, so the walls of Step coincide with the visible edges.
    Renderer2D::BeginScene(camera.ViewProjection(Aspect()));
    for (const StormSprite& s : sprites) {
        if (s.disc) Renderer2D::DrawCircle(s.position, s.size * 0.5f, s.color);
        else
            Renderer2D::DrawRotatedQuad(s.position, glm::vec2(s.size), s.rotation, textures[s.textureIndex].get(),
                                        s.color, 1.0f);
    }
    Renderer2D::EndScene();
}

void StressScene::OnUI()
{
    ImGui::SetNextWindowPos(ImVec2(14.0f, 14.0f), ImGuiCond_Always, ImVec2(0.0f, 0.0f));
    ImGui::SetNextWindowBgAlpha(0.8f);
    const ScopedWindow panel("##storm", ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize |
                                            ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoCollapse |
                                            ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoSavedSettings);
    if (!panel) return;
    ImGui::PushFont(app->fonts[1]);
    ImGui::Text("%.0f FPS", app->fps);
    ImGui::PopFont();
    ImGui::SetNextItemWidth(260.0f);
    // AlwaysClamp keeps dragged values in range. A change resizes the list without disturbing the
    // sprites already flying.
    if (ImGui::SliderInt("Sprites", &spriteCount, kMinSprites, kMaxSprites, "%d",
                         ImGuiSliderFlags_Logarithmic | ImGuiSliderFlags_AlwaysClamp))
        Respawn();
    // Clearing first makes Respawn recreate every sprite, not just the missing ones.
    if (ImGui::Button("Respawn", ImVec2(120.0f, 0.0f))) {
        sprites.clear();
        Respawn();
    }
    const Renderer2D::Stats& stats = Renderer2D::GetStats();
    // The counts come from the 2D renderer's own statistics, not from the size of sprites.
    ImGui::TextDisabled("%u sprites in %u draw calls", stats.quadCount, stats.drawCalls);
}

} // namespace qel::showcase
