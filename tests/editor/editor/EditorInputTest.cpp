// The editor driven by input events that arrive between two frames, as they
// do when frames are slow: taps act once, clicks land where they were
// pressed, typed text, editing keys and shortcuts act in the order they
// came, a flick of the fly camera turns it whole (also when its press alone
// woke the loop), a double-click is told by
// the clicks' own times, the player jumps once; panels stay where the
// layout put them; tab bars stay reachable; typed colours stay within 0..1;
// the Outliner draws only the rows in view.
#include "editor/EditorScene.h"

#include "EditorFixture.h"
#include "core/ImGuiCompat.h"
#include "core/ImGuiInputBridge.h"
#include "core/Input.h"
#include "editor/PropertyRows.h"
#include "gameplay/ConsoleLog.h"
#include "world/SceneFile.h"

#include <GLFW/glfw3.h>
#include <glm/common.hpp>
#include <glm/geometric.hpp>
#include <glm/vec2.hpp>
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_impl_glfw.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <future>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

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

// One step of a user's input, `after` seconds after the step before; `send`
// gets the step's time on the user's clock.
struct Step
{
    double after;
    std::function<void(double)> send;
};
using Steps = std::vector<Step>;

Steps Join(std::initializer_list<Steps> parts)
{
    Steps all;
    for (const Steps& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

Steps Pause(double seconds) { return {{seconds, [](double) {}}}; }

// The GLFW key that types `c` (a letter, digit or space).
int KeyOf(char c)
{
    if (c == ' ') return GLFW_KEY_SPACE;
    if (c >= '0' && c <= '9') return GLFW_KEY_0 + (c - '0');
    return GLFW_KEY_A + (std::tolower(static_cast<unsigned char>(c)) - 'a');
}

// The editor with frames held to about four a second, as a big level makes
// them on a weak machine; sleeping keeps the test cheap on a busy machine.
class SlowEditor : public EditorScene
{
public:
    void OnUpdate(float dt) override
    {
        if (slow) std::this_thread::sleep_for(frame);
        EditorScene::OnUpdate(dt);
    }

    bool slow = false;  // set once the test has found its places
    std::chrono::milliseconds frame{250};
};

// Counts the key repeats the window system sends, on their way to the
// editor's own callbacks.
class RepeatCounter
{
public:
    explicit RepeatCounter(GLFWwindow* window) : m_Window(window)
    {
        s_Count = 0;
        s_Next = glfwSetKeyCallback(window, [](GLFWwindow* w, int key, int scancode, int action, int mods) {
            if (action == GLFW_REPEAT) ++s_Count;
            s_Next(w, key, scancode, action, mods);
        });
    }
    ~RepeatCounter() { glfwSetKeyCallback(m_Window, s_Next); }
    RepeatCounter(const RepeatCounter&) = delete;
    RepeatCounter& operator=(const RepeatCounter&) = delete;

    static int Count() { return s_Count; }

private:
    GLFWwindow* m_Window;
    static inline int s_Count = 0;
    static inline GLFWkeyfun s_Next = nullptr;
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
    // The window system's clock of the timelines played, in seconds.
    double serverSeconds = 0.0;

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
        editor.document.ResetUndoHistory();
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

    // A big crate straight ahead of the camera, selected, in the empty level
    // saved as `file`; where its name field, the Move button and the
    // picture's centre (on the crate) are.
    struct CrateLevel
    {
        std::uint32_t crate = 0;
        std::filesystem::path level;
        std::optional<ImRect> name;
        std::optional<ImRect> moveButton;
        ImVec2 centre;
    };
    CrateLevel AddCrateAhead(EditorScene& editor, const char* file)
    {
        CrateLevel c;
        editor.world = qel::World();
        qel::Entity* crate = editor.world.CreateEntity("Crate");
        crate->mesh.emplace();
        crate->position = editor.camera.position + editor.camera.Forward() * 6.0f;
        crate->scale = glm::vec3(3.0f);
        c.crate = crate->id;
        c.level = Project() / "Levels" / file;
        editor.document.scenePath = c.level.string();
        editor.selectedId = c.crate;
        editor.document.ResetUndoHistory();
        harness.Frames(1);
        ImGuiWindow* details = ShownTabChild("###DetailsHost");
        if (details != nullptr) c.name = ItemRect(details, details->GetID("##name"));
        ImGuiWindow* viewport = ImGui::FindWindowByName("Viewport");
        c.moveButton = ItemRect(viewport, viewport->GetID("Move"));
        const glm::vec2 centre =
            glm::floor(editor.panels.viewportPanel.viewportPos + editor.panels.viewportPanel.viewportSize * 0.5f);
        c.centre = ImVec2(centre.x, centre.y);
        return c;
    }

    // The steps on their own clock against frames `frameSeconds` apart: each
    // frame polls the steps made since the one before; `settle` frames follow.
    void Play(const Steps& steps, double frameSeconds, int settle = 5)
    {
        // A frame's own work runs on the real clock after it is set: a busy
        // machine's stall there longer than frameSeconds moves the timeline
        // on rather than turning the clock back, as a slow frame would.
        constexpr double kLeastStep = 0.001;
        double start = glfwGetTime();
        double t = 0.0;
        double polled = 0.0;
        const auto frame = [&] {
            polled += frameSeconds;
            start = std::max(start, glfwGetTime() + kLeastStep - polled);
            glfwSetTime(start + polled);
            harness.Frames(1);
        };
        for (const Step& s : steps) {
            t += s.after;
            while (polled + frameSeconds <= t) frame();
            s.send(serverSeconds + t);
        }
        for (int i = 0; i < settle; ++i) frame();
        // The server's clock goes on; the next timeline starts well after.
        serverSeconds += t + 10.0;
    }

    Step KeyStep(double after, int key, bool down)
    {
        return {after, [this, key, down](double) { harness.Key(key, down); }};
    }

    // A key's tap `gap` after the step before, let go half a gap later.
    Steps Tap(int key, double gap = 0.08) { return {KeyStep(gap / 2.0, key, true), KeyStep(gap / 2.0, key, false)}; }

    // Text typed a key every `gap` seconds, each key with the character it
    // types; capitals with Shift held around their key.
    Steps Typed(const std::string& text, double gap = 0.08)
    {
        Steps steps;
        for (const char c : text) {
            const int key = KeyOf(c);
            const bool capital = std::isupper(static_cast<unsigned char>(c)) != 0;
            steps.push_back({gap / 2.0, [this, key, c, capital](double) {
                                 if (capital) harness.Key(GLFW_KEY_LEFT_SHIFT, true);
                                 harness.Key(key, true);
                                 harness.Type(std::string(1, c));
                             }});
            steps.push_back({gap / 2.0, [this, key, capital](double) {
                                 harness.Key(key, false);
                                 if (capital) harness.Key(GLFW_KEY_LEFT_SHIFT, false);
                             }});
        }
        return steps;
    }

    // A chord as xdotool sends it: both down, then both up in the same order,
    // a few milliseconds apart.
    Steps Chord(int modifier, int key, double after = 0.04)
    {
        constexpr double kApart = 0.006;
        return {KeyStep(after, modifier, true), KeyStep(kApart, key, true), KeyStep(kApart, modifier, false),
                KeyStep(kApart, key, false)};
    }

    Steps MoveTo(ImVec2 to, double after = 0.0)
    {
        return {{after, [this, to](double) { harness.Move(to.x, to.y); }}};
    }

    // A click where the pointer is, stamped with the server's time as the
    // window system would.
    Steps Click(int button, double after = 0.0)
    {
        constexpr double kHeld = 0.05;
        constexpr std::uint32_t kServerEpoch = 0xFFFFF000u;  // its milliseconds wrap soon after
        return {{after,
                 [this, button](double t) {
                     qel::Input::NotePressTime(button, kServerEpoch + static_cast<std::uint32_t>(t * 1000.0));
                     harness.ButtonEvent(button, true);
                 }},
                {kHeld, [this, button](double) { harness.ButtonEvent(button, false); }}};
    }

    InputProbe& StartProbe()
    {
        auto& probe = static_cast<InputProbe&>(Start(qel::test::kSmallWindow, false, std::make_unique<InputProbe>()));
        probe.world = qel::World();  // quick frames
        probe.document.ResetUndoHistory();
        probe.show = true;
        harness.Frames(2);
        return probe;
    }
};

// The first object with a mesh: it has the longest Details.
qel::Entity* FirstMeshObject(EditorScene& editor)
{
    for (qel::Entity& e : editor.world.EditEntities())
        if (e.mesh) return &e;
    return nullptr;
}

ImRect WindowRect(const char* name)
{
    const ImGuiWindow* window = ImGui::FindWindowByName(name);
    if (window == nullptr) return ImRect();
    return window->Rect();
}

// What a test does right after the window delivered a right-button press,
// inside the poll that took it, and the button callback it goes on to.
std::function<void()> g_AfterRightPress;
GLFWmousebuttonfun g_ChainedButtons = nullptr;

void ThenAfterRightPress(GLFWwindow* window, int button, int action, int mods)
{
    g_ChainedButtons(window, button, action, mods);
    if (button == GLFW_MOUSE_BUTTON_RIGHT && action == GLFW_PRESS && g_AfterRightPress)
        std::exchange(g_AfterRightPress, nullptr)();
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
        {"G toggles the grid", {GLFW_KEY_G}, [&] { return editor.panels.viewportPanel.showGrid ? 1 : 0; }, -1},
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

// Input as a user makes it, keys and clicks with their gaps, polled by
// frames of a slow level: every key, character and click acts in the order
// it came, on the state it meets.
TEST_F(EditorInput, KeysTextAndClicksOnSlowFramesActInTheOrderTheyCame)
{
    EditorScene& editor = Start();
    const CrateLevel c = AddCrateAhead(editor, "Typed.qel");
    ASSERT_TRUE(c.name && c.moveButton);
    const std::uint32_t crateId = c.crate;
    const std::filesystem::path& level = c.level;
    const qel::Camera start = editor.camera;
    editor.panels.selection.FocusSelection();
    const glm::vec3 focused = editor.camera.position;
    ASSERT_NE(focused, start.position);
    editor.camera = start;
    const std::optional<ImRect>& name = c.name;
    const std::optional<ImRect>& moveButton = c.moveButton;
    const ImVec2 onCrate = c.centre;

    const auto nameOf = [&] { return editor.world.FindEntity(crateId)->name; };
    const auto saved = [&] { return qel::test::ReadFile(level); };
    // Into the name field, its text selected, then `steps`, then Enter.
    const auto edit = [&](const Steps& steps) {
        harness.Click(name->GetCenter().x, name->GetCenter().y);
        return Join({Chord(GLFW_KEY_LEFT_CONTROL, GLFW_KEY_A), steps, Tap(GLFW_KEY_ENTER)});
    };
    const auto atCrate = [&] {
        editor.camera = start;
        harness.Hover(onCrate.x, onCrate.y);
    };
    struct Case
    {
        const char* what;
        double frameSeconds;
        std::function<Steps()> steps;  // after setting up
        std::function<void()> check;
    };
    const Case cases[] = {
        {"a correction at 80 ms a key", 0.25,
         [&] { return edit(Join({Typed("pilx"), Tap(GLFW_KEY_BACKSPACE), Typed("lar")})); },
         [&] { EXPECT_EQ(nameOf(), "pillar"); }},
        {"an insertion after Left", 0.25, [&] { return edit(Join({Typed("ac"), Tap(GLFW_KEY_LEFT), Typed("b")})); },
         [&] { EXPECT_EQ(nameOf(), "abc"); }},
        {"six editing keys in a row on two-second frames", 2.0,
         [&] {
             constexpr double kGap = 0.02;
             return edit(Join({Typed("abcdef", kGap), Tap(GLFW_KEY_LEFT, kGap), Tap(GLFW_KEY_LEFT, kGap),
                               Tap(GLFW_KEY_BACKSPACE, kGap), Tap(GLFW_KEY_BACKSPACE, kGap), Tap(GLFW_KEY_END, kGap),
                               Tap(GLFW_KEY_BACKSPACE, kGap)}));
         },
         [&] { EXPECT_EQ(nameOf(), "abe"); }},
        {"capitals, a correction and a space at 40 ms a key", 0.07,
         [&] { return edit(Join({Typed("Big Boxx", 0.04), Tap(GLFW_KEY_BACKSPACE, 0.04), Typed(" 7", 0.04)})); },
         [&] { EXPECT_EQ(nameOf(), "Big Box 7"); }},
        {"a long name, Enter, then Ctrl+S 3 s later", 0.25,
         [&] {
             std::filesystem::remove(level);
             return Join({edit(Typed("a crate with a long name of thirty")), Pause(3.0),
                          Chord(GLFW_KEY_LEFT_CONTROL, GLFW_KEY_S)});
         },
         [&] { EXPECT_NE(saved().find("a crate with a long name of thirty"), std::string::npos); }},
        {"Enter, then Ctrl+S before the next frame", 0.25,
         [&] {
             std::filesystem::remove(level);
             return Join({edit(Typed("quick")), Chord(GLFW_KEY_LEFT_CONTROL, GLFW_KEY_S, 0.01)});
         },
         [&] { EXPECT_NE(saved().find("quick"), std::string::npos); }},
        {"Ctrl polled a frame before the rest of Ctrl+S", 0.1,
         [&] {
             std::filesystem::remove(level);
             return Join({Pause(0.095), Chord(GLFW_KEY_LEFT_CONTROL, GLFW_KEY_S, 0.0)});
         },
         [&] { EXPECT_TRUE(std::filesystem::exists(level)); }},
        {"a click on the crate as the pointer arrives from a button", 0.25,
         [&] {
             editor.selectedId = 0;
             harness.Hover(moveButton->GetCenter().x, moveButton->GetCenter().y);
             return Join({MoveTo(onCrate, 0.1), Click(GLFW_MOUSE_BUTTON_LEFT)});
         },
         [&] { EXPECT_EQ(editor.selectedId, crateId); }},
        {"two clicks 0.6 s apart in one poll", 1.6,
         [&] {
             atCrate();
             return Join({Click(GLFW_MOUSE_BUTTON_LEFT, 0.1), Click(GLFW_MOUSE_BUTTON_LEFT, 0.55)});
         },
         [&] { EXPECT_EQ(editor.camera.position, start.position); }},
        {"two clicks 1 s apart in one poll", 1.6,
         [&] {
             atCrate();
             return Join({Click(GLFW_MOUSE_BUTTON_LEFT, 0.1), Click(GLFW_MOUSE_BUTTON_LEFT, 0.95)});
         },
         [&] { EXPECT_EQ(editor.camera.position, start.position); }},
        {"two clicks 100 ms apart in polls 1.5 s apart", 1.5,
         [&] {
             atCrate();
             return Join({Click(GLFW_MOUSE_BUTTON_LEFT, 1.42), Click(GLFW_MOUSE_BUTTON_LEFT, 0.05)});
         },
         [&] { EXPECT_EQ(editor.camera.position, focused); }},
        {"a W tap while the right button is held", 0.25,
         [&] {
             atCrate();
             const auto right = [this](bool down) { harness.ButtonEvent(GLFW_MOUSE_BUTTON_RIGHT, down); };
             return Steps{{0.1, [right](double) { right(true); }}, KeyStep(0.01, GLFW_KEY_W, true),
                          KeyStep(0.03, GLFW_KEY_W, false), {0.01, [right](double) { right(false); }}};
         },
         [&] {
             // At least half of one clamped frame's step forward.
             const float forward = glm::dot(editor.camera.position - start.position, start.Forward());
             EXPECT_GT(forward, 0.5f * editor.panels.viewportPanel.flySpeed * 0.1f);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Play(c.steps(), c.frameSeconds);
        c.check();
    }
}

// Real X input from xdotool, made while slow frames run: typed text with a
// correction is saved exactly, and a click made as the pointer arrives from
// a toolbar button selects what it lands on.
TEST_F(EditorInput, RealTypingAndClicksOnSlowFramesAreTakenAsMade)
{
    EditorScene& editor = Start(qel::test::kSmallWindow, false, std::make_unique<SlowEditor>());
    const CrateLevel c = AddCrateAhead(editor, "Real.qel");
    ASSERT_TRUE(c.name && c.moveButton);
    const auto at = [](float x, float y) {
        return std::to_string(static_cast<int>(x)) + " " + std::to_string(static_cast<int>(y));
    };

    // In one burst: the name typed with a correction, Enter, Ctrl+S; Esc
    // clears the selection; from the Move button straight to a click on
    // the crate. (xdotool's "type" takes the rest of its line as text.)
    const std::string input =
        "timeout 30 sh -c \"xdotool mousemove " + at(c.name->GetCenter().x, c.name->GetCenter().y) +
        " click 1 sleep 0.3 key ctrl+a && xdotool type --delay 60 'Big Boxx' && xdotool key BackSpace &&"
        " xdotool type --delay 60 ' 7' && xdotool key Return ctrl+s Escape mousemove " +
        at(c.moveButton->GetCenter().x, c.moveButton->GetCenter().y) + " sleep 0.5 mousemove " +
        at(c.centre.x, c.centre.y) + " click 1\"";
    static_cast<SlowEditor&>(editor).slow = true;
    std::future<int> sent = std::async(std::launch::async, [&input] { return std::system(input.c_str()); });
    // Frames while the input comes, then until its queue has drained (how
    // many that takes depends on how the events fell into polls).
    constexpr int kSettleFrames = 6;
    constexpr int kMaxSettleFrames = 60;
    while (sent.wait_for(std::chrono::seconds(0)) != std::future_status::ready) harness.Frames(1);
    ASSERT_EQ(sent.get(), 0) << input;
    for (int i = 0; i < kMaxSettleFrames && (i < kSettleFrames || qel::Input::EventsWaiting()); ++i)
        harness.Frames(1);

    EXPECT_EQ(editor.world.FindEntity(c.crate)->name, "Big Box 7");
    EXPECT_NE(qel::test::ReadFile(c.level).find("\"Big Box 7\""), std::string::npos);
    EXPECT_EQ(editor.selectedId, c.crate);
}

// Real X input in bursts while frames run at two a second: a paste longer
// than a name is cut to what fits, a name typed as "+ New Script" opens
// names the script (the second time too), scroll notches and a click act in their order, every
// repeat of a held key is one edit, a held Delete deletes only what is
// selected, and characters beyond U+FFFF are neither typed nor lost.
TEST_F(EditorInput, RealBurstsAtTwoFramesASecondAreTakenAsMade)
{
    auto& editor = static_cast<SlowEditor&>(Start(kRoomyWindow, false, std::make_unique<SlowEditor>()));
    // Hidden boxes: nothing to draw in the viewport, more rows than the Outliner shows.
    constexpr int kObjects = 60;
    editor.world = qel::World();
    for (int i = 0; i < kObjects; ++i) {
        char name[32];
        std::snprintf(name, sizeof(name), "Object %02d", i);
        qel::Entity* e = editor.world.CreateEntity(name);
        e->mesh.emplace();
        e->visible = false;
    }
    const std::uint32_t named = editor.world.entities[0].id;
    editor.selectedId = named;
    editor.document.scenePath = (Project() / "Levels" / "Bursts.qel").string();
    editor.document.ResetUndoHistory();
    harness.Frames(2);
    ImGuiWindow* details = ShownTabChild("###DetailsHost");
    ImGuiWindow* content = ShownTabChild("###ContentHost");
    ASSERT_TRUE(details != nullptr && content != nullptr);
    const std::optional<ImRect> nameField = ItemRect(details, details->GetID("##name"));
    const std::optional<ImRect> newScript = ItemRect(content, content->GetID("+ New Script"));
    ASSERT_TRUE(nameField && newScript);
    const auto at = [](ImVec2 p) {
        return std::to_string(static_cast<int>(p.x)) + " " + std::to_string(static_cast<int>(p.y));
    };
    const std::string intoName = "xdotool mousemove " + at(nameField->GetCenter()) + " click 1";

    const auto nameOf = [&] {
        const qel::Entity* e = editor.world.FindEntity(named);
        return e != nullptr ? e->name : std::string();
    };
    const auto setName = [&](const std::string& name) {
        editor.world.RenameEntity(*editor.world.FindEntity(named), name);
        editor.selectedId = named;
    };
    const auto clipboard = [&](const std::string& text) {
        const std::filesystem::path file = dir / "clipboard.txt";
        qel::test::WriteFile(file, text);
        return "xclip -selection clipboard -i " + file.string() + " && ";
    };
    std::string twoByte;  // "é" 99 times
    for (int i = 0; i < 99; ++i) twoByte += "\xC3\xA9";
    const std::string grinning = "\xF0\x9F\x98\x80";

    // The Outliner's rows: the one under a point as the list is scrolled now.
    const auto list = [] { return const_cast<ImGuiWindow*>(OutlinerList()); };
    const auto rowAt = [&](ImVec2 p) {
        const ImGuiWindow* l = list();
        const float spacing = ImGui::GetStyle().ItemSpacing.y;
        const float pitch = (l->ContentSize.y + spacing) / static_cast<float>(kObjects);
        return static_cast<int>(std::floor((p.y - l->DC.CursorStartPos.y + 0.5f * spacing) / pitch));
    };
    const auto scrollTop = [&] {
        ImGui::SetScrollY(list(), 0.0f);
        editor.selectedId = 0;
        harness.Frames(2);
    };
    ImVec2 onRow;
    int rowBefore = -1;
    int refusedBefore = 0;
    const std::filesystem::path script = Project() / "Scripts" / "Lander.lua";
    constexpr int kMaxSettleFrames = 200;  // 100 s at two frames a second
    // A key held until the window system has repeated it a few times, then
    // let go (followed by `after`).
    constexpr int kRepeats = 5;
    constexpr int kLongName = 126;
    const auto holdUntilRepeated = [&](const std::string& key, const std::string& after) {
        for (int i = 0; i < kMaxSettleFrames && RepeatCounter::Count() < kRepeats; ++i) harness.Frames(1);
        harness.XInput("keyup " + key + after);
    };

    struct Case
    {
        const char* what;
        std::function<std::string()> setUp;  // returns the burst's shell commands
        std::function<bool()> done;
        std::function<void()> check;
        // Input sent through the window's callbacks once the burst is taken,
        // and what it has done when taken in turn.
        std::function<void()> then = nullptr;
        std::function<bool()> thenDone = nullptr;
    };
    const Case cases[] = {
        {"a 200-byte paste over a name",
         [&] {
             setName("Rover");
             return clipboard("ab" + twoByte) + intoName + " key ctrl+a ctrl+v Return";
         },
         [&] { return nameOf() != "Rover"; },
         [&] { EXPECT_EQ(nameOf(), "ab" + twoByte.substr(0, 124)); }},
        {"a 10 KB paste over a name",
         [&] {
             setName("Rover");
             return clipboard(std::string(10240, 'x')) + intoName + " key ctrl+a ctrl+v Return";
         },
         [&] { return nameOf() != "Rover"; }, [&] { EXPECT_EQ(nameOf(), std::string(127, 'x')); }},
        {"+ New Script clicked and a name typed at once",
         [&] {
             std::snprintf(editor.popups.newScriptName, sizeof(editor.popups.newScriptName), "Rover");
             return "xdotool mousemove " + at(newScript->GetCenter()) +
                    " click 1 && xdotool type --delay 60 Lander && xdotool key Return";
         },
         [&] { return std::filesystem::exists(script); },
         [&] {
             EXPECT_TRUE(std::filesystem::exists(script));
             EXPECT_FALSE(editor.popups.showNewScriptPopup);
         }},
        {"+ New Script a second time and a name typed at once",
         [&] {
             return "xdotool mousemove " + at(newScript->GetCenter()) +
                    " click 1 && xdotool type --delay 60 Rover && xdotool key Return";
         },
         [&] { return std::filesystem::exists(script.parent_path() / "Rover.lua"); },
         [&] {
             EXPECT_TRUE(std::filesystem::exists(script.parent_path() / "Rover.lua"));
             EXPECT_FALSE(std::filesystem::exists(script.parent_path() / "LanderRover.lua"));
             EXPECT_FALSE(editor.popups.showNewScriptPopup);
         }},
        {"two scroll notches, then a click",
         [&] {
             scrollTop();
             onRow = OutlinerRow(4, kObjects);
             return "xdotool mousemove " + at(onRow) + " click 5 click 5 click 1";
         },
         [&] { return editor.selectedId != 0; },
         [&] {
             ASSERT_GT(list()->Scroll.y, 0.0f);
             EXPECT_EQ(editor.selectedId, editor.world.entities[static_cast<std::size_t>(rowAt(onRow))].id);
         }},
        {"a click, then two scroll notches",
         [&] {
             scrollTop();
             onRow = OutlinerRow(4, kObjects);
             rowBefore = rowAt(onRow);
             return "xdotool mousemove " + at(onRow) + " click 1 click 5 click 5";
         },
         [&] { return editor.selectedId != 0 && list()->Scroll.y > 0.0f; },
         [&] { EXPECT_EQ(editor.selectedId, editor.world.entities[static_cast<std::size_t>(rowBefore)].id); }},
        {"Backspace held with the window system's repeats",
         [&] {
             setName(std::string(kLongName, 'n'));
             return intoName + " key End keydown BackSpace";
         },
         [] { return true; },
         [&] {
             EXPECT_GE(RepeatCounter::Count(), kRepeats);
             EXPECT_EQ(kLongName - static_cast<int>(nameOf().size()), 1 + RepeatCounter::Count());
         },
         [&] { holdUntilRepeated("BackSpace", " key Return"); }, [&] { return !qel::compat::TextFieldHasKeyboard(); }},
        {"Delete held over an object the Outliner's filter shows",
         [&] {
             std::snprintf(editor.panels.outliner.outlinerFilter, sizeof(editor.panels.outliner.outlinerFilter),
                           "object 1");
             editor.selectedId = qel::test::FindByName(editor.world, "Object 12")->id;
             return std::string("xdotool keydown Delete");
         },
         [&] { return qel::test::FindByName(editor.world, "Object 12") == nullptr; },
         [&] {
             EXPECT_GE(RepeatCounter::Count(), kRepeats);
             EXPECT_EQ(editor.world.entities.size(), static_cast<std::size_t>(kObjects - 1));
             EXPECT_EQ(qel::test::FindByName(editor.world, "Object 12"), nullptr);
         },
         [&] { holdUntilRepeated("Delete", ""); }, [] { return true; }},
        // xdotool types a character no key holds by mapping a key to it for a
        // moment, gone before a slow frame reads the key: the emoji comes
        // through the window's character callback, as GLFW reports it.
        {"an emoji typed into a name",
         [&] {
             editor.panels.outliner.outlinerFilter[0] = '\0';
             setName("Rover");
             refusedBefore = qel::compat::RefusedCharacters();
             return intoName + " key End type a";
         },
         [&] { return nameOf() == "Rovera" && qel::compat::TextFieldHasKeyboard(); },
         [&] {
             EXPECT_EQ(nameOf(), "Roverab");
             EXPECT_EQ(qel::compat::RefusedCharacters(), refusedBefore + 1);
         },
         [&] {
             GLFWwindow* window = harness.App().window->GetHandle();
             constexpr unsigned int kGrinning = 0x1F600;
             ImGui_ImplGlfw_CharCallback(window, kGrinning);
             harness.Type("b");
             harness.Key(GLFW_KEY_ENTER, true);
             harness.Key(GLFW_KEY_ENTER, false);
         },
         [&] { return nameOf() == "Roverab"; }},
        {"a name holding an emoji edited and saved",
         [&] {
             setName("Rock " + grinning + " x");
             std::filesystem::remove(editor.document.scenePath);
             return intoName + " key End type y && xdotool key Return ctrl+s";
         },
         [&] { return std::filesystem::exists(editor.document.scenePath); },
         [&] {
             EXPECT_EQ(nameOf(), "Rock " + grinning + " xy");
             EXPECT_NE(qel::test::ReadFile(editor.document.scenePath).find("\"Rock " + grinning + " xy\""),
                       std::string::npos);
         }},
    };

    editor.frame = std::chrono::milliseconds(500);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string commands = c.setUp();
        harness.Frames(1);
        const RepeatCounter repeats(harness.App().window->GetHandle());
        editor.slow = true;
        const std::string command = "timeout 60 sh -c \"" + commands + "\"";
        std::future<int> sent = std::async(std::launch::async, [&command] { return std::system(command.c_str()); });
        while (sent.wait_for(std::chrono::seconds(0)) != std::future_status::ready) harness.Frames(1);
        ASSERT_EQ(sent.get(), 0) << command;
        const auto settle = [&](const std::function<bool()>& done) {
            for (int i = 0; i < kMaxSettleFrames && (!done() || qel::Input::EventsWaiting()); ++i) harness.Frames(1);
        };
        settle(c.done);
        if (c.then) {
            c.then();
            settle(c.thenDone);
        }
        editor.slow = false;
        c.check();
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
    // The press came from the X server, which stamped it with its own time.
    EXPECT_TRUE(qel::Input::Frame().lastPress[GLFW_MOUSE_BUTTON_LEFT].time.hasServerTime);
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
    editor.playMode.StartPlay();
    // Until the player stands on the ground.
    for (int i = 0; i < 200 && !editor.playMode.play.grounded; ++i) harness.Frames(1);
    ASSERT_TRUE(editor.playMode.play.grounded);
    harness.Key(GLFW_KEY_SPACE, true);
    harness.Key(GLFW_KEY_SPACE, false);
    int takeOffs = 0;
    bool wasRising = false;
    for (int i = 0; i < 60; ++i) {
        harness.Frames(1);
        const bool rising = editor.playMode.play.verticalSpeed > 0.0f;
        if (rising && !wasRising) ++takeOffs;
        wasRising = rising;
    }
    EXPECT_EQ(takeOffs, 1);
    editor.playMode.StopPlay();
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
    const glm::vec2 centre =
        glm::floor(editor.panels.viewportPanel.viewportPos + editor.panels.viewportPanel.viewportSize * 0.5f);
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
        EXPECT_FALSE(editor.panels.viewportPanel.flying);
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

    // The press alone wakes a resting loop: the drag and the release reach
    // the window system after the frame polled the press and before it
    // captures the mouse for the flight.
    harness.Hover(centre.x, centre.y);
    const glm::vec2 before(editor.camera.yaw, editor.camera.pitch);
    const glm::ivec2 end(centre + drag);
    g_AfterRightPress = [&] {
        harness.XInput("mousemove " + std::to_string(end.x) + " " + std::to_string(end.y) + " mouseup 3");
    };
    GLFWwindow* window = harness.App().window->GetHandle();
    g_ChainedButtons = glfwSetMouseButtonCallback(window, ThenAfterRightPress);
    harness.MouseButton(GLFW_MOUSE_BUTTON_RIGHT, true);
    harness.Frames(1);
    glfwSetMouseButtonCallback(window, g_ChainedButtons);
    EXPECT_FALSE(g_AfterRightPress) << "the press reached the window";
    harness.Frames(4);
    EXPECT_FALSE(editor.panels.viewportPanel.flying);
    const glm::vec2 woken = glm::vec2(editor.camera.yaw, editor.camera.pitch) - before;
    EXPECT_NEAR(woken.x, slow.x, 1e-3f);
    EXPECT_NEAR(woken.y, slow.y, 1e-3f);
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
    editor.panels.selection.FocusSelection();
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
    editor.project.RefreshProjectFiles(true);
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
    // The row of Levels/Arena.qel: its selectable under the rows region's
    // (a child of the tab) and the path's ID.
    char rowsName[256];
    ImFormatString(rowsName, sizeof rowsName, "%s/##rows_%08X", panel->Name, ImHashStr("##rows", 0, levels->ID));
    const ImGuiWindow* rows = ImGui::FindWindowByName(rowsName);
    ASSERT_NE(rows, nullptr);
    const std::string path = "Levels/Arena.qel";
    const ImGuiID row = ImHashStr("Arena", 0, ImHashStr(path.c_str(), 0, rows->ID));
    ImVec2 at(panel->Pos.x + 0.5f * panel->Size.x, tabs->BarRect.Max.y);
    // Steps well under half a row, so the pointer stays on the row it found.
    for (; at.y < panel->Rect().Max.y && GImGui->HoveredId != row; at.y += 0.25f * ImGui::GetFrameHeight()) {
        harness.Hover(at.x, at.y);
    }
    ASSERT_EQ(GImGui->HoveredId, row);

    for (const DoubleClickCase& c : kDoubleClicks) {
        SCOPED_TRACE(c.what);
        editor.document.scenePath.clear();
        editor.document.ResetUndoHistory();
        DoubleClick(at, c);
        EXPECT_EQ(editor.document.scenePath, c.isDouble ? level.string() : std::string());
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
        editor.document.ResetUndoHistory();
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
        std::snprintf(editor.panels.outliner.outlinerFilter, sizeof(editor.panels.outliner.outlinerFilter), "%s",
                      filter);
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

// The eye on an unselected row of the Outliner hides its object: the frame
// after the click records one step holding the whole print (the Outliner
// marks the object it changed).
TEST_F(EditorInput, AVisibilityClickOnAnOutlinerRowIsOneStepOfTheWholePrint)
{
    EditorScene& editor = StartOnFloor(kRoomyWindow);
    editor.selectedId = 0;
    // A check first, so that the level's change log is no longer "all".
    editor.document.InputMayHaveEditedLevel();
    harness.Frames(2);
    const std::size_t steps = editor.document.undoStack.size();
    const ImVec2 row = OutlinerRow(2, 3);
    const float eyeX = OutlinerList()->DC.CursorStartPos.x + 0.5f * ImGui::GetFrameHeight();
    harness.Click(eyeX, row.y);
    harness.Frames(2);
    EXPECT_FALSE(editor.world.entities[2].visible);
    EXPECT_EQ(editor.selectedId, 0u);
    EXPECT_EQ(editor.document.undoStack.size(), steps + 1);
    EXPECT_EQ(editor.document.lastSnapshot, qel::SceneToJson(editor.world));
}

} // namespace
