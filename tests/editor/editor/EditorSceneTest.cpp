// The editor scene run in-process in a real application: start-up, the
// panel layout, shortcuts and modals, undo and redo, the unsaved-changes
// guard and the level files.
#include "editor/EditorScene.h"

#include "EditorFixture.h"
#include "FileSizeLimit.h"
#include "TestSupport.h"
#include "app/Application.h"
#include "core/DockLayout.h"
#include "core/Window.h"
#include "editor/DetailsEdits.h"
#include "editor/PlaceCatalogue.h"
#include "gameplay/ConsoleLog.h"
#include "world/DefaultWorld.h"
#include "world/SceneFile.h"

#include <GLFW/glfw3.h>
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <optional>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using qel::EditorScene;

using qel::test::kSmallWindow;

// Frames after the last input in which the editor may still compare the level.
constexpr int kLevelCheckFramesAfterInput = 2;
using qel::test::ReadFile;
using qel::test::WriteFile;

// Fixture for the in-process editor runs. Its helpers start the editor on a small level, record
// and undo edits step by step, and tap shortcut keys with modifiers held.
class EditorRun : public qel::test::EditorFixture
{
protected:
    // The Levels folder exists before the base setup runs, so every test finds it ready whether it
    // writes Main.qel or only saves into the folder later.
    void SetUp() override
    {
        fs::create_directories(MainLevel().parent_path());
        EditorFixture::SetUp();
    }

    // The level the editor opens at start when this file is present; tests that leave it unwritten
    // get the untitled sample level instead.
    fs::path MainLevel() const { return Project() / "Levels" / "Main.qel"; }

    // The editor on a level of three boxes and nothing else to draw, for
    // tests of many frames.
    EditorScene& StartOnBoxes()
    {
        // Start() brings up the editor on its usual level; the world is then replaced wholesale.
        EditorScene& editor = Start();
        editor.world = qel::World();
        // Each box gets a default mesh block, so the frames draw three plain meshes and little
        // else.
        for (const char* name : {"Box A", "Box B", "Box C"}) editor.world.CreateEntity(name)->mesh.emplace();
        // Without this reset the swap to the three boxes could be recorded as the first undo step
        // and mark the level changed; with it, the boxes are the clean baseline.
        editor.document.ResetUndoHistory();
        harness.Frames(1);
        return editor;
    }

    // Each edit in turn, the undo check armed by `arm`, and a frame: each is
    // one step holding the whole print. texts gets the print before the
    // first edit and after each.
    template <typename Edits>
    void RecordEach(EditorScene& editor, const Edits& edits, void (qel::LevelDocument::*arm)(),
                    std::vector<std::string>& texts)
    {
        // texts[0] is the print before any edit, so texts always holds one more entry than the
        // edits, and texts[i] is the level just before edit i.
        texts = {qel::SceneToJson(editor.world)};
        for (const auto& edit : edits) {
            // After the edit, the member passed in `arm` is called on the document through the
            // pointer-to-member, and one frame gives the editor its chance to compare the level
            // and record the step.
            edit.apply(editor);
            (editor.document.*arm)();
            harness.Frames(1);
            texts.push_back(qel::SceneToJson(editor.world));
            // An edit that left the print unchanged would record no step and shift every later
            // index, so it stops the helper at once; callers wrap it in ASSERT_NO_FATAL_FAILURE to
            // stop too.
            ASSERT_NE(texts.back(), texts[texts.size() - 2]) << edit.name;
            // The document's baseline must have caught up within that single frame, meaning the
            // step was recorded in the frame right after the edit.
            ASSERT_EQ(editor.document.lastSnapshot, texts.back()) << edit.name;
        }
    }

    // Undoes each of the edits' steps in turn, newest first: the level is
    // the text before that edit again.
    template <typename Edits>
    void UndoEach(EditorScene& editor, const std::vector<std::string>& texts, const Edits& edits)
    {
        // One step per edit, no more and no less, or the text indices below would not line up with
        // the stack.
        ASSERT_EQ(editor.document.undoStack.size(), std::size(edits));
        // Counts down from the last index: with three edits texts has four entries, i starts at 3
        // and the body runs for i = 2, 1, 0, each undo restoring the text before edit i.
        for (std::size_t i = texts.size() - 1; i-- > 0;) {
            editor.document.Undo();
            EXPECT_EQ(qel::SceneToJson(editor.world), texts[i]) << "undo of " << edits[i].name;
        }
    }

    // Holds the modifiers, taps the key for one frame, then lets all go.
    void Press(int key, bool ctrl = false, bool shift = false)
    {
        // Modifiers go down before the key and come up after it in reverse order, so the frame
        // with the key down sees the whole chord.
        if (ctrl) harness.Key(GLFW_KEY_LEFT_CONTROL, true);
        if (shift) harness.Key(GLFW_KEY_LEFT_SHIFT, true);
        harness.Key(key, true);
        // One frame with the key held, then one with every key up, so the next Press starts from
        // nothing held and a shortcut fires at most once per call.
        harness.Frames(1);
        harness.Key(key, false);
        if (shift) harness.Key(GLFW_KEY_LEFT_SHIFT, false);
        if (ctrl) harness.Key(GLFW_KEY_LEFT_CONTROL, false);
        harness.Frames(1);
    }
};

// The window's screen rectangle by its ImGui name; a window that does not exist yields an empty
// rectangle, which makes ExpectAt fail with the name in the message.
ImRect WindowRect(const char* name)
{
    ImGuiWindow* window = ImGui::FindWindowByName(name);
    if (window == nullptr) return ImRect();
    return ImRect(window->Pos, ImVec2(window->Pos.x + window->Size.x, window->Pos.y + window->Size.y));
}

// Exact float comparisons: each panel must sit on its layout place to the pixel, in position and
// in size.
void ExpectAt(const char* name, const qel::compat::DockRect& rect)
{
    const ImRect r = WindowRect(name);
    EXPECT_EQ(r.Min.x, rect.pos.x) << name;
    EXPECT_EQ(r.Min.y, rect.pos.y) << name;
    EXPECT_EQ(r.GetWidth(), rect.size.x) << name;
    EXPECT_EQ(r.GetHeight(), rect.size.y) << name;
}

// The layout's five places, checked against the five host windows; names after "###" are ImGui
// identities, so these match whatever label the tab host shows.
void ExpectDefaultLayout(const EditorScene& editor)
{
    const qel::compat::DockLayout l = editor.panels.PanelLayout();
    ExpectAt("Place", l.left);
    ExpectAt("Outliner", l.rightTop);
    ExpectAt("###DetailsHost", l.rightBottom);
    ExpectAt("Viewport", l.centre);
    ExpectAt("###ContentHost", l.bottom);
}

// ---- Start-up and layout -----------------------------------------------------------

TEST_F(EditorRun, PanelsFillTheirLayoutPlacesForEachWindowSize)
{
    // Each size restarts the editor in a window of that size, so the layout is computed afresh for
    // each.
    for (const char* size : {"1600x900", "1280x720", "800x600"}) {
        SCOPED_TRACE(size);
        const EditorScene& editor = Start(size);
        const ImGuiViewport* main = ImGui::GetMainViewport();
        // The menu bar and the status bar take the top and bottom rows.
        EXPECT_GT(main->WorkPos.y, 0.0f);
        // The work area ends above the viewport's bottom edge, leaving the status bar its row.
        EXPECT_LT(main->WorkPos.y + main->WorkSize.y, main->Size.y);
        ExpectDefaultLayout(editor);
    }
}

