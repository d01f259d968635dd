// Per-frame cost of ScriptRuntime::Update for 1,000 scripted objects, with
// an empty Update and with a small Update that moves its object, beside the
// reference: a bare lua_pcall loop over 1,000 empty functions; the same
// objects without Update, each with a timer that fires every frame, a
// timer that waits or a tween, or making and cancelling a timer each frame;
// and a frame in which one script destroys
// 30,000 objects, beside one that keeps them.
#include "TestSupport.h"
#include "gameplay/ConsoleLog.h"
#include "scripting/ScriptRuntime.h"
#include "world/World.h"

#include <benchmark/benchmark.h>
#include <lua.hpp>

#include <string>
#include <utility>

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

void BM_ScriptTimersFiring(benchmark::State& state)
{
    RunFrames(state, "return { Start = function() Qel.Every(0, function() end) end }");
}

void BM_ScriptTimersWaiting(benchmark::State& state)
{
    RunFrames(state, "return { Start = function() Qel.After(1e9, function() end) end }");
}

void BM_ScriptTimersCancelled(benchmark::State& state)
{
    RunFrames(state, "local f = function() end\n"
                     "return { Update = function() Qel.After(3600, f):Cancel() end }");
}

void BM_ScriptTweensMoving(benchmark::State& state)
{
    RunFrames(state, "return { Start = function(self) self.entity:MoveTo(1e6, 0, 0, 1e9) end }");
}

// What calling 1,000 empty Lua functions costs with nothing around it.
void BM_BarePcallLoop(benchmark::State& state)
{
    lua_State* L = luaL_newstate();
    luaL_openlibs(L);
    const std::string chunk = "local t = {} for i = 1, " + std::to_string(kObjects) + " do t[i] = function(dt) end end return t";
    luaL_dostring(L, chunk.c_str());
    const int functions = lua_gettop(L);
    for (auto _ : state) {
        for (int i = 1; i <= kObjects; ++i) {
            lua_rawgeti(L, functions, i);
            lua_pushnumber(L, kFrameTime);
            if (lua_pcall(L, 1, 0, 0) != LUA_OK) lua_pop(L, 1);
        }
    }
    state.SetItemsProcessed(state.iterations() * kObjects);
    lua_close(L);
}

// One frame of a script that visits 30,000 objects, destroying each or not.
void RunMassFrame(benchmark::State& state, const char* visit)
{
    constexpr int kMassObjects = 30000;
    qel::test::TempDir project;
    qel::test::WriteFile(project / "Scripts/Mass.lua", std::string("return { Update = function() "
                                                                   "for _, e in ipairs(Qel.FindAll('Box')) do ") +
                                                           visit + " end end }");
    for (auto _ : state) {
        state.PauseTiming();
        qel::World world;
        world.CreateEntity("Mass")->script = "Scripts/Mass.lua";
        // Unique names without UniqueName's look at every other name.
        for (int i = 0; i < kMassObjects; ++i) {
            qel::Entity box;
            box.name = "Box " + std::to_string(i);
            world.AddEntity(std::move(box));
        }
        qel::ScriptRuntime host;
        host.Start(&world, nullptr, project.Path().u8string(), "Bench");
        state.ResumeTiming();
        host.Update(kFrameTime);
        state.PauseTiming();
        if (!host.paused.empty() || qel::ConsoleErrorCount() != 0) state.SkipWithError("a script failed");
        host.Stop();
        state.ResumeTiming();
    }
}

void BM_ScriptFrameDestroying30000(benchmark::State& state)
{
    RunMassFrame(state, "e:Destroy()");
}

void BM_ScriptFrameKeeping30000(benchmark::State& state)
{
    RunMassFrame(state, "e:IsValid()");
}

} // namespace

BENCHMARK(BM_BarePcallLoop)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ScriptUpdateEmpty)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ScriptUpdateMover)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ScriptTimersFiring)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ScriptTimersWaiting)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ScriptTimersCancelled)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ScriptTweensMoving)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ScriptFrameKeeping30000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScriptFrameDestroying30000)->Unit(benchmark::kMillisecond);
