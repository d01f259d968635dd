// The home screen: the animated background drawn with the 2D renderer and
// the page of scene cards, settings, help and quit buttons over it.
#include "app/HomeScreen.h"

#include "app/AppMenus.h"
#include "app/Application.h"
#include "core/ImGuiCompat.h"
#include "core/UiTheme.h"
#include "render/Camera.h"
#include "render/Renderer2D.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace qel {

namespace {

constexpr int kSkyBands = 40;
constexpr int kHills = 9;
constexpr float kBladesPerUnit = 14.0f;
constexpr float kGroundY = -9.1f;  // blade roots, just below the view

// Card page, in layout units.
constexpr float kPageMargin = 60.0f;
constexpr float kMaxContentWidth = 1180.0f;
constexpr float kCardGap = 20.0f;
constexpr float kMinCardWidth = 300.0f;
constexpr float kCardHeight = 290.0f;
constexpr float kBannerHeight = 74.0f;
constexpr float kCardPadding = 18.0f;
constexpr float kHomeButtonWidth = 170.0f;
constexpr float kHomeButtonHeight = 44.0f;
constexpr float kFooterOffset = 36.0f;
constexpr const char* kEngineVersion = "v0.2";
constexpr int kFooterCapacity = 160;
const ImVec4 kCardNumberColor{1.0f, 1.0f, 1.0f, 0.35f};
const ImVec4 kFooterColor{0.55f, 0.62f, 0.57f, 0.8f};

// std::fmod keeps the sign of x, so this returns values in (-1, 1), not [0, 1); callers take fabs
// where they need a non-negative amount.
float Fract(float x) { return std::fmod(x, 1.0f); }

ImU32 ToU32(const ImVec4& c) { return ImGui::ColorConvertFloat4ToU32(c); }

void DrawSky(float halfWidth)
{
    for (int i = 0; i < kSkyBands; ++i) {
        // c runs from 0 at the bottom band to 1 at the top, stacking bands upward from
        // -kHomeViewHeight/2 and fading from the lighter lower colour to the darker upper one.
        const float c = static_cast<float>(i) / static_cast<float>(kSkyBands - 1);
        const glm::vec4 color((1.0f - c) * 0.07f + c * 0.03f, (1.0f - c) * 0.17f + c * 0.05f,
                              (1.0f - c) * 0.15f + c * 0.09f, 1.0f);
        Renderer2D::DrawQuad(glm::vec2(0.0f, kHomeViewHeight * c - kHomeViewHeight * 0.5f),
                             glm::vec2(2.0f * halfWidth + 1.0f, 0.5f), color);
    }
}

void DrawSunAndHills(float halfWidth)
{
    const glm::vec2 sun(0.62f * halfWidth, 4.95f);
    Renderer2D::DrawGlow(sun, 6.0f, glm::vec4(1.0f, 0.85f, 0.5f, 0.12f));
    Renderer2D::DrawCircle(sun, 1.0f, glm::vec4(1.0f, 0.92f, 0.7f, 0.9f));
    // The hills run from x = -halfWidth (i = 0) to +halfWidth (i = 8) in quarter steps; centres
    // near y = -12 with radius 5.5 put their tops around y = -6.5.
    for (int i = 0; i < kHills; ++i) {
        const float fi = static_cast<float>(i);
        Renderer2D::DrawCircle(glm::vec2(halfWidth * (0.25f * fi - 1.0f), 0.8f * std::sin(1.7f * fi) - 12.0f), 5.5f,
                               glm::vec4(0.05f, 0.12f, 0.09f, 1.0f));
    }
}

// One card: banner, number, name, description and the PLAY button.
void DrawCard(Application& app, int index, const Scene& scene, const HomeCardLayout& layout, float u)
{
    const std::uint32_t accent = scene.GetAccentColor();
    // The ID scope keeps each card's child window and PLAY button distinct, since every card uses
    // the same labels.
    ImGui::PushID(index);
    ImGui::PushStyleColor(ImGuiCol_Border, AccentColor(accent, 0.6f));
    if (compat::BeginBorderedChild("card", ImVec2(layout.cardWidth, layout.cardHeight), ImGuiWindowFlags_NoScrollbar)) {
        const ImVec2 origin = ImGui::GetWindowPos();
        const ImU32 bannerLeft = ToU32(AccentColor(accent, 0.85f));
        const ImU32 bannerRight = ToU32(AccentColor(accent, 0.35f));
        // Corners are given upper-left, upper-right, lower-right, lower-left, so the banner fades
        // from the strong accent on the left to the weak one on the right.
        ImGui::GetWindowDrawList()->AddRectFilledMultiColor(
            origin, ImVec2(origin.x + layout.cardWidth, origin.y + kBannerHeight * u), bannerLeft, bannerRight,
            bannerRight, bannerLeft);

        // Each push has the same null check as its pop, so a missing font falls back to the
        // current one without unbalancing the font stack.
        if (app.fonts[2]) ImGui::PushFont(app.fonts[2]);
        ImGui::SetCursorPos(ImVec2(layout.cardWidth - 42.0f * u, 16.0f * u));
        ImGui::TextColored(kCardNumberColor, "%d", index + 1);
        if (app.fonts[2]) ImGui::PopFont();

        if (app.fonts[1]) ImGui::PushFont(app.fonts[1]);
        // Centres the name vertically in the banner, e.g. a 74-unit banner at u = 1 and a 24-pixel
        // font give y = 25.
        ImGui::SetCursorPos(ImVec2(kCardPadding * u, (kBannerHeight * u - ImGui::GetFontSize()) * 0.5f));
        ImGui::TextUnformatted(scene.GetName());
        if (app.fonts[1]) ImGui::PopFont();

        const char* description = scene.GetDescription();
        if (description[0] != '\0') {
            ImGui::SetCursorPos(ImVec2(kCardPadding * u, 88.0f * u));
            ImGui::PushTextWrapPos(layout.cardWidth - kCardPadding * u);
            ImGui::PushStyleColor(ImGuiCol_Text, kSubtitleColor);
            ImGui::TextUnformatted(description);
            ImGui::PopStyleColor();
            ImGui::PopTextWrapPos();
        }

        ImGui::SetCursorPos(ImVec2(kCardPadding * u, 228.0f * u));
        if (app.fonts[1]) ImGui::PushFont(app.fonts[1]);
        const ImVec2 playSize(std::max(layout.cardWidth - 2.0f * kCardPadding * u, 1.0f), 46.0f * u);
        // Sets the request directly; SwitchScenes runs before drawing in RunFrame, so the scene
        // starts on the next frame.
        if (ColoredButton("PLAY", AccentColor(accent, 0.75f), playSize)) app.pendingScene = index;
        if (app.fonts[1]) ImGui::PopFont();
    }
    // EndChild and the colour and ID pops run whether or not the child began, keeping the stacks
    // balanced.
    ImGui::EndChild();
    ImGui::PopStyleColor();
    ImGui::PopID();
}

} // namespace

int GrassBladeCount(float aspect)
{
    const float halfWidth = kHomeViewHeight * 0.5f * aspect;
    // Fourteen blades per unit of visible width, truncated: a width of 20 units gives 280 blades,
    // and a zero or negative aspect gives none.
    const int count = static_cast<int>(2.0f * halfWidth * kBladesPerUnit);
    return std::max(count, 0);
}

GrassBlade ComputeGrassBlade(int j, int count, float halfWidth, float time)
{
    const float fj = static_cast<float>(j);
    // These values look scattered but depend only on j, so a blade keeps its length and shade from
    // frame to frame.
    const float h = Fract(std::sin(12.9898f * fj) * 43758.547f);
    const float r = Fract(std::sin(78.233f * fj) * 12543.123f);
    // Blades sit at the centres of count equal slots across the view, nudged at most 0.05 either
    // way, e.g. j = 0 of 280 at half-width 10 lands near -9.96.
    const float x = ((fj + 0.5f) / static_cast<float>(count)) * 2.0f * halfWidth - halfWidth + 0.05f * h;
    // Length falls in 0.7..2.1 and brightness in 0.55..1.0, because fabs folds the signed
    // fractions into [0, 1).
    const float length = 0.7f + 1.4f * std::fabs(r);
    const float brightness = 0.55f + 0.45f * std::fabs(h);
    // A slow wave travelling across x sways neighbouring blades together, plus a small faster term
    // that differs per blade.
    const float sway = 0.18f * std::sin(1.3f * time + 0.45f * x) + 0.03f * std::sin(3.1f * time + fj);
    GrassBlade blade;
    // The centre lies half a length from the root along the tilted blade, so the root stays at (x,
    // kGroundY) while the tip swings.
    blade.centre = glm::vec2(x + std::sin(sway) * length * 0.5f, std::cos(sway) * length * 0.5f + kGroundY);
    blade.size = glm::vec2(0.07f, length);
    blade.rotation = -sway;
    blade.color = glm::vec4(0.16f * brightness, 0.42f * brightness, 0.20f * brightness, 1.0f);
    return blade;
}

Firefly ComputeFirefly(int n, float halfWidth, float time)
{
    const float k = 1.618f * static_cast<float>(n);
    const float h = std::fmod(0.37f * k, 0.4f);
    // Each firefly rises at h + 0.25, between 0.25 and 0.65 units per second, and wraps from y =
    // 10 back to -10.
    const float y = std::fmod((h + 0.25f) * time + 3.0f * k, 20.0f) - 10.0f;
    const float x = std::fmod(7.77f * k, 2.0f * halfWidth) - halfWidth + 0.6f * std::sin(0.6f * time + k);
    return Firefly{glm::vec2(x, y), 0.45f + 0.45f * std::sin(2.5f * time + 5.0f * k)};
}

