// Renderer2D throughput: CPU cost of submitting quads through the batcher,
// and whole frames of 20,000 rotated textured sprites (llvmpipe).
#include "render/Camera.h"
#include "render/Renderer2D.h"
#include "render/Texture.h"

#include "TestSupport.h"

#include <benchmark/benchmark.h>
#include <glad/gl.h>

#include <cmath>
#include <memory>
#include <vector>

namespace {

using qel::Renderer2D;

constexpr int kTarget = 512;
constexpr int kSpriteTextures = 8;

// One GL context and the renderer for the whole run.
struct Fixture
{
    qel::test::GlContext gl{kTarget, kTarget};
    std::vector<std::unique_ptr<qel::Texture>> textures;

    Fixture()
    {
        if (!gl.Ok()) return;
        Renderer2D::Init();
        for (int i = 0; i < kSpriteTextures; ++i) {
            const float v = static_cast<float>(i) / kSpriteTextures;
            textures.push_back(qel::Texture::Checkerboard(16, 4, glm::vec4(v, 0.5f, 1 - v, 1), glm::vec4(1), {}));
        }
    }
    ~Fixture()
    {
        textures.clear();
        if (gl.Ok()) Renderer2D::Shutdown();
    }
};

Fixture& Shared()
{
    static Fixture fixture;
    return fixture;
}

glm::mat4 ViewProjection()
{
    qel::Camera2D camera;
    camera.zoom = 100.0f;
    return camera.ViewProjection(1.0f);
}

void SubmitSprites(int count, const Fixture& f, float time)
{
    for (int i = 0; i < count; ++i) {
        const float a = static_cast<float>(i) * 0.618034f;
        const glm::vec2 position(std::fmod(a * 37.0f, 100.0f) - 50.0f, std::fmod(a * 53.0f, 100.0f) - 50.0f);
        Renderer2D::DrawRotatedQuad(position, glm::vec2(1.5f), a + time, f.textures[i % kSpriteTextures].get(),
                                    glm::vec4(1), 1.0f);
    }
}

// CPU time of submission only: vertices are built and batches uploaded and
// drawn as they fill, but the GPU is never waited for.
void BM_SubmitQuads(benchmark::State& state)
{
    Fixture& f = Shared();
    if (!f.gl.Ok()) {
        state.SkipWithError("no OpenGL context");
        return;
    }
    const int count = static_cast<int>(state.range(0));
    for (auto _ : state) {
        Renderer2D::BeginScene(ViewProjection());
        SubmitSprites(count, f, 0.0f);
        state.PauseTiming();
        Renderer2D::EndScene();
        glFinish();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_SubmitQuads)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// A whole frame: clear, 20,000 sprites, end, wait for the GPU.
void BM_Frame20kSprites(benchmark::State& state)
{
    Fixture& f = Shared();
    if (!f.gl.Ok()) {
        state.SkipWithError("no OpenGL context");
        return;
    }
    glViewport(0, 0, kTarget, kTarget);
    float time = 0.0f;
    for (auto _ : state) {
        Renderer2D::ResetStats();
        glClear(GL_COLOR_BUFFER_BIT);
        Renderer2D::BeginScene(ViewProjection());
        SubmitSprites(20000, f, time);
        Renderer2D::EndScene();
        glFinish();
        time += 0.016f;
    }
    state.counters["draws"] = Renderer2D::GetStats().drawCalls;
    state.SetItemsProcessed(state.iterations() * 20000);
}
BENCHMARK(BM_Frame20kSprites)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
