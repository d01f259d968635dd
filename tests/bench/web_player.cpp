// The web player page with the starter project in headless Chromium against
// the same level exported as a native game folder (llvmpipe under Xvfb), both
// at 1280x720 and the same quality: the page's size, the time to the first
// frame (with the page's loading steps), the mean time per frame after
// warm-up, their ratios, and the first frame of a page that also carries a
// 100 MB asset. The page draws its WebGL2 on llvmpipe too, the same software
// renderer as the native game; the starter page's figures on SwiftShader
// (Chromium's own, what the page tests use) follow with the prefix
// "swiftshader_". The label names the renderer of each side. A second
// benchmark times script work as a player's machine runs it: one level
// exported as a page and as a game folder, each started several times on
// two cores, the two fastest of the machine just before the start, once on
// a quiet machine and once with a busy process on every other core; a
// script in the level times one Update of each case (a plain loop, Lua
// calls, string.format, table.sort, library and Qel calls) by its own log
// lines: each case's page ms, native ms and ratio, the page drawing on
// llvmpipe as the game does, and again on SwiftShader ("swiftshader_"),
// whose threads, one per core of the machine, draw the last frame beside
// the next frame's scripts on the two cores. A third takes a game with a
// 25-minute music track and one with 50 MB of assets to their first frame,
// with the browser's memory until then; a fourth pages of 100 MiB to
// 500 MiB.
//
// Run from the build folder, with nothing else of one's own running:
//   xvfb-run -a -s "-screen 0 1920x1080x24" tests/bench_web_player
//   xvfb-run -a -s "-screen 0 1920x1080x24" tests/bench_web_player --benchmark_filter=ScriptSpeed
// QEL_WEB_PLAYER_BEFORE=<an older qel_webplayer.html> measures that page
// beside this build's (counters "before_"). Without Chromium, node or the
// page (no emscripten) every benchmark here is skipped.
#include "content/GameExport.h"
#include "content/ProjectScaffold.h"
#include "content/StarterLevels.h"
#include "content/WebExport.h"
#include "world/SceneFile.h"
#include "world/World.h"

#include "AudioTestSupport.h"
#include "TestSupport.h"
#include "WebPage.h"

#include <benchmark/benchmark.h>
#include <lua.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <sstream>
#include <thread>
#include <tuple>
#include <vector>

#include <sched.h>
#include <sys/prctl.h>
#include <sys/wait.h>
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

// ---- Script speed: the page against the exported game -----------------------------

// One level, exported as a page and as a game folder, whose one script
// times its own work: each Update runs the next case of kScriptCases between
// two log lines, "B start N" and "B end N". No clock reaches a script, so the
// lines are timed as they come out: the page's by the browser's time of the
// console call, the game's by their arrival on a pipe from its standard
// output (the engine flushes each log line), read by this process on the
// game's own two cores. Each case's time is the median of kScriptTimedRounds
// of its Updates after kScriptWarmUpRounds; the figures are the medians over
// kScriptRuns starts of each program. A case's first Update is reported
// apart: it may run before the browser has optimised Lua's interpreter.
constexpr int kScriptWarmUpRounds = 3;
constexpr int kScriptTimedRounds = 8;
constexpr int kScriptRuns = 5;
// Frames past the last round's, so its lines are out before the program stops.
constexpr int kScriptSpareFrames = 4;
// The size both draw at, so that drawing takes little of a frame.
constexpr int kScriptWidth = 320;
constexpr int kScriptHeight = 180;
constexpr const char* kScriptStart = "B start ";
constexpr const char* kScriptEnd = "B end ";
// Both programs, with every process they start, run on two cores of those
// this benchmark may use; the busy condition loads all the others.
constexpr int kScriptCores = 2;
// On a virtual machine one core can run half again as slow as the others
// for a minute or more, from work on the host that the guest cannot see (no
// steal time shows it); two fixed cores would then time the host rather
// than the programs. So before each start every core runs this probe, the
// plain loop case at a tenth of its length, and the start goes to the two
// that ran it fastest.
constexpr const char* kCoreProbe = "local s = 0 for i = 1, 200000 do s = s + i * 2 - 1 end return s";
// Runs of the probe on each core; its best counts.
constexpr int kCoreProbeTries = 3;
// Each busy process writes through a buffer of its own, as a compiler or a
// test would, rather than spinning in its core's cache.
constexpr std::size_t kBusyBytes = std::size_t{16} << 20;
constexpr std::size_t kCacheLine = 64;
// A busy process ends itself after this long, should this one die first.
constexpr unsigned kBusyLimitSeconds = 1800;
// The load runs this long before the first measurement.
constexpr auto kBusySettle = std::chrono::seconds(3);

