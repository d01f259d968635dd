// The editor driven by input events that arrive between two frames, as they
// do when frames are slow: taps act once, clicks land where they were
// pressed, the player jumps once; panels stay where the layout put them;
// tab bars stay reachable; typed colours stay within 0..1.
#include "editor/EditorScene.h"

#include "EditorFixture.h"
#include "editor/PropertyRows.h"
#include "gameplay/ConsoleLog.h"

#include <GLFW/glfw3.h>
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_impl_glfw.h>
#include <imgui_internal.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace {

using qel::EditorScene;
using qel::test::FindTab;
using qel::test::ShownTabChild;
using qel::test::TabBarOf;

const ImVec2 kButtonSize{80.0f, 30.0f};

// The editor with a window of its own on top: two buttons side by side and
// a colour row below them.
class InputProbe : public EditorScene
{
public:
    void OnUI() override
    {
        EditorScene::OnUI();
        if (!show) return;
        ImGui::SetNextWindowPos(ImVec2(150.0f, 100.0f));
        ImGui::SetNextWindowSize(ImVec2(400.0f, 120.0f));
        ImGui::Begin("Probe", nullptr, ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoMove);
        windowPos = ImGui::GetWindowPos();
        buttonA = ImGui::GetCursorScreenPos();
        if (ImGui::Button("A", kButtonSize)) ++clicksA;
        ImGui::SameLine();
        buttonB = ImGui::GetCursorScreenPos();
        if (ImGui::Button("B", kButtonSize)) ++clicksB;
        colourRowY = ImGui::GetCursorScreenPos().y;
        qel::editor::ColourRow("Colour", "##probe", colour);
        ImGui::End();
    }

    bool show = false;
    int clicksA = 0;
    int clicksB = 0;
    glm::vec3 colour{0.5f, 0.5f, 0.5f};
    ImVec2 windowPos;
    ImVec2 buttonA;
    ImVec2 buttonB;
    float colourRowY = 0.0f;
};

class EditorInput : public qel::test::EditorFixture
{
protected:
    // The editor on a small level: a floor, a player start on it and a box.
    EditorScene& StartOnFloor(const std::string& size = qel::test::kSmallWindow)
    {
        EditorScene& editor = Start(size);
        editor.world = qel::World();
        qel::Entity* floor = editor.world.CreateEntity("Floor");
        floor->mesh.emplace();
        floor->position = glm::vec3(0.0f, -0.5f, 0.0f);
        floor->scale = glm::vec3(20.0f, 1.0f, 20.0f);
        editor.world.CreateEntity("Start")->playerStart = true;
        qel::Entity* box = editor.world.CreateEntity("Box");
        box->mesh.emplace();
        box->position = glm::vec3(5.0f, 0.5f, 5.0f);
        editor.ResetUndoHistory();
        harness.Frames(1);
        return editor;
    }

    InputProbe& StartProbe()
    {
        auto& probe = static_cast<InputProbe&>(Start(qel::test::kSmallWindow, false, std::make_unique<InputProbe>()));
        probe.world = qel::World();  // quick frames
        probe.ResetUndoHistory();
        probe.show = true;
        harness.Frames(2);
        return probe;
    }
};

// The first object with a mesh: it has the longest Details.
qel::Entity* FirstMeshObject(EditorScene& editor)
{
    for (qel::Entity& e : editor.world.entities)
        if (e.mesh) return &e;
    return nullptr;
}

ImRect WindowRect(const char* name)
{
    const ImGuiWindow* window = ImGui::FindWindowByName(name);
    if (window == nullptr) return ImRect();
    return window->Rect();
}

// A point on the tab's label, clear of the close button a hovered tab shows
// at its right end.
ImVec2 TabLabelPoint(const ImGuiTabBar* bar, const ImGuiTabItem* tab)
{
    return ImVec2(bar->BarRect.Min.x + tab->Offset + 8.0f, bar->BarRect.GetCenter().y);
}

TEST_F(EditorInput, ATapBetweenTwoFramesFiresItsShortcutOnce)
{
    EditorScene& editor = StartOnFloor();
    struct Case
    {
        const char* what;
        std::vector<int> keys;  // pressed in order, released in reverse
        std::function<int()> measure;
        int change;
    };
    const Case cases[] = {
        {"G toggles the grid", {GLFW_KEY_G}, [&] { return editor.showGrid ? 1 : 0; }, -1},
        {"Ctrl+D duplicates", {GLFW_KEY_LEFT_CONTROL, GLFW_KEY_D},
         [&] { return static_cast<int>(editor.world.entities.size()); }, 1},
    };
    ASSERT_NE(FirstMeshObject(editor), nullptr);
    for (const Case& c : cases) {
        editor.selectedId = FirstMeshObject(editor)->id;
        harness.Frames(1);
        const int before = c.measure();
        for (int key : c.keys) harness.Key(key, true);
        for (auto key = c.keys.rbegin(); key != c.keys.rend(); ++key) harness.Key(*key, false);
        harness.Frames(4);
        EXPECT_EQ(c.measure() - before, c.change) << c.what;
    }
}

