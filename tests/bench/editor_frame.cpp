// The editor's whole frame (update, the level drawn into the viewport, every
// panel) in a 1600x900 window on a level of 10,000 hidden boxes, so that
// the viewport has little to draw, with the Outliner shown and closed: the
// difference is the Outliner's share of the frame. With editing, every frame
// moves one box, so each frame records an undo step on a level with unsaved
// changes (the CPU column is the main thread's). The undo check's frame on
// levels of 1,000, 10,000 and 100,000 hidden boxes: a frame after input that
// changed nothing, and one that moved a box (an undo step). A box is moved
// as an edit path moves one: marked in the level's change log. The Content
// panel's frame listing the starter scripts or 4,500 more. The Details panel's
// frame on the 10,000 hidden boxes with one object selected whose Details show
// every section a scripted, lit, moving box has (its script's properties of
// each kind, one changed). A Play frame with 1,000 scripted solid boxes that
// sway each frame (the scripts, the player, the moved solids followed, and the
// level drawn). Also the editor's frames
// while it exports a project with a 100 MB asset as a game folder: how long
// the export takes from the click to its report, and the longest frame.
// BM_EditorFrameWhileImporting: the editor's frames while it imports a
// welded OBJ at the triangle limit (a few GB written to the temporary folder
// first, then up to a minute): the longest frame from the drop until the
// model has been drawn once, the longest by the import's phase, the frames
// in that time, and one frame after, which only draws the level with the
// model (what every such frame costs).
#include "EditorRun.h"
#include "GridModels.h"
#include "gameplay/ConsoleLog.h"
#include "world/MeshFile.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

constexpr int kObjects = 10000;
constexpr const char* kWindow = "1600x900";
constexpr std::uint64_t kLimitTriangles = qel::kMaxMeshVertices / 3;

// The editor on a level of `objects` hidden boxes, after its first frames.
qel::EditorScene& StartOnHiddenBoxes(qel::test::AppHarness& harness, int objects = kObjects)
{
    qel::EditorScene& editor = qel::test::StartEditor(harness, kWindow);
    editor.world = qel::World();
    editor.world.ReserveEntities(static_cast<std::size_t>(objects));
    // Appended as they are: each name is unique already.
    for (int i = 0; i < objects; ++i) {
        qel::Entity box;
        box.name = "Box " + std::to_string(i);
        box.mesh.emplace();
        box.visible = false;
        editor.world.AddEntity(std::move(box));
    }
    editor.document.ResetUndoHistory();
    harness.Frames(3);
    return editor;
}

// Box i one step along X, as the gizmo or the Details panel moves it.
void MoveBox(qel::EditorScene& editor, int i)
{
    editor.world.EditEntityAt(static_cast<std::size_t>(i)).position.x += 1.0f;
}

void BM_EditorFrame(benchmark::State& state)
{
    const bool outliner = state.range(0) != 0;
    const bool editing = state.range(1) != 0;
    qel::test::TempDir dir;
    qel::test::ScopedEnv env;
    qel::test::EnterEditorSandbox(env, dir.Path());
    qel::test::AppHarness harness;
    qel::EditorScene& editor = StartOnHiddenBoxes(harness);
    editor.panels.outliner.showOutliner = outliner;
    harness.Frames(1);
    int frame = 0;
    for (auto _ : state) {
        if (editing) {
            MoveBox(editor, frame++ % kObjects);
            editor.document.InputMayHaveEditedLevel();
        }
        harness.Frames(1);
    }
    state.counters["objects"] = kObjects;
}
BENCHMARK(BM_EditorFrame)
    ->ArgNames({"outliner", "editing"})
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({0, 1})
    ->Unit(benchmark::kMillisecond);

// A frame after input (a key went down) on a level of range(0) boxes: the
// undo check compares the level, and with editing a box has moved first.
void BM_EditorUndoCheckFrame(benchmark::State& state)
{
    const int objects = static_cast<int>(state.range(0));
    const bool editing = state.range(1) != 0;
    qel::test::TempDir dir;
    qel::test::ScopedEnv env;
    qel::test::EnterEditorSandbox(env, dir.Path());
    qel::test::AppHarness harness;
    qel::EditorScene& editor = StartOnHiddenBoxes(harness, objects);
    editor.panels.outliner.showOutliner = false;
    harness.Frames(3);
    int frame = 0;
    for (auto _ : state) {
        if (editing) MoveBox(editor, frame++ % objects);
        editor.document.InputMayHaveEditedLevel();
        harness.Frames(1);
    }
    state.counters["objects"] = objects;
    state.counters["steps"] = static_cast<double>(editor.document.undoStack.size());
}
BENCHMARK(BM_EditorUndoCheckFrame)
    ->ArgNames({"objects", "editing"})
    ->Args({1000, 0})
    ->Args({1000, 1})
    ->Args({10000, 0})
    ->Args({10000, 1})
    ->Args({100000, 0})
    ->Args({100000, 1})
    ->Unit(benchmark::kMillisecond);

