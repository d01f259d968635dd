// The menus and overlays the application draws over a scene or the home
// screen, and their building blocks.
#include "app/AppMenus.h"

#include "app/Application.h"
#include "core/ImGuiCompat.h"
#include "core/UiTheme.h"
#include "render/Renderer2D.h"
#include "render/Renderer3D.h"
#include "render/Shader.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace qel {

namespace {

// Opacity of the black full-screen dim.
constexpr float kDimAlpha = 0.55f;
constexpr float kPanelAlpha = 0.98f;
constexpr float kCornerMargin = 12.0f;  // pixels, not layout units
constexpr float kHintAlpha = 0.35f;
constexpr float kFpsAlpha = 0.4f;
constexpr float kDevAlpha = 0.7f;
constexpr float kGoodFps = 55.0f;
constexpr float kFairFps = 30.0f;
// Lets a stored scale such as 1.249 still match the "Large" entry.
constexpr float kUiScaleMatch = 0.01f;
// Settings controls start at this column, scaled by UiUnit like the other layout units.
constexpr float kSettingsControlX = 190.0f;  // layout units
// The mouse-sensitivity slider's range.
constexpr float kSensitivityMin = 0.2f;
constexpr float kSensitivityMax = 3.0f;
const ImVec4 kDeveloperColor{0.55f, 0.90f, 0.60f, 1.0f};

// Listed under "Anywhere" in the how-to-play panel.
constexpr const char* kAnywhereKeys =
    "Esc  -  pause menu / back\nF11  -  fullscreen\nF12  -  save a screenshot\nF1   -  developer tools";

// A vertical gap scaled by UiUnit, so it follows the interface size.
void Space(float units) { ImGui::Dummy(ImVec2(0.0f, units * UiUnit())); }

// Two buttons side by side share the content width.
ImVec2 HalfRowButtonSize(float heightUnits)
{
    // Each button gets half of what is left after one item spacing. With 400 available and spacing
    // 8, each is 196, and 196 + 8 + 196 = 400.
    const float width = (ImGui::GetContentRegionAvail().x - ImGui::GetStyle().ItemSpacing.x) * 0.5f;
    return ImVec2(width, heightUnits * UiUnit());
}

ImVec2 FullRowButtonSize(float heightUnits)
{
    return ImVec2(ImGui::GetContentRegionAvail().x, heightUnits * UiUnit());
}

// Label aligned with the controls; the control that follows fills the row
// from a fixed column.
void SettingsRow(const char* label)
{
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted(label);
    // Every row starts its control at the same x, so controls line up whatever the label length.
    ImGui::SameLine(kSettingsControlX * UiUnit());
    // -FLT_MIN makes the next control stretch to the window's right edge.
    ImGui::SetNextItemWidth(-FLT_MIN);
}

void SceneHelp(const Scene& scene, ImFont* nameFont)
{
    // The font is pushed only when given, and popped under the same check, so pushes and pops stay
    // paired.
    if (nameFont) ImGui::PushFont(nameFont);
    ImGui::PushStyleColor(ImGuiCol_Text, AccentColor(scene.GetAccentColor()));
    ImGui::TextUnformatted(scene.GetName());
    ImGui::PopStyleColor();
    if (nameFont) ImGui::PopFont();
    ImGui::TextUnformatted(scene.GetHowToPlayText());
    Space(4.0f);
}

} // namespace

// Keeps Begin's result. The destructor calls End regardless, because Dear ImGui needs End after
// every Begin, even a collapsed one.
ScopedWindow::ScopedWindow(const char* name, ImGuiWindowFlags flags) : m_Open(ImGui::Begin(name, nullptr, flags)) {}

ScopedWindow::~ScopedWindow() { ImGui::End(); }

void DrawDim()
{
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    ImGui::SetNextWindowPos(viewport->Pos);
    ImGui::SetNextWindowSize(viewport->Size);
    ImGui::SetNextWindowBgAlpha(kDimAlpha);
    // This colour stays pushed across the dim window's Begin and End, and is popped only after the
    // scope closes.
    ImGui::PushStyleColor(ImGuiCol_WindowBg, ImVec4(0.0f, 0.0f, 0.0f, 1.0f));
    {
        // An empty window covering the viewport. NoInputs lets clicks reach the windows beneath
        // it.
        const ScopedWindow dim("##dim", ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings |
                                            ImGuiWindowFlags_NoFocusOnAppearing | ImGuiWindowFlags_NoInputs);
    }
    ImGui::PopStyleColor();
}

