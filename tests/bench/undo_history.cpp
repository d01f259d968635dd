// The editor's whole-level undo history: the time one quiet frame spends on
// undo, the memory that 100 recorded steps hold and the cost of recording
// one, for the starter level and for a level of 10,000 objects, against a
// history of whole texts checked every frame.
#include "content/StarterLevels.h"
#include "core/ImGuiCompat.h"
#include "editor/EditorScene.h"
#include "world/SceneFile.h"

#include <benchmark/benchmark.h>
#include <imgui.h>

#include <chrono>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr int kSteps = 100;

qel::World BoxLevel(int count)
{
    qel::World world = qel::BuildStarterLevel();
    for (int i = 0; i < count; ++i) {
        qel::Entity e;
        e.name = "Box " + std::to_string(i);
        e.position = {static_cast<float>(i % 100), 0.5f, static_cast<float>(i / 100)};
        e.mesh.emplace();
        world.AddEntity(std::move(e));
    }
    return world;
}

// The starter level (0), or the starter level filled up with boxes to `objects`.
qel::World LevelOf(int objects)
{
    if (objects == 0) return qel::BuildStarterLevel();
    return BoxLevel(objects - static_cast<int>(qel::BuildStarterLevel().entities.size()));
}

// A quiet frame's undo work (the input check and the recorder), then 100
// recorded steps: bytes the history holds, its baseline text included.
void BM_UndoHistory(benchmark::State& state)
{
    ImGui::CreateContext();  // the recorder asks whether an item is active
    {
        qel::EditorScene editor;
        editor.world = LevelOf(static_cast<int>(state.range(0)));
        editor.document.ResetUndoHistory();
        for (auto _ : state) {
            if (qel::compat::AnyUserInput()) editor.document.LevelMayHaveChanged();
            editor.document.RecordUndoSnapshot();
        }
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < kSteps; ++i) {
            editor.world.EditEntityAt(0).position.x += 1.0f;
            editor.document.LevelMayHaveChanged();
            editor.document.RecordUndoSnapshot();
        }
        const std::chrono::duration<double, std::milli> recording = std::chrono::steady_clock::now() - start;
        std::size_t bytes = editor.document.lastSnapshot.capacity();
        for (const qel::SnapshotDelta& step : editor.document.undoStack) bytes += step.Bytes();
        state.counters["objects"] = static_cast<double>(editor.world.entities.size());
        state.counters["text_bytes"] = static_cast<double>(editor.document.lastSnapshot.size());
        state.counters["history_MB"] = static_cast<double>(bytes) / (1024.0 * 1024.0);
        state.counters["steps"] = static_cast<double>(editor.document.undoStack.size());
        state.counters["ms_per_step"] = recording.count() / kSteps;
    }
    ImGui::DestroyContext();
}
// The reference in the same run: a history of whole scene texts that prints
// and compares the level every frame, as the editor once did.
void BM_WholeTextHistory(benchmark::State& state)
{
    qel::World world = LevelOf(static_cast<int>(state.range(0)));
    std::string last = qel::SceneToJson(world);
    for (auto _ : state) benchmark::DoNotOptimize(qel::SceneToJson(world) == last);
    std::vector<std::string> steps;
    for (int i = 0; i < kSteps; ++i) {
        world.EditEntityAt(0).position.x += 1.0f;
        steps.push_back(std::exchange(last, qel::SceneToJson(world)));
    }
    std::size_t bytes = last.capacity();
    for (const std::string& text : steps) bytes += text.capacity();
    state.counters["history_MB"] = static_cast<double>(bytes) / (1024.0 * 1024.0);
}

BENCHMARK(BM_UndoHistory)->Arg(0)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WholeTextHistory)->Arg(0)->Arg(10000)->Unit(benchmark::kMillisecond);

} // namespace
