// World::Render of the starter level with 1,000 and 10,000 crates (cubes,
// spheres and cylinders on a grid over its terrain), from the editor's start
// view and from the player's view, with the crates shown and hidden: one
// whole frame (the call and the driver finishing it) at 1600x900, and the
// draw calls, meshes and shadow casters it drew.
#include "gameplay/PlayRuntime.h"
#include "render/Camera.h"
#include "render/Renderer3D.h"
#include "services/Framebuffer.h"
#include "world/DefaultWorld.h"
#include "world/World.h"
#include "world/WorldRender.h"

#include "TestSupport.h"
#include "WorldRenderServices.h"

#include <benchmark/benchmark.h>
#include <glad/gl.h>

#include <cmath>
#include <cstdio>

namespace {

constexpr int kTargetWidth = 1600;
constexpr int kTargetHeight = 900;
constexpr int kTargetSamples = 4;  // like the editor's viewport
constexpr int kQuality = 1;
// The grid covers most of the starter terrain whatever the count.
constexpr float kGridSide = 80.0f;
constexpr float kCrateSize = 0.4f;

// The editor's view of a freshly opened level.
constexpr glm::vec3 kEditorCameraPosition{9.0f, 6.5f, 15.0f};
constexpr glm::vec3 kEditorCameraTarget{-1.0f, 1.0f, 0.0f};
constexpr float kEditorCameraFar = 800.0f;

// The starter level with `count` crates on a square grid, standing on the ground.
qel::World MakeCrateLevel(int count, bool cratesVisible)
{
    constexpr int kShapes[] = {qel::kShapeCube, qel::kShapeSphere, qel::kShapeCylinder};
    qel::World world = qel::MakeDefaultWorld();
    world.ReserveEntities(world.entities.size() + static_cast<size_t>(count));
    const int side = static_cast<int>(std::ceil(std::sqrt(static_cast<float>(count))));
    const float spacing = kGridSide / static_cast<float>(side);
    for (int i = 0; i < count; ++i) {
        const float x = (static_cast<float>(i % side) + 0.5f) * spacing - kGridSide * 0.5f;
        const float z = (static_cast<float>(i / side) + 0.5f) * spacing - kGridSide * 0.5f;
        const qel::HeightQuery ground = world.TerrainHeightAt(x, z);
        qel::Entity& crate = *world.CreateEntity("Crate");
        crate.position = {x, (ground.found ? ground.height : 0.0f) + kCrateSize * 0.5f, z};
        crate.scale = glm::vec3(kCrateSize);
        crate.visible = cratesVisible;
        crate.mesh.emplace();
        crate.mesh->shape = kShapes[i % 3];
        crate.mesh->color = {0.6f, 0.45f, 0.3f};
    }
    world.UpdateRuntime(kQuality);
    return world;
}

qel::Camera EditorCamera()
{
    qel::Camera camera;
    camera.position = kEditorCameraPosition;
    camera.LookAt(kEditorCameraTarget);
    camera.farPlane = kEditorCameraFar;
    return camera;
}

// The player's camera on the first frame of a game of the level.
qel::Camera PlayerCamera(qel::World& world)
{
    qel::PlayRuntime play;
    play.Begin(world, qel::Camera{});
    play.Update(world, 1.0f / 60.0f, qel::PlayInput{});
    return play.camera;
}

// Arguments: crates, crates shown (1) or hidden (0), player's view (1) or the editor's (0).
void BM_WorldRender(benchmark::State& state)
{
    static qel::test::GlContext gl;
    if (!gl.Ok()) {
        state.SkipWithError("no OpenGL 4.1 context (run under Xvfb)");
        return;
    }
    const int count = static_cast<int>(state.range(0));
    const bool player = state.range(2) != 0;
    qel::test::WorldRenderServices services;
    qel::World world = MakeCrateLevel(count, state.range(1) != 0);
    qel::Framebuffer target(kTargetSamples);
    target.Resize(kTargetWidth, kTargetHeight);
    target.Bind();
    qel::Camera camera = player ? PlayerCamera(world) : EditorCamera();
    camera.SetViewportSize(kTargetWidth, kTargetHeight);
    qel::WorldRenderOptions options;
    options.editor = !player;
    options.showGrid = true;
    options.playing = player;
    options.quality = kQuality;

    std::fflush(stdout);  // PostFX logs its first target build
    world.Render(camera, options, 0.0f);  // builds the targets
    glFinish();
    qel::Renderer3D::Stats stats;
    for (auto _ : state) {
        qel::Renderer3D::ResetStats();
        world.Render(camera, options, 0.0f);
        glFinish();
        stats = qel::Renderer3D::GetStats();
    }
    state.counters["draws"] = stats.drawCalls;
    state.counters["meshes"] = stats.meshes;
    state.counters["casters"] = stats.casters;
}

BENCHMARK(BM_WorldRender)
    ->ArgNames({"crates", "shown", "player"})
    ->ArgsProduct({{1000, 10000}, {1, 0}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace
