// The editor's whole frame (update, the level drawn into the viewport, every
// panel) in a 1600x900 window on a level of 10,000 hidden boxes, so that
// the viewport has little to draw, with the Outliner shown and closed: the
// difference is the Outliner's share of the frame.
#include "EditorRun.h"

#include <benchmark/benchmark.h>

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

} // namespace
