// The web player page with the starter project in headless Chromium against
// the same level exported as a native game folder (llvmpipe under Xvfb), both
// at 1280x720 and the same quality: the page's size, the time to the first
// frame (with the page's loading steps), the mean time per frame after
// warm-up, their ratios, and the first frame of a page that also carries a
// 100 MB asset. The page draws its WebGL2 on llvmpipe too, the same software
// renderer as the native game; the starter page's figures on SwiftShader
// (Chromium's own, what the page tests use) follow with the prefix
// "swiftshader_". The label names the renderer of each side. A second
// benchmark times the page's frame with a script making many calls (of a
// Lua function, of math.abs, and half of each) against the same level
// without it: what each script call costs in the page.
#include "content/GameExport.h"
#include "content/ProjectScaffold.h"
#include "content/StarterLevels.h"
#include "content/WebExport.h"
#include "world/SceneFile.h"
#include "world/World.h"

#include "TestSupport.h"
#include "WebPage.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <vector>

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
constexpr const char* kLlvmpipe = "llvmpipe";
constexpr const char* kSwiftShader = "swiftshader";

// Where the time before the first frame goes: the browser's own timings of
// the page's loading steps (web/shell.html marks them), as [name, ms] pairs.
constexpr const char* kLoadingSteps =
    "JSON.stringify([['parsed', performance.getEntriesByType('navigation')[0].domContentLoadedEventStart]]"
    ".concat(performance.getEntriesByType('mark').map(m => [m.name, m.startTime])))";
constexpr const char* kStepNames[] = {"parsed", "qel-data-read", "qel-runtime-ready", "qel-files-written", "qel-engine-ready"};
// The unmasked renderer string of a fresh WebGL2 context on the page.
constexpr const char* kPageRenderer =
    "(() => { const gl = document.createElement('canvas').getContext('webgl2'); if (!gl) return '';"
    " const info = gl.getExtension('WEBGL_debug_renderer_info');"
    " return String(gl.getParameter(info ? info.UNMASKED_RENDERER_WEBGL : gl.RENDERER)); })()";

struct PageFigures
{
    bool ok = false;
    double firstFrameMs = 0.0;
    double frameMs = 0.0;
    // The median time between two timed frames: on a shared machine the
    // mean follows whatever else runs, the median much less.
    double medianFrameMs = 0.0;
    std::size_t errors = 0;
    std::map<std::string, double> steps;
    std::string renderer;
};

struct NativeRun
{
    double ms = -1.0;  // wall clock of the whole run; -1 when it failed
    std::string renderer;
};

qel::WebExportReport ExportPage(const std::string& sceneJson, const fs::path& project, const fs::path& page)
{
    qel::WebExportRequest request;
    request.sceneJson = sceneJson;
    request.projectFolder = project;
    request.outputPath = page.string();
    request.gameName = "Starter";
    request.templateCandidates = {QEL_WEB_PLAYER_PAGE};
    return qel::ExportWebPage(request);
}

PageFigures MeasurePage(const fs::path& page, int frames, const std::string& renderer,
                        const qel::test::PageLoad& size = {})
{
    qel::test::PageLoad load;
    load.width = size.width;
    load.height = size.height;
    load.until = "--until-frames";
    load.value = std::to_string(frames);
    load.timeoutSeconds = kPageTimeout;
    load.evals = {kLoadingSteps, kPageRenderer};
    load.renderer = renderer;
    const nlohmann::json report = qel::test::DrivePage(page, page.parent_path() / "page.png", load);
    PageFigures figures;
    const nlohmann::json stats = report.is_object() ? report.value("stats", nlohmann::json()) : nlohmann::json();
    if (!stats.is_object()) return figures;
    const std::vector<double> times = stats.value("frameTimes", std::vector<double>());
    figures.firstFrameMs = stats.value("firstFrameMs", -1.0);
    figures.errors = qel::test::PageErrors(report).size();
    // A script stopped for its time leaves the frames it was to fill empty.
    for (const nlohmann::json& line : report.value("console", nlohmann::json::array()))
        if (line.value("text", "").find("script stopped") != std::string::npos) ++figures.errors;
    const nlohmann::json evals = report.value("evals", nlohmann::json::array());
    const nlohmann::json steps =
        nlohmann::json::parse(!evals.empty() && evals[0].is_string() ? evals[0].get<std::string>() : "[]", nullptr, false);
    if (steps.is_array())
        for (const nlohmann::json& step : steps) figures.steps[step.at(0).get<std::string>()] = step.at(1).get<double>();
    if (evals.size() > 1 && evals[1].is_string()) figures.renderer = evals[1].get<std::string>();
    figures.ok = figures.firstFrameMs >= 0.0 && times.size() >= static_cast<std::size_t>(frames);
    if (times.size() > static_cast<std::size_t>(kWarmUpFrames + 1)) {
        figures.frameMs = (times.back() - times[kWarmUpFrames]) / static_cast<double>(times.size() - 1 - kWarmUpFrames);
        std::vector<double> gaps;
        for (std::size_t i = kWarmUpFrames + 1; i < times.size(); ++i) gaps.push_back(times[i] - times[i - 1]);
        std::nth_element(gaps.begin(), gaps.begin() + gaps.size() / 2, gaps.end());
        figures.medianFrameMs = gaps[gaps.size() / 2];
    }
    return figures;
}

