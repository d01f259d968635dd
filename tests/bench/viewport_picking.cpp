// A click in the viewport: picking over levels of 100 to 10,000 objects
// (shapes, helpers and a terrain), and one frame of a gizmo drag.
#include "editor/Gizmo.h"
#include "editor/ViewportPicking.h"
#include "world/World.h"

#include <benchmark/benchmark.h>

namespace {

// Builds a terrain entity followed by count objects on a grid 100 wide with 1.5 spacing, each
// turned by its own angle; for i = 250, x = 50 * 1.5 - 75 = 0 and z = 2 * 1.5 - 75 = -72.
qel::World ScatteredWorld(int count)
{
    qel::World world;
    // One more than count, for the terrain added first.
    world.ReserveEntities(static_cast<std::size_t>(count) + 1);
    world.AddEntity(qel::Entity())->terrain.emplace();
    for (int i = 0; i < count; ++i) {
        qel::Entity* e = world.AddEntity(qel::Entity());
        const float f = static_cast<float>(i);
        e->position = {(i % 100) * 1.5f - 75.0f, 1.0f, (i / 100) * 1.5f - 75.0f};
        e->rotation = {0.0f, f * 7.3f, 0.0f};
        // Every fourth object (i % 4 == 3) gets a light instead of a mesh.
        if (i % 4 == 3)
            e->light.emplace();
        else
            e->mesh.emplace();
    }
    return world;
}

void BM_PickEntity(benchmark::State& state)
{
    const qel::World world = ScatteredWorld(static_cast<int>(state.range(0)));
    // The ray starts above and in front of the grid and looks down into it.
    const qel::Ray ray{{0.0f, 20.0f, 60.0f}, glm::normalize(glm::vec3(0.1f, -0.4f, -1.0f))};
    for (auto _ : state) benchmark::DoNotOptimize(qel::PickEntity(world, ray));
}
BENCHMARK(BM_PickEntity)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

void BM_GizmoDragFrame(benchmark::State& state)
{
    qel::GizmoView view;
    view.camera.position = {0.0f, 8.0f, 8.0f};
    view.camera.LookAt({0.0f, 0.0f, 0.0f});
    view.image = {{0.0f, 0.0f}, {1280.0f, 720.0f}};
    const glm::mat4 start(1.0f);
    // Geometry, start point and drag are set up once, so only DragGizmo and the decomposition are
    // timed.
    const qel::GizmoGeometry g = qel::ComputeGizmoGeometry(view, start, qel::GizmoOperation::Rotate, false);
    // (0.5, 0, 0.866) has length 1, so scaled by g.length it lies on the Y ring.
    const glm::vec2 from = *qel::ProjectToViewport(view.camera, view.image, glm::vec3(0.5f, 0.0f, 0.866f) * g.length);
    const glm::vec2 to = from + glm::vec2(30.0f, 10.0f);
    const auto drag = qel::BeginGizmoDrag(view, g, qel::GizmoOperation::Rotate, qel::GizmoPart::RingY, start, from);
    for (auto _ : state) {
        const glm::mat4 m = qel::DragGizmo(*drag, view, to, 15.0f);
        benchmark::DoNotOptimize(qel::DecomposeTransform(m));
    }
}
BENCHMARK(BM_GizmoDragFrame)->Unit(benchmark::kNanosecond);

} // namespace
