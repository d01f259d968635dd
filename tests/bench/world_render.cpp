// World::Render of a level of 100, 1,000 and 10,000 cubes under a shining
// sun, with and without the shadow pass: the time of the call itself; the
// driver's queued work is finished outside the timed part.
#include "render/Camera.h"
#include "render/Framebuffer.h"
#include "world/World.h"
#include "world/WorldRender.h"

#include "TestSupport.h"
#include "WorldRenderServices.h"

#include <benchmark/benchmark.h>
#include <glad/gl.h>

#include <cmath>
#include <cstdio>

namespace {

constexpr int kTargetWidth = 320;
constexpr int kTargetHeight = 180;
constexpr int kTargetSamples = 4;  // like the editor's viewport
constexpr float kCubeSpacing = 2.0f;

// A sun and `count` cubes on a square grid around the origin.
qel::World MakeCubeLevel(int count)
{
    qel::World world;
    world.entities.reserve(static_cast<size_t>(count) + 1);
    qel::Entity& sun = *world.CreateEntity("Sun");
    sun.rotation = {-40.0f, 35.0f, 0.0f};
    sun.light.emplace();
    sun.light->type = qel::kLightSun;
    const int side = static_cast<int>(std::ceil(std::sqrt(static_cast<float>(count))));
    for (int i = 0; i < count; ++i) {
        qel::Entity& cube = *world.CreateEntity("Cube");
        cube.position = {(static_cast<float>(i % side) - side * 0.5f) * kCubeSpacing, 0.5f,
                         (static_cast<float>(i / side) - side * 0.5f) * kCubeSpacing};
        cube.mesh.emplace();
    }
    return world;
}

void BM_WorldRender(benchmark::State& state)
{
    static qel::test::GlContext gl;
    if (!gl.Ok()) {
        state.SkipWithError("no OpenGL 4.1 context (run under Xvfb)");
        return;
    }
    const int count = static_cast<int>(state.range(0));
    qel::test::WorldRenderServices services;
    const qel::World world = MakeCubeLevel(count);
    qel::Framebuffer target(kTargetSamples);
    target.Resize(kTargetWidth, kTargetHeight);
    target.Bind();
    qel::Camera camera;
    camera.position = {0.0f, 25.0f, 40.0f};
    camera.LookAt({0.0f, 0.0f, 0.0f});
    camera.SetViewportSize(kTargetWidth, kTargetHeight);
    qel::WorldRenderOptions options;
    options.playing = true;
    options.shadows = state.range(1) != 0;

    std::fflush(stdout);  // PostFX logs its first target build
    for (auto _ : state) {
        world.Render(camera, options, 0.0f);
        state.PauseTiming();
        glFinish();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * count);
}

BENCHMARK(BM_WorldRender)
    ->ArgNames({"cubes", "shadows"})
    ->ArgsProduct({{100, 1000, 10000}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

} // namespace