// A frame of the editor with the Content panel on its Scripts tab, listing
// the starter scripts and range(0) more.
void BM_ContentFrame(benchmark::State& state)
{
    const int extra = static_cast<int>(state.range(0));
    qel::test::TempDir dir;
    qel::test::ScopedEnv env;
    qel::test::EnterEditorSandbox(env, dir.Path());
    qel::test::AppHarness harness;
    qel::EditorScene& editor = qel::test::StartEditor(harness, kWindow);
    for (int i = 0; i < extra; ++i)
        std::ofstream(dir / "project" / "Scripts" / ("Extra" + std::to_string(i) + ".lua")) << "-- x\n";
    editor.project.RefreshProjectFiles(true);
    editor.panels.outliner.showOutliner = false;
    harness.Frames(3);
    for (auto _ : state) harness.Frames(1);
    state.counters["rows"] = static_cast<double>(editor.project.scriptFiles.size());
}
BENCHMARK(BM_ContentFrame)->Arg(0)->Arg(4500)->Unit(benchmark::kMillisecond);

// Properties of every kind the Details panel draws a row for.
constexpr const char* kDetailsScript = "return { Properties = { speed = 2, height = 1.5, range = 10, turns = 3,\n"
                                       "  enabled = true, loops = false, label = 'gate', sound = 'bell',\n"
                                       "  tint = {1, 0.5, 0}, offset = {0, 1, 0} } }\n";

// A frame of the editor with the Details panel showing a selected object's
// mesh, light, behaviour and script sections among the 10,000 hidden boxes.
void BM_DetailsFrame(benchmark::State& state)
{
    qel::test::TempDir dir;
    qel::test::ScopedEnv env;
    qel::test::EnterEditorSandbox(env, dir.Path());
    qel::test::WriteFile(dir / "project" / "Scripts" / "Gate.lua", kDetailsScript);
    qel::test::AppHarness harness;
    qel::EditorScene& editor = StartOnHiddenBoxes(harness);
    qel::Entity* gate = editor.world.CreateEntity("Gate");
    gate->mesh.emplace();
    gate->light.emplace();
    gate->behaviour.emplace();
    gate->script = "Scripts/Gate.lua";
    gate->scriptProps["speed"].number = 4.0;
    editor.selectedId = gate->id;
    editor.panels.outliner.showOutliner = false;
    harness.Frames(3);
    for (auto _ : state) harness.Frames(1);
    state.counters["objects"] = static_cast<double>(editor.world.entities.size());
}
BENCHMARK(BM_DetailsFrame)->Unit(benchmark::kMillisecond);

// A frame of Play on range(0) scripted solid boxes in a square grid around
// the player, each swaying one step along X every frame.
void BM_EditorPlayFrame(benchmark::State& state)
{
    constexpr float kSpacing = 3.0f;
    const int objects = static_cast<int>(state.range(0));
    qel::test::TempDir dir;
    qel::test::ScopedEnv env;
    qel::test::EnterEditorSandbox(env, dir.Path());
    qel::test::WriteFile(dir / "project" / "Scripts" / "Sway.lua",
                         "local M = { Properties = { step = 0.05 } }\n"
                         "function M:Update() self.step = -self.step self.entity:Move(self.step, 0, 0) end\n"
                         "return M\n");
    qel::test::AppHarness harness;
    qel::EditorScene& editor = StartOnHiddenBoxes(harness, objects);
    const int side = static_cast<int>(std::ceil(std::sqrt(static_cast<float>(objects))));
    for (int i = 0; i < objects; ++i) {
        qel::Entity& box = editor.world.EditEntityAt(static_cast<std::size_t>(i));
        box.position = {kSpacing * static_cast<float>(i % side - side / 2), 0.5f,
                        kSpacing * static_cast<float>(i / side - side / 2) + 2.0f};
        box.visible = true;
        box.script = "Scripts/Sway.lua";
    }
    editor.panels.outliner.showOutliner = false;
    harness.Frames(3);
    editor.playMode.StartPlay();
    harness.Frames(3);
    for (auto _ : state) harness.Frames(1);
    if (!editor.playMode.playing || qel::ConsoleErrorCount() != 0)
        state.SkipWithError("Play stopped or a script failed");
    state.counters["objects"] = objects;
}
BENCHMARK(BM_EditorPlayFrame)->Arg(1000)->Unit(benchmark::kMillisecond);

// From an edit of the 10,000 boxes to its recovery copy on disk, while the
// frames go on (each edit comes after the copy gap); the level's save for scale.
void BM_RecoveryCopyAfterEdit(benchmark::State& state)
{
    qel::test::TempDir dir;
    qel::test::ScopedEnv env;
    qel::test::EnterEditorSandbox(env, dir.Path());
    qel::test::AppHarness harness;
    qel::EditorScene& editor = StartOnHiddenBoxes(harness);
    double now = 0.0;
    editor.recovery.keeper.SetClock([&] { return now; });
    int frames = 0;
    int edit = 0;
    for (auto _ : state) {
        now += 10.0;
        const std::uint64_t written = editor.recovery.keeper.Writes();
        const auto start = std::chrono::steady_clock::now();
        editor.world.EditEntityAt(static_cast<std::size_t>(edit++ % kObjects)).position.x += 1.0f;
        editor.document.LevelMayHaveChanged();
        while (editor.recovery.keeper.Writes() == written) {
            harness.Frames(1);
            ++frames;
        }
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    const auto saveStart = std::chrono::steady_clock::now();
    editor.document.SaveSceneTo((dir / "project" / "Levels" / "Bench.qel").string());
    state.counters["save_ms"] =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - saveStart).count();
    state.counters["frames_per_copy"] = static_cast<double>(frames) / static_cast<double>(edit);
    state.counters["copy_bytes"] = static_cast<double>(editor.document.lastSnapshot.size());
}
BENCHMARK(BM_RecoveryCopyAfterEdit)->Iterations(10)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_EditorExport100MBAsset(benchmark::State& state)
{
    constexpr std::size_t kAssetBytes = 100 * 1024 * 1024;
    constexpr int kMaxFrames = 100000;
    qel::test::TempDir dir;
    qel::test::ScopedEnv env;
    qel::test::EnterEditorSandbox(env, dir.Path());
    qel::test::AppHarness harness;
    qel::EditorScene& editor = qel::test::StartEditor(harness, "640x480");
    {
        std::filesystem::create_directories(dir / "project" / "Assets");
        std::ofstream asset(dir / "project" / "Assets" / "big.bin", std::ios::binary);
        const std::string chunk(1024 * 1024, 'x');
        for (std::size_t written = 0; written < kAssetBytes; written += chunk.size()) asset << chunk;
    }
    // An idle frame now, for scale: the machine's load changes frame times.
    constexpr int kIdleFrames = 10;
    const auto idleStart = std::chrono::steady_clock::now();
    harness.Frames(kIdleFrames);
    const double idle =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - idleStart).count() / kIdleFrames;
    double longest = 0.0;
    int frames = 0;
    int run = 0;
    for (auto _ : state) {
        editor.popups.showErrorPopup = false;
        // The export starts in a frame, as the popup's button starts it.
        auto start = std::chrono::steady_clock::now();
        editor.exporter.ExportGame((dir / ("Game" + std::to_string(run++))).string(), "Bench");
        for (int i = 0; i < kMaxFrames; ++i) {
            harness.Frames(1);
            const auto end = std::chrono::steady_clock::now();
            longest = std::max(longest, std::chrono::duration<double, std::milli>(end - start).count());
            start = end;
            ++frames;
            if (editor.popups.showErrorPopup) break;
        }
        if (editor.popups.errorTitle != "Game exported!") state.SkipWithError(editor.popups.errorText.c_str());
    }
    state.counters["idle_frame_ms"] = idle;
    state.counters["longest_frame_ms"] = longest;
    state.counters["frames"] = frames;
}
BENCHMARK(BM_EditorExport100MBAsset)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_EditorFrameWhileImporting(benchmark::State& state)
{
    qel::test::TempDir dir;
    const std::string source = (dir / "Limit.obj").string();
    qel::test::WriteGridModel(source, qel::test::GridShape::WeldedObj, kLimitTriangles);
    qel::test::ScopedEnv env;
    qel::test::EnterEditorSandbox(env, dir.Path());
    qel::test::AppHarness harness;
    qel::EditorScene& editor = qel::test::StartEditor(harness, kWindow);
    double longest = 0.0;
    // The longest frame by the phase it began in (each has a cause of its
    // own), the last being the landing, after the importer's work.
    constexpr const char* kPhases[] = {"reading", "converting", "writing", "moving", "landing"};
    constexpr int kLanding = 4;
    double longestIn[std::size(kPhases)] = {};
    int frames = 0;
    for (auto _ : state) {
        editor.importer.ImportFiles({source}, true);
        // The frame after the import ends draws the model for the first time.
        for (bool drawn = false; !drawn; ++frames) {
            drawn = !editor.importer.Importing();
            const qel::ImportJob* job =
                editor.importer.Importing() ? editor.importer.imports.Current().job.get() : nullptr;
            const int phase = job != nullptr && !job->Done() ? static_cast<int>(job->Phase()) : kLanding;
            const auto start = std::chrono::steady_clock::now();
            harness.Frames(1);
            const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            longest = std::max(longest, took);
            longestIn[phase] = std::max(longestIn[phase], took);
        }
    }
    // A frame that only draws the level with the model in it, for scale:
    // what every frame showing the model costs from now on.
    const auto drawStart = std::chrono::steady_clock::now();
    harness.Frames(1);
    state.counters["frame_with_model_s"] =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - drawStart).count();
    state.SetLabel(editor.selectedId != 0 ? "placed" : "not placed");
    state.counters["longest_frame_s"] = longest;
    for (std::size_t i = 0; i < std::size(kPhases); ++i)
        state.counters[std::string("longest_") + kPhases[i] + "_s"] = longestIn[i];
    state.counters["frames"] = frames;
}
BENCHMARK(BM_EditorFrameWhileImporting)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace
