// Per-frame geometry of the home screen's background: every grass blade and
// firefly of a 16:9 view.
#include "app/HomeScreen.h"

#include <benchmark/benchmark.h>

namespace {

void BM_HomeBackgroundGeometry(benchmark::State& state)
{
    const float aspect = 16.0f / 9.0f;
    const float halfWidth = qel::kHomeViewHeight * 0.5f * aspect;
    const int blades = qel::GrassBladeCount(aspect);
    float time = 0.0f;
    for (auto _ : state) {
        for (int j = 0; j < blades; ++j) benchmark::DoNotOptimize(qel::ComputeGrassBlade(j, blades, halfWidth, time));
        for (int n = 0; n < qel::kFireflyCount; ++n)
            benchmark::DoNotOptimize(qel::ComputeFirefly(n, halfWidth, time));
        time += 1.0f / 60.0f;
    }
    state.SetItemsProcessed(state.iterations() * (blades + qel::kFireflyCount));
}
BENCHMARK(BM_HomeBackgroundGeometry);

} // namespace