// The renderer in the engine's start-up line "version | vendor | renderer".
std::string NativeRenderer(const std::string& output)
{
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) {
        const std::size_t last = line.rfind(" | ");
        if (last != std::string::npos && line.find(" | ") < last) return line.substr(last + 3);
    }
    return "unknown";
}

// The native game drawing `frames` frames and exiting.
NativeRun RunNative(const fs::path& game, int frames)
{
    qel::test::ProgramRun run(game.string());
    run.Arg("--size").Arg(kSize).Arg("--frames").Arg(std::to_string(frames));
    const auto start = std::chrono::steady_clock::now();
    const qel::test::RunResult result = run.Run(kNativeTimeout);
    const auto end = std::chrono::steady_clock::now();
    NativeRun native;
    if (result.exitCode != 0) return native;
    native.ms = std::chrono::duration<double, std::milli>(end - start).count();
    native.renderer = NativeRenderer(result.out + result.err);
    return native;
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
    const qel::WebExportReport exported = ExportPage(qel::SceneToJson(qel::BuildStarterLevel()), project, page);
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
    const qel::WebExportReport bigExported = ExportPage(qel::SceneToJson(qel::BuildStarterLevel()), bigProject, bigPage);
    if (!bigExported.ok) {
        state.SkipWithError(bigExported.message.c_str());
        return;
    }

    PageFigures starter;
    PageFigures swiftShader;
    PageFigures big;
    NativeRun nativeFirst;
    NativeRun nativeWarm;
    NativeRun nativeAll;
    for (auto _ : state) {
        starter = MeasurePage(page, kWarmUpFrames + 1 + kTimedFrames, kLlvmpipe);
        swiftShader = MeasurePage(page, kWarmUpFrames + 1 + kTimedFrames, kSwiftShader);
        big = MeasurePage(bigPage, 1, kLlvmpipe);
        nativeFirst = RunNative(game, 1);
        nativeWarm = RunNative(game, kWarmUpFrames + 1);
        nativeAll = RunNative(game, kWarmUpFrames + 1 + kTimedFrames);
    }
    // The big page's figures are -1 when it did not draw in time; the rest still count.
    if (!starter.ok || !swiftShader.ok) {
        state.SkipWithError("the starter page drew too few frames");
        return;
    }
    if (nativeFirst.ms < 0.0 || nativeWarm.ms < 0.0 || nativeAll.ms < 0.0) {
        state.SkipWithError("the native game failed");
        return;
    }
    state.SetLabel("page: " + starter.renderer + "; swiftshader_: " + swiftShader.renderer +
                   "; native: " + nativeAll.renderer);
    const double nativeFrame = (nativeAll.ms - nativeWarm.ms) / static_cast<double>(kTimedFrames);
    state.counters["page_MB"] = static_cast<double>(fs::file_size(page)) / 1048576.0;
    state.counters["files_in_page"] = static_cast<double>(exported.fileCount);
    state.counters["native_first_frame_ms"] = nativeFirst.ms;
    state.counters["native_frame_ms"] = nativeFrame;
    const auto againstNative = [&](const std::string& prefix, const PageFigures& figures) {
        state.counters[prefix + "page_first_frame_ms"] = figures.firstFrameMs;
        state.counters[prefix + "first_frame_ratio"] = figures.firstFrameMs / nativeFirst.ms;
        state.counters[prefix + "page_frame_ms"] = figures.frameMs;
        state.counters[prefix + "frame_ratio"] = figures.frameMs / nativeFrame;
    };
    againstNative("", starter);
    againstNative("swiftshader_", swiftShader);
    for (const char* step : kStepNames) {
        const auto at = [step](const PageFigures& page) { return page.steps.count(step) != 0 ? page.steps.at(step) : -1.0; };
        state.counters[std::string("page_") + step + "_ms"] = at(starter);
        state.counters[std::string("big_page_") + step + "_ms"] = at(big);
    }
    state.counters["big_page_MB"] = static_cast<double>(fs::file_size(bigPage)) / 1048576.0;
    state.counters["big_page_first_frame_ms"] = big.ok ? big.firstFrameMs : -1.0;
    state.counters["big_to_starter_first_frame_ratio"] = big.ok ? big.firstFrameMs / starter.firstFrameMs : -1.0;
    state.counters["errors"] = static_cast<double>(starter.errors + swiftShader.errors + big.errors);
}
BENCHMARK(BM_WebPlayerStarterLevel)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// Shared by kCallObjects objects, each call well inside its budget on a
// busy machine even at a clock read per call, the frame inside the frame's.
constexpr int kCallsPerFrame = 500000;
constexpr int kCallObjects = 5;
constexpr int kCallsTimedFrames = 30;
// A small window, so that drawing the level takes little of the frame.
constexpr int kCallsPageWidth = 320;
constexpr int kCallsPageHeight = 180;

// A loop making kCallsPerFrame calls a frame: `perRound` calls a round.
struct CallMix
{
    const char* name;  // the counters' prefix
    const char* round;
    int perRound;
};

const CallMix kCallMixes[] = {
    {"", "sum = add(sum, math.abs(-i))", 2},
    {"lua_", "sum = add(sum, i)", 1},
    {"abs_", "sum = sum + math.abs(-i)", 1},
};

// A page of an empty level, with kCallObjects objects whose Update runs
// their share of the mix when there is one.
fs::path ExportCallsPage(const fs::path& dir, const CallMix* mix)
{
    const std::string name = mix != nullptr ? std::string(mix->name) + "calls" : "empty";
    const fs::path project = dir / (name + "-project");
    qel::World level;
    if (mix != nullptr) {
        qel::test::WriteFile(project / "Scripts" / "Calls.lua",
                             "local function add(a, b) return a + b end\n"
                             "return { Update = function() local sum = 0 for i = 1, " +
                                 std::to_string(kCallsPerFrame / kCallObjects / mix->perRound) + " do " +
                                 mix->round + " end end }\n");
        for (int i = 0; i < kCallObjects; ++i) level.CreateEntity("Calls")->script = "Scripts/Calls.lua";
    }
    const fs::path page = dir / (name + ".html");
    return ExportPage(qel::SceneToJson(level), project, page).ok ? page : fs::path();
}

void BM_WebPlayerScriptCalls(benchmark::State& state)
{
    if (!qel::test::WebPlayerAvailable()) {
        state.SkipWithError("the web player page is not built in this build");
        return;
    }
    qel::test::TempDir dir;
    const fs::path empty = ExportCallsPage(dir.Path(), nullptr);
    std::vector<fs::path> pages;
    for (const CallMix& mix : kCallMixes) pages.push_back(ExportCallsPage(dir.Path(), &mix));
    if (empty.empty() || std::count(pages.begin(), pages.end(), fs::path()) != 0) {
        state.SkipWithError("the pages could not be exported");
        return;
    }
    qel::test::PageLoad size;
    size.width = kCallsPageWidth;
    size.height = kCallsPageHeight;
    std::vector<PageFigures> calling(pages.size());
    PageFigures reference;
    for (auto _ : state) {
        for (std::size_t i = 0; i < pages.size(); ++i)
            calling[i] = MeasurePage(pages[i], kWarmUpFrames + 1 + kCallsTimedFrames, kSwiftShader, size);
        reference = MeasurePage(empty, kWarmUpFrames + 1 + kCallsTimedFrames, kSwiftShader, size);
    }
    if (!reference.ok || std::any_of(calling.begin(), calling.end(), [](const PageFigures& f) { return !f.ok; })) {
        state.SkipWithError("a page drew too few frames");
        return;
    }
    state.counters["empty_page_frame_ms"] = reference.medianFrameMs;
    std::size_t errors = reference.errors;
    for (std::size_t i = 0; i < pages.size(); ++i) {
        const std::string prefix = kCallMixes[i].name;
        state.counters[prefix + "calls_page_frame_ms"] = calling[i].medianFrameMs;
        state.counters[prefix + "frame_ratio"] = calling[i].medianFrameMs / reference.medianFrameMs;
        state.counters[prefix + "ns_per_call"] =
            (calling[i].medianFrameMs - reference.medianFrameMs) * 1e6 / kCallsPerFrame;
        errors += calling[i].errors;
    }
    state.counters["errors"] = static_cast<double>(errors);
}
BENCHMARK(BM_WebPlayerScriptCalls)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace
