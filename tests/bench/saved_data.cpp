// What saved data costs a frame of 1,000 scripted objects with an empty
// Update: nothing when no script uses it, nothing more once a script has
// read and saved at its start, and a write of the store (to disk, synced)
// in each frame where one small value is saved.
#include "TestSupport.h"
#include "gameplay/ConsoleLog.h"
#include "gameplay/SaveStorage.h"
#include "scripting/ScriptRuntime.h"
#include "world/World.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

constexpr int kObjects = 1000;
constexpr float kFrameTime = 1.0f / 60.0f;

// Frames of kObjects empty Updates beside one object running `saver`.
void RunFrames(benchmark::State& state, const char* saver)
{
    qel::test::TempDir project;
    qel::test::WriteFile(project / "Scripts/Empty.lua", "return { Update = function(self, dt) end }");
    qel::test::WriteFile(project / "Scripts/Saver.lua", saver);
    qel::World world;
    for (int i = 0; i < kObjects; ++i) world.CreateEntity("Object")->script = "Scripts/Empty.lua";
    world.CreateEntity("Saver")->script = "Scripts/Saver.lua";
    qel::ScriptRuntime host;
    host.Session().savedData.SetPlace(qel::FolderSavePlace((project / "saves").string()));
    host.Start(&world, nullptr, project.Path().u8string(), "Bench");
    for (auto _ : state) host.Update(kFrameTime);
    if (!host.paused.empty() || qel::ConsoleErrorCount() != 0) state.SkipWithError("a script failed");
    host.Stop();
}

void BM_FrameWithoutSavedData(benchmark::State& state)
{
    RunFrames(state, "return {}");
}

void BM_FrameAfterASaveAtStart(benchmark::State& state)
{
    RunFrames(state, "return { Start = function() Qel.SaveData('best', (Qel.LoadData('best') or 0) + 1) end }");
}

void BM_FrameSavingEveryFrame(benchmark::State& state)
{
    RunFrames(state, "return { Update = function() Qel.SaveData('frames', (Qel.LoadData('frames') or 0) + 1) end }");
}

} // namespace

BENCHMARK(BM_FrameWithoutSavedData)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FrameAfterASaveAtStart)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FrameSavingEveryFrame)->Unit(benchmark::kMicrosecond);