ScopedWindow BeginModalPanel(const char* name, float widthUnits)
{
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    const ImVec2 centre(viewport->WorkPos.x + viewport->WorkSize.x * 0.5f,
                        viewport->WorkPos.y + viewport->WorkSize.y * 0.5f);
    // Pivot (0.5, 0.5) puts the window's centre on the work area's centre.
    ImGui::SetNextWindowPos(centre, ImGuiCond_Always, ImVec2(0.5f, 0.5f));
    ImGui::SetNextWindowSize(ImVec2(widthUnits * UiUnit(), 0.0f));  // height 0: automatic
    ImGui::SetNextWindowBgAlpha(kPanelAlpha);
    // Taking focus while a popup of the panel (a combo's list) is open would
    // close that popup the frame after it opened.
    if (!ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId | ImGuiPopupFlags_AnyPopupLevel))
        ImGui::SetNextWindowFocus();
    // Returned by value although copying is deleted. C++17 guaranteed elision builds the object in
    // the caller, so End runs exactly once.
    return ScopedWindow(name, ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                                  ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoCollapse |
                                  ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoSavedSettings);
}

void PlaceNextWindowAtCorner(Corner corner)
{
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    // Both corners are on the right. Only the vertical placement and pivot change.
    const bool bottom = corner == Corner::BottomRight;
    const ImVec2 pos(viewport->WorkPos.x + viewport->WorkSize.x - kCornerMargin,
                     bottom ? viewport->WorkPos.y + viewport->WorkSize.y - kCornerMargin
                            : viewport->WorkPos.y + kCornerMargin);
    // The pivot places the window's top-right or bottom-right corner on the point, 12 pixels in
    // from the edges.
    ImGui::SetNextWindowPos(pos, ImGuiCond_Always, ImVec2(1.0f, bottom ? 1.0f : 0.0f));
}

ScopedWindow BeginCornerWindow(const char* name, Corner corner, float backgroundAlpha)
{
    PlaceNextWindowAtCorner(corner);
    ImGui::SetNextWindowBgAlpha(backgroundAlpha);
    return ScopedWindow(name, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_AlwaysAutoResize |
                                  ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoFocusOnAppearing |
                                  ImGuiWindowFlags_NoInputs);
}

void TextCentered(const char* text, const ImVec4& color, ImFont* font)
{
    if (font) ImGui::PushFont(font);
    const float width = ImGui::CalcTextSize(text).x;
    // Text wider than the window starts at the left edge instead of a negative x.
    ImGui::SetCursorPosX(std::max((ImGui::GetWindowWidth() - width) * 0.5f, 0.0f));
    ImGui::PushStyleColor(ImGuiCol_Text, color);
    ImGui::TextUnformatted(text);
    ImGui::PopStyleColor();
    if (font) ImGui::PopFont();
}

ImVec4 FpsColor(float fps)
{
    if (fps >= kGoodFps) return ImVec4(0.45f, 0.93f, 0.85f, 1.0f);
    if (fps >= kFairFps) return ImVec4(1.0f, 0.82f, 0.45f, 1.0f);
    return ImVec4(1.0f, 0.45f, 0.42f, 1.0f);
}

int UiScaleChoice(float uiScale)
{
    // The first entry within tolerance wins.
    for (std::size_t i = 0; i < kUiScaleValues.size(); ++i)
        if (std::fabs(kUiScaleValues[i] - uiScale) <= kUiScaleMatch) return static_cast<int>(i);
    return -1;
}

// ---- The application's overlays -----------------------------------------------

Scene* Application::CurrentScene() const
{
    // A negative currentScene means no scene is loaded.
    return currentScene >= 0 ? scenes[currentScene].get() : nullptr;
}

void Application::DrawPauseOverlay()
{
    // With an overlay open, this draws only the dim.
    if (overlay == Overlay::None) DrawPauseMenu();
    else DrawDim();
}

void Application::DrawPauseMenu()
{
    DrawDim();
    const ScopedWindow panel = BeginModalPanel("##pause", 340.0f);
    // An early return still ends the window through ScopedWindow's destructor.
    if (!panel) return;
    const Scene* scene = CurrentScene();
    TextCentered("PAUSED", kHeadingColor, fonts[2]);
    if (scene) TextCentered(scene->GetName(), kSubtitleColor);
    Space(8.0f);

    const ImVec2 size = FullRowButtonSize(46.0f);
    // Falls back to the default accent when no scene is loaded.
    const std::uint32_t accent = scene ? scene->GetAccentColor() : Scene::kDefaultAccentColor;
    // The larger font wraps only the Resume button and is popped before paused changes.
    if (fonts[1]) ImGui::PushFont(fonts[1]);
    const bool resume = ColoredButton("Resume", AccentColor(accent, 0.75f), size);
    if (fonts[1]) ImGui::PopFont();
    if (resume) paused = false;
    if (ImGui::Button("Restart", size)) RestartScene();
    if (ImGui::Button("How to play", size)) overlay = Overlay::HowToPlay;
    if (ImGui::Button("Settings", size)) overlay = Overlay::Settings;
    // "Main menu" appears only when config.showHome is set.
    if (config.showHome && ImGui::Button("Main menu", size)) GoToMainMenu();
    if (ColoredButton("Quit to desktop", kDangerPauseColor, size)) window->RequestClose();
}

void Application::DrawHowToPlay()
{
    const Scene* scene = CurrentScene();
    // Dims only over the home screen. Over a scene, DrawPauseOverlay draws the dim whenever an
    // overlay is open.
    if (!scene) DrawDim();
    const ScopedWindow panel = BeginModalPanel("##help", 560.0f);
    if (!panel) return;
    TextCentered("HOW TO PLAY", kHeadingColor, fonts[2]);
    // A wrap position of 0 wraps the text at the window's right edge.
    ImGui::PushTextWrapPos(0.0f);
    if (scene) {
        SceneHelp(*scene, fonts[1]);
    } else {
        // With no scene, the help of every scene is listed.
        for (const auto& s : scenes) SceneHelp(*s, fonts[1]);
    }
    compat::SeparatorText("Anywhere");
    ImGui::TextUnformatted(kAnywhereKeys);
    ImGui::PopTextWrapPos();
    Space(6.0f);
    if (ColoredButton("Got it", kConfirmColor, FullRowButtonSize(42.0f))) overlay = Overlay::None;
}

void Application::DrawQuitConfirm()
{
    DrawDim();
    const ScopedWindow panel = BeginModalPanel("##quit", 380.0f);
    if (!panel) return;
    TextCentered("Quit the game?", ImGui::GetStyleColorVec4(ImGuiCol_Text), fonts[1]);
    Space(6.0f);
    const ImVec2 size = HalfRowButtonSize(44.0f);
    if (ImGui::Button("Cancel", size)) overlay = Overlay::None;
    ImGui::SameLine();
    if (ColoredButton("Quit", kDangerQuitColor, size)) window->RequestClose();
}

