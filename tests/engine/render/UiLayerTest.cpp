// The kept interface layer in the real frame loop (a window with the
// program's four samples): a frame drawn again only where it changed shows
// exactly what drawing the whole frame straight into the window shows.
#include "render/UiLayer.h"

#include "AppHarness.h"
#include "TestSupport.h"
#include "services/Framebuffer.h"

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 400;
constexpr std::int64_t kWholeWindow = std::int64_t(kWidth) * kHeight;
// Frames a change may take to settle: a modal's fade runs a sixth of a
// second, whatever a frame takes.
constexpr int kMaxSettleFrames = 1000;
constexpr int kQuietFrames = 3;
// Levels of a colour channel one sample of four can move.
constexpr int kOneSample = 64;
// The caret's blink timer: on at the start, off past 0.8 s of its 1.2 s.
constexpr float kCaretOn = 0.0f;
constexpr float kCaretOff = 1.0f;

// Shows only the interface a case draws at its current step.
class PanelsScene : public qel::Scene
{
public:
    explicit PanelsScene(std::function<void(int)> draw) : m_Draw(std::move(draw)) {}
    const char* GetName() const override { return "Panels"; }
    bool ShowsOnlyInterface() const override { return layered; }
    void OnUI() override { m_Draw(step); }

    bool layered = true;
    int step = 0;

private:
    std::function<void(int)> m_Draw;
};

void Panel(const char* name, float x, float y, const std::function<void()>& body)
{
    ImGui::SetNextWindowPos(ImVec2(x, y));
    ImGui::SetNextWindowSize(ImVec2(260.0f, 150.0f));
    ImGui::Begin(name, nullptr, ImGuiWindowFlags_NoSavedSettings);
    body();
    ImGui::End();
}

void TwoPanels(const std::function<void()>& firstBody)
{
    Panel("First", 20.0f, 20.0f, firstBody);
    Panel("Second", 340.0f, 200.0f, [] {
        ImGui::Text("Stays as it is");
        ImGui::Button("A button");
    });
}

// A field holding the keyboard, its caret shown or not as the step says
// whatever the frames' real times.
void FocusedField(int step)
{
    if (!ImGui::IsAnyItemActive()) ImGui::SetKeyboardFocusHere();
    if (ImGuiInputTextState* state = ImGui::GetInputTextState(ImGui::GetID("Name")))
        state->CursorAnim = step == 0 ? kCaretOn : kCaretOff;
    ImGuiIO& io = ImGui::GetIO();
    const float frameSeconds = io.DeltaTime;
    io.DeltaTime = 0.0f;
    static char name[64] = "Rover";
    ImGui::InputText("Name", name, sizeof name);
    io.DeltaTime = frameSeconds;
}

struct LayerCase
{
    const char* name;
    std::function<void(int)> draw;
    // The most step 1's frame may draw again, in pixels.
    std::int64_t mostDrawn = kWholeWindow;
    std::int64_t leastDrawn = 1;
};

const LayerCase kCases[] = {
    {"CaretBlinks", [](int step) { TwoPanels([step] { FocusedField(step); }); }, 2000},
    {"TextOfOnePanelChanges",
     [](int step) { TwoPanels([step] { ImGui::Text(step == 0 ? "Health 100" : "Health 99"); }); },
     260 * 150},
    {"APanelMoves",
     [](int step) {
         Panel("Mover", 20.0f + 30.0f * static_cast<float>(step), 20.0f, [] { ImGui::Text("On the move"); });
         Panel("Still", 340.0f, 200.0f, [] { ImGui::Text("Still here"); });
     },
     2 * 300 * 160},
    {"APanelAppears",
     [](int step) {
         TwoPanels([] { ImGui::Text("First"); });
         if (step == 1) Panel("Third", 200.0f, 120.0f, [] { ImGui::Text("New"); });
     },
     2 * 300 * 170},
    {"AModalDimsEverything",
     [](int step) {
         TwoPanels([] { ImGui::Text("Behind"); });
         if (step == 1 && !ImGui::IsPopupOpen("Sure?")) ImGui::OpenPopup("Sure?");
         if (ImGui::BeginPopupModal("Sure?", nullptr, ImGuiWindowFlags_AlwaysAutoResize)) {
             ImGui::Text("Really?");
             ImGui::EndPopup();
         }
     },
     // Each frame of the fade dims the whole window: from the second on they
     // go straight into the window, and the layer is drawn whole after.
     std::numeric_limits<std::int64_t>::max(), kWholeWindow},
    {"NothingChanges", [](int) { TwoPanels([] { ImGui::Text("Same"); }); }, 0, 0},
};

void PrintTo(const LayerCase& c, std::ostream* out)
{
    *out << c.name;
}

// Shows a panel with the picture of a target of its own, drawn in the
// step's colour into the same texture.
class PictureScene : public qel::Scene
{
public:
    const char* GetName() const override { return "Picture"; }
    bool ShowsOnlyInterface() const override { return true; }
    void OnRender() override
    {
        m_Target.Resize(kPictureSide, kPictureSide);
        m_Target.Bind();
        glClearColor(step == 0 ? 1.0f : 0.0f, step == 0 ? 0.0f : 1.0f, 0.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        m_Target.Resolve();
        qel::Framebuffer::Unbind(kWidth, kHeight);
    }
    void OnUI() override
    {
        Panel("Picture", 20.0f, 20.0f, [this] {
            const auto id = static_cast<std::uintptr_t>(m_Target.ResolveTexture());
            ImGui::Image(reinterpret_cast<ImTextureID>(id), ImVec2(kPictureSide, kPictureSide));
        });
    }

    static constexpr int kPictureSide = 64;
    int step = 0;

private:
    qel::Framebuffer m_Target{0};
};

class UiLayerFrames : public ::testing::TestWithParam<LayerCase>
{
protected:
    // One frame, its picture read before the swap.
    qel::test::Image Frame(const std::string& shot)
    {
        m_Harness.App().RequestScreenshot((m_Harness.Dir() / shot).string());
        m_Harness.App().RunFrame();
        return qel::test::LoadPng(m_Harness.Dir() / shot);
    }

    // The application on its window, showing `scene` alone.
    template <typename SceneType>
    SceneType& Show(std::unique_ptr<SceneType> scene)
    {
        qel::AppConfig config;
        config.showHome = false;
        config.showMenus = false;
        config.width = kWidth;
        config.height = kHeight;
        m_Harness.Start(config, {});
        SceneType& shown = *scene;
        m_Harness.Add(std::move(scene));
        m_Harness.App().PlayScene(0);
        return shown;
    }

    // Frames until a few in a row draw nothing (a popup shows a frame after
    // it opens); the pixels they drew.
    std::int64_t Settle()
    {
        std::int64_t drawn = 0;
        for (int i = 0, quiet = 0; i < kMaxSettleFrames && quiet < kQuietFrames; ++i) {
            m_Harness.App().RunFrame();
            const std::int64_t pixels = m_Harness.App().uiLayer->LastDrawnPixels();
            quiet = pixels == 0 ? quiet + 1 : 0;
            drawn += pixels;
        }
        return drawn;
    }

    qel::test::AppHarness m_Harness;
};

TEST_P(UiLayerFrames, AFrameDrawnAgainWhereItChangedEqualsTheWholeFrame)
{
    const LayerCase& c = GetParam();
    PanelsScene& scene = Show(std::make_unique<PanelsScene>(c.draw));
    qel::Application& app = m_Harness.App();
    Settle();
    ASSERT_TRUE(app.uiLayer) << "a scene that shows only the interface draws through the layer";

    // The change, and the frames popups, sizes and fades take to settle.
    scene.step = 1;
    const std::int64_t drawn = Settle();
    const qel::test::Image partly = Frame("partly.png");
    ASSERT_EQ(app.uiLayer->LastDrawnPixels(), 0) << "the interface settled";
    EXPECT_LE(drawn, c.mostDrawn);
    EXPECT_GE(drawn, c.leastDrawn);

    // The same frame drawn whole into the window, as without the layer.
    scene.layered = false;
    const qel::test::Image straight = Frame("straight.png");
    // Back on the layer after the window showed something else: all of it.
    scene.layered = true;
    const qel::test::Image whole = Frame("whole.png");
    EXPECT_EQ(app.uiLayer->LastDrawnPixels(), kWholeWindow);

    ASSERT_EQ(partly.width, kWidth);
    EXPECT_EQ(qel::test::CountDifferentPixels(partly, whole, 0), 0);
    // The window's samples lie elsewhere in its own framebuffer than in the
    // layer's (llvmpipe draws the window upside down): a few edge pixels'
    // coverage may differ by a sample.
    EXPECT_EQ(qel::test::CountDifferentPixels(whole, straight, kOneSample), 0);
    EXPECT_LT(qel::test::CountDifferentPixels(whole, straight, 0), kWholeWindow / 200);
}

TEST_F(UiLayerFrames, APictureDrawnAgainIntoTheSameTextureShows)
{
    PictureScene& scene = Show(std::make_unique<PictureScene>());
    const auto pictureMean = [](const qel::test::Image& shot) {
        // The panel's content starts below its title bar.
        return shot.Mean(52, 72, PictureScene::kPictureSide / 4, PictureScene::kPictureSide / 4);
    };
    const std::vector<double> red = pictureMean(Frame("red.png"));
    EXPECT_GT(red[0], 200.0);
    scene.step = 1;
    const std::vector<double> green = pictureMean(Frame("green.png"));
    EXPECT_GT(green[1], 200.0);
    EXPECT_LT(green[0], 50.0);
}

INSTANTIATE_TEST_SUITE_P(Kinds, UiLayerFrames, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<LayerCase>& info) { return std::string(info.param.name); });

} // namespace
