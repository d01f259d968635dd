// Questions asked of the solid objects: Qel.Raycast from a script at 20,
// 20,000 and 100,000 boxes (a ray of 50 m from a random point in a random
// direction, the boxes equally dense), a frame with its first ray, and a
// frame's touches with 0 or 500 scripted objects moving among 20,000 still
// ones (and 500 among 2,000), and a frame of a storm of 3,000 scripted
// movers on one spot, all touching each other.
#include "TestSupport.h"
#include "gameplay/ConsoleLog.h"
#include "scripting/ScriptRuntime.h"
#include "world/World.h"

#include <benchmark/benchmark.h>
#include <lua.hpp>

#include <sys/resource.h>

#include <chrono>
#include <cmath>
#include <ctime>
#include <string>

namespace {

constexpr float kSpacing = 4.0f;
constexpr int kRaysPerCall = 1000;

// count cubes on a square grid, every third one turned; the first movers of
// them scripted with script.
qel::World Boxes(int count, int movers = 0, const std::string& script = "")
{
    qel::World world;
    world.ReserveEntities(static_cast<std::size_t>(count));
    const int side = static_cast<int>(std::ceil(std::sqrt(static_cast<float>(count))));
    for (int i = 0; i < count; ++i) {
        qel::Entity* box = world.CreateEntity("Box");
        box->position = {kSpacing * static_cast<float>(i % side), 0.5f, kSpacing * static_cast<float>(i / side)};
        if (i % 3 == 0) box->rotation = {0.0f, 30.0f, 0.0f};
        box->mesh.emplace();
        // A behaviour, as a spinning or bobbing object's, puts the mover
        // among those the index looks at every frame.
        if (i < movers) {
            box->script = script;
            box->behaviour.emplace();
        }
    }
    return world;
}

// A script host playing world, with Scripts/Bench.lua holding text.
struct Host
{
    Host(qel::World& world, const std::string& text)
    {
        qel::test::WriteFile(project / "Scripts/Bench.lua", text);
        host.Start(&world, nullptr, project.Path().u8string(), "Bench");
    }
    ~Host() { host.Stop(); }
    qel::test::TempDir project;
    qel::ScriptRuntime host;
};

void BM_Raycast(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    qel::World world = Boxes(count);
    Host play(world, "return {}");
    lua_State* L = play.host.L;
    const float extent = kSpacing * std::ceil(std::sqrt(static_cast<float>(count)));
    const std::string chunk = "local extent, n = ... local seed = 7\n"
                              "local function rnd() seed = (seed * 1103515245 + 12345) % 2147483648 "
                              "return seed / 2147483648 end\n"
                              "local hits = 0\n"
                              "for i = 1, n do\n"
                              "  local a = rnd() * 2 * math.pi\n"
                              "  if Qel.Raycast(rnd() * extent, 0.5, rnd() * extent, math.cos(a), 0, math.sin(a), 50) "
                              "then hits = hits + 1 end\n"
                              "end\n"
                              "return hits";
    if (luaL_loadstring(L, chunk.c_str()) != LUA_OK) state.SkipWithError("the chunk does not compile");
    const int function = lua_gettop(L);
    lua_Integer hits = 0;
    play.host.Solids();  // the level's first look, outside the timing
    for (auto _ : state) {
        lua_pushvalue(L, function);
        lua_pushnumber(L, extent);
        lua_pushinteger(L, kRaysPerCall);
        if (lua_pcall(L, 2, 1, 0) != LUA_OK) {
            state.SkipWithError(lua_tostring(L, -1));
            break;
        }
        hits = lua_tointeger(L, -1);
        lua_pop(L, 1);
    }
    state.counters["hits"] = static_cast<double>(hits) / kRaysPerCall;
    state.SetItemsProcessed(state.iterations() * kRaysPerCall);
}
BENCHMARK(BM_Raycast)->Arg(20)->Arg(20000)->Arg(100000)->Unit(benchmark::kMicrosecond);

// A frame of the host and the frame's first ray, which looks again at
// the objects that may have moved since the last one.
void BM_FirstRayOfAFrame(benchmark::State& state)
{
    qel::World world = Boxes(static_cast<int>(state.range(0)));
    Host play(world, "return {}");
    lua_State* L = play.host.L;
    if (luaL_loadstring(L, "return Qel.Raycast(1, 0.5, 1, 1, 0, 0.5, 50)") != LUA_OK)
        state.SkipWithError("the chunk does not compile");
    const int function = lua_gettop(L);
    play.host.Solids();  // the level's first look, outside the timing
    for (auto _ : state) {
        play.host.Update(1.0f / 60.0f);
        lua_pushvalue(L, function);
        lua_call(L, 0, 0);
    }
}
BENCHMARK(BM_FirstRayOfAFrame)->Arg(20)->Arg(20000)->Arg(100000)->Unit(benchmark::kMicrosecond);

// One frame of the host with its touches: movers scripted objects (with an
// OnTouch that counts) slide back and forth among count boxes, touching
// their neighbours.
void BM_Touches(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    const int movers = static_cast<int>(state.range(1));
    qel::World world = Boxes(count, movers, "Scripts/Bench.lua");
    Host play(world, "Touches = 0\nreturn { OnTouch = function() Touches = Touches + 1 end }");
    play.host.Update(1.0f / 60.0f);  // the pairs touching at the start
    int frame = 0;
    for (auto _ : state) {
        const float offset = (frame++ % 2 == 0) ? 3.2f : -3.2f;
        for (int i = 0; i < movers; ++i) world.EditEntityAt(static_cast<std::size_t>(i)).position.x += offset;
        play.host.Update(1.0f / 60.0f);
    }
    lua_getglobal(play.host.L, "Touches");
    state.counters["touches"] = static_cast<double>(lua_tointeger(play.host.L, -1)) / static_cast<double>(frame);
    lua_pop(play.host.L, 1);
    if (!play.host.paused.empty() || qel::ConsoleErrorCount() != 0) state.SkipWithError("a script failed");
}
BENCHMARK(BM_Touches)->Args({20000, 0})->Args({20000, 500})->Args({2000, 500})->Unit(benchmark::kMicrosecond);

// One frame of a storm: 3,000 scripted movers (an OnTouch that counts) on
// one spot, 4.5 million touching pairs, each frame nudged so every one is
// looked at again. The first frame finds the pairs (timed apart); a
// frame's touch calls are held to a budget of 50 ms, the rest wait. Peak
// memory is the process's own.
void BM_TouchStorm(benchmark::State& state)
{
    constexpr int kMovers = 3000;
    constexpr double kFrameSeconds = 0.05;
    qel::World world;
    for (int i = 0; i < kMovers; ++i) {
        qel::Entity* box = world.CreateEntity("Mover");
        box->position = {2.0f, 2.0f, 2.0f};
        box->mesh.emplace();
        box->script = "Scripts/Bench.lua";
    }
    qel::test::TempDir project;
    qel::test::WriteFile(project / "Scripts/Bench.lua",
                         "Touches = 0\nreturn { OnTouch = function() Touches = Touches + 1 end }");
    qel::ScriptRuntime host;
    host.limits.frameSeconds = kFrameSeconds;
    host.Start(&world, nullptr, project.Path().u8string(), "Bench");
    const auto started = std::chrono::steady_clock::now();
    const std::clock_t startedCpu = std::clock();
    host.Update(1.0f / 60.0f);
    const double firstFrame = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    const double firstFrameCpu = static_cast<double>(std::clock() - startedCpu) / CLOCKS_PER_SEC;
    int frame = 0;
    for (auto _ : state) {
        const float nudge = (frame++ % 2 == 0) ? 0.01f : -0.01f;
        for (int i = 0; i < kMovers; ++i) world.EditEntityAt(static_cast<std::size_t>(i)).position.x += nudge;
        host.Update(1.0f / 60.0f);
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const qel::Touches& pairs = host.Session().TouchingPairs();
    state.counters["first_frame_s"] = firstFrame;
    state.counters["first_frame_cpu_s"] = firstFrameCpu;
    state.counters["pairs"] = static_cast<double>(pairs.PairCount());
    state.counters["pair_bytes"] = static_cast<double>(pairs.HeldBytes()) / static_cast<double>(pairs.PairCount());
    state.counters["waiting_calls"] = static_cast<double>(host.WaitingTouchCalls());
    state.counters["peak_MB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
    if (!host.paused.empty() || qel::ConsoleErrorCount() != 0) state.SkipWithError("a script failed");
    host.Stop();
}
BENCHMARK(BM_TouchStorm)->Unit(benchmark::kMillisecond);

} // namespace
