// Web export of a project holding 200 MB of assets: wall time per export and
// the process's peak resident memory, which must stay far below the page's
// size (the page is streamed, never held whole). Also the page of a project
// with one 100 MB asset (its game folder export: game_export.cpp).
#include "content/WebExport.h"
#include "world/DefaultWorld.h"
#include "world/SceneFile.h"

#include "TestSupport.h"

#include <benchmark/benchmark.h>

#include <fstream>
#include <random>
#include <sys/resource.h>

namespace {

namespace fs = std::filesystem;

constexpr int kAssetFiles = 40;
constexpr std::size_t kAssetFileBytes = 5 * 1024 * 1024;  // 40 x 5 MB = 200 MB
constexpr std::size_t kWriteChunkBytes = 1024 * 1024;

double PeakResidentMegabytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;  // ru_maxrss is in KiB
}

// Random (incompressible) asset files, written a chunk at a time so making
// them does not raise the peak being measured.
void MakeProject(const fs::path& project, int files, std::size_t fileBytes)
{
    std::mt19937 rng(7);
    std::string chunk(kWriteChunkBytes, '\0');
    for (int f = 0; f < files; ++f) {
        const fs::path file = project / "Assets" / ("folder" + std::to_string(f % 4)) / ("asset" + std::to_string(f) + ".bin");
        fs::create_directories(file.parent_path());
        std::ofstream out(file, std::ios::binary);
        for (std::size_t written = 0; written < fileBytes; written += chunk.size()) {
            for (char& c : chunk) c = static_cast<char>(rng());
            out.write(chunk.data(), static_cast<std::streamsize>(chunk.size()));
        }
    }
    fs::create_directories(project / "Scripts");
    std::ofstream(project / "Scripts" / "Main.lua") << "print('hello')\n";
}

constexpr std::size_t kLargeAssetBytes = 100 * 1024 * 1024;
constexpr const char* kTemplate =
    "<title>Qel Game</title><script>/*QEL_GAME_DATA_BEGIN*//*QEL_GAME_DATA_END*/</script>";

qel::WebExportRequest PageRequest(const qel::test::TempDir& dir)
{
    qel::WebExportRequest request;
    request.sceneJson = qel::SceneToJson(qel::MakeDefaultWorld());
    request.projectFolder = dir / "project";
    request.outputPath = (dir / "out" / "game.html").string();
    request.gameName = "Bench";
    request.templateCandidates = {dir / "WebPlayer" / "qel_webplayer.html"};
    return request;
}

void BM_WebExport200MB(benchmark::State& state)
{
    qel::test::TempDir dir;
    MakeProject(dir / "project", kAssetFiles, kAssetFileBytes);
    qel::test::WriteFile(dir / "WebPlayer" / "qel_webplayer.html", kTemplate);
    const qel::WebExportRequest request = PageRequest(dir);

    const double peakBefore = PeakResidentMegabytes();
    for (auto _ : state) {
        const qel::WebExportReport report = qel::ExportWebPage(request);
        if (!report.ok) state.SkipWithError(report.message.c_str());
    }
    state.counters["page_MB"] = static_cast<double>(fs::file_size(request.outputPath)) / 1048576.0;
    state.counters["peak_RSS_MB"] = PeakResidentMegabytes();
    state.counters["peak_RSS_before_MB"] = peakBefore;
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(kAssetFiles * kAssetFileBytes));
}
BENCHMARK(BM_WebExport200MB)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// One 100 MB asset exported as a page, then as a game folder (each export
// into a fresh place, as a first export goes).
void BM_WebExport100MBAsset(benchmark::State& state)
{
    qel::test::TempDir dir;
    MakeProject(dir / "project", 1, kLargeAssetBytes);
    qel::test::WriteFile(dir / "WebPlayer" / "qel_webplayer.html", kTemplate);
    qel::WebExportRequest request = PageRequest(dir);
    int run = 0;
    for (auto _ : state) {
        request.outputPath = (dir / "out" / ("game" + std::to_string(run++) + ".html")).string();
        const qel::WebExportReport report = qel::ExportWebPage(request);
        if (!report.ok) state.SkipWithError(report.message.c_str());
        state.PauseTiming();
        fs::remove(request.outputPath);
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(kLargeAssetBytes));
}
BENCHMARK(BM_WebExport100MBAsset)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

} // namespace