void Application::DrawSettings()
{
    Scene* scene = CurrentScene();
    if (!scene) DrawDim();
    const ScopedWindow panel = BeginModalPanel("##settings", 520.0f);
    if (!panel) return;
    TextCentered("SETTINGS", kHeadingColor, fonts[2]);
    Space(4.0f);

    // Collects display, control and extras changes into a single ApplyDisplaySettings call per
    // frame. Volume changes are tracked apart and go only to ApplySoundSettings.
    bool changed = false;
    compat::SeparatorText("Display");
    SettingsRow("Fullscreen (F11)");
    changed |= ImGui::Checkbox("##fs", &settings.fullscreen);
    SettingsRow("VSync");
    changed |= ImGui::Checkbox("##vsync", &settings.vsync);
    SettingsRow("Interface size");
    const int choice = UiScaleChoice(settings.uiScale);
    // A scale that matches no entry gives choice -1. The combo then shows "Normal", but no entry
    // is marked selected.
    if (ImGui::BeginCombo("##ui", kUiScaleNames[choice >= 0 ? choice : kNormalUiScaleChoice])) {
        for (std::size_t i = 0; i < kUiScaleNames.size(); ++i) {
            if (ImGui::Selectable(kUiScaleNames[i], static_cast<int>(i) == choice)) {
                settings.uiScale = kUiScaleValues[i];  // the fonts follow next frame
                changed = true;
            }
        }
        ImGui::EndCombo();
    }

    compat::SeparatorText("Graphics");
    // RadioButton also returns true when the current choice is clicked again. Comparing the values
    // keeps OnQualityChanged for real changes.
    const std::int32_t qualityBefore = settings.quality;
    SettingsRow("Quality");
    changed |= ImGui::RadioButton("Low", &settings.quality, 0);
    ImGui::SameLine();
    changed |= ImGui::RadioButton("Medium", &settings.quality, 1);
    ImGui::SameLine();
    changed |= ImGui::RadioButton("High", &settings.quality, 2);
    // The scene is told only when one is loaded.
    if (settings.quality != qualityBefore && scene) scene->OnQualityChanged();
    ImGui::TextDisabled("Lower quality = less grass, faster on older PCs.");

    compat::SeparatorText("Controls");
    SettingsRow("Mouse sensitivity");
    // Typed values are clamped too; a larger value read from the file stays
    // until the slider is moved.
    changed |= ImGui::SliderFloat("##sens", &settings.mouseSensitivity, kSensitivityMin, kSensitivityMax, "%.1fx",
                                  ImGuiSliderFlags_AlwaysClamp);
    // For players who cannot bear a shaking view.
    SettingsRow("Camera shake");
    changed |= ImGui::Checkbox("##shake", &settings.cameraShake);

    compat::SeparatorText("Sound");
    bool soundChanged = false;
    SettingsRow("Music volume");
    soundChanged |=
        ImGui::SliderFloat("##music", &settings.musicVolume, 0.0f, 1.0f, "%.2f", ImGuiSliderFlags_AlwaysClamp);
    SettingsRow("Effects volume");
    soundChanged |=
        ImGui::SliderFloat("##effects", &settings.effectsVolume, 0.0f, 1.0f, "%.2f", ImGuiSliderFlags_AlwaysClamp);
    if (soundChanged) ApplySoundSettings();

    compat::SeparatorText("Extras");
    SettingsRow("Show FPS");
    changed |= ImGui::Checkbox("##fps", &settings.showFps);
    if (config.showMenus) {
        SettingsRow("Developer tools (F1)");
        changed |= ImGui::Checkbox("##dev", &settings.devTools);
        ImGui::TextDisabled("Developer tools show tweak panels for grass, wind, sky...");
    } else {
        SettingsRow("Welcome tips");
        changed |= ImGui::Checkbox("##welcome", &settings.showWelcome);
    }
    if (changed) ApplyDisplaySettings();

    Space(6.0f);
    const ImVec2 size = HalfRowButtonSize(42.0f);
    // The old quality is saved before the defaults replace it. Display and sound are both
    // reapplied, and the scene is told only if quality changed.
    if (ImGui::Button("Reset to defaults", size)) {
        const std::int32_t qualityBeforeReset = settings.quality;
        settings = AppSettings();
        ApplyDisplaySettings();
        ApplySoundSettings();
        if (qualityBeforeReset != settings.quality && scene) scene->OnQualityChanged();
    }
    ImGui::SameLine();
    if (ColoredButton("Done", kConfirmColor, size)) overlay = Overlay::None;
}

void Application::DrawMenuHint()
{
    // Drawn only when the window is open; the destructor ends it either way.
    const ScopedWindow hint = BeginCornerWindow("##hint", Corner::BottomRight, kHintAlpha);
    if (hint) ImGui::TextDisabled("Esc  menu");
}

void Application::DrawFpsCounter()
{
    const ScopedWindow counter = BeginCornerWindow("##fps", Corner::TopRight, kFpsAlpha);
    if (!counter) return;
    // The Showcase variant shows a plain FPS count, without colour or frame time.
    if (config.variant == AppVariant::Showcase) {
        ImGui::Text("%.0f FPS", fps);
        return;
    }
    ImGui::TextColored(FpsColor(fps), "%.0f FPS", fps);
    ImGui::SameLine();
    ImGui::TextDisabled("%.1f ms", frameMs);
}

void Application::DrawDeveloperOverlay()
{
    // Sits in the same top-right spot as the FPS counter. Unlike a corner window it takes input,
    // so its buttons can be clicked.
    PlaceNextWindowAtCorner(Corner::TopRight);
    ImGui::SetNextWindowBgAlpha(kDevAlpha);
    const ScopedWindow dev("##dev", ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                                        ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoCollapse |
                                        ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoSavedSettings |
                                        ImGuiWindowFlags_NoFocusOnAppearing);
    if (!dev) return;
    ImGui::TextColored(kDeveloperColor, "DEVELOPER");
    ImGui::Text("%.0f FPS  (%.2f ms)", fps, frameMs);
    const Renderer2D::Stats& stats2d = Renderer2D::GetStats();
    const Renderer3D::Stats& stats3d = Renderer3D::GetStats();
    // Stats as Renderer2D and Renderer3D report them.
    ImGui::TextDisabled("2D: %u draws, %u quads", stats2d.drawCalls, stats2d.quadCount);
    ImGui::TextDisabled("3D: %u draws, %u meshes", stats3d.drawCalls, stats3d.meshes);
    if (ImGui::SmallButton("Reload shaders (F5)")) Shader::ReloadAll();
    ImGui::SameLine();
    if (ImGui::SmallButton("Screenshot (F12)")) RequestNumberedScreenshot();
}

} // namespace qel
