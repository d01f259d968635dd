// Writing and reading a 100,000-vertex model file.
#include "world/MeshFile.h"

#include "TestSupport.h"

#include <benchmark/benchmark.h>

namespace {

constexpr int kVertices = 100000;
constexpr int kTriangles = 2 * kVertices;

struct Model
{
    std::vector<qel::MeshVertex> vertices;
    std::vector<uint32_t> indices;
    std::string texture = "Assets/Textures/model.png";
};

Model MakeModel()
{
    Model m;
    m.vertices.resize(kVertices);
    for (int i = 0; i < kVertices; ++i) m.vertices[i].position = {i * 0.5f, i % 97 * 0.25f, i % 13 * 1.5f};
    m.indices.reserve(3 * kTriangles);
    // Triangle t uses vertices t/2, t/2+1 and t/2+2, wrapped by kVertices, so each start vertex
    // serves two triangles; t = 199,999 gives 99,999, 0 and 1.
    for (int t = 0; t < kTriangles; ++t)
        for (int k = 0; k < 3; ++k) m.indices.push_back(static_cast<uint32_t>((t / 2 + k) % kVertices));
    return m;
}

int64_t FileBytes(const Model& m)
{
    // Counts 16 bytes, 44 per vertex, 4 per index, 4 more and the texture path's length; here 16 +
    // 4,400,000 + 2,400,000 + 4 + 25 = 6,800,045 bytes.
    return static_cast<int64_t>(16 + 44 * m.vertices.size() + 4 * m.indices.size() + 4 + m.texture.size());
}

void BM_WriteMeshFile(benchmark::State& state)
{
    const Model m = MakeModel();
    qel::test::TempDir dir;
    const std::string path = (dir / "model.qelmesh").string();
    for (auto _ : state) {
        if (!qel::WriteMeshFile(path, m.vertices, m.indices, m.texture)) state.SkipWithError("write failed");
    }
    // Throughput is that count times the iterations run.
    state.SetBytesProcessed(state.iterations() * FileBytes(m));
}
BENCHMARK(BM_WriteMeshFile)->Unit(benchmark::kMillisecond);

void BM_ReadMeshFile(benchmark::State& state)
{
    const Model m = MakeModel();
    qel::test::TempDir dir;
    const std::string path = (dir / "model.qelmesh").string();
    // The file is written once before timing, and each iteration reads it into the same Model,
    // reusing its vectors.
    qel::WriteMeshFile(path, m.vertices, m.indices, m.texture);
    Model read;
    for (auto _ : state) {
        if (!qel::ReadMeshFile(path, read.vertices, read.indices, read.texture)) state.SkipWithError("read failed");
        benchmark::DoNotOptimize(read.vertices.data());
    }
    state.SetBytesProcessed(state.iterations() * FileBytes(m));
}
BENCHMARK(BM_ReadMeshFile)->Unit(benchmark::kMillisecond);

} // namespace