TEST_F(EditorRun, ResetLayoutBringsPanelsBackToTheirPlaces)
{
    // A panel is moved by hand and the console hidden; the Reset Layout flag with the console
    // shown again must put all five places back.
    EditorScene& editor = Start();
    ImGui::SetWindowPos("Place", ImVec2(300.0f, 300.0f));
    editor.panels.console.showConsole = false;
    harness.Frames(1);
    EXPECT_EQ(WindowRect("Place").Min.x, 300.0f);
    editor.panels.rebuildLayout = true;
    editor.panels.console.showConsole = true;
    harness.Frames(1);
    ExpectDefaultLayout(editor);
}

TEST_F(EditorRun, OpensTheProjectsMainLevelUnchangedAndTitled)
{
    // The default level cut down to its first three objects, passing its next id along, so the
    // count seen after opening can only come from the file.
    qel::World level = qel::MakeDefaultWorld();
    level.ReplaceEntities(std::vector<qel::Entity>(level.entities.begin(), level.entities.begin() + 3), level.nextId);
    ASSERT_TRUE(qel::SaveSceneFile(level, MainLevel().string()));
    EditorScene& editor = Start();
    EXPECT_EQ(editor.document.scenePath, MainLevel().string());
    EXPECT_EQ(editor.world.entities.size(), 3u);
    // Opening a saved file is no change: not marked dirty, no undo step, and the title names the
    // file without a star.
    EXPECT_FALSE(editor.document.dirty);
    EXPECT_TRUE(editor.document.undoStack.empty());
    EXPECT_EQ(editor.windowTitle, "Main.qel - Qel Editor 0.8.1");
}

TEST_F(EditorRun, WithoutALevelFileTheSampleLevelIsUntitledAndUnchanged)
{
    // Only the Levels folder exists here, no Main.qel, so the editor falls back to the sample
    // level.
    EditorScene& editor = Start();
    EXPECT_TRUE(editor.document.scenePath.empty());
    EXPECT_EQ(editor.world.entities.size(), qel::MakeDefaultWorld().entities.size());
    EXPECT_EQ(editor.windowTitle, "Untitled - Qel Editor 0.8.1");
    EXPECT_FALSE(editor.document.dirty);
}

TEST_F(EditorRun, WelcomeFollowsTheSetting)
{
    EXPECT_TRUE(Start(kSmallWindow, true).panels.help.welcomeOpen);
    // A settings file in the harness folder turning the welcome off is read on the next start.
    WriteFile(harness.Dir() / "qel_settings.ini", "show_welcome=0\n");
    EXPECT_FALSE(Start(kSmallWindow, true).panels.help.welcomeOpen);
}

TEST_F(EditorRun, SelectHookPicksTheLastEntityOfThatName)
{
    env.Set("QEL_TEST_SELECT", "Gem");
    EditorScene& editor = Start();
    std::uint32_t lastGem = 0;
    // The loop keeps overwriting lastGem, so it ends holding the id of the last object named Gem,
    // which the hook must have selected.
    for (const qel::Entity& e : editor.world.entities)
        if (e.name == "Gem") lastGem = e.id;
    ASSERT_NE(lastGem, 0u);
    EXPECT_EQ(editor.selectedId, lastGem);

    // A prefix of the name matches nothing: the hook compares whole names, so the selection stays
    // 0.
    env.Set("QEL_TEST_SELECT", "Ge");
    EXPECT_EQ(Start().selectedId, 0u);
}

// Drawn as "?", the letters would leave the Outliner's picture as it is
// with a "?" in their places; the other rows stay as they are either way.
TEST_F(EditorRun, OutlinerDrawsGreekCyrillicAndPolishNamesNotQuestionMarks)
{
    EditorScene& editor = StartOnBoxes();
    const std::uint32_t id = editor.world.entities.front().id;
    // Renames the first box, draws one frame so the Outliner shows the new name, and screenshots
    // it.
    const auto shot = [&](const std::string& name, const char* file) {
        editor.world.EditEntity(id)->name = name;
        harness.Frames(1);
        return Screenshot(file);
    };
    const std::string name = "Łódź Ωμέγα Жук";
    const qel::test::Image letters = shot(name, "letters.png");
    // The same name with each letter beyond Latin-1 turned into a question mark, drawn into a
    // second picture for comparison.
    const qel::test::Image marks = shot(qel::test::QuestionMarksBeyondLatin1(name), "marks.png");
    const ImGuiWindow* list = qel::test::OutlinerList();
    ASSERT_NE(list, nullptr);
    const int x = static_cast<int>(list->Pos.x);
    const int y = static_cast<int>(list->Pos.y);
    const int w = static_cast<int>(list->Size.x);
    const int h = static_cast<int>(list->Size.y);
    // Pixels bright in all three channels count as the Outliner's text.
    const auto text = [](int r, int g, int b) { return r > 180 && g > 200 && b > 200; };
    const int marksText = qel::test::CountPixels(marks, x, y, w, h, text);
    // The question-mark picture must show real text in the list, so the comparison below is not
    // between two empty lists.
    EXPECT_GT(marksText, 100);
    // The pictures must differ in more text pixels than a sixth of the marks picture's count: with
    // 600 text pixels, over 100 must differ.
    EXPECT_GT(qel::test::CountPixelsApart(letters, marks, x, y, w, h, text), marksText / 6);
}

TEST_F(EditorRun, CameraHookPlacesTheEditorCamera)
{
    // The hook sets x and y from "1,2"; z, yaw and pitch take the fixed values checked below.
    env.Set("QEL_TEST_CAMERA", "1,2");
    EditorScene& editor = Start();
    EXPECT_EQ(editor.camera.position, glm::vec3(1.0f, 2.0f, 10.0f));
    EXPECT_EQ(editor.camera.yaw, -90.0f);
    EXPECT_EQ(editor.camera.pitch, -20.0f);
}

// ---- Shortcuts and modals ------------------------------------------------------------

TEST_F(EditorRun, CtrlSSavesTheOpenLevel)
{
    ASSERT_TRUE(qel::SaveSceneFile(qel::MakeDefaultWorld(), MainLevel().string()));
    EditorScene& editor = Start();
    // Renamed and flagged as a possible change, then one frame to record it; the title gains a
    // star while the level is dirty.
    editor.world.EditEntityAt(0).name = "Renamed";
    editor.document.LevelMayHaveChanged();
    harness.Frames(1);
    EXPECT_TRUE(editor.document.dirty);
    EXPECT_EQ(editor.windowTitle, "Main.qel* - Qel Editor 0.8.1");
    Press(GLFW_KEY_S, true);
    EXPECT_FALSE(editor.document.dirty);
    // The saved file is the level's print byte for byte.
    EXPECT_EQ(ReadFile(MainLevel()), qel::SceneToJson(editor.world));
    EXPECT_EQ(editor.windowTitle, "Main.qel - Qel Editor 0.8.1");
}

TEST_F(EditorRun, NoShortcutChangesTheLevelBehindAModal)
{
    EditorScene& editor = StartOnBoxes();
    const std::uint32_t id = editor.world.entities.back().id;
    // Every modal the editor can show; each is opened on its own in turn.
    const std::vector<bool*> modals = {
        &editor.popups.showUnsavedPopup, &editor.popups.showPathPopup,     &editor.popups.showExportGame,
        &editor.popups.showWebExport,    &editor.popups.showErrorPopup,    &editor.popups.showNewScriptPopup,
        &editor.panels.help.welcomeOpen, &editor.panels.help.controlsOpen, &editor.popups.showAbout};
    const std::size_t count = editor.world.entities.size();
    for (bool* modal : modals) {
        *modal = true;
        editor.selectedId = id;
        // Delete, Ctrl+D, Ctrl+N and W would each change the level, the selection or the gizmo if
        // they reached it.
        Press(GLFW_KEY_DELETE);
        Press(GLFW_KEY_D, true);
        Press(GLFW_KEY_N, true);
        Press(GLFW_KEY_W);
        // Set between the two W presses, so a W that did act would leave a mode other than 2.
        editor.panels.viewportPanel.gizmoMode = 2;
        Press(GLFW_KEY_W);
        EXPECT_EQ(editor.world.entities.size(), count);
        EXPECT_EQ(editor.selectedId, id);
        EXPECT_EQ(editor.panels.viewportPanel.gizmoMode, 2);
        *modal = false;
    }
    // With no modal open the same Delete removes the object and clears the selection, showing the
    // keys above were held back only by the modal.
    editor.selectedId = id;
    Press(GLFW_KEY_DELETE);
    EXPECT_EQ(editor.world.entities.size(), count - 1);
    EXPECT_EQ(editor.world.FindEntity(id), nullptr);
    EXPECT_EQ(editor.selectedId, 0u);
}

TEST_F(EditorRun, DeleteRemovesAWaterPointOnlyAboveTheMinimum)
{
    struct Case
    {
        int kind;
        int points;
        int left;
    };
    // Kind, points before, points after: a lake keeps at least three and a river at least two, so
    // Delete removes a point only from a shape above its minimum.
    const Case cases[] = {{qel::kWaterLake, 3, 3}, {qel::kWaterLake, 4, 3}, {qel::kWaterRiver, 2, 2},
                          {qel::kWaterRiver, 3, 2}};
    EditorScene& editor = StartOnBoxes();
    for (const Case& c : cases) {
        qel::Entity* water = editor.world.CreateEntity("Water");
        water->water = qel::WaterComponent{};
        water->water->kind = c.kind;
        // Each case adds its own water object with that many points, and the second point is
        // selected before Delete.
        water->water->points.assign(static_cast<std::size_t>(c.points), glm::vec3(0.0f));
        editor.selectedId = water->id;
        editor.panels.water.selectedPoint = 1;
        Press(GLFW_KEY_DELETE);
        // Delete acted on the point, not on the object: the object must still exist.
        ASSERT_NE(editor.world.FindEntity(editor.selectedId), nullptr);
        EXPECT_EQ(editor.world.FindEntity(editor.selectedId)->water->points.size(), static_cast<std::size_t>(c.left));
        // The point selection is cleared in every case, whether or not a point went.
        EXPECT_EQ(editor.panels.water.selectedPoint, -1);
    }
}

TEST_F(EditorRun, ShortcutsWaitWhileATextFieldHasTheKeyboard)
{
    EditorScene& editor = StartOnBoxes();
    editor.panels.placePanel.showPlace = false;  // the filter field is the first thing a click reaches
    harness.Frames(1);
    const ImRect outliner = WindowRect("Outliner");
    // This spot in the Outliner is its filter field, which takes the keyboard on the click.
    harness.Click(outliner.Min.x + 40.0f, outliner.Min.y + 50.0f);
    ASSERT_TRUE(ImGui::GetIO().WantTextInput);
    const std::uint32_t id = editor.world.entities.back().id;
    editor.selectedId = id;
    Press(GLFW_KEY_DELETE);
    // Delete and G are typed into the field instead: the object stays and the grid, shown at
    // start, is still shown.
    Press(GLFW_KEY_G);
    EXPECT_NE(editor.world.FindEntity(id), nullptr);
    EXPECT_TRUE(editor.panels.viewportPanel.showGrid);
}

// The tab labels (with their "###" identity part) and ids of a tab host
// window, in order.
std::vector<std::string> TabLabels(const char* host, std::vector<ImGuiID>* ids = nullptr)
{
    std::vector<std::string> labels;
    ImGuiWindow* window = ImGui::FindWindowByName(host);
    if (window == nullptr) return labels;
    const ImGuiTabBar* bar = ImGui::GetCurrentContext()->TabBars.GetByKey(window->GetID("##tabs"));
    if (bar == nullptr) return labels;
    for (const ImGuiTabItem& tab : bar->Tabs) {
        // GetTabName gives the full label, "###" part included, as the expectations below spell
        // it.
        labels.push_back(bar->GetTabName(&tab));
        if (ids != nullptr) ids->push_back(tab.ID);
    }
    return labels;
}

TEST_F(EditorRun, ConsoleTabCountsErrorsAndStaysInItsHost)
{
    EditorScene& editor = StartOnBoxes();
    qel::ClearConsole();
    // Three errors and one warning: only the errors are counted in the tab's label.
    for (int i = 0; i < 3; ++i) qel::ConsoleLog(qel::kConsoleError, "boom");
    qel::ConsoleLog(qel::kConsoleWarning, "careful");
    editor.panels.console.focusConsole = true;
    harness.Frames(2);
    std::vector<ImGuiID> before;
    EXPECT_EQ(TabLabels("###ContentHost", &before),
              (std::vector<std::string>{"Content", "Console (3 errors)###Console"}));
    // The focus request is used up by the frames that show the tab.
    EXPECT_FALSE(editor.panels.console.focusConsole);
    qel::ClearConsole();
    harness.Frames(2);
    std::vector<ImGuiID> after;
    EXPECT_EQ(TabLabels("###ContentHost", &after), (std::vector<std::string>{"Content", "Console###Console"}));
    // The label changes with the count but its "###Console" identity keeps the tab's id the same.
    EXPECT_EQ(after, before);
    EXPECT_EQ(TabLabels("###DetailsHost"), (std::vector<std::string>{"Details", "World Settings"}));
    editor.panels.details.showDetails = false;
    harness.Frames(2);
    // With Details hidden only World Settings is left in its host.
    EXPECT_EQ(TabLabels("###DetailsHost"), (std::vector<std::string>{"World Settings"}));
}

// ---- Undo and redo ----------------------------------------------------------------

TEST_F(EditorRun, EachQuietFrameWithAChangeIsOneStepCappedAtAHundred)
{
    EditorScene& editor = StartOnBoxes();
    // 101 changes, each followed by its own frame, so each is one step; the oldest is dropped to
    // keep the cap of 100.
    for (int i = 0; i < 101; ++i) {
        editor.world.EditEntityAt(0).position.x = static_cast<float>(i + 1);
        editor.document.LevelMayHaveChanged();
        harness.Frames(1);
    }
    EXPECT_EQ(editor.document.undoStack.size(), 100u);
    EXPECT_TRUE(editor.document.dirty);
    // Undoing all 100 steps stops at the state after the first change, where x is 1.
    for (int i = 0; i < 100; ++i) editor.document.Undo();
    // The first change can no longer be undone.
    EXPECT_EQ(editor.world.entities[0].position.x, 1.0f);
    EXPECT_EQ(editor.document.redoStack.size(), 100u);
}

TEST_F(EditorRun, EveryKindOfEditUndoesAndRedoesToTheSameTextByteForByte)
{
    EditorScene& editor = StartOnBoxes();
    // A small model file outside the project for the import edit: four vertices and one quad face.
    const fs::path obj = dir / "outside" / "Crate.obj";
    WriteFile(obj, "v 0 0 0\nv 1 0 0\nv 1 0 1\nv 0 0 1\nf 1 4 3 2\n");
    struct Edit
    {
        const char* name;
        std::function<void(EditorScene&)> apply;
    };
    const Edit edits[] = {
        {"move", [](EditorScene& e) { e.world.EditEntityAt(0).position += glm::vec3(1.5f, 0.25f, -2.0f); }},
        {"add", [](EditorScene& e) { qel::SpawnPlaceItem(e.world, 0, glm::vec3(3.0f, 0.0f, 3.0f)); }},
        {"delete",
         [](EditorScene& e) {
             e.selectedId = e.world.entities[1].id;
             e.panels.selection.DeleteSelection();
         }},
        {"script property",
         [](EditorScene& e) {
             e.world.EditEntityAt(0).script = "Scripts/Spinner.lua";
             e.world.EditEntityAt(0).scriptProps["speed"].number = 7.5;
         }},
        {"world setting", [](EditorScene& e) { e.world.settings.fogDensity = 0.05f; }},
        {"import", [&](EditorScene&) { qel::g_DroppedFiles.push_back(obj.string()); }},
    };
    std::vector<std::string> texts{qel::SceneToJson(editor.world)};
    for (const Edit& edit : edits) {
        edit.apply(editor);
        editor.document.LevelMayHaveChanged();
        // A dropped model is imported over the frames after its drop.
        harness.Frames(1);
        // The frames after an edit let a dropped model finish importing before the print is taken;
        // for other edits they add quiet frames only.
        FramesWhileImporting();
        harness.Frames(1);
        texts.push_back(qel::SceneToJson(editor.world));
        ASSERT_NE(texts.back(), texts[texts.size() - 2]) << edit.name;
        EXPECT_EQ(editor.document.lastSnapshot, texts.back()) << edit.name;
    }
    UndoEach(editor, texts, edits);
    // Redo walks forward from the oldest: after redo i the level is texts[i], the print after edit
    // i-1.
    for (std::size_t i = 1; i < texts.size(); ++i) {
        editor.document.Redo();
        EXPECT_EQ(qel::SceneToJson(editor.world), texts[i]) << "redo of " << edits[i - 1].name;
    }
    // Every undone step has been redone, so the redo stack is empty again.
    EXPECT_TRUE(editor.document.redoStack.empty());
}

TEST_F(EditorRun, TheStacksHoldTheWholePrintsOfTheLevelAroundEachStep)
{
    EditorScene& editor = StartOnBoxes();
    const auto select = [](EditorScene& e, std::size_t i) { e.selectedId = e.world.entities[i].id; };
    struct Edit
    {
        const char* name;
        std::function<void(EditorScene&)> apply;
    };
    const Edit edits[] = {
        {"rename", [](EditorScene& e) { e.world.RenameEntity(e.world.entities[1], "Renamed"); }},
        {"duplicate",
         [&](EditorScene& e) {
             select(e, 0);
             e.panels.selection.DuplicateSelected();
         }},
        {"river point",
         [](EditorScene& e) {
             // The spawned river item carries a water block with at least three points, since the
             // third is moved.
             constexpr qel::PlaceKind kRiver = 8;
             qel::Entity& river = *qel::SpawnPlaceItem(e.world, kRiver, glm::vec3(0.0f));
             river.water->points[2].x += 1.0f;
         }},
        {"reorder", [](EditorScene& e) { std::swap(e.world.EditEntityAt(0), e.world.EditEntityAt(2)); }},
        {"component", [](EditorScene& e) { e.world.EditEntityAt(1).light.emplace(); }},
        {"setting", [](EditorScene& e) { e.world.settings.goalText = "Find \"it\""; }},
        {"delete",
         [&](EditorScene& e) {
             select(e, 0);
             e.panels.selection.DeleteSelection();
         }},
        {"played and moved",
         [](EditorScene& e) {
             e.playMode.StartPlay();
             e.world.EditEntityAt(0).position.y += 4.0f;  // gone at Stop
             e.playMode.StopPlay();
             // Only this move after Stop differs from the level before; the Play edit is gone.
             e.world.EditEntityAt(0).position.x -= 1.0f;
         }},
    };
    std::vector<std::string> texts;
    ASSERT_NO_FATAL_FAILURE(RecordEach(editor, edits, &qel::LevelDocument::LevelMayHaveChanged, texts));
    // Each step, read against its neighbour, is the whole print before it.
    const auto expectSteps = [&](const std::vector<qel::SnapshotDelta>& stack, std::size_t first, int direction) {
        // Steps are read from the newest print: each decoded step, taken against the text after
        // it, gives the whole text before it.
        std::string text = editor.document.lastSnapshot;
        std::size_t expected = first;
        // The stack is walked from its back, its newest step; `expected` moves by `direction`,
        // backwards through texts for undo and forwards for redo.
        for (std::size_t i = stack.size(); i-- > 0; expected += direction) {
            text = qel::DecodeSnapshot(stack[i], text);
            EXPECT_EQ(text, texts[expected]) << "step " << i;
        }
    };
    ASSERT_EQ(editor.document.undoStack.size(), std::size(edits));
    // Eight edits give texts 0..8; the newest undo step decodes to texts[7], then texts[6], down
    // to texts[0].
    expectSteps(editor.document.undoStack, std::size(edits) - 1, -1);
    // After three undos the level is texts[5]: the undo stack's newest step decodes to texts[4],
    // and the redo stack's newest to texts[6], then 7 and 8.
    for (int i = 0; i < 3; ++i) editor.document.Undo();
    harness.Frames(2);
    EXPECT_EQ(editor.document.lastSnapshot, qel::SceneToJson(editor.world));
    expectSteps(editor.document.undoStack, std::size(edits) - 4, -1);
    expectSteps(editor.document.redoStack, std::size(edits) - 2, 1);
    // A new edit after undoing is one more step, printed whole as ever.
    editor.world.EditEntityAt(0).name = "After undo";
    editor.document.LevelMayHaveChanged();
    harness.Frames(1);
    EXPECT_EQ(editor.document.lastSnapshot, qel::SceneToJson(editor.world));
    EXPECT_TRUE(editor.document.redoStack.empty());
    // The edit after undoing is one step whose decode is texts[5], the text the level held when
    // the edit was made.
    EXPECT_EQ(qel::DecodeSnapshot(editor.document.undoStack.back(), editor.document.lastSnapshot),
              texts[std::size(edits) - 3]);
}

// A frame after input compares only the objects the edit paths marked in
// the level's change log: each path, also one that changes objects other
// than the selection, is one step holding the whole print.
TEST_F(EditorRun, EachEditPathOfAnInputFrameIsOneStepOfTheWholePrint)
{
    EditorScene& editor = StartOnBoxes();
    constexpr qel::PlaceKind kCube = 0;
    // Place kinds by number, as the catalogue's spawn call takes them.
    constexpr qel::PlaceKind kSun = 11;
    constexpr qel::PlaceKind kPlayer = 12;
    const std::uint32_t first = editor.world.entities[0].id;
    // Each edit leaves nothing selected, so no panel marks the selection.
    const auto select = [](EditorScene& e, std::uint32_t id) { e.selectedId = id; };
    struct Edit
    {
        const char* name;
        std::function<void(EditorScene&)> apply;
    };
    const Edit edits[] = {
        {"selection moved (Details, gizmo)",
         [](EditorScene& e) { e.world.EditEntity(e.world.entities[1].id)->position.x += 2.0f; }},
        {"renamed (Outliner, Details)", [](EditorScene& e) { e.world.RenameEntity(e.world.entities[2], "Renamed"); }},
        {"placed", [](EditorScene& e) { qel::SpawnPlaceItem(e.world, kCube, glm::vec3(3.0f, 0.0f, 3.0f)); }},
        {"player start placed", [](EditorScene& e) { qel::SpawnPlaceItem(e.world, kPlayer, glm::vec3(0.0f)); }},
        {"player start moved to another", [&](EditorScene& e) { qel::MakePlayerStart(e.world, first); }},
        {"player start placed over one",
         [](EditorScene& e) { qel::SpawnPlaceItem(e.world, kPlayer, glm::vec3(1.0f)); }},
        {"sun placed", [](EditorScene& e) { qel::SpawnPlaceItem(e.world, kSun, glm::vec3(0.0f, 9.0f, 0.0f)); }},
        {"sky preset", [](EditorScene& e) { qel::ApplySkyPreset(e.world, qel::SkyPreset::Sunset); }},
        {"duplicated",
         [&](EditorScene& e) {
             select(e, first);
             e.panels.selection.DuplicateSelected();
             select(e, 0);
         }},
        {"deleted",
         [&](EditorScene& e) {
             select(e, e.world.entities[1].id);
             e.panels.selection.DeleteSelection();
             select(e, 0);
         }},
        {"saved as prefab (Outliner)", [](EditorScene& e) { e.prefabs.SaveAsPrefab(e.world.EditEntityAt(0)); }},
        {"prefab copy placed",
         [](EditorScene& e) { e.prefabs.InstantiatePrefab(e.world.entities[0].prefab, glm::vec3(6.0f, 0.0f, 6.0f)); }},
        {"prefab applied to its copies",
         [&](EditorScene& e) {
             qel::Entity& source = *e.world.EditEntity(first);
             // The source's colour is changed and then pushed to the copy placed by the previous
             // edit, so the step covers another object too.
             source.mesh->color = glm::vec3(1.0f, 0.0f, 0.0f);
             e.prefabs.ApplyPrefab(source);
         }},
        {"world setting", [](EditorScene& e) { e.world.settings.fogDensity = 0.05f; }},
    };
    // A check first, so that the level's change log is no longer "all".
    editor.document.InputMayHaveEditedLevel();
    harness.Frames(1);
    std::vector<std::string> texts;
    // Here each edit is armed as input, not as a known change, so the frame must find it through
    // the change log.
    ASSERT_NO_FATAL_FAILURE(RecordEach(editor, edits, &qel::LevelDocument::InputMayHaveEditedLevel, texts));
    UndoEach(editor, texts, edits);
}

TEST_F(EditorRun, ASaveFoldsAnUnrecordedChangeIntoTheStepsAroundIt)
{
    EditorScene& editor = StartOnBoxes();
    const std::string start = qel::SceneToJson(editor.world);
    editor.world.EditEntityAt(0).name = "First";
    editor.document.LevelMayHaveChanged();
    harness.Frames(1);
    editor.document.Undo();
    // Undo and redo leave the document at the step with the first rename.
    editor.document.Redo();
    // Saved before any frame could record it: the saved text is the baseline.
    editor.world.EditEntityAt(1).name = "Second";
    // The second rename has had no frame; the save takes the world as it is and makes that text
    // the baseline.
    ASSERT_TRUE(editor.document.SaveSceneTo((Project() / "Levels" / "Folded.qel").string()));
    const std::string saved = qel::SceneToJson(editor.world);
    EXPECT_EQ(editor.document.lastSnapshot, saved);
    // One undo goes back past both renames to the start: the unrecorded rename was folded into the
    // last recorded step.
    editor.document.Undo();
    EXPECT_EQ(qel::SceneToJson(editor.world), start);
    editor.document.Redo();
    EXPECT_EQ(qel::SceneToJson(editor.world), saved);
}

TEST_F(EditorRun, AQuietFrameDoesNotPrintTheLevel)
{
    EditorScene& editor = StartOnBoxes();
    // Frames enough for the checks that follow the start's last input to finish.
    harness.Frames(kLevelCheckFramesAfterInput);
    const std::uint64_t before = editor.document.levelPrints;
    // Quiet frames and a pointer that only moves must not print the level at all.
    harness.Frames(5);
    // A pointer that only moves changes nothing either.
    harness.Hover(200.0f, 200.0f);
    harness.Hover(220.0f, 210.0f);
    EXPECT_EQ(editor.document.levelPrints, before);
    // A key going down and up is input: those frames compare the level.
    harness.Key(GLFW_KEY_F8, true);
    harness.Frames(1);
    harness.Key(GLFW_KEY_F8, false);
    harness.Frames(1);
    EXPECT_GT(editor.document.levelPrints, before);
    harness.Frames(kLevelCheckFramesAfterInput);
    const std::uint64_t settled = editor.document.levelPrints;
    // Once the checks after input are over, quiet frames print nothing again, and the unchanged
    // level has left no undo step.
    harness.Frames(5);
    EXPECT_EQ(editor.document.levelPrints, settled);
    EXPECT_TRUE(editor.document.undoStack.empty());
}

TEST_F(EditorRun, AnEditWhileAnItemIsActiveIsOneStepAfterRelease)
{
    EditorScene& editor = StartOnBoxes();
    editor.panels.placePanel.showPlace = false;  // the filter field is the first thing a click reaches
    harness.Frames(1);
    const ImRect outliner = WindowRect("Outliner");
    // Clicking the filter field leaves an item active, which holds back recording.
    harness.Click(outliner.Min.x + 40.0f, outliner.Min.y + 50.0f);
    ASSERT_TRUE(ImGui::IsAnyItemActive());
    for (int i = 0; i < 10; ++i) {
        // Ten frames of changes while the field is active record no step.
        editor.world.EditEntityAt(0).position.y += 1.0f;
        harness.Frames(1);
    }
    EXPECT_TRUE(editor.document.undoStack.empty());
    // Enter releases the field; the ten moves then become a single step.
    Press(GLFW_KEY_ENTER);
    ASSERT_FALSE(ImGui::IsAnyItemActive());
    EXPECT_EQ(editor.document.undoStack.size(), 1u);
}

