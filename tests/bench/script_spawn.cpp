// Cost of one Qel.Spawn followed by SetPosition on the returned handle, in
// levels of 0, 1,000, 10,000 and 40,000 objects: a call's cost should not
// grow with the level, so the empty level is the reference.
#include "TestSupport.h"
#include "gameplay/ConsoleLog.h"
#include "scripting/LuaSandbox.h"
#include "scripting/ScriptRuntime.h"
#include "world/Prefabs.h"
#include "world/World.h"

#include <benchmark/benchmark.h>
#include <lua.hpp>

#include <string>
#include <utility>

namespace {

// Few enough that a call costing a look at 40,000 objects stays within the
// call's budget, so code from before can be measured too.
constexpr int kCallsPerBurst = 100;
constexpr float kFrameTime = 1.0f / 60.0f;

// A level of objects plus a host running it, with Burst() defined: the
// calls of one measurement, each spawned handle kept in Spawned.
struct SpawnLevel
{
    explicit SpawnLevel(int objects)
    {
        qel::Entity coin;
        coin.name = "Coin";
        qel::SavePrefabFile(coin, (project / "Prefabs/Coin.qelprefab").u8string());
        world.ReserveEntities(static_cast<std::size_t>(objects));
        // Unique names without a look at every other name, on old code too.
        for (int i = 0; i < objects; ++i) {
            qel::Entity box;
            box.name = "Box " + std::to_string(i);
            world.AddEntity(std::move(box));
        }
        host.Start(&world, nullptr, project.Path().u8string(), "Bench");
        Run("Spawned = {} function Burst() for i = 1, " + std::to_string(kCallsPerBurst) +
            " do local c = Qel.Spawn('Prefabs/Coin.qelprefab') c:SetPosition(i, 1, 2) Spawned[i] = c end end");
        // Once beforehand: the list's growth and the first look at the
        // level are paid once per level, not per call.
        Run("Burst()");
        Reset();
    }
    ~SpawnLevel() { host.Stop(); }

    // Runs code as one script call of a frame.
    bool Run(const std::string& code)
    {
        qel::ScriptFrameScope frame(host.L);
        qel::ScriptCallScope call(host.L);
        return luaL_dostring(host.L, code.c_str()) == LUA_OK;
    }

    // Destroys what the last burst spawned through the host's own frame.
    void Reset()
    {
        Run("for _, c in ipairs(Spawned) do c:Destroy() end Spawned = {}");
        host.Update(kFrameTime);
    }

    qel::test::TempDir project;
    qel::World world;
    qel::ScriptRuntime host;
};

void BM_SpawnAndSetPosition(benchmark::State& state)
{
    SpawnLevel level(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        if (!level.Run("Burst()")) {
            state.SkipWithError("the burst was stopped");
            return;
        }
        state.PauseTiming();
        level.Reset();
        state.ResumeTiming();
    }
    if (level.world.entities.size() != static_cast<std::size_t>(state.range(0)) || qel::ConsoleErrorCount() != 0)
        state.SkipWithError("the level did not return to its size");
    state.SetItemsProcessed(state.iterations() * kCallsPerBurst);
}

} // namespace

BENCHMARK(BM_SpawnAndSetPosition)->Arg(0)->Arg(1000)->Arg(10000)->Arg(40000)->Unit(benchmark::kMicrosecond);
