// Importing a generated OBJ of about 100,000 triangles (a grid of quads,
// each with its own UVs and one shared normal): wall time per import, and
// how far the first import raises the process's peak memory.
#include "content/ModelImport.h"

#include "TestSupport.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <fstream>

namespace {

constexpr int kQuadsPerSide = 224;  // 2 x 224 x 224 = 100,352 triangles

// Streamed to the file, so that writing it does not raise the peak memory.
void WriteGridObj(const std::string& path)
{
    constexpr int kSide = kQuadsPerSide + 1;
    std::ofstream obj(path);
    for (int z = 0; z < kSide; ++z)
        for (int x = 0; x < kSide; ++x) obj << "v " << x * 0.1 << " " << (x * z % 7) * 0.01 << " " << z * 0.1 << "\n";
    for (int z = 0; z < kSide; ++z)
        for (int x = 0; x < kSide; ++x)
            obj << "vt " << x / double(kQuadsPerSide) << " " << z / double(kQuadsPerSide) << "\n";
    obj << "vn 0 1 0\n";
    for (int z = 0; z < kQuadsPerSide; ++z)
        for (int x = 0; x < kQuadsPerSide; ++x) {
            const int a = z * kSide + x + 1;
            const int corners[4] = {a, a + kSide, a + kSide + 1, a + 1};
            obj << "f";
            for (int c : corners) obj << " " << c << "/" << c << "/1";
            obj << "\n";
        }
}

long PeakRssKiB()
{
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

void BM_ImportGridObj(benchmark::State& state)
{
    qel::test::TempDir dir;
    const std::string source = (dir / "Grid.obj").string();
    WriteGridObj(source);
    const std::string project = (dir / "MyGame").string();

    // The benchmark runs this function several times; only the process's
    // first import can raise its peak.
    static const double growthMiB = [&] {
        const long before = PeakRssKiB();
        const bool ok = qel::ImportModel(source, project).ok;
        return ok ? static_cast<double>(PeakRssKiB() - before) / 1024.0 : -1.0;
    }();
    if (growthMiB < 0.0) state.SkipWithError("import failed");
    state.counters["peak_rss_growth_MiB"] = growthMiB;

    for (auto _ : state) {
        const qel::ImportResult r = qel::ImportModel(source, project);
        if (!r.ok) state.SkipWithError("import failed");
    }
    state.counters["triangles"] = 2.0 * kQuadsPerSide * kQuadsPerSide;
}
BENCHMARK(BM_ImportGridObj)->Unit(benchmark::kMillisecond);

} // namespace
