// Per-frame cost of ScriptRuntime::Update for 1,000 scripted objects, with
// an empty Update and with a small Update that moves its object.
#include "TestSupport.h"
#include "gameplay/ConsoleLog.h"
#include "scripting/ScriptRuntime.h"
#include "world/World.h"

#include <benchmark/benchmark.h>

namespace {

constexpr int kObjects = 1000;
constexpr float kFrameTime = 1.0f / 60.0f;

const char* const kEmptyScript = "return { Update = function(self, dt) end }";
const char* const kMoverScript = "local M = { Properties = { speed = 2 } }\n"
                                 "function M:Update(dt) self.entity:Move(self.speed * dt, 0, 0) end\n"
                                 "return M\n";

void RunFrames(benchmark::State& state, const char* script)
{
    qel::test::TempDir project;
    qel::test::WriteFile(project / "Scripts/Bench.lua", script);
    qel::World world;
    for (int i = 0; i < kObjects; ++i) world.CreateEntity("Object")->script = "Scripts/Bench.lua";
    qel::ScriptRuntime host;
    host.Start(&world, nullptr, project.Path().u8string(), "Bench");
    for (auto _ : state) host.Update(kFrameTime);
    if (!host.paused.empty() || qel::ConsoleErrorCount() != 0) state.SkipWithError("a script failed");
    state.SetItemsProcessed(state.iterations() * kObjects);
    host.Stop();
}

void BM_ScriptUpdateEmpty(benchmark::State& state)
{
    RunFrames(state, kEmptyScript);
}

void BM_ScriptUpdateMover(benchmark::State& state)
{
    RunFrames(state, kMoverScript);
}

} // namespace

BENCHMARK(BM_ScriptUpdateEmpty)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ScriptUpdateMover)->Unit(benchmark::kMicrosecond);
