// What the time budget costs honest long work: a loop of 3e7 additions in
// one host call, which the watchdog arms on its way, on the host's thread
// and in a coroutine, beside the same loop in a plain Lua state.
#include "TestSupport.h"
#include "gameplay/ConsoleLog.h"
#include "scripting/ScriptRuntime.h"
#include "world/World.h"

#include <benchmark/benchmark.h>
#include <lua.hpp>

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

} // namespace

BENCHMARK(BM_PlainLuaLoop)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HostCallLoop)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HostCoroutineLoop)->Unit(benchmark::kMillisecond);
