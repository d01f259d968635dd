// Per-frame cost of timers and tweens for 1,000 scripted objects: one Every
// timer each that fires every frame, one After timer each that waits, and
// one MoveTo tween each; beside the reference, the same objects with an
// empty Update and nothing else.
#include "TestSupport.h"
#include "gameplay/ConsoleLog.h"
#include "scripting/ScriptRuntime.h"
#include "world/World.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

constexpr int kObjects = 1000;
constexpr float kFrameTime = 1.0f / 60.0f;

void RunFrames(benchmark::State& state, const std::string& start, const char* update)
{
    qel::test::TempDir project;
    qel::test::WriteFile(project / "Scripts/Bench.lua", "return { Start = function(self) " + start +
                                                            " end, Update = " + update + " }");
    qel::World world;
    for (int i = 0; i < kObjects; ++i) world.CreateEntity("Object")->script = "Scripts/Bench.lua";
    qel::ScriptRuntime host;
    host.Start(&world, nullptr, project.Path().u8string(), "Bench");
    for (auto _ : state) host.Update(kFrameTime);
    if (!host.paused.empty() || qel::ConsoleErrorCount() != 0) state.SkipWithError("a script failed");
    state.SetItemsProcessed(state.iterations() * kObjects);
    host.Stop();
}

void BM_FrameEmptyUpdates(benchmark::State& state)
{
    RunFrames(state, "", "function(self, dt) end");
}

void BM_FrameTimersFiring(benchmark::State& state)
{
    RunFrames(state, "Qel.Every(0, function() end)", "nil");
}

void BM_FrameTimersWaiting(benchmark::State& state)
{
    RunFrames(state, "Qel.After(1e9, function() end)", "nil");
}

void BM_FrameTweensMoving(benchmark::State& state)
{
    RunFrames(state, "self.entity:MoveTo(1e6, 0, 0, 1e9)", "nil");
}

} // namespace

BENCHMARK(BM_FrameEmptyUpdates)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FrameTimersFiring)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FrameTimersWaiting)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FrameTweensMoving)->Unit(benchmark::kMicrosecond);
