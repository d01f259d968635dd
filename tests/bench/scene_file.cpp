// Printing and reading scene text for levels of 100 to 10,000 entities with
// a mix of components, and loading a level file against a bare
// nlohmann::json::parse of the same bytes in the same run.
#include "TestSupport.h"
#include "world/SceneFile.h"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdint>
#include <ctime>
#include <fstream>
#include <iterator>

namespace {

qel::World MixedWorld(int count)
{
    qel::World world;
    world.ReserveEntities(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        // Named directly: unique naming is not what is measured.
        qel::Entity made;
        qel::Entity* e = &made;
        e->name = "Object " + std::to_string(i);
        const float f = static_cast<float>(i);
        e->position = {f * 0.37f, f * 0.11f, -f * 0.53f};
        e->rotation = {0.0f, f * 7.3f, 0.0f};
        switch (i % 8) {
        case 0:
        case 1:
        case 2: e->mesh.emplace(); e->mesh->shape = i % 5; break;
        case 3: e->mesh.emplace(); e->behaviour.emplace(); e->behaviour->collectible = true; break;
        case 4: e->light.emplace(); break;
        case 5: e->mesh.emplace(); e->script = "Scripts/Spinner.lua"; e->scriptProps["speed"].number = f; break;
        case 6: e->water.emplace(); e->water->points = {{0, 0, 0}, {5, 0, 1}, {6, 0, 7}, {-1, 0, 5}}; break;
        default: e->terrain.emplace(); e->grass.emplace(); break;
        }
        world.AddEntity(std::move(made));
    }
    return world;
}

void BM_SceneToJson(benchmark::State& state)
{
    const qel::World world = MixedWorld(static_cast<int>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(qel::SceneToJson(world));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_SceneFromJson(benchmark::State& state)
{
    const std::string text = qel::SceneToJson(MixedWorld(static_cast<int>(state.range(0))));
    qel::World world;
    for (auto _ : state) benchmark::DoNotOptimize(qel::SceneFromJson(world, text, nullptr));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// The file read through stream iterators, as the loader once did.
bool LoadThroughStream(qel::World& world, const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return qel::SceneFromJson(world, text, nullptr);
}

// This thread's processor time: a busy machine does not skew the ratio.
struct ThreadClock
{
    using duration = std::chrono::nanoseconds;
    using time_point = std::chrono::time_point<ThreadClock>;
    static time_point now()
    {
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return time_point(duration(std::int64_t{t.tv_sec} * 1000000000 + t.tv_nsec));
    }
};

// Each iteration loads the file and parses its bytes with the library alone,
// alternately; "ratio" is the load's time over the parse's. Argument 1 loads
// through the old stream read instead.
void BM_LoadSceneFileVsJsonParse(benchmark::State& state)
{
    using Clock = ThreadClock;
    const qel::test::TempDir dir;
    const std::string path = (dir / "level.qel").string();
    const std::string text = qel::SceneToJson(MixedWorld(static_cast<int>(state.range(0))));
    qel::test::WriteFile(path, text);
    Clock::duration load{};
    Clock::duration parse{};
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        {
            qel::World world;
            benchmark::DoNotOptimize(state.range(1) != 0 ? LoadThroughStream(world, path)
                                                         : qel::LoadSceneFile(world, path, nullptr));
        }
        const Clock::time_point loaded = Clock::now();
        {
            nlohmann::json root = nlohmann::json::parse(text);
            benchmark::DoNotOptimize(root);
        }
        parse += Clock::now() - loaded;
        load += loaded - start;
    }
    const auto ms = [&](Clock::duration d) {
        return std::chrono::duration<double, std::milli>(d).count() / static_cast<double>(state.iterations());
    };
    state.counters["load_ms"] = ms(load);
    state.counters["parse_ms"] = ms(parse);
    state.counters["ratio"] = ms(load) / ms(parse);
    state.counters["MB"] = static_cast<double>(text.size()) / (1024.0 * 1024.0);
}

} // namespace

BENCHMARK(BM_LoadSceneFileVsJsonParse)->Args({10000, 0})->Args({10000, 1})->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SceneToJson)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SceneFromJson)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