TEST_F(EditorRun, ADragIsOneStepRecordedAfterRelease)
{
    EditorScene& editor = Start();
    // The first object faces the camera with the move handles on it.
    qel::Entity& object = editor.world.EditEntityAt(0);
    const glm::vec3 start = object.position;
    editor.selectedId = object.id;
    // The camera stands ten units in front of the object along z and looks straight back at it.
    editor.camera.position = start + glm::vec3(0.0f, 0.0f, 10.0f);
    editor.camera.yaw = -90.0f;
    editor.camera.pitch = 0.0f;
    harness.Frames(2);
    const qel::GizmoView view{editor.camera,
                              {editor.panels.viewportPanel.viewportPos, editor.panels.viewportPanel.viewportSize}};
    // The move handles' geometry as the viewport draws it, so the grab point lies on the first
    // axis handle, at 70% of its length.
    const qel::GizmoGeometry g =
        qel::ComputeGizmoGeometry(view, object.ModelMatrix(), qel::GizmoOperation::Translate, false);
    const std::optional<glm::vec2> grab =
        qel::ProjectToViewport(view.camera, view.image, g.origin + g.axes[0] * g.length * 0.7f);
    ASSERT_TRUE(grab);
    harness.Hover(grab->x, grab->y);
    // The press gets a frame of its own so the gizmo catches the handle before the pointer moves.
    harness.MouseButton(GLFW_MOUSE_BUTTON_LEFT, true);
    harness.Frames(1);
    for (int i = 1; i <= 10; ++i) {
        // Ten moves of 8 pixels to the right, 80 in all; the drag must hold through each.
        harness.Hover(grab->x + 8.0f * static_cast<float>(i), grab->y);
        EXPECT_TRUE(editor.panels.viewportPanel.dragging);
    }
    EXPECT_GT(editor.world.entities[0].position.x, start.x + 0.5f);
    // The object moved during the drag, but nothing is recorded while the button is down.
    EXPECT_TRUE(editor.document.undoStack.empty());
    harness.MouseButton(GLFW_MOUSE_BUTTON_LEFT, false);
    // Two frames after release: the drag ends and its whole motion is one step.
    harness.Frames(2);
    EXPECT_FALSE(editor.panels.viewportPanel.dragging);
    EXPECT_EQ(editor.document.undoStack.size(), 1u);
}

TEST_F(EditorRun, ANewScriptReplacesTheTargetsScriptAndItsOverrides)
{
    EditorScene& editor = StartOnBoxes();
    qel::Entity& box = editor.world.EditEntityAt(0);
    box.script = "Scripts/Old.lua";
    box.scriptProps["speed"] = qel::ScriptProperty{};
    editor.popups.newScriptTarget = box.id;
    // The popup's name field gets "Fresh"; the script is made as Scripts/Fresh.lua.
    std::snprintf(editor.popups.newScriptName, sizeof editor.popups.newScriptName, "%s", "Fresh");
    editor.popups.CreateNewScript();
    const qel::Entity* target = editor.world.FindEntity(editor.popups.newScriptTarget);
    ASSERT_NE(target, nullptr);
    EXPECT_EQ(target->script, "Scripts/Fresh.lua");
    // The new script replaces the old one and its property overrides are cleared.
    EXPECT_TRUE(target->scriptProps.empty());
}

TEST_F(EditorRun, ANewEditClearsRedoAndUndoClearsAStaleSelection)
{
    EditorScene& editor = Start();
    const std::uint32_t copy = editor.world.CreateEntity("Copy")->id;
    editor.selectedId = copy;
    editor.document.LevelMayHaveChanged();
    harness.Frames(1);
    // Ctrl+Z removes the added object and clears the selection, which named an object no longer in
    // the level.
    Press(GLFW_KEY_Z, true);
    EXPECT_EQ(editor.world.entities.size(), qel::MakeDefaultWorld().entities.size());
    EXPECT_EQ(editor.selectedId, 0u);
    EXPECT_EQ(editor.document.redoStack.size(), 1u);
    // The undone state equals the saved one, yet the level still counts as changed.
    EXPECT_TRUE(editor.document.dirty);  // back at the saved state still counts as changed
    Press(GLFW_KEY_Y, true);
    EXPECT_NE(editor.world.FindEntity(copy), nullptr);
    // Undo again, then a fresh edit recorded by a frame: the redo step is thrown away.
    Press(GLFW_KEY_Z, true);
    editor.world.EditEntityAt(0).name = "Edited";
    editor.document.LevelMayHaveChanged();
    harness.Frames(1);
    EXPECT_TRUE(editor.document.redoStack.empty());
}

TEST_F(EditorRun, PlayIsNotRecorded)
{
    EditorScene& editor = Start();
    editor.playMode.StartPlay();
    // Edits while playing are never recorded, and Stop leaves the level clean.
    editor.world.EditEntityAt(0).position.x = 42.0f;
    harness.Frames(2);
    EXPECT_TRUE(editor.document.undoStack.empty());
    editor.playMode.StopPlay();
    harness.Frames(1);
    EXPECT_TRUE(editor.document.undoStack.empty());
    EXPECT_FALSE(editor.document.dirty);
}

// ---- The unsaved-changes guard ------------------------------------------------------

enum class Action { New, Open, Close };
enum class Dialog { Cancel, GoodFile, BadFile };

// One row of the guard table: the level's state, the action, the popup's answer, what the file
// dialog does, and the outcome expected.
struct GuardCase
{
    const char* what;
    bool dirty;
    Action action;
    qel::EditorPopups::UnsavedAnswer answer;
    Dialog dialog;
    // asks: the unsaved-changes popup was shown; replaced: the edited level is gone; quit: the
    // application was told to quit.
    bool asks;           // the popup was shown
    bool replaced;       // the level was replaced by the action
    bool dirtyAfter;
    bool quit;
};

