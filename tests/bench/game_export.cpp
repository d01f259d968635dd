// The game folder export of a project of 2,000 asset files in 40 folders:
// wall time per export into a fresh place, with every byte on disk by the
// time the export reports (the files are written anew each time, so the
// disk has real work to wait for).
#include "content/GameExport.h"
#include "world/DefaultWorld.h"
#include "world/SceneFile.h"

#include "TestSupport.h"

#include <benchmark/benchmark.h>

#include <fstream>
#include <random>

namespace {

namespace fs = std::filesystem;

constexpr int kAssetFiles = 2000;
constexpr int kAssetFolders = 40;
constexpr std::size_t kAssetFileBytes = 64 * 1024;  // 2,000 x 64 KB = 125 MB

void MakeProject(const fs::path& project)
{
    std::mt19937 rng(11);
    std::string bytes(kAssetFileBytes, '\0');
    for (int f = 0; f < kAssetFiles; ++f) {
        const fs::path file = project / "Assets" / ("folder" + std::to_string(f % kAssetFolders)) /
                              ("asset" + std::to_string(f) + ".bin");
        fs::create_directories(file.parent_path());
        for (char& c : bytes) c = static_cast<char>(rng());
        std::ofstream(file, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
}

void BM_GameExport2000Files(benchmark::State& state)
{
    qel::test::TempDir dir;
    MakeProject(dir / "project");
    qel::test::WriteFile(dir / "Tools" / "QelEngine", std::string(kAssetFileBytes, 'p'));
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
    state.counters["files"] = kAssetFiles;
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(kAssetFiles * kAssetFileBytes));
}
BENCHMARK(BM_GameExport2000Files)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

} // namespace
