// World::UpdateRuntime on an unchanged level of 1,000 entities (the editor
// calls it every frame), the grass build of the default level at each
// quality and beside 0, 10,000 and 100,000 other objects, and one more
// object named like 10,000 others (a spawn or a paste in a big level).
#include "render/GrassField.h"
#include "world/DefaultWorld.h"
#include "world/World.h"

#include "TestSupport.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <cmath>

namespace {

// Sends stdout to /dev/null while alive (the grass build logs each build).
class QuietStdout
{
public:
    QuietStdout()
    {
        std::fflush(stdout);
        m_Saved = dup(1);
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        close(null);
    }
    ~QuietStdout()
    {
        std::fflush(stdout);
        dup2(m_Saved, 1);
        close(m_Saved);
    }
    QuietStdout(const QuietStdout&) = delete;
    QuietStdout& operator=(const QuietStdout&) = delete;

private:
    int m_Saved = -1;
};

// 1,000 entities: 4 terrains, 3 lakes, 2 rivers, 1 ocean, 4 grass fields
// and boxes for the rest.
qel::World MakeLargeLevel()
{
    qel::World world;
    world.ReserveEntities(1000);
    for (int i = 0; i < 4; ++i) {
        qel::Entity& e = *world.CreateEntity("Terrain");
        e.position = {static_cast<float>(i) * 100.0f, 0.0f, 0.0f};
        e.terrain.emplace();
        e.terrain->size = 90.0f;
        e.terrain->resolution = 64;
    }
    for (int i = 0; i < 6; ++i) {
        qel::Entity& e = *world.CreateEntity("Water");
        e.position = {static_cast<float>(i) * 60.0f, 0.0f, 20.0f};
        e.water.emplace();
        e.water->kind = i < 3 ? qel::kWaterLake : (i < 5 ? qel::kWaterRiver : qel::kWaterOcean);
        for (int p = 0; p < 6; ++p) {
            const float a = 6.2831855f * static_cast<float>(p) / 6.0f;
            e.water->points.push_back({6.0f * std::cos(a), 0.0f, 6.0f * std::sin(a)});
        }
    }
    for (int i = 0; i < 4; ++i) {
        qel::Entity& e = *world.CreateEntity("Grass");
        e.position = {static_cast<float>(i) * 100.0f, 0.0f, -20.0f};
        e.grass.emplace();
        e.grass->width = 30.0f;
        e.grass->depth = 30.0f;
        e.grass->density = 5.0f;
    }
    while (world.entities.size() < 1000) {
        qel::Entity& e = *world.CreateEntity("Box");
        e.position = {static_cast<float>(world.entities.size() % 40), 1.0f, static_cast<float>(world.entities.size() / 40)};
        e.mesh.emplace();
    }
    return world;
}

void BM_UpdateRuntimeSteadyState(benchmark::State& state)
{
    qel::test::GlContext gl(64, 64);
    if (!gl.Ok()) {
        state.SkipWithError("no GL context");
        return;
    }
    qel::World world = MakeLargeLevel();
    {
        QuietStdout quiet;
        world.UpdateRuntime(1);
    }
    for (auto _ : state) {
        world.UpdateRuntime(1);
        benchmark::DoNotOptimize(world.waterAreas.data());
    }
}
BENCHMARK(BM_UpdateRuntimeSteadyState)->Unit(benchmark::kMicrosecond);

void BM_GrassBuildDefaultLevel(benchmark::State& state)
{
    qel::test::GlContext gl(64, 64);
    if (!gl.Ok()) {
        state.SkipWithError("no GL context");
        return;
    }
    const int quality = static_cast<int>(state.range(0));
    qel::World world = qel::MakeDefaultWorld();
    QuietStdout quiet;
    world.UpdateRuntime(quality);
    qel::Entity* grass = nullptr;
    for (qel::Entity& e : world.EditEntities())
        if (e.grass) grass = &e;
    for (auto _ : state) {
        grass->grassSignature = 0;  // only the grass field is out of date
        world.UpdateRuntime(quality);
    }
    state.counters["blades"] = static_cast<double>(grass->grassField->totalBlades);
}
BENCHMARK(BM_GrassBuildDefaultLevel)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// The default level's grass rebuilt at medium quality beside `objects` boxes
// (the grass reads the ground under every blade).
void BM_GrassBuildBesideObjects(benchmark::State& state)
{
    qel::test::GlContext gl(64, 64);
    if (!gl.Ok()) {
        state.SkipWithError("no GL context");
        return;
    }
    const int objects = static_cast<int>(state.range(0));
    qel::World world = qel::MakeDefaultWorld();
    QuietStdout quiet;
    world.UpdateRuntime(1);
    world.ReserveEntities(world.entities.size() + static_cast<std::size_t>(objects));
    for (int i = 0; i < objects; ++i) {
        qel::Entity box;
        box.name = "Box";
        box.position = {static_cast<float>(i % 300), 0.5f, static_cast<float>(i / 300)};
        box.mesh.emplace();
        world.AddEntity(std::move(box));
    }
    world.UpdateRuntime(1);
    qel::Entity* grass = nullptr;
    for (qel::Entity& e : world.EditEntities())
        if (e.grass) grass = &e;
    for (auto _ : state) {
        grass->grassSignature = 0;  // only the grass field is out of date
        world.UpdateRuntime(1);
    }
    state.counters["blades"] = static_cast<double>(grass->grassField->totalBlades);
}
BENCHMARK(BM_GrassBuildBesideObjects)->Arg(0)->Arg(10000)->Arg(100000)->Iterations(2)->Unit(benchmark::kMillisecond);

void BM_CreateEntityAmongNamesakes(benchmark::State& state)
{
    constexpr int kCount = 10000;
    qel::World world;
    for (int i = 0; i < kCount; ++i) world.CreateEntity("Crate");
    for (auto _ : state) {
        world.RemoveEntity(world.CreateEntity("Crate")->id);
    }
}
BENCHMARK(BM_CreateEntityAmongNamesakes)->Unit(benchmark::kMicrosecond);

} // namespace
