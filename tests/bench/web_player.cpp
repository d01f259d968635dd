// The web player page with the starter project in headless Chromium against
// the same level exported as a native game folder (llvmpipe under Xvfb), both
// at 1280x720 and the same quality: the page's size, the time to the first
// frame (with the page's loading steps), the mean time per frame after
// warm-up, their ratios, and the first frame of a page that also carries a
// 100 MB asset. The page draws its WebGL2 on llvmpipe too, the same software
// renderer as the native game; the starter page's figures on SwiftShader
// (Chromium's own, what the page tests use) follow with the prefix
// "swiftshader_". The label names the renderer of each side. A second
// benchmark times, in the page and in the native game's script host in this
// process, an Update making many calls (of a Lua function, of math.abs,
// half of each, of string.sub, of a Qel function, the steps of a loop
// making no call, of string.format, of a small sort): what each costs in
// the page, natively, and their ratio. A third takes a game with a 25-minute
// music track and one with 50 MB of assets to their first frame, with the
// browser's memory until then; a fourth pages of 100 MiB to 500 MiB.
#include "content/GameExport.h"
#include "content/ProjectScaffold.h"
#include "content/StarterLevels.h"
#include "content/WebExport.h"
#include "scripting/ScriptRuntime.h"
#include "world/SceneFile.h"
#include "world/World.h"

#include "AudioTestSupport.h"
#include "TestSupport.h"
#include "WebPage.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <thread>
#include <tuple>
#include <vector>

#include <unistd.h>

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
    request.largeConfirmed = true;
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

// One object making kCallsPerFrame calls an Update, well inside its budget
// on a busy machine.
constexpr int kCallsPerFrame = 500000;
constexpr int kCallsTimedFrames = 30;
// A small window, so that drawing the level takes little of the frame.
constexpr int kCallsPageWidth = 320;
constexpr int kCallsPageHeight = 180;
constexpr const char* kCallsBegin = "calls begin";
constexpr const char* kCallsEnd = "calls end";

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
    {"sub_", "sum = sum + #string.sub(text, 2, 4)", 1},
    {"qel_", "sum = sum + Qel.Time()", 1},
    // No call: a step of a pure-Lua loop.
    {"loop_", "sum = sum + i * 2 - 1", 1},
    // A format and a sort of four values each count as ten calls, so the
    // Update stays well inside the page's budget.
    {"format_", "sum = sum + #string.format('%d:%.2f', i, i / 3)", 10},
    {"sort_", "local list = { i % 7, i % 5, i % 11, i % 3 } table.sort(list) sum = sum + list[1]", 10},
};

// A level whose one object runs the mix every Update between two lines
// that the page's console stamps with its time; the script written into
// `project`.
qel::World CallsLevel(const fs::path& project, const CallMix& mix)
{
    qel::test::WriteFile(project / "Scripts" / "Calls.lua",
                         "local function add(a, b) return a + b end\n"
                         "local text = 'abcdef'\n"
                         "return { Update = function() local sum = 0 print('" + std::string(kCallsBegin) + "') for i = 1, " +
                             std::to_string(kCallsPerFrame / mix.perRound) + " do " + mix.round + " end print('" +
                             kCallsEnd + "') end }\n");
    qel::World level;
    level.CreateEntity("Calls")->script = "Scripts/Calls.lua";
    return level;
}

double Median(std::vector<double> values)
{
    if (values.empty()) return -1.0;
    std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
    return values[values.size() / 2];
}

