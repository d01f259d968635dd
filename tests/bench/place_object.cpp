// Placing a Place panel piece into a level of 10,000 loaded objects: the
// first placement after the level was loaded (an undo loads it again too),
// and each further one. Loading the level itself is scene_file's
// BM_SceneFromJson.
#include "editor/PlaceCatalogue.h"
#include "world/SceneFile.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

constexpr int kObjects = 10000;
constexpr int kFurtherPlacements = 2000;  // the level grows by these
constexpr qel::PlaceKind kCube = 0;  // the catalogue's first row

std::string LevelText()
{
    qel::World world;
    for (int i = 0; i < kObjects; ++i) {
        // Named directly: the old naming would make this set-up quadratic.
        qel::Entity box;
        box.name = i % 2 == 0 ? "Cube " + std::to_string(i + 2) : "Box " + std::to_string(i);
        box.mesh.emplace();
        world.AddEntity(std::move(box));
    }
    return qel::SceneToJson(world);
}

void BM_PlaceFirstAfterLoad(benchmark::State& state)
{
    const std::string text = LevelText();
    qel::World world;
    for (auto _ : state) {
        state.PauseTiming();
        world = qel::World();  // the last level goes before the clock runs
        qel::SceneFromJson(world, text, nullptr);
        state.ResumeTiming();
        benchmark::DoNotOptimize(qel::SpawnPlaceItem(world, kCube, {1, 0, 1}));
    }
}

void BM_PlaceFurther(benchmark::State& state)
{
    qel::World world;
    qel::SceneFromJson(world, LevelText(), nullptr);
    qel::SpawnPlaceItem(world, kCube, {1, 0, 1});
    for (auto _ : state) benchmark::DoNotOptimize(qel::SpawnPlaceItem(world, kCube, {1, 0, 1}));
}

} // namespace

BENCHMARK(BM_PlaceFirstAfterLoad)->Iterations(50)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlaceFurther)->Iterations(kFurtherPlacements)->Unit(benchmark::kMicrosecond);