// One Update's work, adding to the local s: its name is the counters' prefix.
struct ScriptCase
{
    const char* name;
    const char* work;
};

const ScriptCase kScriptCases[] = {
    {"loop_", "for i = 1, 2000000 do s = s + i * 2 - 1 end"},
    {"call_", "for i = 1, 500000 do s = add(s, i) end"},
    {"format_", "for i = 1, 50000 do s = s + #string.format('%d:%.2f', i, i / 3) end"},
    {"sort_", "for i = 1, 50000 do local list = { i % 7, i % 5, i % 11, i % 3 } table.sort(list) s = s + list[1] end"},
    {"call_abs_", "for i = 1, 250000 do s = add(s, math.abs(-i)) end"},
    {"abs_", "for i = 1, 500000 do s = s + math.abs(-i) end"},
    {"sub_", "for i = 1, 500000 do s = s + #string.sub(text, 2, 4) end"},
    {"qel_", "for i = 1, 500000 do s = s + Qel.Time() end"},
};
constexpr int kScriptCaseCount = static_cast<int>(std::size(kScriptCases));
constexpr int kScriptFrames = kScriptCaseCount * (kScriptWarmUpRounds + kScriptTimedRounds) + kScriptSpareFrames;

double Median(std::vector<double> values)
{
    if (values.empty()) return -1.0;
    std::sort(values.begin(), values.end());
    const std::size_t half = values.size() / 2;
    return values.size() % 2 != 0 ? values[half] : (values[half - 1] + values[half]) / 2.0;
}

// The level whose script runs the cases in turn, the script written into `project`.
qel::World ScriptSpeedLevel(const fs::path& project)
{
    std::string cases;
    for (const ScriptCase& c : kScriptCases) cases += "  function() local s = 0 " + std::string(c.work) + " return s end,\n";
    qel::test::WriteFile(project / "Scripts" / "Speed.lua",
                         "local function add(a, b) return a + b end\n"
                         "local text = 'abcdef'\n"
                         "local cases = {\n" + cases + "}\n"
                         "local frame = 0\n"
                         "return { Update = function()\n"
                         "  local case = frame % #cases + 1\n"
                         "  frame = frame + 1\n"
                         "  Qel.Log('" + kScriptStart + "' .. case)\n"
                         "  cases[case]()\n"
                         "  Qel.Log('" + kScriptEnd + "' .. case)\n"
                         "end }\n");
    qel::World level;
    level.CreateEntity("Speed")->script = "Scripts/Speed.lua";
    return level;
}

// A log line and when it was seen, in ms on any one clock.
struct StampedLine
{
    double ms;
    std::string text;
};

// Per case, in ms: the median time of one Update after the warm-up rounds,
// and the time of its first Update.
struct CaseTimes
{
    std::vector<double> median;
    std::vector<double> first;
};

// One case's figure from each run.
std::vector<double> CaseColumn(const std::vector<CaseTimes>& runs, std::vector<double> CaseTimes::*figure, int index)
{
    std::vector<double> column;
    for (const CaseTimes& run : runs) column.push_back((run.*figure)[index]);
    return column;
}

// Each case's times from the lines' stamps; empty when a case has too few
// timed rounds.
CaseTimes TimesOfCases(const std::vector<StampedLine>& lines)
{
    std::vector<std::vector<double>> times(kScriptCaseCount);
    std::vector<double> started(kScriptCaseCount, -1.0);
    for (const StampedLine& line : lines) {
        for (const auto& [mark, isStart] : {std::pair{kScriptStart, true}, std::pair{kScriptEnd, false}}) {
            const std::size_t at = line.text.find(mark);
            if (at == std::string::npos) continue;
            const int index = std::atoi(line.text.c_str() + at + std::strlen(mark)) - 1;
            if (index < 0 || index >= kScriptCaseCount) continue;
            if (isStart) started[index] = line.ms;
            else if (started[index] >= 0.0) times[index].push_back(line.ms - started[index]);
        }
    }
    CaseTimes cases;
    for (std::vector<double>& caseTimes : times) {
        if (caseTimes.size() < static_cast<std::size_t>(kScriptWarmUpRounds + kScriptTimedRounds)) return {};
        cases.median.push_back(Median({caseTimes.begin() + kScriptWarmUpRounds,
                                       caseTimes.begin() + kScriptWarmUpRounds + kScriptTimedRounds}));
        cases.first.push_back(caseTimes.front());
    }
    return cases;
}