// The page's median time of one Update of the mix, in ms, from its
// console's stamps; -1 when it drew too few frames or a script failed.
double PageUpdateMs(const fs::path& dir, const CallMix& mix)
{
    const fs::path project = dir / (std::string(mix.name) + "page-project");
    const qel::World level = CallsLevel(project, mix);
    const fs::path page = dir / (std::string(mix.name) + "calls.html");
    if (!ExportPage(qel::SceneToJson(level), project, page).ok) return -1.0;
    qel::test::PageLoad load;
    load.width = kCallsPageWidth;
    load.height = kCallsPageHeight;
    load.until = "--until-frames";
    load.value = std::to_string(kWarmUpFrames + 1 + kCallsTimedFrames);
    load.timeoutSeconds = kPageTimeout;
    const nlohmann::json report = qel::test::DrivePage(page, {}, load);
    if (!report.is_object() || !qel::test::PageErrors(report).empty()) return -1.0;
    std::vector<double> times;
    double begin = -1.0;
    for (const nlohmann::json& line : report.value("console", nlohmann::json::array())) {
        const std::string text = line.value("text", "");
        if (text.find("script stopped") != std::string::npos) return -1.0;
        if (text.find(kCallsBegin) != std::string::npos) begin = line.value("time", -1.0);
        else if (text.find(kCallsEnd) != std::string::npos && begin >= 0.0) times.push_back(line.value("time", -1.0) - begin);
    }
    // The last frames' lines may still be on their way when the driver stops.
    if (times.size() < static_cast<std::size_t>(kWarmUpFrames + kCallsTimedFrames / 2)) return -1.0;
    times.erase(times.begin(), times.begin() + kWarmUpFrames);
    return Median(times);
}

// The native game's script host running the same level in this process:
// the median time of one frame's script update, in ms; -1 when it failed.
double NativeUpdateMs(const fs::path& dir, const CallMix& mix)
{
    const fs::path project = dir / (std::string(mix.name) + "native-project");
    qel::World level = CallsLevel(project, mix);
    qel::ScriptRuntime host;
    host.Start(&level, nullptr, project.u8string(), "Calls");
    std::vector<double> times;
    for (int frame = 0; frame < kWarmUpFrames + kCallsTimedFrames; ++frame) {
        const auto start = std::chrono::steady_clock::now();
        host.Update(1.0f / 60.0f);
        const auto end = std::chrono::steady_clock::now();
        if (frame >= kWarmUpFrames) times.push_back(std::chrono::duration<double, std::milli>(end - start).count());
    }
    const bool failed = !host.paused.empty();
    host.Stop();
    return failed ? -1.0 : Median(times);
}

void BM_WebPlayerScriptCalls(benchmark::State& state)
{
    if (!qel::test::WebPlayerAvailable()) {
        state.SkipWithError("the web player page is not built in this build");
        return;
    }
    qel::test::TempDir dir;
    std::vector<double> page(std::size(kCallMixes));
    std::vector<double> native(std::size(kCallMixes));
    for (auto _ : state) {
        for (std::size_t i = 0; i < page.size(); ++i) {
            page[i] = PageUpdateMs(dir.Path(), kCallMixes[i]);
            native[i] = NativeUpdateMs(dir.Path(), kCallMixes[i]);
        }
    }
    for (std::size_t i = 0; i < page.size(); ++i) {
        if (page[i] < 0.0 || native[i] < 0.0) {
            const std::string failed = std::string(page[i] < 0.0 ? "the page" : "the native script") + " of the mix \"" +
                                       kCallMixes[i].round + "\" failed";
            state.SkipWithError(failed.c_str());
            return;
        }
    }
    for (std::size_t i = 0; i < page.size(); ++i) {
        const std::string prefix = kCallMixes[i].name;
        const double pageNs = page[i] * 1e6 / kCallsPerFrame;
        const double nativeNs = native[i] * 1e6 / kCallsPerFrame;
        state.counters[prefix + "ns_per_call"] = pageNs;
        state.counters[prefix + "native_ns_per_call"] = nativeNs;
        state.counters[prefix + "page_to_native"] = pageNs / nativeNs;
    }
}
BENCHMARK(BM_WebPlayerScriptCalls)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// ---- A long track and many assets -------------------------------------------------

