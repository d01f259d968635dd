// table.sort of a million random numbers, without and with a Lua
// comparator: the script sandbox's own sort (which watches the time budget)
// against Lua's own sort in a plain state and in a sandboxed state, each
// iteration sorting the same list in all three. The counters give each
// one's seconds and the sandbox's sort over the other two.
#include "scripting/LuaSandbox.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

namespace {

constexpr int kItems = 1000000;
constexpr qel::LuaLimits kLimits{256u * 1024u * 1024u, 60.0};

// Source holds the numbers, Fill() copies them into List, Sort() sorts List.
std::string Prelude(const char* comparator)
{
    return "math.randomseed(7) Source = {} for i = 1, " + std::to_string(kItems) +
           " do Source[i] = math.random() end "
           "local comparator = " +
           comparator +
           " function Fill() List = {} for i = 1, #Source do List[i] = Source[i] end end "
           "function Sort() table.sort(List, comparator) end";
}

double Seconds()
{
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// One state and how the host calls into it.
struct Sorter
{
    lua_State* L;
    bool sandboxed;

    // Seconds one sort of a fresh copy of the numbers takes; negative on an error.
    double Run() const
    {
        lua_getglobal(L, "Fill");
        lua_call(L, 0, 0);
        lua_getglobal(L, "Sort");
        const double start = Seconds();
        const int status = sandboxed ? qel::CallScript(L, 0, 0, 0) : lua_pcall(L, 0, 0, 0);
        const double seconds = Seconds() - start;
        if (status == LUA_OK) return seconds;
        lua_pop(L, 1);
        return -1.0;
    }
};

void RunSorts(benchmark::State& state, const char* comparator)
{
    lua_State* plain = luaL_newstate();
    luaL_openlibs(plain);
    // The sandbox's allocator, watch and hook, Lua's own table library.
    lua_State* luaSortSandboxed = qel::NewSandboxState(kLimits);
    luaL_openlibs(luaSortSandboxed);
    lua_State* sandbox = qel::NewSandboxState(kLimits);
    qel::OpenSafeLibs(sandbox);
    const std::string prelude = Prelude(comparator);
    for (lua_State* L : {plain, luaSortSandboxed, sandbox}) luaL_dostring(L, prelude.c_str());
    const Sorter sorters[] = {{plain, false}, {luaSortSandboxed, true}, {sandbox, true}};
    double total[3] = {};
    for (auto _ : state) {
        double seconds[3] = {};
        for (int i = 0; i < 3; ++i) seconds[i] = sorters[i].Run();
        if (seconds[0] < 0.0 || seconds[1] < 0.0 || seconds[2] < 0.0) {
            state.SkipWithError("a sort failed");
            break;
        }
        for (int i = 0; i < 3; ++i) total[i] += seconds[i];
        state.SetIterationTime(seconds[2]);
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["lua_s"] = total[0] / n;
    state.counters["lua_sandboxed_s"] = total[1] / n;
    state.counters["sandbox_s"] = total[2] / n;
    state.counters["over_lua"] = total[2] / total[0];
    state.counters["over_lua_sandboxed"] = total[2] / total[1];
    lua_close(plain);
    qel::CloseSandboxState(luaSortSandboxed);
    qel::CloseSandboxState(sandbox);
}

void BM_SortNumbers(benchmark::State& state)
{
    RunSorts(state, "nil");
}

void BM_SortNumbersLuaComparator(benchmark::State& state)
{
    RunSorts(state, "function(a, b) return a < b end");
}

} // namespace

BENCHMARK(BM_SortNumbers)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SortNumbersLuaComparator)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