HomeCardLayout ComputeHomeCardLayout(float viewWidth, float unit, int sceneCount)
{
    HomeCardLayout layout;
    // Content is the view less the margins, capped at the maximum width and floored at 1 so the
    // divisions below stay positive.
    layout.contentWidth = std::max(std::min(viewWidth - kPageMargin * unit, kMaxContentWidth * unit), 1.0f);
    layout.left = (viewWidth - layout.contentWidth) * 0.5f;
    layout.gap = kCardGap * unit;
    // At unit 1, width 1280 and four scenes: content 1180, left 50, perRow (1180 + 20) / (300 +
    // 20) = 3, card width (1180 - 40) / 3 = 380, and the fourth card starts a second row.
    const int perRow = static_cast<int>((layout.contentWidth + layout.gap) / (kMinCardWidth * unit + layout.gap));
    // At least one column, even with no scenes or a view narrower than one minimum card.
    layout.columns = std::max(std::min(sceneCount, perRow), 1);
    layout.cardWidth = std::max(
        (layout.contentWidth - static_cast<float>(layout.columns - 1) * layout.gap) / static_cast<float>(layout.columns),
        1.0f);
    layout.cardHeight = kCardHeight * unit;
    return layout;
}

void Application::DrawHomeBackground()
{
    const float aspect = window->GetAspectRatio();
    const float halfWidth = kHomeViewHeight * 0.5f * aspect;
    Camera2D camera;
    camera.zoom = kHomeViewHeight;
    // halfWidth comes from the same height and aspect the camera is given, so the sky, hills,
    // grass and fireflies are spread over the view's width.
    Renderer2D::BeginScene(camera.ViewProjection(aspect));
    DrawSky(halfWidth);
    DrawSunAndHills(halfWidth);

    const int blades = GrassBladeCount(aspect);
    for (int j = 0; j < blades; ++j) {
        const GrassBlade blade = ComputeGrassBlade(j, blades, halfWidth, time);
        Renderer2D::DrawRotatedQuad(blade.centre, blade.size, blade.rotation, blade.color);
    }
    for (int n = 0; n < kFireflyCount; ++n) {
        const Firefly fly = ComputeFirefly(n, halfWidth, time);
        Renderer2D::DrawGlow(fly.position, 0.45f, glm::vec4(0.75f, 1.0f, 0.45f, 0.35f * fly.pulse));
        Renderer2D::DrawCircle(fly.position, 0.05f, glm::vec4(0.9f, 1.0f, 0.7f, fly.pulse));
    }
    Renderer2D::EndScene();
}

void Application::DrawHomeMenu()
{
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    const ImVec2 view = viewport->WorkSize;
    ImGui::SetNextWindowPos(viewport->WorkPos);
    ImGui::SetNextWindowSize(view);
    // The page fills the work area without a background, so the home background shows through;
    // NoBringToFrontOnFocus keeps clicks from raising it over the overlay windows.
    const ScopedWindow page("##home", ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize |
                                          ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoScrollbar |
                                          ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoBackground |
                                          ImGuiWindowFlags_NoSavedSettings |
                                          ImGuiWindowFlags_NoBringToFrontOnFocus);
    if (!page) return;
    const float u = UiUnit();

    // The title starts 7% down the view, but never less than 30 units from the top.
    ImGui::SetCursorPosY(std::max(0.07f * view.y, 30.0f * u));
    TextCentered(config.title.c_str(), kHeadingColor, fonts[3]);
    TextCentered(config.subtitle.c_str(), kSubtitleColor, fonts[1]);
    ImGui::Dummy(ImVec2(0.0f, 22.0f * u));

    const HomeCardLayout layout = ComputeHomeCardLayout(view.x, u, static_cast<int>(scenes.size()));
    for (int i = 0; i < static_cast<int>(scenes.size()); ++i) {
        // Column 0 of each row returns to the left edge; the other cards follow the previous one
        // after one gap.
        if (i % layout.columns == 0) ImGui::SetCursorPosX(layout.left);
        else ImGui::SameLine(0.0f, layout.gap);
        DrawCard(*this, i, *scenes[i], layout, u);
    }

    ImGui::Dummy(ImVec2(0.0f, 18.0f * u));
    const ImVec2 buttonSize(kHomeButtonWidth * u, kHomeButtonHeight * u);
    // Centres three buttons and the two spacings between them, e.g. width 1280, u = 1 and spacing
    // 8 give x = (1280 - 526) / 2 = 377.
    ImGui::SetCursorPosX((view.x - (2.0f * ImGui::GetStyle().ItemSpacing.x + 3.0f * buttonSize.x)) * 0.5f);
    if (ImGui::Button("Settings", buttonSize)) overlay = Overlay::Settings;
    ImGui::SameLine();
    if (ImGui::Button("How to play", buttonSize)) overlay = Overlay::HowToPlay;
    ImGui::SameLine();
    // Quit only opens the confirmation overlay; nothing closes here.
    if (ColoredButton("Quit", kDangerPauseColor, buttonSize)) overlay = Overlay::QuitConfirm;

    char footer[kFooterCapacity];
    // snprintf cuts the text to fit the 160-byte buffer and always ends it with a null.
    std::snprintf(footer, sizeof footer,
                  "Qel Engine %s   |   F11 fullscreen   |   Esc pause in game   |   F1 developer tools", kEngineVersion);
    ImGui::SetCursorPosY(view.y - kFooterOffset * u);
    TextCentered(footer, kFooterColor);
}

} // namespace qel