TEST_F(EditorInput, AClickThenAMoveBeforeTheNextFrameClicksWhereItWasPressed)
{
    InputProbe& probe = StartProbe();
    const ImVec2 a(probe.buttonA.x + 20.0f, probe.buttonA.y + 10.0f);
    const ImVec2 b(probe.buttonB.x + 20.0f, probe.buttonB.y + 10.0f);
    harness.Hover(a.x, a.y + 60.0f);
    const auto at = [](ImVec2 p) { return std::to_string(static_cast<int>(p.x)) + " " + std::to_string(static_cast<int>(p.y)); };
    harness.XInput("mousemove --sync " + at(a) + " mousedown 1 mouseup 1 mousemove --sync " + at(b));
    harness.Frames(4);
    EXPECT_EQ(probe.clicksA, 1);
    EXPECT_EQ(probe.clicksB, 0);
    EXPECT_EQ(ImGui::GetIO().MousePos.x, static_cast<float>(static_cast<int>(b.x)));  // the pointer caught up
}

TEST_F(EditorInput, ATypedValueInAColourFieldIsClampedToOne)
{
    InputProbe& probe = StartProbe();
    // The red field begins at the label column, 7.5 font sizes in.
    const float x = probe.windowPos.x + 7.5f * ImGui::GetFontSize() + 10.0f;
    const float y = probe.colourRowY + 0.5f * ImGui::GetFrameHeight();
    harness.Key(GLFW_KEY_LEFT_CONTROL, true);
    harness.Click(x, y);
    harness.Key(GLFW_KEY_LEFT_CONTROL, false);
    harness.Frames(1);
    ASSERT_TRUE(ImGui::GetIO().WantTextInput);
    harness.Type("10011");
    harness.Frames(1);
    harness.Key(GLFW_KEY_ENTER, true);
    harness.Key(GLFW_KEY_ENTER, false);
    harness.Frames(3);
    EXPECT_FALSE(ImGui::GetIO().WantTextInput);
    EXPECT_EQ(probe.colour.r, 1.0f);
    EXPECT_NEAR(probe.colour.g, 0.5f, 1.0f / 255.0f);  // through the 8-bit fields
}

TEST_F(EditorInput, TheJumpOfATapShorterThanAFrameHappensOnce)
{
    EditorScene& editor = StartOnFloor();
    editor.StartPlay();
    // Until the player stands on the ground.
    for (int i = 0; i < 200 && !editor.play.grounded; ++i) harness.Frames(1);
    ASSERT_TRUE(editor.play.grounded);
    harness.Key(GLFW_KEY_SPACE, true);
    harness.Key(GLFW_KEY_SPACE, false);
    int takeOffs = 0;
    bool wasRising = false;
    for (int i = 0; i < 60; ++i) {
        harness.Frames(1);
        const bool rising = editor.play.verticalSpeed > 0.0f;
        if (rising && !wasRising) ++takeOffs;
        wasRising = rising;
    }
    EXPECT_EQ(takeOffs, 1);
    editor.StopPlay();
}

TEST_F(EditorInput, ADragOnAPanelsBackgroundLeavesItInPlace)
{
    EditorScene& editor = StartOnFloor("1600x900");
    editor.selectedId = 0;  // Details shows only its hint
    harness.Frames(1);
    // Panels whose bottom part is empty: the drag starts there.
    for (const char* panel : {"Outliner", "###DetailsHost"}) {
        SCOPED_TRACE(panel);
        const ImRect before = WindowRect(panel);
        const ImVec2 grab(before.GetCenter().x, before.Max.y - 20.0f);
        harness.Hover(grab.x, grab.y);
        const ImGuiContext& g = *ImGui::GetCurrentContext();
        ASSERT_EQ(g.HoveredId, 0u);
        ASSERT_EQ(g.HoveredWindow->RootWindow, ImGui::FindWindowByName(panel));
        harness.ButtonEvent(GLFW_MOUSE_BUTTON_LEFT, true);
        for (int i = 1; i <= 5; ++i) harness.Hover(grab.x + 30.0f * static_cast<float>(i), grab.y - 20.0f * i);
        harness.ButtonEvent(GLFW_MOUSE_BUTTON_LEFT, false);
        harness.Frames(2);
        const ImRect after = WindowRect(panel);
        EXPECT_EQ(after.Min.x, before.Min.x);
        EXPECT_EQ(after.Min.y, before.Min.y);
        EXPECT_EQ(after.GetWidth(), before.GetWidth());
        EXPECT_EQ(after.GetHeight(), before.GetHeight());
    }
    // The title bar still moves a panel that has one.
    const ImRect outliner = WindowRect("Outliner");
    const ImVec2 title(outliner.Min.x + 60.0f, outliner.Min.y + 0.5f * ImGui::GetFrameHeight());
    harness.Hover(title.x, title.y);
    harness.ButtonEvent(GLFW_MOUSE_BUTTON_LEFT, true);
    harness.Hover(title.x - 40.0f, title.y + 30.0f);
    harness.Hover(title.x - 40.0f, title.y + 30.0f);
    harness.ButtonEvent(GLFW_MOUSE_BUTTON_LEFT, false);
    harness.Frames(2);
    EXPECT_EQ(WindowRect("Outliner").Min.x, outliner.Min.x - 40.0f);
    EXPECT_EQ(WindowRect("Outliner").Min.y, outliner.Min.y + 30.0f);
}

