// One emitter of 10,000 live particles, per frame: the simulation's step,
// the back-to-front instance list, and the whole frame's CPU work (step,
// sort and the instance upload, finished with glFinish). The stream is
// steady: as many are born as die each frame. particles_vs_love.sh runs
// this and LÖVE's ParticleSystem with as many particles (particles_love/).
#include "render/ParticleBatch.h"
#include "render/ParticleSystem.h"

#include "TestSupport.h"

#include <benchmark/benchmark.h>
#include <glad/gl.h>

#include <vector>

namespace {

constexpr int kParticles = 10000;
constexpr float kFrameTime = 1.0f / 60.0f;
constexpr int kWarmUpFrames = 90;  // past one lifetime: births and deaths balance
const glm::vec3 kEye(0.0f, 1.5f, 8.0f);

// A lifetime of a second at 10,000 a second keeps the cap full.
qel::ParticleParams Params()
{
    qel::ParticleParams params;
    params.rate = static_cast<float>(kParticles);
    params.lifetime = 1.0f;
    params.spread = 60.0f;
    params.maxParticles = kParticles;
    return params;
}

struct Stream
{
    qel::ParticleParams params = Params();
    qel::ParticleSystem system{1};

    Stream()
    {
        for (int i = 0; i < kWarmUpFrames; ++i) Step();
    }
    void Step() { system.Step(params, glm::vec3(0.0f), glm::vec3(0.0f, 1.0f, 0.0f), kFrameTime); }
};

void Report(benchmark::State& state, const Stream& stream)
{
    state.counters["particles"] = static_cast<double>(stream.system.Particles().size());
}

void BM_ParticleStep(benchmark::State& state)
{
    Stream stream;
    for (auto _ : state) {
        stream.Step();
        benchmark::DoNotOptimize(stream.system.Particles().data());
    }
    Report(state, stream);
}
BENCHMARK(BM_ParticleStep)->Unit(benchmark::kMicrosecond);

void BM_ParticleSortedInstances(benchmark::State& state)
{
    Stream stream;
    std::vector<qel::ParticleInstance> instances;
    for (auto _ : state) {
        stream.system.Instances(stream.params, kEye, instances);
        benchmark::DoNotOptimize(instances.data());
    }
    Report(state, stream);
}
BENCHMARK(BM_ParticleSortedInstances)->Unit(benchmark::kMicrosecond);

void BM_ParticleFrame(benchmark::State& state)
{
    qel::test::GlContext gl{64, 64};
    if (!gl.Ok()) {
        state.SkipWithError("no GL context");
        return;
    }
    Stream stream;
    qel::ParticleBatch batch;
    std::vector<qel::ParticleInstance> instances;
    for (auto _ : state) {
        stream.Step();
        stream.system.Instances(stream.params, kEye, instances);
        batch.Upload(instances);
        glFinish();
    }
    Report(state, stream);
}
BENCHMARK(BM_ParticleFrame)->Unit(benchmark::kMicrosecond);

} // namespace