// A game whose music is a 25-minute track, and one carrying 50 MB of assets:
// each page's first frame and the most memory its browser (every process the
// driver started) held until then, with the page given by
// QEL_WEB_PLAYER_BEFORE, when set, measured beside this build's ("before_").
constexpr float kTrackSeconds = 25.0f * 60.0f;
constexpr int kAssetFiles = 50;
constexpr std::size_t kAssetBytes = std::size_t{1} << 20;
constexpr auto kMemorySampleEvery = std::chrono::milliseconds(200);
// When the page was parsed whole; 0 while it is still being parsed.
constexpr const char* kParsedAt = "performance.getEntriesByType('navigation')[0].domContentLoadedEventStart";

// The resident memory of process and every process below it, in bytes.
std::size_t ResidentBytesBelow(pid_t process)
{
    std::size_t bytes = 0;
    std::ifstream status("/proc/" + std::to_string(process) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0) bytes += std::stoull(line.substr(6)) * 1024;
    for (const pid_t child : qel::test::ChildrenOf(process)) bytes += ResidentBytesBelow(child);
    return bytes;
}

struct LoadFigures
{
    double parsedMs = -1.0;  // the page parsed whole (DOMContentLoaded)
    double firstFrameMs = -1.0;
    double peakMB = -1.0;
};

// The page until its first frame, with the browser's memory sampled meanwhile.
LoadFigures MeasureLoad(const fs::path& page)
{
    std::atomic<bool> done{false};
    std::size_t peak = 0;
    std::thread sampler([&] {
        while (!done) {
            std::size_t browser = 0;
            for (const pid_t child : qel::test::ChildrenOf(getpid())) browser += ResidentBytesBelow(child);
            peak = std::max(peak, browser);
            std::this_thread::sleep_for(kMemorySampleEvery);
        }
    });
    qel::test::PageLoad load{"--until-frames", "1"};
    load.width = 320;
    load.height = 180;
    load.timeoutSeconds = kPageTimeout;
    load.evals = {kParsedAt};
    const nlohmann::json report = qel::test::DrivePage(page, {}, load);
    done = true;
    sampler.join();
    LoadFigures figures;
    const nlohmann::json stats = report.is_object() ? report.value("stats", nlohmann::json()) : nlohmann::json();
    if (stats.is_object() && stats.value("frames", 0) >= 1) figures.firstFrameMs = stats.value("firstFrameMs", -1.0);
    const nlohmann::json evals = report.is_object() ? report.value("evals", nlohmann::json::array()) : nlohmann::json();
    if (evals.is_array() && !evals.empty() && evals[0].is_number() && evals[0].get<double>() > 0.0)
        figures.parsedMs = evals[0].get<double>();
    figures.peakMB = static_cast<double>(peak) / 1048576.0;
    return figures;
}

void BM_WebPlayerLongTrackAndManyAssets(benchmark::State& state)
{
    if (!qel::test::WebPlayerAvailable()) {
        state.SkipWithError("the web player page is not built in this build");
        return;
    }
    qel::test::TempDir dir;
    const fs::path trackProject = dir / "track-project";
    fs::create_directories(trackProject / "Assets");
    if (!qel::test::WriteSoundFile(trackProject / "Assets" / "Track.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16,
                                   qel::test::SineTone(220.0f, kTrackSeconds, 0.3f))) {
        state.SkipWithError("libsndfile cannot write FLAC");
        return;
    }
    qel::test::WriteFile(trackProject / "Scripts" / "Music.lua",
                         "return { Start = function() Qel.PlayMusic('Assets/Track.flac', 0.8, true) end }\n");
    qel::World trackLevel;
    trackLevel.CreateEntity("Music")->script = "Scripts/Music.lua";
    const fs::path assetsProject = dir / "assets-project";
    fs::create_directories(assetsProject / "Assets");
    for (int i = 0; i < kAssetFiles; ++i)
        WriteRandomFile(assetsProject / "Assets" / ("Asset" + std::to_string(i) + ".bin"), kAssetBytes);

    std::vector<std::pair<std::string, fs::path>> templates = {{"", QEL_WEB_PLAYER_PAGE}};
    if (const char* before = std::getenv("QEL_WEB_PLAYER_BEFORE")) templates.emplace_back("before_", before);
    std::map<std::string, LoadFigures> figures;
    for (auto _ : state) {
        for (const auto& [prefix, page] : templates) {
            for (const auto& [name, project, level] :
                 {std::tuple<std::string, fs::path, qel::World>{"track_", trackProject, trackLevel},
                  {"assets_", assetsProject, qel::World{}}}) {
                qel::WebExportRequest request;
                request.sceneJson = qel::SceneToJson(level);
                request.projectFolder = project;
                request.outputPath = (dir / (prefix + name + "page.html")).string();
                request.gameName = "Long";
                request.templateCandidates = {page};
                request.largeConfirmed = true;
                if (!qel::ExportWebPage(request).ok) continue;
                state.counters[prefix + name + "page_MB"] =
                    static_cast<double>(fs::file_size(request.outputPath)) / 1048576.0;
                figures[prefix + name] = MeasureLoad(request.outputPath);
            }
        }
    }
    for (const auto& [name, load] : figures) {
        state.counters[name + "first_frame_ms"] = load.firstFrameMs;
        state.counters[name + "browser_peak_MB"] = load.peakMB;
    }
}
BENCHMARK(BM_WebPlayerLongTrackAndManyAssets)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// ---- Big pages -------------------------------------------------------------------

// Pages of 100 MiB, 300 MiB and close to the exporter's limit (an empty level
// and one incompressible asset): when each was parsed, its first frame and
// the browser's memory until then, with the page given by
// QEL_WEB_PLAYER_BEFORE, when set, measured beside this build's ("before_").
// -1: not reached within the page's timeout.
constexpr int kBigPageMiB[] = {100, 300, 500};

void BM_WebPlayerBigPages(benchmark::State& state)
{
    if (!qel::test::WebPlayerAvailable()) {
        state.SkipWithError("the web player page is not built in this build");
        return;
    }
    qel::test::TempDir dir;
    std::vector<std::pair<std::string, fs::path>> templates = {{"", QEL_WEB_PLAYER_PAGE}};
    if (const char* before = std::getenv("QEL_WEB_PLAYER_BEFORE")) templates.emplace_back("before_", before);
    std::map<std::string, LoadFigures> figures;
    for (auto _ : state) {
        for (const int mib : kBigPageMiB) {
            const fs::path project = dir / "project";
            fs::remove_all(project);
            fs::create_directories(project / "Assets");
            // Base64 makes 4 characters of 3 bytes.
            const std::size_t pageBytes = static_cast<std::size_t>(mib) << 20;
            WriteRandomFile(project / "Assets" / "Big.bin", (pageBytes - fs::file_size(QEL_WEB_PLAYER_PAGE)) / 4 * 3);
            for (const auto& [prefix, page] : templates) {
                qel::WebExportRequest request;
                request.sceneJson = qel::SceneToJson(qel::World{});
                request.projectFolder = project;
                request.outputPath = (dir / "big.html").string();
                request.gameName = "Big";
                request.templateCandidates = {page};
                request.largeConfirmed = true;
                if (!qel::ExportWebPage(request).ok) continue;
                const std::string name = prefix + std::to_string(mib) + "MiB_";
                state.counters[name + "page_MB"] = static_cast<double>(fs::file_size(request.outputPath)) / 1048576.0;
                figures[name] = MeasureLoad(request.outputPath);
                fs::remove(request.outputPath);
            }
        }
    }
    for (const auto& [name, load] : figures) {
        state.counters[name + "parsed_ms"] = load.parsedMs;
        state.counters[name + "first_frame_ms"] = load.firstFrameMs;
        state.counters[name + "browser_peak_MB"] = load.peakMB;
    }
}
BENCHMARK(BM_WebPlayerBigPages)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace
