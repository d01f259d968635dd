// The editor's whole frame (update, the level drawn into the viewport, every
// panel) in a 1600x900 window on a level of 10,000 hidden boxes, so that
// the viewport has little to draw, with the Outliner shown and closed: the
// difference is the Outliner's share of the frame. Also the editor's frames
// while it exports a project with a 100 MB asset as a game folder: how long
// the export takes from the click to its report, and the longest frame.
#include "EditorRun.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

constexpr int kObjects = 10000;
constexpr const char* kWindow = "1600x900";

void BM_EditorFrame(benchmark::State& state)
{
    const bool outliner = state.range(0) != 0;
    qel::test::TempDir dir;
    qel::test::ScopedEnv env;
    qel::test::EnterEditorSandbox(env, dir.Path());
    qel::test::AppHarness harness;
    qel::EditorScene& editor = qel::test::StartEditor(harness, kWindow);
    editor.world = qel::World();
    for (int i = 0; i < kObjects; ++i) {
        qel::Entity* box = editor.world.CreateEntity("Box " + std::to_string(i));
        box->mesh.emplace();
        box->visible = false;
    }
    editor.showOutliner = outliner;
    editor.ResetUndoHistory();
    harness.Frames(3);
    for (auto _ : state) harness.Frames(1);
    state.counters["objects"] = kObjects;
}
BENCHMARK(BM_EditorFrame)->ArgName("outliner")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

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
        editor.showErrorPopup = false;
        // The export starts in a frame, as the popup's button starts it.
        auto start = std::chrono::steady_clock::now();
        editor.ExportGame((dir / ("Game" + std::to_string(run++))).string(), "Bench");
        for (int i = 0; i < kMaxFrames; ++i) {
            harness.Frames(1);
            const auto end = std::chrono::steady_clock::now();
            longest = std::max(longest, std::chrono::duration<double, std::milli>(end - start).count());
            start = end;
            ++frames;
            if (editor.showErrorPopup) break;
        }
        if (editor.errorTitle != "Game exported!") state.SkipWithError(editor.errorText.c_str());
    }
    state.counters["idle_frame_ms"] = idle;
    state.counters["longest_frame_ms"] = longest;
    state.counters["frames"] = frames;
}
BENCHMARK(BM_EditorExport100MBAsset)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

} // namespace
