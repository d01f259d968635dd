// The web player page with the starter project in headless Chromium
// (SwiftShader WebGL2) against the same level exported as a native game
// folder (llvmpipe under Xvfb), both at 1280x720 and the same quality: the
// page's size, the time to the first frame (with the page's loading steps),
// the mean time per frame after warm-up, their ratios, and the first frame of
// a page that also carries a 100 MB asset.
#include "content/GameExport.h"
#include "content/ProjectScaffold.h"
#include "content/StarterLevels.h"
#include "content/WebExport.h"
#include "world/SceneFile.h"

#include "TestSupport.h"
#include "WebPage.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <fstream>
#include <map>
#include <random>

namespace {

namespace fs = std::filesystem;

// Frames drawn before timing starts (shaders, grass and buffers are built
// during the first ones), then frames timed.
constexpr int kWarmUpFrames = 3;
constexpr int kTimedFrames = 10;
constexpr int kPageTimeout = 600;
constexpr int kNativeTimeout = 300;
constexpr const char* kSize = "1280x720";
constexpr std::size_t kBigAssetBytes = std::size_t{100} << 20;

// Where the time before the first frame goes: the browser's own timings of
// the page's loading steps (web/shell.html marks them), as [name, ms] pairs.
constexpr const char* kLoadingSteps =
    "JSON.stringify([['parsed', performance.getEntriesByType('navigation')[0].domContentLoadedEventStart]]"
    ".concat(performance.getEntriesByType('mark').map(m => [m.name, m.startTime])))";
constexpr const char* kStepNames[] = {"parsed", "qel-runtime-ready", "qel-files-written", "qel-engine-ready"};

struct PageFigures
{
    bool ok = false;
    double firstFrameMs = 0.0;
    double frameMs = 0.0;
    std::size_t errors = 0;
    std::map<std::string, double> steps;
};

qel::WebExportReport ExportPage(const fs::path& project, const fs::path& page)
{
    qel::WebExportRequest request;
    request.sceneJson = qel::SceneToJson(qel::BuildStarterLevel());
    request.projectFolder = project;
    request.outputPath = page.string();
    request.gameName = "Starter";
    request.templateCandidates = {QEL_WEB_PLAYER_PAGE};
    return qel::ExportWebPage(request);
}

PageFigures MeasurePage(const fs::path& page, int frames)
{
    qel::test::PageLoad load;
    load.until = "--until-frames";
    load.value = std::to_string(frames);
    load.timeoutSeconds = kPageTimeout;
    load.evals = {kLoadingSteps};
    const nlohmann::json report = qel::test::DrivePage(page, page.parent_path() / "page.png", load);
    PageFigures figures;
    const nlohmann::json stats = report.is_object() ? report.value("stats", nlohmann::json()) : nlohmann::json();
    if (!stats.is_object()) return figures;
    const std::vector<double> times = stats.value("frameTimes", std::vector<double>());
    figures.firstFrameMs = stats.value("firstFrameMs", -1.0);
    figures.errors = qel::test::PageErrors(report).size();
    const nlohmann::json evals = report.value("evals", nlohmann::json::array());
    const nlohmann::json steps =
        nlohmann::json::parse(!evals.empty() && evals[0].is_string() ? evals[0].get<std::string>() : "[]", nullptr, false);
    if (steps.is_array())
        for (const nlohmann::json& step : steps) figures.steps[step.at(0).get<std::string>()] = step.at(1).get<double>();
    figures.ok = figures.firstFrameMs >= 0.0 && times.size() >= static_cast<std::size_t>(frames);
    if (times.size() > static_cast<std::size_t>(kWarmUpFrames + 1))
        figures.frameMs = (times.back() - times[kWarmUpFrames]) / static_cast<double>(times.size() - 1 - kWarmUpFrames);
    return figures;
}

// Wall-clock milliseconds of the native game drawing `frames` frames and
// exiting; -1 when it fails.
double NativeRunMs(const fs::path& game, int frames)
{
    qel::test::ProgramRun run(game.string());
    run.Arg("--size").Arg(kSize).Arg("--frames").Arg(std::to_string(frames));
    const auto start = std::chrono::steady_clock::now();
    const qel::test::RunResult result = run.Run(kNativeTimeout);
    const auto end = std::chrono::steady_clock::now();
    if (result.exitCode != 0) return -1.0;
    return std::chrono::duration<double, std::milli>(end - start).count();
}

void WriteRandomFile(const fs::path& file, std::size_t bytes)
{
    std::mt19937_64 random(1);
    std::vector<std::uint64_t> block(bytes / sizeof(std::uint64_t));
    for (std::uint64_t& word : block) word = random();
    std::ofstream out(file, std::ios::binary);
    out.write(reinterpret_cast<const char*>(block.data()), static_cast<std::streamsize>(block.size() * sizeof(std::uint64_t)));
}

void BM_WebPlayerStarterLevel(benchmark::State& state)
{
    if (!qel::test::WebPlayerAvailable()) {
        state.SkipWithError("the web player page is not built in this build");
        return;
    }
    qel::test::TempDir dir;
    const fs::path project = dir / "project";
    qel::EnsureProjectScaffold(project.string());
    const fs::path page = dir / "starter" / "starter.html";
    fs::create_directories(page.parent_path());
    const qel::WebExportReport exported = ExportPage(project, page);
    const qel::GameExportResult native =
        qel::ExportGameFolder(qel::SceneToJson(qel::BuildStarterLevel()), project.string(), (dir / "native").string(),
                              "Starter", QEL_ENGINE_EXE);
    if (!exported.ok || !native.ok) {
        state.SkipWithError(exported.ok ? native.message.c_str() : exported.message.c_str());
        return;
    }
    const fs::path game = dir / "native" / "Starter";

    // The big page: the same project with one incompressible asset added.
    const fs::path bigProject = dir / "big-project";
    qel::EnsureProjectScaffold(bigProject.string());
    fs::create_directories(bigProject / "Assets");
    WriteRandomFile(bigProject / "Assets" / "Big.bin", kBigAssetBytes);
    const fs::path bigPage = dir / "big" / "big.html";
    fs::create_directories(bigPage.parent_path());
    const qel::WebExportReport bigExported = ExportPage(bigProject, bigPage);
    if (!bigExported.ok) {
        state.SkipWithError(bigExported.message.c_str());
        return;
    }

    PageFigures starter;
    PageFigures big;
    double nativeFirst = 0.0;
    double nativeWarm = 0.0;
    double nativeAll = 0.0;
    for (auto _ : state) {
        starter = MeasurePage(page, kWarmUpFrames + 1 + kTimedFrames);
        big = MeasurePage(bigPage, 1);
        nativeFirst = NativeRunMs(game, 1);
        nativeWarm = NativeRunMs(game, kWarmUpFrames + 1);
        nativeAll = NativeRunMs(game, kWarmUpFrames + 1 + kTimedFrames);
    }
    // The big page's figures are -1 when it did not draw in time; the rest still count.
    if (!starter.ok) {
        state.SkipWithError("the starter page drew too few frames");
        return;
    }
    if (nativeFirst < 0.0 || nativeWarm < 0.0 || nativeAll < 0.0) {
        state.SkipWithError("the native game failed");
        return;
    }
    const double nativeFrame = (nativeAll - nativeWarm) / static_cast<double>(kTimedFrames);
    state.counters["page_MB"] = static_cast<double>(fs::file_size(page)) / 1048576.0;
    state.counters["files_in_page"] = static_cast<double>(exported.fileCount);
    state.counters["page_first_frame_ms"] = starter.firstFrameMs;
    state.counters["native_first_frame_ms"] = nativeFirst;
    state.counters["first_frame_ratio"] = starter.firstFrameMs / nativeFirst;
    state.counters["page_frame_ms"] = starter.frameMs;
    state.counters["native_frame_ms"] = nativeFrame;
    state.counters["frame_ratio"] = starter.frameMs / nativeFrame;
    for (const char* step : kStepNames) {
        const auto at = [step](const PageFigures& page) { return page.steps.count(step) != 0 ? page.steps.at(step) : -1.0; };
        state.counters[std::string("page_") + step + "_ms"] = at(starter);
        state.counters[std::string("big_page_") + step + "_ms"] = at(big);
    }
    state.counters["big_page_MB"] = static_cast<double>(fs::file_size(bigPage)) / 1048576.0;
    state.counters["big_page_first_frame_ms"] = big.ok ? big.firstFrameMs : -1.0;
    state.counters["big_to_starter_first_frame_ratio"] = big.ok ? big.firstFrameMs / starter.firstFrameMs : -1.0;
    state.counters["errors"] = static_cast<double>(starter.errors + big.errors);
}
BENCHMARK(BM_WebPlayerStarterLevel)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace
