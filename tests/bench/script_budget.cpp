// What the time budget costs honest long work: a loop of 3e7 additions in
// one host call, which the watchdog arms on its way, on the host's thread
// and in a coroutine, beside the same loop in a plain Lua state; and how
// long past its budget a runaway call runs before it is stopped.
#include "TestSupport.h"
#include "gameplay/ConsoleLog.h"
#include "scripting/ScriptRuntime.h"
#include "world/World.h"

#include <benchmark/benchmark.h>
#include <lua.hpp>

#include <algorithm>
#include <chrono>
#include <string>

namespace {

constexpr const char* kLoop = "local function Loop() local s = 0 for i = 1, 3e7 do s = s + i end return s end ";

void RunHostCall(benchmark::State& state, const std::string& update)
{
    qel::test::TempDir project;
    qel::test::WriteFile(project / "Scripts/Bench.lua", std::string(kLoop) + "return { Update = " + update + " }");
    qel::World world;
    world.CreateEntity("Object")->script = "Scripts/Bench.lua";
    qel::ScriptRuntime host;
    host.Start(&world, nullptr, project.Path().u8string(), "Bench");
    for (auto _ : state) host.Update(1.0f / 60.0f);
    if (!host.paused.empty() || qel::ConsoleErrorCount() != 0) state.SkipWithError("the script failed");
    host.Stop();
}

// The reference: the same loop with no hook and no watchdog.
void BM_PlainLuaLoop(benchmark::State& state)
{
    lua_State* L = luaL_newstate();
    luaL_openlibs(L);
    luaL_dostring(L, (std::string(kLoop) + "return Loop").c_str());
    const int loop = lua_gettop(L);
    for (auto _ : state) {
        lua_pushvalue(L, loop);
        if (lua_pcall(L, 0, 0, 0) != LUA_OK) state.SkipWithError("the loop failed");
    }
    lua_close(L);
}

void BM_HostCallLoop(benchmark::State& state)
{
    RunHostCall(state, "function() Loop() end");
}

void BM_HostCoroutineLoop(benchmark::State& state)
{
    RunHostCall(state, "function() coroutine.wrap(Loop)() end");
}

// A call that never returns, on the real clock and the default budget: the
// most seconds it ran past the budget before the stop (tests allow a busy
// machine's stalls on top).
void BM_RunawayCallStop(benchmark::State& state)
{
    qel::test::TempDir project;
    qel::test::WriteFile(project / "Scripts/Runaway.lua", "return { Update = function() while true do end end }");
    qel::World world;
    world.CreateEntity("Runaway")->script = "Scripts/Runaway.lua";
    double over = 0.0;
    for (auto _ : state) {
        qel::ScriptRuntime host;
        host.Start(&world, nullptr, project.Path().u8string(), "Bench");
        const auto start = std::chrono::steady_clock::now();
        host.Update(1.0f / 60.0f);
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        over = std::max(over, took.count() - host.limits.callSeconds);
        if (host.paused.size() != 1) state.SkipWithError("the runaway call was not stopped");
        host.Stop();
    }
    state.counters["seconds_past_budget"] = over;
}

} // namespace

BENCHMARK(BM_PlainLuaLoop)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HostCallLoop)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HostCoroutineLoop)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RunawayCallStop)->Iterations(3)->Unit(benchmark::kSecond)->UseRealTime();