TEST_F(EditorRun, GuardTable)
{
    using A = qel::EditorPopups::UnsavedAnswer;
    // Clean actions run at once with no popup; on a dirty level Cancel or a cancelled dialog keeps
    // the edits, and only Don't save on close quits.
    const GuardCase cases[] = {
        {"clean New runs at once", false, Action::New, A::Cancel, Dialog::Cancel, false, true, false, false},
        {"clean close closes", false, Action::Close, A::Cancel, Dialog::Cancel, false, false, false, false},
        {"Cancel keeps the level", true, Action::New, A::Cancel, Dialog::Cancel, true, false, true, false},
        {"Don't save replaces", true, Action::New, A::DontSave, Dialog::Cancel, true, true, false, false},
        {"Save of a new level cancelled", true, Action::New, A::Save, Dialog::Cancel, true, false, true, false},
        {"Save to a chosen file, then New", true, Action::New, A::Save, Dialog::GoodFile, true, true, false, false},
        {"Don't save, Open cancelled", true, Action::Open, A::DontSave, Dialog::Cancel, true, false, true, false},
        {"Don't save, Open fails", true, Action::Open, A::DontSave, Dialog::BadFile, true, false, true, false},
        {"Don't save, Open succeeds", true, Action::Open, A::DontSave, Dialog::GoodFile, true, true, false, false},
        {"close, Cancel", true, Action::Close, A::Cancel, Dialog::Cancel, true, false, true, false},
        {"close, Don't save quits", true, Action::Close, A::DontSave, Dialog::Cancel, true, false, true, true},
    };
    const fs::path good = Project() / "Levels" / "Other.qel";
    qel::World other;
    other.AddEntity({});
    other.AddEntity({});
    const fs::path bad = Project() / "Levels" / "Broken.qel";
    for (const GuardCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case rewrites the good and bad levels and removes Saved.qel, so no case sees the
        // files of an earlier one.
        ASSERT_TRUE(qel::SaveSceneFile(other, good.string()));
        WriteFile(bad, "{ not json");
        fs::remove(Project() / "Levels" / "Saved.qel");
        EditorScene& editor = Start();
        // A cancelled dialog has no stubbed answer; otherwise Open gets the good or broken level
        // and Save gets Levels/Saved, which the save ends with .qel.
        if (c.dialog == Dialog::Cancel) {
            env.Unset("QEL_STUB_ZENITY_OUTPUT");
            env.Unset("QEL_STUB_ZENITY_EXIT");
        } else {
            DialogAnswers(c.action == Action::Open ? (c.dialog == Dialog::GoodFile ? good : bad).string()
                                                   : (Project() / "Levels" / "Saved").string());
        }
        const std::string name = "Edited level";
        editor.world.EditEntityAt(0).name = name;
        editor.document.LevelMayHaveChanged();
        // Resetting the history after the rename makes the rename the clean baseline for the clean
        // cases.
        if (!c.dirty) editor.document.ResetUndoHistory();  // as if the rename were saved
        harness.Frames(1);
        ASSERT_EQ(editor.document.dirty, c.dirty);

        bool closes = false;
        if (c.action == Action::New) editor.document.NewScene();
        if (c.action == Action::Open) editor.document.OpenScene();
        // True only when the editor may close at once, which is only for a clean level.
        if (c.action == Action::Close) closes = editor.OnCloseRequested();
        EXPECT_EQ(editor.popups.showUnsavedPopup, c.asks);
        EXPECT_EQ(closes, c.action == Action::Close && !c.dirty);
        harness.Frames(1);
        if (c.asks) {
            // The popup is closed by hand and its answer given straight to AnswerUnsavedPopup
            // rather than through its buttons.
            editor.popups.showUnsavedPopup = false;
            editor.popups.AnswerUnsavedPopup(c.answer);
        }
        // Whatever the answer, no action is left waiting afterwards.
        EXPECT_FALSE(editor.popups.pendingAction);
        // An empty level or a first object with another name means the action replaced the edited
        // level.
        const bool replaced = editor.world.entities.empty() || editor.world.entities[0].name != name;
        EXPECT_EQ(replaced, c.replaced);
        EXPECT_EQ(editor.document.dirty, c.dirtyAfter);
        EXPECT_EQ(harness.App().quitRequested, c.quit);
        if (c.dialog == Dialog::BadFile) {
            // Opening a broken file shows an error and leaves the edited level, still dirty.
            EXPECT_EQ(editor.popups.errorTitle, "Could not open scene");
        }
        // Saving before New writes the edited level, rename included, to the chosen file.
        if (c.action == Action::New && c.answer == A::Save && c.dialog == Dialog::GoodFile) {
            ASSERT_TRUE(fs::exists(Project() / "Levels" / "Saved.qel"));
            EXPECT_NE(ReadFile(Project() / "Levels" / "Saved.qel").find(name), std::string::npos);
        }
    }
}

TEST_F(EditorRun, ClosingDuringPlayStopsPlayAndAsks)
{
    EditorScene& editor = Start();
    editor.world.EditEntityAt(0).name = "Edited";
    editor.document.LevelMayHaveChanged();
    harness.Frames(1);
    editor.playMode.StartPlay();
    // Close during Play stops Play first, then asks about the unsaved rename instead of closing.
    EXPECT_FALSE(editor.OnCloseRequested());
    EXPECT_FALSE(editor.playMode.playing);
    EXPECT_TRUE(editor.popups.showUnsavedPopup);
    // The edit made before Play is still there after Play stops.
    EXPECT_EQ(editor.world.entities[0].name, "Edited");
}

// ---- Level files ------------------------------------------------------------------

TEST_F(EditorRun, SaveAppendsTheExtensionAndReopensTheSameLevel)
{
    EditorScene& editor = Start();
    editor.world.EditEntityAt(1).name = "Saved once";
    harness.Frames(1);
    const fs::path arena = Project() / "Levels" / "Arena";
    // A path without an extension is saved with .qel appended, and that becomes the level's path.
    ASSERT_TRUE(editor.document.SaveSceneTo(arena.string()));
    EXPECT_EQ(editor.document.scenePath, arena.string() + ".qel");
    EXPECT_FALSE(editor.document.dirty);
    harness.Frames(1);
    EXPECT_EQ(editor.windowTitle, "Arena.qel - Qel Editor 0.8.1");
    const std::string saved = qel::SceneToJson(editor.world);
    // New clears the path; reopening the saved file gives the same print, and the project folder
    // stays where it was.
    editor.document.NewScene();
    EXPECT_TRUE(editor.document.scenePath.empty());
    editor.document.OpenSceneFile(arena.string() + ".qel");
    EXPECT_EQ(qel::SceneToJson(editor.world), saved);
    EXPECT_EQ(editor.project.projectFolder, Project().string());
}

TEST_F(EditorRun, SaveAsIntoAFolderWithoutTheLevelsFilesAsksFirst)
{
    EditorScene& editor = Start();
    WriteFile(Project() / "Scripts" / "Mover.lua", "return {}\n");
    WriteFile(Project() / "Assets" / "Models" / "Tree.qelmesh", "x");
    WriteFile(Project() / "Assets" / "Textures" / "Bark.png", "x");
    qel::Entity* tree = editor.world.CreateEntity("Tree");
    tree->script = "Scripts/Mover.lua";
    tree->mesh.emplace();
    tree->mesh->shape = qel::kShapeModel;
    tree->mesh->model = "Assets/Models/Tree.qelmesh";
    tree->mesh->texture = "Assets/Textures/Bark.png";
    const fs::path desktop = dir / "home" / "Desktop";
    fs::create_directories(desktop);
    struct Case
    {
        const char* what;
        fs::path target;
        const char* button;  // the popup's answer; null: no popup
        bool saved;
    };
    // Inside the project the save is immediate; outside it, a popup asks first and nothing is
    // written until a button is pressed.
    const Case cases[] = {
        {"another level of the project saves at once", Project() / "Levels" / "Copy.qel", nullptr, true},
        {"Cancel saves nothing and stays", desktop / "MyLevel.qel", "Cancel", false},
        {"Save anyway saves there", desktop / "MyLevel.qel", "Save anyway", true},
    };
    const std::string project = editor.project.projectFolder;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DialogAnswers(c.target.string());
        // SaveScene(true) returns true only when it saved at once, without asking.
        EXPECT_EQ(editor.document.SaveScene(true), c.button == nullptr);
        harness.Frames(2);
        EXPECT_EQ(editor.popups.showLeaveProjectPopup, c.button != nullptr);
        if (c.button != nullptr) {
            EXPECT_NE(editor.popups.leaveProjectText.find(desktop.string()), std::string::npos)
                << editor.popups.leaveProjectText;
            // The popup names the target folder and counts the files the level uses: one script,
            // one model and one texture.
            EXPECT_NE(editor.popups.leaveProjectText.find("1 script, 1 model and 1 texture"), std::string::npos)
                << editor.popups.leaveProjectText;
            EXPECT_FALSE(fs::exists(c.target));
            ImGuiWindow* popup = ImGui::FindWindowByName("Save outside the project?");
            ASSERT_NE(popup, nullptr);
            const std::optional<ImRect> button = ItemRect(popup, popup->GetID(c.button));
            ASSERT_TRUE(button.has_value());
            harness.Click(button->GetCenter().x, button->GetCenter().y);
            harness.Frames(1);
            EXPECT_FALSE(editor.popups.showLeaveProjectPopup);
        }
        EXPECT_EQ(fs::exists(c.target), c.saved);
        // Only a save that went through to the other folder moves the project to that folder.
        EXPECT_EQ(editor.project.projectFolder,
                  c.target.parent_path() == desktop && c.saved ? desktop.string() : project);
    }
}