TEST_F(EditorInput, WithDetailsScrolledToItsEndTheWorldSettingsTabIsReachable)
{
    EditorScene& editor = StartOnFloor();
    const qel::Entity* cube = FirstMeshObject(editor);
    ASSERT_NE(cube, nullptr);
    editor.selectedId = cube->id;
    harness.Frames(2);
    const ImRect host = WindowRect("###DetailsHost");
    harness.Hover(host.GetCenter().x, host.GetCenter().y);
    for (int i = 0; i < 20; ++i) {
        ImGui_ImplGlfw_ScrollCallback(harness.App().window->GetHandle(), 0.0, -5.0);
        harness.Frames(1);
    }
    const ImGuiWindow* details = ShownTabChild("###DetailsHost");
    ASSERT_NE(details, nullptr);
    ASSERT_GT(details->ScrollMax.y, 0.0f);
    EXPECT_EQ(details->Scroll.y, details->ScrollMax.y);
    EXPECT_EQ(WindowRect("###DetailsHost").Min.y, host.Min.y);  // the host itself stays

    const ImGuiTabBar* bar = TabBarOf("###DetailsHost");
    const ImGuiTabItem* world = FindTab(bar, "World Settings");
    ASSERT_NE(world, nullptr);
    EXPECT_GE(bar->BarRect.Min.y, host.Min.y);
    const ImGuiID worldId = world->ID;
    // The narrow bar shows the Details tab whole; its arrow brings the next.
    ASSERT_GT(bar->BarRect.Min.x + world->Offset, bar->ScrollingRectMaxX);
    const std::optional<ImRect> arrow = ItemRect(ImGui::FindWindowByName("###DetailsHost"), ImHashStr("##>", 0, bar->ID));
    ASSERT_TRUE(arrow.has_value());
    harness.Click(arrow->GetCenter().x, arrow->GetCenter().y);
    harness.Frames(1);
    EXPECT_EQ(TabBarOf("###DetailsHost")->SelectedTabId, worldId);
    const ImGuiWindow* shown = ShownTabChild("###DetailsHost");
    ASSERT_NE(shown, nullptr);
    EXPECT_NE(shown, details);
    EXPECT_EQ(shown->Scroll.y, 0.0f);  // each tab scrolls on its own
}

TEST_F(EditorInput, ARisingScriptErrorCountBringsTheConsoleForward)
{
    StartOnFloor();
    qel::ClearConsole();
    harness.Frames(1);
    const auto selected = [] {
        const ImGuiTabBar* bar = TabBarOf("###ContentHost");
        const ImGuiTabItem* tab = bar ? ImGui::TabBarFindTabByID(const_cast<ImGuiTabBar*>(bar), bar->SelectedTabId)
                                      : nullptr;
        if (tab == nullptr) return std::string();
        const std::string name = bar->GetTabName(tab);
        return name.substr(0, name.find(' '));
    };
    const auto showContent = [&] {
        const ImGuiTabBar* bar = TabBarOf("###ContentHost");
        const ImVec2 at = TabLabelPoint(bar, FindTab(bar, "Content"));
        harness.Click(at.x, at.y);
        harness.Frames(1);
    };
    showContent();
    ASSERT_EQ(selected(), "Content");
    qel::ConsoleLog(qel::kConsoleError, "first");
    harness.Frames(2);
    EXPECT_EQ(selected(), "Console");

    showContent();
    ASSERT_EQ(selected(), "Content");
    harness.Frames(2);  // the same count keeps the user's choice
    EXPECT_EQ(selected(), "Content");
    qel::ConsoleLog(qel::kConsoleWarning, "only a warning");
    harness.Frames(2);
    EXPECT_EQ(selected(), "Content");
    qel::ConsoleLog(qel::kConsoleError, "second");
    harness.Frames(2);
    EXPECT_EQ(selected(), "Console");
    qel::ClearConsole();
}

} // namespace
