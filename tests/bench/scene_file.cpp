// Printing and reading scene text for levels of 100 to 10,000 entities with
// a mix of components. The editor prints the level every frame for undo.
#include "world/SceneFile.h"

#include <benchmark/benchmark.h>

namespace {

qel::World MixedWorld(int count)
{
    qel::World world;
    world.entities.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        // Named directly: unique naming is not what is measured.
        qel::Entity* e = &world.entities.emplace_back();
        e->id = world.nextId++;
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

} // namespace

BENCHMARK(BM_SceneToJson)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SceneFromJson)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
