// The web player page with the starter project in headless Chromium
// (SwiftShader WebGL2) at 1280x720: the page's size, the time from the start
// of loading to the first frame, and the time per frame after it.
#include "content/ProjectScaffold.h"
#include "content/StarterLevels.h"
#include "content/WebExport.h"
#include "world/SceneFile.h"

#include "TestSupport.h"
#include "WebPage.h"

#include <benchmark/benchmark.h>

namespace {

namespace fs = std::filesystem;

// Frames drawn before timing starts (shaders, grass and buffers are built
// during the first ones), then frames timed.
constexpr int kWarmUpFrames = 3;
constexpr int kTimedFrames = 10;
constexpr int kPageTimeout = 600;

void BM_WebPlayerStarterLevel(benchmark::State& state)
{
    if (!qel::test::WebPlayerAvailable()) {
        state.SkipWithError("the web player page is not built in this build");
        return;
    }
    qel::test::TempDir dir;
    const fs::path project = dir / "project";
    qel::EnsureProjectScaffold(project.string());
    qel::WebExportRequest request;
    request.sceneJson = qel::SceneToJson(qel::BuildStarterLevel());
    request.projectFolder = project;
    request.outputPath = (dir / "starter.html").string();
    request.gameName = "Starter";
    request.templateCandidates = {QEL_WEB_PLAYER_PAGE};
    const qel::WebExportReport exported = qel::ExportWebPage(request);
    if (!exported.ok) {
        state.SkipWithError(exported.message.c_str());
        return;
    }

    qel::test::PageLoad load;
    load.until = "--until-frames";
    load.value = std::to_string(kWarmUpFrames + kTimedFrames);
    load.timeoutSeconds = kPageTimeout;
    nlohmann::json report;
    for (auto _ : state) report = qel::test::DrivePage(request.outputPath, dir / "starter.png", load);

    const nlohmann::json stats = report.is_object() ? report.value("stats", nlohmann::json()) : nlohmann::json();
    const std::vector<double> times = stats.is_object() ? stats.value("frameTimes", std::vector<double>()) : std::vector<double>();
    if (times.size() < static_cast<std::size_t>(kWarmUpFrames + 2)) {
        state.SkipWithError("the page drew too few frames");
        return;
    }
    const std::size_t first = kWarmUpFrames;
    state.counters["page_MB"] = static_cast<double>(fs::file_size(request.outputPath)) / 1048576.0;
    state.counters["files_in_page"] = static_cast<double>(exported.fileCount);
    state.counters["load_to_first_frame_ms"] = stats.value("firstFrameMs", -1.0);
    state.counters["frame_ms"] = (times.back() - times[first]) / static_cast<double>(times.size() - 1 - first);
    state.counters["errors"] = static_cast<double>(qel::test::PageErrors(report).size());
}
BENCHMARK(BM_WebPlayerStarterLevel)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace
