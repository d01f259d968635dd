// The editor driven by input events that arrive between two frames, as they
// do when frames are slow: taps act once, clicks land where they were
// pressed, a flick of the fly camera turns it whole, a double-click is one
// however slow the frames, the player jumps once; panels stay where the
// layout put them; tab bars stay reachable; typed colours stay within 0..1;
// the Outliner draws only the rows in view.
#include "editor/EditorScene.h"

#include "EditorFixture.h"
#include "core/Input.h"
#include "editor/PropertyRows.h"
#include "gameplay/ConsoleLog.h"
#include "world/SceneFile.h"

#include <GLFW/glfw3.h>
#include <glm/common.hpp>
#include <glm/vec2.hpp>
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_impl_glfw.h>
#include <imgui_internal.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace {

using qel::EditorScene;
using qel::test::FindTab;
using qel::test::OutlinerList;
using qel::test::ShownTabChild;
using qel::test::TabBarOf;

const ImVec2 kButtonSize{80.0f, 30.0f};
// Room for several rows in the Outliner and the Content panel.
constexpr const char* kRoomyWindow = "1600x900";

// A double-click as it reaches the editor: the second click `gap` seconds
// after the first, with or without a frame between them, then frames that
// each take `frameSeconds` (0: as quick as they come).
struct DoubleClickCase
{
    const char* what;
    double gap;
    bool frameBetween;
    double frameSeconds;
    bool isDouble;
};

