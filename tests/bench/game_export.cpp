// The game folder export, each into a fresh place as a first export goes,
// with every byte on disk by the time it reports: a project of 2,000 asset
// files in 40 folders, and one of a single 100 MB asset (the time the
// editor's export takes).
#include "content/GameExport.h"
#include "world/DefaultWorld.h"
#include "world/SceneFile.h"

#include "TestSupport.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <fstream>
#include <random>

namespace {

namespace fs = std::filesystem;

constexpr int kManyFiles = 2000;
constexpr int kManyFolders = 40;
constexpr std::size_t kSmallFileBytes = 64 * 1024;  // 2,000 x 64 KB = 125 MB
constexpr std::size_t kLargeAssetBytes = 100 * 1024 * 1024;
constexpr std::size_t kWriteChunkBytes = 1024 * 1024;

// Random (incompressible) asset files, written a chunk at a time.
void MakeProject(const fs::path& project, int files, std::size_t fileBytes)
{
    std::mt19937 rng(11);
    std::string chunk(std::min(fileBytes, kWriteChunkBytes), '\0');
    for (int f = 0; f < files; ++f) {
        const fs::path file = project / "Assets" / ("folder" + std::to_string(f % kManyFolders)) /
                              ("asset" + std::to_string(f) + ".bin");
        fs::create_directories(file.parent_path());
        std::ofstream out(file, std::ios::binary);
        for (std::size_t written = 0; written < fileBytes; written += chunk.size()) {
            for (char& c : chunk) c = static_cast<char>(rng());
            out.write(chunk.data(), static_cast<std::streamsize>(chunk.size()));
        }
    }
}

void ExportProject(benchmark::State& state, int files, std::size_t fileBytes)
{
    qel::test::TempDir dir;
    MakeProject(dir / "project", files, fileBytes);
    qel::test::WriteFile(dir / "Tools" / "QelEngine", std::string(kWriteChunkBytes, 'p'));
    const std::string scene = qel::SceneToJson(qel::MakeDefaultWorld());
    int run = 0;
    for (auto _ : state) {
        const fs::path out = dir / "out" / ("Game" + std::to_string(run++));
        const qel::GameExportResult result = qel::ExportGameFolder(scene, (dir / "project").string(), out.string(),
                                                                   "Bench", (dir / "Tools" / "QelEngine").string());
        if (!result.ok) state.SkipWithError(result.message.c_str());
        state.PauseTiming();
        fs::remove_all(out);
        state.ResumeTiming();
    }
    state.counters["files"] = files;
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(files * fileBytes));
}

void BM_GameExport2000Files(benchmark::State& state) { ExportProject(state, kManyFiles, kSmallFileBytes); }
BENCHMARK(BM_GameExport2000Files)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_GameExport100MBAsset(benchmark::State& state) { ExportProject(state, 1, kLargeAssetBytes); }
BENCHMARK(BM_GameExport100MBAsset)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

} // namespace
