// The idle editor's cost and its answer to a key: the starter level in a
// 1600x900 window, run by the program's own loop (which rests while
// nothing happens) and, for comparison in the same run, by a loop that
// draws every frame as the editor did before it rested.
// BM_EditorIdle: the processor time of 20 s without input, as a share of
// one core ("cpu_percent"; llvmpipe's and the audio mixer's threads
// included, the X server not), with the window shown or hidden, and with
// the sound device paused while nothing plays or mixing on as it did
// before; and the frames drawn in that time.
// BM_EditorFocusedField: the same for 20 s of a text field holding the
// keyboard (its caret blinks), with the viewport's picture kept through
// the interface's frames or drawn in every frame as before, and the
// frames and viewport pictures drawn, and the interface's pixels drawn
// again in a frame (its kept layer redraws only what changed).
// BM_EditorKeyToFrame: from starting xdotool to press G (the grid) to the
// end of the frame that acts on it, in milliseconds (xdotool's own start
// included, the same for both loops), and the frames drawn in that time.
#include "EditorRun.h"
#include "core/ImGuiCompat.h"
#include "services/Audio.h"

#include <GLFW/glfw3.h>
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <chrono>
#include <cstdlib>
#include <future>
#include <memory>

namespace {

constexpr const char* kWindow = "1600x900";
constexpr double kIdleSeconds = 20.0;
constexpr double kDeadlineSeconds = 30.0;

enum Loop : int
{
    kEveryFrame = 0,  // the loop before it rested
    kResting = 1,
};

double ProcessCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec * 1e-6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// One turn of the loop: a frame when one is due.
void Turn(qel::Application& app, Loop loop, double limit)
{
    if (loop == kEveryFrame || app.WaitForFrame(limit)) app.RunFrame();
}

// Turns until the loop rests (a second's wait with no frame due).
void Settle(qel::Application& app)
{
    constexpr int kMaxFrames = 5000;
    for (int i = 0; i < kMaxFrames && app.WaitForFrame(1.0); ++i) app.RunFrame();
}

// The editor on the starter level, in a sandbox of its own for one case.
class SandboxedEditor
{
public:
    SandboxedEditor()
    {
        qel::test::EnterEditorSandbox(m_Env, m_Dir.Path());
        m_Harness = std::make_unique<qel::test::AppHarness>();
        m_Editor = &qel::test::StartEditor(*m_Harness, kWindow);
    }
    qel::EditorScene& Editor() { return *m_Editor; }
    qel::Application& App() { return m_Harness->App(); }

private:
    qel::test::TempDir m_Dir;
    qel::test::ScopedEnv m_Env;
    std::unique_ptr<qel::test::AppHarness> m_Harness;  // after the sandbox's settings
    qel::EditorScene* m_Editor = nullptr;
};

// Mixing goes on while nothing plays, as before the device paused.
void KeepMixing()
{
    qel::AudioState& audio = *qel::g_Audio;
    if (audio.devicePaused) audio.resumeDevice(audio.device.get());
    audio.devicePaused = false;
    audio.pauseDevice = nullptr;
}

void BM_EditorIdle(benchmark::State& state)
{
    const Loop loop = static_cast<Loop>(state.range(0));
    const bool hidden = state.range(1) != 0;
    const bool devicePauses = state.range(2) != 0;
    SandboxedEditor run;
    qel::Application& app = run.App();
    if (hidden) glfwHideWindow(app.window->GetHandle());
    if (!devicePauses) KeepMixing();
    Settle(app);
    double cpu = 0.0;
    double frames = 0.0;
    for (auto _ : state) {
        const std::int64_t firstFrame = app.frameCount;
        const double cpuStart = ProcessCpuSeconds();
        const double end = glfwGetTime() + kIdleSeconds;
        for (double now = glfwGetTime(); now < end; now = glfwGetTime()) Turn(app, loop, end - now);
        cpu = (ProcessCpuSeconds() - cpuStart) / kIdleSeconds * 100.0;
        frames = static_cast<double>(app.frameCount - firstFrame);
    }
    state.counters["cpu_percent"] = cpu;
    state.counters["frames"] = frames;
}
BENCHMARK(BM_EditorIdle)
    ->ArgNames({"resting", "hidden", "device_pauses"})
    ->Args({kEveryFrame, 0, 1})
    ->Args({kResting, 0, 0})
    ->Args({kResting, 0, 1})
    ->Args({kEveryFrame, 1, 1})
    ->Args({kResting, 1, 0})
    ->Args({kResting, 1, 1})
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

void BM_EditorFocusedField(benchmark::State& state)
{
    const bool keepsPicture = state.range(0) != 0;
    SandboxedEditor run;
    qel::EditorScene& editor = run.Editor();
    qel::Application& app = run.App();
    Settle(app);
    editor.popups.showNewScriptPopup = true;  // opens with its name field holding the keyboard
    constexpr int kMaxFrames = 5000;
    for (int i = 0; i < kMaxFrames && !qel::compat::TextFieldHasKeyboard(); ++i) app.RunFrame();
    if (!qel::compat::TextFieldHasKeyboard()) {
        state.SkipWithError("no field took the keyboard");
        return;
    }
    double cpu = 0.0;
    double frames = 0.0;
    double pictures = 0.0;
    double drawnPixels = 0.0;
    for (auto _ : state) {
        const std::int64_t firstFrame = app.frameCount;
        const std::uint64_t firstPicture = editor.picture.Draws();
        const double cpuStart = ProcessCpuSeconds();
        const double end = glfwGetTime() + kIdleSeconds;
        for (double now = glfwGetTime(); now < end; now = glfwGetTime()) {
            if (!app.WaitForFrame(end - now)) continue;
            // Before, every frame drew the viewport.
            if (!keepsPicture) editor.picture.DrawAgain(1);
            app.RunFrame();
            if (app.uiLayer) drawnPixels += static_cast<double>(app.uiLayer->LastDrawnPixels());
        }
        cpu = (ProcessCpuSeconds() - cpuStart) / kIdleSeconds * 100.0;
        frames = static_cast<double>(app.frameCount - firstFrame);
        pictures = static_cast<double>(editor.picture.Draws() - firstPicture);
    }
    state.counters["cpu_percent"] = cpu;
    state.counters["frames"] = frames;
    state.counters["viewport_pictures"] = pictures;
    state.counters["interface_pixels_per_frame"] = frames > 0.0 ? drawnPixels / frames : 0.0;
}
BENCHMARK(BM_EditorFocusedField)->ArgName("keeps_picture")->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kSecond);