const DoubleClickCase kDoubleClicks[] = {
    {"both clicks queued for half-second frames", 0.0, false, 0.5, true},
    {"the second click after a 0.2 s frame", 0.2, true, 0.5, true},
    {"clicks half a second apart queued for quick frames", 0.5, false, 0.0, false},
};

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

    // Frames that each take `seconds` of the clock (0: their own time).
    void FramesOf(int count, double seconds)
    {
        for (int i = 0; i < count; ++i) {
            glfwSetTime(glfwGetTime() + seconds);
            harness.Frames(1);
        }
    }

    void DoubleClick(ImVec2 at, const DoubleClickCase& c)
    {
        harness.Hover(at.x, at.y);
        const auto click = [&] {
            harness.ButtonEvent(GLFW_MOUSE_BUTTON_LEFT, true);
            harness.ButtonEvent(GLFW_MOUSE_BUTTON_LEFT, false);
        };
        click();
        const double first = glfwGetTime();
        if (c.frameBetween) FramesOf(1, c.gap);
        // The second click `gap` after the first, whatever this machine
        // took over the frame between.
        glfwSetTime(first + c.gap);
        click();
        FramesOf(4, c.frameSeconds);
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

// The centre of the k-th (from 0) of the Outliner's `rows` shown rows.
ImVec2 OutlinerRow(int k, int rows)
{
    const ImGuiWindow* list = OutlinerList();
    const float pitch = (list->ContentSize.y + ImGui::GetStyle().ItemSpacing.y) / static_cast<float>(rows);
    return ImVec2(list->Pos.x + 0.5f * list->Size.x, list->DC.CursorStartPos.y + (static_cast<float>(k) + 0.5f) * pitch);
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
    // The narrow bar shows the Details tab whole, not the next; its arrow brings it.
    ASSERT_GT(bar->BarRect.Min.x + world->Offset + world->Width, bar->ScrollingRectMaxX);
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

TEST_F(EditorInput, AFlickQueuedForOneFrameTurnsTheCameraAsFarAsTheSlowDrag)
{
    EditorScene& editor = StartOnFloor();
    // Whole pixels: the window reports the pointer in whole pixels.
    const glm::vec2 centre = glm::floor(editor.viewportPos + editor.viewportSize * 0.5f);
    const glm::vec2 drag(200.0f, 40.0f);
    constexpr int kSteps = 4;
    // A right press at the centre, the drag in equal moves, the release: the
    // slow drag with frames between them, the flick queued for one frame.
    const auto turn = [&](bool slow) {
        harness.Hover(centre.x, centre.y);
        const glm::vec2 before(editor.camera.yaw, editor.camera.pitch);
        harness.ButtonEvent(GLFW_MOUSE_BUTTON_RIGHT, true);
        if (slow) harness.Frames(2);
        for (int i = 1; i <= kSteps; ++i) {
            const glm::vec2 at = centre + drag * (static_cast<float>(i) / kSteps);
            harness.Move(at.x, at.y);
            if (slow) harness.Frames(1);
        }
        harness.ButtonEvent(GLFW_MOUSE_BUTTON_RIGHT, false);
        harness.Frames(4);
        EXPECT_FALSE(editor.flying);
        EXPECT_FALSE(qel::Input::IsMouseCaptured());
        return glm::vec2(editor.camera.yaw, editor.camera.pitch) - before;
    };
    const float k = 0.12f * harness.App().settings.mouseSensitivity;
    const glm::vec2 slow = turn(true);
    EXPECT_NEAR(slow.x, drag.x * k, 1e-3f);
    EXPECT_NEAR(slow.y, -drag.y * k, 1e-3f);
    const glm::vec2 flick = turn(false);
    EXPECT_NEAR(flick.x, slow.x, 1e-3f);
    EXPECT_NEAR(flick.y, slow.y, 1e-3f);
}

TEST_F(EditorInput, ADoubleClickOnAnOutlinerRowFocusesByTheClicksOwnTimes)
{
    EditorScene& editor = StartOnFloor(kRoomyWindow);
    const qel::Entity* box = qel::test::FindByName(editor.world, "Box");
    ASSERT_NE(box, nullptr);
    const std::uint32_t boxId = box->id;
    const qel::Camera start = editor.camera;
    // Where Focus puts the camera for the box.
    editor.selectedId = boxId;
    editor.FocusSelection();
    const glm::vec3 focused = editor.camera.position;
    ASSERT_NE(focused, start.position);

    for (const DoubleClickCase& c : kDoubleClicks) {
        SCOPED_TRACE(c.what);
        editor.camera = start;
        editor.selectedId = 0;
        harness.Frames(1);
        DoubleClick(OutlinerRow(2, 3), c);
        EXPECT_EQ(editor.selectedId, boxId);
        EXPECT_EQ(editor.camera.position, c.isDouble ? focused : start.position);
    }
}

TEST_F(EditorInput, ADoubleClickOnALevelInTheContentPanelOpensItByTheClicksOwnTimes)
{
    EditorScene& editor = StartOnFloor(kRoomyWindow);
    const std::filesystem::path level = Project() / "Levels" / "Arena.qel";
    ASSERT_TRUE(qel::SaveSceneFile(qel::World(), level.string()));
    editor.RefreshProjectFiles(true);
    // The Content tab of the bottom host, then its Levels tab.
    const ImGuiTabBar* host = TabBarOf("###ContentHost");
    const ImVec2 content = TabLabelPoint(host, FindTab(host, "Content"));
    harness.Click(content.x, content.y);
    ImGuiWindow* panel = ShownTabChild("###ContentHost");
    ASSERT_NE(panel, nullptr);
    const ImGuiTabBar* tabs = GImGui->TabBars.GetByKey(panel->GetID("##contenttabs"));
    const ImGuiTabItem* levels = FindTab(tabs, "Levels");
    ASSERT_NE(levels, nullptr);
    const ImVec2 levelsTab = TabLabelPoint(tabs, levels);
    harness.Click(levelsTab.x, levelsTab.y);
    harness.Frames(1);
    // The row of Levels/Arena.qel: its selectable under the tab's and the path's ID.
    const std::string path = "Levels/Arena.qel";
    const ImGuiID row = ImHashStr("Arena", 0, ImHashStr(path.c_str(), 0, levels->ID));
    ImVec2 at(panel->Pos.x + 0.5f * panel->Size.x, tabs->BarRect.Max.y);
    // Steps well under half a row, so the pointer stays on the row it found.
    for (; at.y < panel->Rect().Max.y && GImGui->HoveredId != row; at.y += 0.25f * ImGui::GetFrameHeight()) {
        harness.Hover(at.x, at.y);
    }
    ASSERT_EQ(GImGui->HoveredId, row);

    for (const DoubleClickCase& c : kDoubleClicks) {
        SCOPED_TRACE(c.what);
        editor.scenePath.clear();
        editor.ResetUndoHistory();
        DoubleClick(at, c);
        EXPECT_EQ(editor.scenePath, c.isDouble ? level.string() : std::string());
    }
}

TEST_F(EditorInput, TheOutlinerDrawsOnlyTheRowsInViewAndSelectsAndFiltersAsBefore)
{
    EditorScene& editor = StartOnFloor(kRoomyWindow);
    // Hidden boxes: nothing to draw in the viewport, names of equal length.
    const auto fill = [&](int count) {
        editor.world = qel::World();
        for (int i = 0; i < count; ++i) {
            char name[32];
            std::snprintf(name, sizeof(name), "Object %05d", i);
            qel::Entity* e = editor.world.CreateEntity(name);
            e->mesh.emplace();
            e->visible = false;
        }
        editor.selectedId = 0;
        editor.ResetUndoHistory();
        harness.Frames(2);
        return OutlinerList()->DrawList->VtxBuffer.Size;
    };
    const int few = fill(100);
    const int many = fill(10000);
    // Both lists overflow the panel: the same rows are in view.
    EXPECT_LE(many, few + few / 20);

    ImVec2 at = OutlinerRow(3, 10000);
    harness.Click(at.x, at.y);
    EXPECT_EQ(editor.selectedId, editor.world.entities[3].id);

    // Scrolled to its end, the last row is the last object.
    ImGuiWindow* list = const_cast<ImGuiWindow*>(OutlinerList());
    ImGui::SetScrollY(list, list->ScrollMax.y);
    harness.Frames(2);
    ASSERT_GT(OutlinerList()->Scroll.y, 0.0f);
    at = OutlinerRow(9999, 10000);
    ASSERT_LT(at.y, OutlinerList()->InnerRect.Max.y);
    harness.Click(at.x, at.y);
    EXPECT_EQ(editor.selectedId, editor.world.entities[9999].id);

    // A filter shows its matches from the top; a click below them clears.
    const auto filterAndClick = [&](const char* filter, int rows, int k) {
        std::snprintf(editor.outlinerFilter, sizeof(editor.outlinerFilter), "%s", filter);
        ImGui::SetScrollY(const_cast<ImGuiWindow*>(OutlinerList()), 0.0f);
        harness.Frames(2);
        const ImVec2 p = OutlinerRow(k, rows);
        EXPECT_GT(p.y, OutlinerList()->InnerRect.Min.y);
        EXPECT_LT(p.y, OutlinerList()->InnerRect.Max.y);
        harness.Click(p.x, p.y);
    };
    filterAndClick("OBJECT 0004", 10, 2);
    EXPECT_EQ(editor.selectedId, editor.world.entities[42].id);
    filterAndClick("object 00042", 1, 2);
    EXPECT_EQ(editor.selectedId, 0u);
}

} // namespace
