// Play mode and the viewport tools in a real editor: the level comes back
// byte for byte after Stop, saving during Play writes the level Play
// started from, and the selection commands act on the level.
#include "editor/EditorScene.h"

#include "EditorFixture.h"
#include "TestSupport.h"
#include "editor/ViewportPicking.h"
#include "world/SceneFile.h"

#include <gtest/gtest.h>
#include <imgui.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <vector>
#include <filesystem>
#include <memory>
#include <string>

namespace {

namespace fs = std::filesystem;
using qel::EditorScene;
using qel::Entity;
using qel::test::FindByName;

// Fixture for the tests below: each test gets a live editor and drives it frame by frame through
// `harness`, reading and writing the editor's world, document, camera and panels directly.
class EditorPlay : public qel::test::EditorFixture
{
protected:
    // The editor on the scaffolded starter level, a few frames in.
    EditorScene& Start()
    {
        // The base `Start` takes the window size as a string; this overload hides it, so tests in
        // this fixture call `Start()` with no argument and always get 1280x720.
        EditorScene& editor = EditorFixture::Start("1280x720");
        harness.Frames(1);
        return editor;
    }
};

// Pixels whose colour differs by more than `tolerance` in any channel.
int DifferentPixels(const qel::test::Image& a, const qel::test::Image& b, int x0, int y0, int w, int h,
                    int tolerance)
{
    // Counts whole pixels, not channels. The `break` after the first channel over `tolerance`
    // keeps a pixel from counting twice. With tolerance 40, a pixel whose red differs by 50 and
    // green by 60 adds 1, not 2. Only channels 0 to 2 are compared, and nothing here keeps the
    // rectangle inside either image.
    int count = 0;
    for (int y = y0; y < y0 + h; ++y)
        for (int x = x0; x < x0 + w; ++x)
            for (int c = 0; c < 3; ++c)
                if (std::abs(a.At(x, y)[c] - b.At(x, y)[c]) > tolerance) {
                    ++count;
                    break;
                }
    return count;
}

TEST_F(EditorPlay, StopBringsBackTheLevelByteForByte)
{
    EditorScene& editor = Start();
    ASSERT_FALSE(editor.world.entities.empty());
    // The JSON of the level before Play is the byte-for-byte reference that every later comparison
    // in this test uses.
    const std::string before = qel::SceneToJson(editor.world);
    // The dirty flag and undo depth are recorded so the test can show that restoring the level
    // after Stop does not count as an edit.
    const bool dirtyBefore = editor.document.dirty;
    const std::size_t undoBefore = editor.document.undoStack.size();

    editor.playMode.StartPlay();
    ASSERT_TRUE(editor.playMode.playing);
    editor.playMode.StartPlay();  // a second start changes nothing
    // After a second `StartPlay`, the stored snapshot still equals `before`, so the second call
    // did not take a new snapshot.
    EXPECT_EQ(editor.playMode.playSnapshot, before);
    harness.Frames(5);
    // What scripts do during Play: move, destroy and spawn objects.
    editor.world.EditEntityAt(0).position += glm::vec3(3.0f, 1.0f, 0.0f);
    editor.world.RemoveEntity(editor.world.entities.back().id);
    // The spawned object is selected, along with water point 3, and it does not exist in the
    // restored level. Stop must therefore clear both: the selection reads 0 and the point index
    // reads -1.
    Entity* spawned = editor.world.CreateEntity("Spawned");
    spawned->water = qel::WaterComponent();
    spawned->water->points.assign(5, glm::vec3(0.0f));
    editor.selectedId = spawned->id;
    editor.panels.water.selectedPoint = 3;
    harness.Frames(5);

    editor.playMode.StopPlay();
    EXPECT_FALSE(editor.playMode.playing);
    EXPECT_EQ(qel::SceneToJson(editor.world), before);
    EXPECT_EQ(editor.selectedId, 0u);
    EXPECT_EQ(editor.panels.water.selectedPoint, -1);
    // Frames run after Stop before the dirty and undo checks, so work done in those frames must
    // not mark the document edited either.
    harness.Frames(3);
    EXPECT_EQ(editor.document.dirty, dirtyBefore);
    EXPECT_EQ(editor.document.undoStack.size(), undoBefore);
    editor.playMode.StopPlay();  // stopping while editing changes nothing
    EXPECT_EQ(qel::SceneToJson(editor.world), before);
}

TEST_F(EditorPlay, ScriptsThatMoveAndDestroyLeaveNoTraceAfterStop)
{
    EditorScene& editor = Start();
    qel::test::WriteFile(dir / "project" / "Scripts" / "Wrecker.lua",
                         "local W = {}\n"
                         "function W:Update(dt)\n"
                         "  self.entity:Move(0.5, 0, 0)\n"
                         "  local pillar = Qel.Find(\"Pillar\")\n"
                         "  if pillar then pillar:Destroy() end\n"
                         "end\n"
                         "return W\n");
    Entity* crate = FindByName(editor.world, "Crate");
    ASSERT_NE(crate, nullptr);
    ASSERT_NE(FindByName(editor.world, "Pillar"), nullptr);
    crate->script = "Scripts/Wrecker.lua";
    // Frames run after the script path is set, before the reference JSON is taken, so the snapshot
    // holds the level as the editor shows it with the script attached.
    harness.Frames(2);
    const std::string before = qel::SceneToJson(editor.world);
    const glm::vec3 start = crate->position;

    editor.playMode.StartPlay();
    harness.Frames(6);
    // Looked up again rather than reusing `crate`, because Play has changed the entity list by
    // removing Pillar.
    Entity* moved = FindByName(editor.world, "Crate");
    ASSERT_NE(moved, nullptr);
    // If `Move` shifts 0.5 per `Update`, six frames give up to 3.0. Asking for more than 1.0 needs
    // at least three Updates and leaves room for frames without one.
    EXPECT_GT(moved->position.x, start.x + 1.0f);
    EXPECT_EQ(FindByName(editor.world, "Pillar"), nullptr);
    editor.playMode.StopPlay();
    EXPECT_EQ(qel::SceneToJson(editor.world), before);
}

TEST_F(EditorPlay, SelectionThatSurvivesStopIsKept)
{
    EditorScene& editor = Start();
    Entity* crate = FindByName(editor.world, "Crate");
    ASSERT_NE(crate, nullptr);
    const std::uint32_t id = crate->id;
    editor.selectedId = id;
    editor.playMode.StartPlay();
    harness.Frames(2);
    // The selected id is removed during Play, but the restored level contains it again, so Stop
    // keeps the selection instead of clearing it.
    editor.world.RemoveEntity(id);  // destroyed by a script, back after Stop
    editor.playMode.StopPlay();
    EXPECT_EQ(editor.selectedId, id);
    ASSERT_NE(editor.world.FindEntity(id), nullptr);
}

TEST_F(EditorPlay, SaveDuringPlayWritesTheLevelPlayStartedFrom)
{
    EditorScene& editor = Start();
    fs::create_directories(dir / "project" / "Levels");
    // Saving to an explicit path first sets `document.scenePath`, which `SaveScene(false)` later
    // writes to.
    ASSERT_TRUE(editor.document.SaveSceneTo((dir / "project" / "Levels" / "Arena.qel").string()));
    ASSERT_FALSE(editor.document.dirty);
    const std::string before = qel::SceneToJson(editor.world);
    editor.playMode.StartPlay();
    harness.Frames(2);
    editor.world.EditEntityAt(0).position.y += 50.0f;
    editor.world.CreateEntity("Spawned");
    // The save happens after the Play world has been moved and extended. The file must still hold
    // `before`, the level as it was when Play started.
    ASSERT_TRUE(editor.document.SaveScene(false));
    EXPECT_EQ(qel::test::ReadFile(editor.document.scenePath), before);
    EXPECT_FALSE(editor.document.dirty);
    editor.playMode.StopPlay();
    harness.Frames(3);
    EXPECT_FALSE(editor.document.dirty);
    EXPECT_EQ(qel::SceneToJson(editor.world), before);
}

TEST_F(EditorPlay, DuplicateAndDeleteWaitForStopButFocusWorks)
{
    EditorScene& editor = Start();
    Entity* crate = FindByName(editor.world, "Crate");
    ASSERT_NE(crate, nullptr);
    editor.selectedId = crate->id;
    const std::size_t count = editor.world.entities.size();

    editor.playMode.StartPlay();
    editor.panels.selection.DuplicateSelected();
    editor.panels.selection.DeleteSelectedEntity();
    // Inside Play, both Duplicate and Delete leave the entity count unchanged.
    EXPECT_EQ(editor.world.entities.size(), count);
    const glm::vec3 cameraBefore = editor.camera.position;
    editor.panels.selection.FocusSelection();
    // Focus still works in Play: it moves the editor camera toward the selection.
    EXPECT_NE(editor.camera.position, cameraBefore);
    editor.playMode.StopPlay();

    editor.panels.selection.DuplicateSelected();
    ASSERT_EQ(editor.world.entities.size(), count + 1);
    // After Stop, the duplicate is appended last, becomes the selection and takes the name "Crate
    // 2".
    EXPECT_EQ(editor.selectedId, editor.world.entities.back().id);
    EXPECT_EQ(editor.world.entities.back().name, "Crate 2");
}

TEST_F(EditorPlay, PlaceMenuPiecesLandInFrontOfTheCamera)
{
    EditorScene& editor = Start();
    // Empties the level while keeping `nextId`, so nothing in the scene stands between the camera
    // ray and the ground.
    editor.world.ReplaceEntities({}, editor.world.nextId);
    editor.camera.position = {0.0f, 5.0f, 10.0f};
    editor.camera.yaw = -90.0f;
    editor.camera.pitch = -30.0f;
    const glm::vec3 point = editor.panels.placePanel.PlacementPoint(false);
    EXPECT_NEAR(point.y, 0.0f, 1e-4f);
    // The ray leaves y = 5, pitched 30 degrees down, and meets y = 0 after 5 / tan 30 ≈ 8.66 along
    // z. The expected hit is z ≈ 10 − 8.66 = 1.34, within 0.3.
    EXPECT_NEAR(point.z, 10.0f - 5.0f / std::tan(glm::radians(30.0f)), 0.3f);
    Entity* cube = editor.panels.placePanel.SpawnPlaceItem(0, point);
    EXPECT_EQ(cube->name, "Cube");
    // The spawned cube sits 0.5 above the hit point.
    EXPECT_EQ(cube->position, point + glm::vec3(0.0f, 0.5f, 0.0f));
}

TEST_F(EditorPlay, EmptyLevelShowsTheHintText)
{
    EditorScene& editor = Start();
    editor.world = qel::World();
    harness.Frames(2);
    const qel::test::Image empty = Screenshot("empty.png");
    // One object far behind the camera: the picture is the same but for the text.
    editor.world.CreateEntity("Behind")->position = editor.camera.position - editor.camera.Forward() * 50.0f;
    harness.Frames(2);
    const qel::test::Image one = Screenshot("one.png");
    ASSERT_FALSE(empty.Empty());
    // The checked strip spans the viewport's full width, starting at its vertical middle and 16
    // rows tall. More than 200 pixels there must differ by over 40 in some channel.
    const int x = static_cast<int>(editor.panels.viewportPanel.viewportPos.x);
    const int y =
        static_cast<int>(editor.panels.viewportPanel.viewportPos.y + editor.panels.viewportPanel.viewportSize.y * 0.5f);
    const int w = static_cast<int>(editor.panels.viewportPanel.viewportSize.x);
    EXPECT_GT(DifferentPixels(empty, one, x, y, w, 16, 40), 200);
    // Nothing else of the image changed.
    EXPECT_EQ(DifferentPixels(empty, one, x, y + 24, w, 100, 40), 0);
}

TEST_F(EditorPlay, HelpersGetMarkersThatShowTheSelection)
{
    EditorScene& editor = Start();
    editor.world = qel::World();
    editor.camera.position = {0.0f, 2.0f, 10.0f};
    editor.camera.yaw = -90.0f;
    // Pitch 10 tilts the view upward, which puts the lamp at height 4.5 against a sky background.
    editor.camera.pitch = 10.0f;  // the lamp stands against the sky
    harness.Frames(2);
    const qel::test::Image without = Screenshot("without.png");
    Entity* lamp = editor.world.CreateEntity("Lamp");
    lamp->light = qel::LightComponent();
    lamp->position = {-3.0f, 4.5f, 0.0f};
    const std::uint32_t lampId = lamp->id;
    harness.Frames(2);
    const qel::test::Image marked = Screenshot("marked.png");
    editor.selectedId = lampId;
    harness.Frames(2);
    const qel::test::Image selected = Screenshot("selected.png");

    // Projects the lamp's position to a viewport pixel so the same spot can be read from all three
    // screenshots.
    const std::optional<glm::vec2> at = qel::ProjectToViewport(
        editor.camera, {editor.panels.viewportPanel.viewportPos, editor.panels.viewportPanel.viewportSize},
        {-3.0f, 4.5f, 0.0f});
    ASSERT_TRUE(at);
    // Inside the disc, clear of the icon.
    const int px = static_cast<int>(at->x) + 10;
    const int py = static_cast<int>(at->y) + 3;
    const std::uint8_t* sky = without.At(px, py);
    const std::uint8_t* disc = marked.At(px, py);
    const std::uint8_t* orange = selected.At(px, py);
    // The unselected marker must be darker than half the sky's summed brightness at the same
    // pixel.
    EXPECT_LT(disc[0] + disc[1] + disc[2], (sky[0] + sky[1] + sky[2]) / 2) << "a dark disc over the sky";
    // When selected, the pixel must be orange: strong red (over 180), little blue (under 100), and
    // more red than green.
    EXPECT_GT(orange[0], 180);
    EXPECT_LT(orange[2], 100);
    EXPECT_GT(orange[0], orange[1]);
}

// Play started by the start-up hook: the player's view with the HUD inside
// a green frame, the only tool the Stop button.
TEST(EditorPlayProgram, TestPlayHookShowsThePlayerViewHudAndFrame)
{
    qel::test::ProgramRun run;
    // Low quality and a few frames keep a loaded software renderer in time.
    qel::test::WriteFile(run.Cwd() / "qel_settings.ini", "show_welcome=0\nquality=0\n");
    // 240 s is long enough for a software renderer running at low quality to finish 8 frames.
    constexpr int kTimeoutSeconds = 240;
    const qel::test::RunResult result = run.Arg("--editor")
                                             .Arg("--size")
                                             .Arg("1280x720")
                                             .Arg("--frames")
                                             .Arg("8")
                                             .Arg("--screenshot")
                                             .Arg("play.png")
                                             .Env("QEL_TEST_PLAY", "1")
                                             .Run(kTimeoutSeconds);
    ASSERT_EQ(result.exitCode, 0) << result.err;
    // Exactly one "---- Play ----" line shows that the hook started Play once.
    EXPECT_EQ(qel::test::CountLines(result.out, "---- Play ----"), 1);
    const qel::test::Image shot = qel::test::LoadPng(run.Cwd() / "play.png");
    ASSERT_EQ(shot.width, 1280);

    // The frame: columns whose frame-green run is long.
    const auto frameGreen = [&](int x, int y) {
        const std::uint8_t* p = shot.At(x, y);
        return p[1] > 170 && p[0] < 140 && p[2] > 70 && p[2] < 170 && p[1] > p[0] + 60;
    };
    std::vector<int> columns;
    // For each column, the longest vertical run of frame-green pixels is found. Columns with a run
    // over 250 are taken as the frame's side edges.
    for (int x = 0; x < shot.width; ++x) {
        int run = 0, longest = 0;
        for (int y = 0; y < shot.height; ++y) {
            run = frameGreen(x, y) ? run + 1 : 0;
            longest = std::max(longest, run);
        }
        if (longest > 250) columns.push_back(x);
    }
    ASSERT_GE(columns.size(), 2u);
    const int left = columns.front();
    const int right = columns.back();
    // The outermost side edges must be more than 400 px apart, so two edges of one thin line do
    // not pass.
    EXPECT_GT(right - left, 400);

    // The top rows: the frame's edge, then the HUD's goal line in yellow.
    int top = 0;
    while (top < shot.height && !frameGreen((left + right) / 2, top)) ++top;
    ASSERT_LT(top, shot.height / 2);
    int yellow = 0;
    // Counts yellow pixels (red over 200, green over 160, blue under 150) in the 60 rows below the
    // frame's top, between the side edges.
    for (int y = top; y < top + 60; ++y)
        for (int x = left; x < right; ++x) {
            const std::uint8_t* p = shot.At(x, y);
            yellow += p[0] > 200 && p[1] > 160 && p[2] < 150 ? 1 : 0;
        }
    EXPECT_GT(yellow, 30);
    // No view cube in its corner while playing: its faces are red, green and blue.
    int cube = 0;
    // A box about 105 px wide and 100 rows tall in the top-right corner inside the frame must
    // contain no red-face pixels.
    for (int y = top + 40; y < top + 140; ++y)
        for (int x = right - 110; x < right - 5; ++x) {
            const std::uint8_t* p = shot.At(x, y);
            cube += (p[0] > 150 && p[1] < 110 && p[2] < 110) ? 1 : 0;
        }
    EXPECT_EQ(cube, 0);
}

TEST_F(EditorPlay, DetailsPanelDrawsEveryObjectOfTheStarterLevel)
{
    EditorScene& editor = Start();
    ASSERT_GT(editor.world.entities.size(), 5u);
    std::vector<std::uint32_t> ids;
    // The ids are copied first, and each one is selected in turn with a frame between, so the
    // details panel draws every object once.
    for (const Entity& e : editor.world.entities) ids.push_back(e.id);
    const std::string before = qel::SceneToJson(editor.world);
    for (const std::uint32_t id : ids) {
        editor.selectedId = id;
        harness.Frames(1);
        // The selection survives the frame, so drawing an object's details did not clear or change
        // it.
        EXPECT_EQ(editor.selectedId, id);
    }
    // Looking is not editing.
    EXPECT_EQ(qel::SceneToJson(editor.world), before);
    EXPECT_FALSE(editor.document.dirty);
}

TEST_F(EditorPlay, SelectedPondShowsBluePointsAndTheHint)
{
    EditorScene& editor = Start();
    Entity* pond = FindByName(editor.world, "Pond");
    ASSERT_NE(pond, nullptr);
    ASSERT_TRUE(pond->water && pond->water->points.size() >= 3);
    editor.selectedId = pond->id;
    // Placed 12 above and 14 back from the pond, looking at its centre, so every water point
    // projects into view.
    editor.camera.position = pond->position + glm::vec3(0.0f, 12.0f, 14.0f);
    editor.camera.LookAt(pond->position);
    harness.Frames(2);
    const qel::test::Image shot = Screenshot("pond.png");
    ASSERT_FALSE(shot.Empty());
    const qel::ViewportRect image{editor.panels.viewportPanel.viewportPos, editor.panels.viewportPanel.viewportSize};
    for (const glm::vec3& p : pond->water->points) {
        const std::optional<glm::vec2> at = qel::ProjectToViewport(editor.camera, image, pond->position + p);
        ASSERT_TRUE(at);
        // Beside the centre, clear of the object's handles that may cross it.
        const std::uint8_t* c = shot.At(static_cast<int>(at->x) + 4, static_cast<int>(at->y) + 1);
        EXPECT_GT(c[2], 200) << "a blue point at " << at->x << "," << at->y;
        EXPECT_LT(c[0], 120);
    }
    // The hint's dark box at the image's bottom centre: its padding above
    // the text is darker than the picture over it.
    const int cx = static_cast<int>(image.pos.x + image.size.x * 0.5f);
    // The hint text's top sits 16 px plus one font height above the image's bottom edge.
    const int textTop = static_cast<int>(image.pos.y + image.size.y - 16.0f - ImGui::GetFontSize());
    // Two 80x2 strips centred horizontally are compared: one 4 px above the text, inside the hint
    // box's padding, and one 30 px above it, in the picture. The box strip's summed mean
    // brightness must be lower.
    const std::vector<double> box = shot.Mean(cx - 40, textTop - 4, 80, 2);
    const std::vector<double> above = shot.Mean(cx - 40, textTop - 30, 80, 2);
    EXPECT_LT(box[0] + box[1] + box[2], above[0] + above[1] + above[2]);
    // Selecting the pond selects no water point: the index stays -1.
    EXPECT_EQ(editor.panels.water.selectedPoint, -1);
}

} // namespace
