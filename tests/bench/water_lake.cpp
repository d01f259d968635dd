// Lake mesh building (smoothing, shore band and ear clipping) for outlines
// of 64, 256, 1,024 and 4,096 control points.
#include "services/WaterSurface.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace {

// A wobbly circle: every corner convex or nearly so, as drawn outlines are.
std::vector<glm::vec3> Outline(int count)
{
    std::vector<glm::vec3> points;
    for (int i = 0; i < count; ++i) {
        const float a = 6.2831855f * static_cast<float>(i) / static_cast<float>(count);
        const float r = 40.0f + 3.0f * std::sin(7.0f * a) + 1.5f * std::cos(13.0f * a);
        points.push_back({r * std::cos(a), 0.0f, r * std::sin(a)});
    }
    return points;
}

void BM_LakeMesh(benchmark::State& state)
{
    const std::vector<glm::vec3> outline = Outline(static_cast<int>(state.range(0)));
    size_t triangles = 0;
    for (auto _ : state) {
        const qel::WaterMesh mesh = qel::MakeLakeMesh(outline, 0.0f);
        triangles = mesh.indices.size() / 3;
        benchmark::DoNotOptimize(mesh.indices.data());
    }
    state.counters["triangles"] = static_cast<double>(triangles);
}
BENCHMARK(BM_LakeMesh)->Arg(64)->Arg(256)->Arg(1024)->Arg(4096)->Unit(benchmark::kMillisecond);

} // namespace