// The page's case times drawn on renderer; empty when it failed or a script
// was stopped.
CaseTimes PageCaseMs(const fs::path& page, const std::string& renderer)
{
    qel::test::PageLoad load;
    load.renderer = renderer;
    load.width = kScriptWidth;
    load.height = kScriptHeight;
    load.until = "--until-frames";
    load.value = std::to_string(kScriptFrames);
    load.timeoutSeconds = kPageTimeout;
    const nlohmann::json report = qel::test::DrivePage(page, {}, load);
    if (!report.is_object() || !qel::test::PageErrors(report).empty()) return {};
    std::vector<StampedLine> lines;
    for (const nlohmann::json& line : report.value("console", nlohmann::json::array())) {
        const std::string text = line.value("text", "");
        if (text.find("script stopped") != std::string::npos) return {};
        lines.push_back({line.value("time", -1.0), text});
    }
    return TimesOfCases(lines);
}

// The exported game's case times, run as a player runs it; empty when it failed.
CaseTimes NativeCaseMs(const fs::path& game)
{
    std::vector<StampedLine> lines;
    const auto origin = std::chrono::steady_clock::now();
    qel::test::ProgramRun run(game.string());
    run.Arg("--size").Arg(std::to_string(kScriptWidth) + "x" + std::to_string(kScriptHeight));
    run.Arg("--frames").Arg(std::to_string(kScriptFrames));
    run.OnOutputLine([&](const std::string& text) {
        lines.push_back({std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - origin).count(), text});
    });
    const qel::test::RunResult result = run.Run(kNativeTimeout);
    if (result.exitCode != 0 || result.out.find("script stopped") != std::string::npos) return {};
    return TimesOfCases(lines);
}

// While it lives, this thread, and every process it starts, runs only on
// the given cores, as under `taskset -c`.
class PinnedToCores
{
public:
    explicit PinnedToCores(const cpu_set_t& cores)
    {
        sched_getaffinity(0, sizeof m_Before, &m_Before);
        sched_setaffinity(0, sizeof cores, &cores);
    }
    ~PinnedToCores() { sched_setaffinity(0, sizeof m_Before, &m_Before); }
    PinnedToCores(const PinnedToCores&) = delete;
    PinnedToCores& operator=(const PinnedToCores&) = delete;

private:
    cpu_set_t m_Before{};
};

// The set of the one given core.
cpu_set_t OneCore(int core)
{
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(core, &one);
    return one;
}

// One busy process on each of the given cores for as long as the object
// lives: each writes a byte of every cache line of its own buffer, over and
// over.
class BusyCores
{
public:
    explicit BusyCores(const std::vector<int>& cores)
    {
        std::vector<unsigned char> buffer(kBusyBytes);
        for (const int core : cores) {
            const pid_t child = ::fork();
            if (child == 0) {
                ::prctl(PR_SET_PDEATHSIG, SIGKILL);
                ::alarm(kBusyLimitSeconds);
                const cpu_set_t one = OneCore(core);
                sched_setaffinity(0, sizeof one, &one);
                volatile unsigned char* bytes = buffer.data();
                for (;;)
                    for (std::size_t i = 0; i < kBusyBytes; i += kCacheLine) bytes[i] = static_cast<unsigned char>(bytes[i] + 1);
            }
            if (child > 0) m_Children.push_back(child);
        }
    }
    ~BusyCores()
    {
        for (const pid_t child : m_Children) ::kill(child, SIGKILL);
        for (const pid_t child : m_Children) ::waitpid(child, nullptr, 0);
    }
    BusyCores(const BusyCores&) = delete;
    BusyCores& operator=(const BusyCores&) = delete;

    std::size_t Count() const { return m_Children.size(); }

    // Stops the load while the cores are probed.
    void Hold() const { Signal(SIGSTOP); }

    // Moves the load to the given cores, one process on each, and goes on.
    void ResumeOn(const std::vector<int>& cores) const
    {
        for (std::size_t i = 0; i < m_Children.size() && i < cores.size(); ++i) {
            const cpu_set_t one = OneCore(cores[i]);
            sched_setaffinity(m_Children[i], sizeof one, &one);
        }
        Signal(SIGCONT);
    }

private:
    void Signal(int signal) const
    {
        for (const pid_t child : m_Children) ::kill(child, signal);
    }

    std::vector<pid_t> m_Children;
};

// The cores a start runs on and the rest, by the probe's times just before it.
struct CoreChoice
{
    cpu_set_t pinned{};
    std::vector<int> rest;
    // The slowest core's probe time over the fastest's.
    double spread = 1.0;
};

// The best time of the probe on one core, in ms.
double CoreProbeMs(lua_State* L, int core)
{
    const PinnedToCores pin(OneCore(core));
    double best = -1.0;
    for (int attempt = 0; attempt < kCoreProbeTries; ++attempt) {
        lua_pushvalue(L, -1);
        const auto start = std::chrono::steady_clock::now();
        lua_call(L, 0, 1);
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        lua_pop(L, 1);
        if (best < 0.0 || ms < best) best = ms;
    }
    return best;
}