void BM_EditorKeyToFrame(benchmark::State& state)
{
    using Clock = std::chrono::steady_clock;
    const Loop loop = static_cast<Loop>(state.range(0));
    SandboxedEditor run;
    qel::EditorScene& editor = run.Editor();
    qel::Application& app = run.App();
    double totalMs = 0.0;
    double totalFrames = 0.0;
    int presses = 0;
    for (auto _ : state) {
        Settle(app);
        const bool grid = editor.panels.viewportPanel.showGrid;
        const std::int64_t firstFrame = app.frameCount;
        const Clock::time_point start = Clock::now();
        std::future<int> key = std::async(std::launch::async, [] { return std::system("xdotool key g"); });
        const Clock::time_point deadline = start + std::chrono::duration_cast<Clock::duration>(
                                                       std::chrono::duration<double>(kDeadlineSeconds));
        while (editor.panels.viewportPanel.showGrid == grid && Clock::now() < deadline)
            Turn(app, loop, kDeadlineSeconds);
        const Clock::time_point shown = Clock::now();
        if (key.get() != 0 || editor.panels.viewportPanel.showGrid == grid) {
            state.SkipWithError("the key press was not seen");
            return;
        }
        totalMs += std::chrono::duration<double, std::milli>(shown - start).count();
        totalFrames += static_cast<double>(app.frameCount - firstFrame);
        ++presses;
    }
    state.counters["ms_to_frame"] = totalMs / presses;
    state.counters["frames_to_show"] = totalFrames / presses;
}
BENCHMARK(BM_EditorKeyToFrame)->ArgName("resting")->Arg(kEveryFrame)->Arg(kResting)->Iterations(5)->Unit(
    benchmark::kMillisecond);

} // namespace