TEST_F(EditorRun, ASaveThatFailsKeepsTheOldFileAndSaysWhyInPlainWords)
{
    ASSERT_TRUE(qel::SaveSceneFile(qel::MakeDefaultWorld(), MainLevel().string()));
    const std::string before = ReadFile(MainLevel());
    EditorScene& editor = Start();
    editor.world.EditEntityAt(0).name = "Edited";
    editor.document.LevelMayHaveChanged();
    harness.Frames(1);
    // Three things in the way of a save: a plain file, a link to nothing and a folder named like
    // the level.
    WriteFile(dir / "plain-file", "x");
    fs::create_directories(dir / "Taken.qel");
    fs::create_symlink(dir / "gone", dir / "gone-link");
    struct Case
    {
        const char* what;
        fs::path target;
        std::optional<rlim_t> disk;  // free bytes, when the disk is all but full
        std::string why;
    };
    // Tests run as root: the ways below stop root as well.
    const Case cases[] = {
        {"a file in the way", dir / "plain-file" / "Level.qel", std::nullopt,
         ": " + (dir / "plain-file").string() + " is a file, not a folder."},
        {"a link to nothing in the way", dir / "gone-link" / "Level.qel", std::nullopt,
         ": " + (dir / "gone-link").string() + " is a link to nothing."},
        {"a folder of that name", dir / "Taken.qel", std::nullopt, ": a folder of that name is in the way."},
        {"a disk that fills up", dir / "Full.qel", 1024, ": File too large."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        editor.popups.showErrorPopup = false;
        std::optional<qel::test::FileSizeLimit> limit;
        // The limit of 1024 bytes is set only for the save and removed right after, so later
        // writes run free.
        if (c.disk) limit.emplace(*c.disk);
        const bool saved = editor.document.SaveSceneTo(c.target.string());
        limit.reset();
        EXPECT_FALSE(saved);
        EXPECT_EQ(editor.popups.errorTitle, "Could not save");
        // The message gives the target path and the reason in plain words.
        EXPECT_EQ(editor.popups.errorText, "Saving to " + c.target.string() + " failed" + c.why);
        EXPECT_TRUE(editor.popups.showErrorPopup);
        // A failed save changes nothing: the level stays dirty and keeps its old path.
        EXPECT_TRUE(editor.document.dirty);
        EXPECT_EQ(editor.document.scenePath, MainLevel().string());
    }
    // No partly written file is left, and the old main level is untouched.
    EXPECT_FALSE(fs::exists(dir / "Full.qel"));
    EXPECT_EQ(ReadFile(MainLevel()), before);
}

TEST_F(EditorRun, EditorIniOnlyWithoutAProjectFromTheEnvironment)
{
    const fs::path ini = dir / "home" / "Documents" / "QelProjects" / "editor.ini";
    fs::create_directories(ini.parent_path());
    EditorScene& editor = Start();
    ASSERT_TRUE(editor.document.SaveSceneTo((Project() / "Levels" / "A.qel").string()));
    editor.document.OpenSceneFile((Project() / "Levels" / "A.qel").string());
    // With the project given by the environment, neither saving nor opening writes the editor.ini.
    EXPECT_FALSE(fs::exists(ini));

    env.Unset("QEL_PROJECT");
    // Without the project variable the editor falls back to its default projects folder and
    // records the last scene there.
    EditorScene& second = Start();
    const std::string level = (Project() / "Levels" / "B.qel").string();
    ASSERT_TRUE(second.document.SaveSceneTo(level));
    EXPECT_EQ(ReadFile(ini), "lastScene=" + level + "\n");
}

TEST_F(EditorRun, LastSceneFromEditorIniOpensUnlessTheProjectIsSet)
{
    const fs::path ini = dir / "home" / "Documents" / "QelProjects" / "editor.ini";
    const fs::path first = dir / "first.qel";
    const fs::path second = dir / "second.qel";
    qel::World one;
    one.AddEntity({});
    qel::World two;
    two.AddEntity({});
    two.AddEntity({});
    ASSERT_TRUE(qel::SaveSceneFile(one, first.string()));
    ASSERT_TRUE(qel::SaveSceneFile(two, second.string()));
    // The last line naming a file that exists names second.qel; the line after it names a missing
    // file.
    WriteFile(ini, "lastScene=" + first.string() + "\nLastScene=" + second.string() + "\nlastScene=" +
                       second.string() + "\nlastScene=" + (dir / "missing.qel").string() + "\n");
    env.Unset("QEL_PROJECT");
    EXPECT_EQ(Start().document.scenePath, second.string());

    const fs::path project = dir / "home" / "Documents" / "QelProjects" / "MyGame";
    env.Set("QEL_PROJECT", project.string());
    // With the project set the editor opens that project's main level, whatever the ini says.
    EXPECT_EQ(Start().document.scenePath, (project / "Levels" / "Main.qel").string());
}

TEST_F(EditorRun, WithoutDialogsATypedPathAndEnterOpensTheLevel)
{
    fs::create_directories(dir / "no-dialogs");
    // PATH is an empty folder, so no dialog program can be found and the editor falls back to
    // typing a path.
    env.Set("PATH", (dir / "no-dialogs").string());
    qel::World other;
    other.AddEntity({});
    other.AddEntity({});
    const fs::path level = Project() / "Levels" / "Other.qel";
    ASSERT_TRUE(qel::SaveSceneFile(other, level.string()));
    EditorScene& editor = StartOnBoxes();

    Press(GLFW_KEY_S, true);
    EXPECT_TRUE(editor.popups.showPathPopup);
    EXPECT_TRUE(editor.popups.pathPopupSave);
    // Save suggests Levels/MyLevel.qel in the project; Open offers the bare name.
    EXPECT_EQ(std::string(editor.popups.pathInput), (Project() / "Levels" / "MyLevel.qel").string());
    editor.popups.showPathPopup = false;
    harness.Frames(1);

    Press(GLFW_KEY_O, true);
    ASSERT_TRUE(editor.popups.showPathPopup);
    EXPECT_FALSE(editor.popups.pathPopupSave);
    EXPECT_EQ(std::string(editor.popups.pathInput), "MyLevel.qel");
    std::snprintf(editor.popups.pathInput, sizeof(editor.popups.pathInput), "%s", level.string().c_str());
    harness.Frames(1);
    // The path field is the first item under the popup's title and label.
    const ImGuiWindow* popup = ImGui::FindWindowByName("Open scene");
    ASSERT_NE(popup, nullptr);
    const ImGuiStyle& style = ImGui::GetStyle();
    // Below the title bar: the window's padding, one line of label, the item spacing, then half
    // the field's height, the middle of the field.
    const float fieldY = popup->Pos.y + popup->TitleBarHeight() + style.WindowPadding.y + ImGui::GetTextLineHeight() +
                         style.ItemSpacing.y + ImGui::GetFrameHeight() * 0.5f;
    harness.Click(popup->Pos.x + popup->Size.x * 0.5f, fieldY);
    ASSERT_TRUE(ImGui::GetIO().WantTextInput);
    // Enter in the field opens the typed path, closing the popup and loading the two-object level.
    Press(GLFW_KEY_ENTER);
    EXPECT_FALSE(editor.popups.showPathPopup);
    EXPECT_EQ(editor.document.scenePath, level.string());
    EXPECT_EQ(editor.world.entities.size(), 2u);
}

} // namespace