// Probes every given core, the busy load held meanwhile, and chooses the
// kScriptCores fastest for the next start; the load goes on on the rest.
CoreChoice ChooseCores(const std::vector<int>& cores, const std::optional<BusyCores>& load)
{
    if (load) load->Hold();
    std::vector<std::pair<double, int>> times;
    const std::unique_ptr<lua_State, decltype(&lua_close)> lua(luaL_newstate(), &lua_close);
    luaL_loadstring(lua.get(), kCoreProbe);
    for (const int core : cores) times.push_back({CoreProbeMs(lua.get(), core), core});
    std::stable_sort(times.begin(), times.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    CoreChoice choice;
    for (std::size_t i = 0; i < times.size(); ++i) {
        if (i < static_cast<std::size_t>(kScriptCores)) CPU_SET(times[i].second, &choice.pinned);
        else choice.rest.push_back(times[i].second);
    }
    choice.spread = times.back().first / times.front().first;
    if (load) load->ResumeOn(choice.rest);
    return choice;
}

// The machine's load average over the last minute.
double LoadAverage()
{
    std::ifstream file("/proc/loadavg");
    double load = -1.0;
    file >> load;
    return load;
}

void BM_WebPlayerScriptSpeed(benchmark::State& state, bool busy)
{
    if (!qel::test::WebPlayerAvailable()) {
        state.SkipWithError("the web player page is not built in this build");
        return;
    }
    cpu_set_t allowed;
    sched_getaffinity(0, sizeof allowed, &allowed);
    std::vector<int> cores;
    for (int core = 0; core < CPU_SETSIZE; ++core)
        if (CPU_ISSET(core, &allowed)) cores.push_back(core);
    if (cores.size() < static_cast<std::size_t>(kScriptCores) + (busy ? 1 : 0)) {
        state.SkipWithError("too few cores for two pinned ones and a load beside them");
        return;
    }
    qel::test::TempDir dir;
    const fs::path project = dir / "project";
    qel::EnsureProjectScaffold(project.string());
    const std::string level = qel::SceneToJson(ScriptSpeedLevel(project));
    const qel::GameExportResult native =
        qel::ExportGameFolder(level, project.string(), (dir / "native").string(), "Speed", QEL_ENGINE_EXE);
    if (!native.ok) {
        state.SkipWithError(native.message.c_str());
        return;
    }
    const fs::path game = dir / "native" / "Speed";
    // This build's page on each renderer, and the page given by
    // QEL_WEB_PLAYER_BEFORE, when set ("before_"), as the main figures.
    struct PageRun
    {
        std::string prefix;
        fs::path page;
        std::string renderer;
    };
    std::vector<PageRun> pages = {{"", QEL_WEB_PLAYER_PAGE, "llvmpipe"},
                                  {"swiftshader_", QEL_WEB_PLAYER_PAGE, "swiftshader"}};
    if (const char* before = std::getenv("QEL_WEB_PLAYER_BEFORE")) pages.push_back({"before_", before, "llvmpipe"});
    for (auto& [prefix, page, renderer] : pages) {
        qel::WebExportRequest request;
        request.sceneJson = level;
        request.projectFolder = project;
        request.outputPath = (dir / (prefix + "speed.html")).string();
        request.gameName = "Speed";
        request.templateCandidates = {page};
        const qel::WebExportReport exported = qel::ExportWebPage(request);
        if (!exported.ok) {
            state.SkipWithError(exported.message.c_str());
            return;
        }
        page = request.outputPath;
    }

    // Each run's case times: the game's, then each page's.
    std::vector<CaseTimes> nativeRuns;
    std::map<std::string, std::vector<CaseTimes>> pageRuns;
    std::vector<double> spreads;
    std::size_t busyProcesses = 0;
    double loadAverage = 0.0;
    for (auto _ : state) {
        std::optional<BusyCores> load;
        if (busy) {
            load.emplace(std::vector<int>(cores.begin() + kScriptCores, cores.end()));
            busyProcesses = load->Count();
            std::this_thread::sleep_for(kBusySettle);
        }
        // Runs start on the cores the probe chose just before.
        const auto onFastestCores = [&](const auto& start) {
            const CoreChoice choice = ChooseCores(cores, load);
            spreads.push_back(choice.spread);
            const PinnedToCores pin(choice.pinned);
            return start();
        };
        for (int run = 0; run < kScriptRuns; ++run) {
            nativeRuns.push_back(onFastestCores([&] { return NativeCaseMs(game); }));
            if (nativeRuns.back().median.empty()) {
                state.SkipWithError("the exported game failed or logged too few rounds");
                return;
            }
            for (const auto& [prefix, page, renderer] : pages) {
                pageRuns[prefix].push_back(onFastestCores([&, &page = page, &renderer = renderer] {
                    return PageCaseMs(page, renderer);
                }));
                if (pageRuns[prefix].back().median.empty()) {
                    state.SkipWithError(("the " + prefix + "page failed or logged too few rounds").c_str());
                    return;
                }
            }
        }
        loadAverage = LoadAverage();
    }
    state.SetLabel(std::to_string(kScriptRuns) + " runs, each on the 2 cores fastest just before it, " +
                   std::to_string(busyProcesses) +
                   " busy processes beside them; page on llvmpipe as the game, swiftshader_ on SwiftShader");
    state.counters["load_average"] = loadAverage;
    state.counters["core_spread"] = Median(spreads);
    state.counters["core_spread_worst"] = *std::max_element(spreads.begin(), spreads.end());
    for (int i = 0; i < kScriptCaseCount; ++i) {
        const std::string name = kScriptCases[i].name;
        const double nativeMs = Median(CaseColumn(nativeRuns, &CaseTimes::median, i));
        const double nativeFirstMs = Median(CaseColumn(nativeRuns, &CaseTimes::first, i));
        state.counters[name + "native_ms"] = nativeMs;
        state.counters[name + "first_native_ms"] = nativeFirstMs;
        for (const auto& [prefix, runs] : pageRuns) {
            std::vector<double> ratios;
            for (std::size_t run = 0; run < runs.size(); ++run)
                ratios.push_back(runs[run].median[i] / nativeRuns[run].median[i]);
            const double pageMs = Median(CaseColumn(runs, &CaseTimes::median, i));
            const double pageFirstMs = Median(CaseColumn(runs, &CaseTimes::first, i));
            state.counters[prefix + name + "page_ms"] = pageMs;
            state.counters[prefix + name + "ratio"] = pageMs / nativeMs;
            state.counters[prefix + name + "ratio_worst_run"] = *std::max_element(ratios.begin(), ratios.end());
            state.counters[prefix + name + "first_page_ms"] = pageFirstMs;
            state.counters[prefix + name + "first_ratio"] = pageFirstMs / nativeFirstMs;
        }
    }
}
BENCHMARK_CAPTURE(BM_WebPlayerScriptSpeed, quiet, false)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_WebPlayerScriptSpeed, busy, true)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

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
