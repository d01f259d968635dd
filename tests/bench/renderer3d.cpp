// Renderer3D and PostFX throughput (llvmpipe): CPU cost of submitting lit
// meshes, whole frames of shadowed lit cubes, and the post-processing chain.
#include "render/Camera.h"
#include "render/Mesh.h"
#include "render/Renderer3D.h"
#include "services/Framebuffer.h"
#include "services/PostFX.h"

#include "TestSupport.h"

#include <benchmark/benchmark.h>
#include <glad/gl.h>
#include <glm/gtc/matrix_transform.hpp>

#include <cmath>
#include <memory>
#include <vector>

namespace {

using qel::Renderer3D;

constexpr int kTarget = 512;
constexpr int kGridSide = 100;  // cubes are laid out on a 100 x 100 grid
constexpr float kSpacing = 2.0f;

// One GL context, both services and the models of the largest run.
struct Fixture
{
    qel::test::GlContext gl{kTarget, kTarget};
    std::unique_ptr<qel::Mesh> cube;
    std::vector<glm::mat4> models;
    qel::Camera camera;
    qel::Environment env;

    Fixture()
    {
        if (!gl.Ok()) return;
        Renderer3D::Init();
        qel::PostFX::Init();
        cube = qel::Mesh::Cube();
        for (int i = 0; i < kGridSide * kGridSide; ++i) {
            const glm::vec3 at((i % kGridSide - kGridSide / 2) * kSpacing, 0.5f, -(i / kGridSide) * kSpacing);
            models.push_back(glm::rotate(glm::translate(glm::mat4(1.0f), at), 0.1f * i, glm::vec3(0, 1, 0)));
        }
        camera.position = {0.0f, 12.0f, 10.0f};
        camera.LookAt({0.0f, 0.0f, -30.0f});
        camera.aspect = 1.0f;
        env.pointLightCount = 4;
        for (int i = 0; i < env.pointLightCount; ++i) env.pointLights[i].position = {i * 4.0f - 6.0f, 2.0f, -8.0f};
    }
    ~Fixture()
    {
        cube.reset();
        if (!gl.Ok()) return;
        qel::PostFX::Shutdown();
        Renderer3D::Shutdown();
    }
};

Fixture& Shared()
{
    static Fixture fixture;
    return fixture;
}

bool Ready(benchmark::State& state)
{
    if (Shared().gl.Ok()) return true;
    state.SkipWithError("no OpenGL context");
    return false;
}

void DrawCubes(const Fixture& f, int count)
{
    qel::Material material;
    for (int i = 0; i < count; ++i) {
        material.color = glm::vec4(0.3f + 0.7f * static_cast<float>(i % 7) / 7.0f, 0.6f, 0.8f, 1.0f);
        Renderer3D::DrawMesh(*f.cube, f.models[i], material);
    }
}

// CPU time of submission only: uniforms and draw calls, never waiting for
// the GPU (the queued work is drained outside the timing).
void BM_SubmitDrawMesh(benchmark::State& state)
{
    if (!Ready(state)) return;
    Fixture& f = Shared();
    const int count = static_cast<int>(state.range(0));
    glViewport(0, 0, kTarget, kTarget);
    for (auto _ : state) {
        Renderer3D::BeginScene(f.camera, f.env);
        DrawCubes(f, count);
        Renderer3D::EndScene();
        state.PauseTiming();
        glFinish();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_SubmitDrawMesh)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// A whole frame: 2048 shadow map with every cube casting, sky, lit cubes,
// waiting for the GPU.
void BM_ShadowedFrame(benchmark::State& state)
{
    if (!Ready(state)) return;
    Fixture& f = Shared();
    const int count = static_cast<int>(state.range(0));
    glViewport(0, 0, kTarget, kTarget);
    for (auto _ : state) {
        Renderer3D::ResetStats();
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        if (Renderer3D::BeginShadowPass(f.env.sunDirection, glm::vec3(0.0f, 0.0f, -20.0f), 60.0f)) {
            for (int i = 0; i < count; ++i) Renderer3D::DrawShadowCaster(*f.cube, f.models[i]);
            Renderer3D::EndShadowPass();
        }
        Renderer3D::BeginScene(f.camera, f.env);
        Renderer3D::DrawSky();
        DrawCubes(f, count);
        Renderer3D::EndScene();
        glFinish();
    }
    state.counters["draws"] = Renderer3D::GetStats().drawCalls;
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_ShadowedFrame)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime();

// Post-processing of a 1280 x 720 frame (4x multisampled half-float target,
// five bloom levels), waiting for the GPU; the scene is one clear.
void BM_PostFX720p(benchmark::State& state)
{
    if (!Ready(state)) return;
    qel::Framebuffer window(0);
    window.Resize(1280, 720);
    qel::PostFXSettings settings;
    settings.bloom = state.range(0) != 0;
    for (auto _ : state) {
        window.Bind();
        if (!qel::PostFX::Begin(settings)) {
            state.SkipWithError("post-processing unavailable");
            break;
        }
        glClearColor(0.4f, 0.5f, 1.5f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        qel::PostFX::End();
        glFinish();
    }
}
BENCHMARK(BM_PostFX720p)->Arg(0)->Arg(1)->ArgName("bloom")->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
