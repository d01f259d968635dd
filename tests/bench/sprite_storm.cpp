// The sprite storm: 20,000 blended 16-pixel sprites from 8 textures, 30 %
// of them discs, swirling round the centre, drawn at 1600x900 with and
// without 4x MSAA in the engine's window. Per frame (swapped and waited
// for with glFinish): wall time, process CPU time (the software rasteriser's
// threads included) split into the main thread's, by phase, and the other
// threads', draw calls, quads and page faults; first with the C
// library's default heap trimming, then with freed memory kept as the
// programs keep it. When LÖVE is installed, each run is followed by the same
// storm in LÖVE (sprite_storm_love/) for as many frames, with the same
// samples and heap trimming, and the ratio of the two process CPU times is
// reported (sprite_storm_vs_love.sh installs LÖVE and runs this).
#include "core/Platform.h"
#include "core/Window.h"
#include "render/Renderer2D.h"
#include "render/Texture.h"

#include "TestSupport.h"

#include <benchmark/benchmark.h>
#include <glad/gl.h>
#include <glm/gtc/matrix_transform.hpp>

#include <sys/resource.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

using qel::Renderer2D;

constexpr int kWidth = 1600;
constexpr int kHeight = 900;
constexpr int kSprites = 20000;
constexpr int kSpriteTextures = 8;
constexpr float kSpriteSize = 16.0f;  // pixels
constexpr int kDiscEvery = 10;        // 3 in 10 sprites are discs
constexpr float kFrameTime = 1.0f / 60.0f;
// One run of a fixed number of frames per case: LÖVE runs once after it.
constexpr int kFrames = 40;
constexpr int kLoveSecondsPerFrame = 10;  // the LÖVE run's timeout, per frame

// The engine's own window with its renderer and sprite textures, as a
// program has them.
struct Storm
{
    qel::Window window;
    std::vector<std::unique_ptr<qel::Texture>> textures;

    explicit Storm(int samples) : window(Config(samples))
    {
        Renderer2D::Init();
        for (int i = 0; i < kSpriteTextures; ++i) {
            const float v = static_cast<float>(i) / kSpriteTextures;
            textures.push_back(qel::Texture::Checkerboard(16, 4, glm::vec4(v, 0.6f, 1 - v, 1), glm::vec4(1), {}));
        }
    }
    ~Storm()
    {
        textures.clear();
        Renderer2D::Shutdown();
    }

    static qel::WindowConfig Config(int samples)
    {
        qel::WindowConfig config;
        config.title = "Sprite storm";
        config.width = kWidth;
        config.height = kHeight;
        config.vsync = false;
        config.samples = samples;
        return config;
    }
};

long PageFaults()
{
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt + usage.ru_majflt;
}

double CpuSeconds(clockid_t clock)
{
    timespec now{};
    ::clock_gettime(clock, &now);
    return static_cast<double>(now.tv_sec) + 1e-9 * static_cast<double>(now.tv_nsec);
}

// The main thread's CPU time spent in each phase of the frames so far.
struct Phases
{
    double submit = 0.0;   // the sprites computed and batched
    double draw = 0.0;     // the batch uploaded and drawn
    double present = 0.0;  // swapped and finished

    // Adds the main thread's CPU time since `since` to `phase`; returns now.
    static double Add(double& phase, double since)
    {
        const double now = CpuSeconds(CLOCK_THREAD_CPUTIME_ID);
        phase += now - since;
        return now;
    }
};

// The love program on PATH, if any.
std::optional<std::filesystem::path> FindLove()
{
    const char* path = std::getenv("PATH");
    std::istringstream dirs(path ? path : "");
    for (std::string dir; std::getline(dirs, dir, ':');) {
        const std::filesystem::path candidate = std::filesystem::path(dir) / "love";
        if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return std::nullopt;
}

// LÖVE's figures for the same storm.
struct LoveRun
{
    double cpuMs = 0.0;      // process CPU per frame
    double mainMs = 0.0;     // of which the main thread's
    double submitMs = 0.0;   // of which the main thread's drawing calls
    double presentMs = 0.0;  // and the main thread's present
    double faults = 0.0;     // page faults per frame
};

// Runs the storm in LÖVE for as many frames with the same samples and the
// same heap trimming (LÖVE is its own process: the C library reads the
// threshold from its environment). Nothing when LÖVE is missing, failed or
// got other samples (the reason on standard error).
std::optional<LoveRun> RunLove(int frames, int samples, bool keepFreedMemory)
{
    const std::optional<std::filesystem::path> love = FindLove();
    if (!love) {
        std::fprintf(stderr, "love is not installed: tests/bench/sprite_storm_vs_love.sh installs it\n");
        return std::nullopt;
    }
    qel::test::ProgramRun program(love->string());
    program.Arg(QEL_SOURCE_DIR "/tests/bench/sprite_storm_love").Arg(std::to_string(frames)).Arg(std::to_string(samples));
    if (keepFreedMemory)
        program.Env("GLIBC_TUNABLES",
                    "glibc.malloc.trim_threshold=" + std::to_string(qel::Platform::kKeptHeapTrimThreshold));
    const qel::test::RunResult run = program.Run(kLoveSecondsPerFrame * (frames + 10));
    std::istringstream out(run.out);
    std::string cpuKey, mainKey, submitKey, presentKey, wallKey, faultsKey, framesKey, samplesKey;
    LoveRun result;
    double wallMs = 0.0;
    int ranFrames = 0, gotSamples = -1;
    if (run.exitCode != 0 ||
        !(out >> cpuKey >> result.cpuMs >> mainKey >> result.mainMs >> submitKey >> result.submitMs >> presentKey >>
          result.presentMs >> wallKey >> wallMs >> faultsKey >> result.faults >> framesKey >> ranFrames >>
          samplesKey >> gotSamples) ||
        cpuKey != "cpu_ms" || mainKey != "main_ms" || submitKey != "submit_ms" || presentKey != "present_ms" ||
        faultsKey != "faults" || samplesKey != "samples") {
        std::fprintf(stderr, "love failed (exit %d): %s%s\n", run.exitCode, run.out.c_str(), run.err.c_str());
        return std::nullopt;
    }
    if (ranFrames != frames || gotSamples != samples) {
        std::fprintf(stderr, "love ran %d frames with %d samples, not %d with %d\n", ranFrames, gotSamples, frames,
                     samples);
        return std::nullopt;
    }
    return result;
}

// Each sprite circles the centre at its own radius and speed, drifting in
// and out and spinning, as the storm's particles do.
void SubmitStorm(const Storm& storm, float time)
{
    const glm::vec2 centre(kWidth * 0.5f, kHeight * 0.5f);
    for (int i = 0; i < kSprites; ++i) {
        const float seed = static_cast<float>(i) * 0.618034f;
        const float radius = 20.0f + std::fmod(seed * 977.0f, 520.0f) + 30.0f * std::sin(time * 0.7f + seed);
        const float angle = seed * 6.2831855f + time * (0.2f + 60.0f / radius);
        const glm::vec2 p = centre + radius * glm::vec2(std::cos(angle) * 1.45f, std::sin(angle));
        const glm::vec4 tint(1.0f, 1.0f, 1.0f, 0.75f);
        qel::Texture* texture = storm.textures[i % kSpriteTextures].get();
        if (i % kDiscEvery < 3)
            Renderer2D::DrawCircle(p, kSpriteSize * 0.5f, angle, texture, tint);
        else
            Renderer2D::DrawRotatedQuad(p, glm::vec2(kSpriteSize), time * 2.0f + seed, texture, tint, 1.0f);
    }
}

// Arguments: the window's MSAA samples (0 or 4), and whether freed memory
// is kept.
void BM_SpriteStorm(benchmark::State& state)
{
    // Once kept, the heap stays so for the process: these runs come last.
    const int samples = static_cast<int>(state.range(0));
    const bool keep = state.range(1) != 0;
    if (keep) qel::Platform::KeepFreedMemory();
    Storm storm(samples);
    GLint windowSamples = 0;
    glGetIntegerv(GL_SAMPLES, &windowSamples);
    if (windowSamples != samples) {
        state.SkipWithError("the window did not get the samples asked for");
        return;
    }
    const glm::mat4 pixels = glm::ortho(0.0f, static_cast<float>(kWidth), 0.0f, static_cast<float>(kHeight));
    Phases phases;
    const auto frame = [&](float time) {
        double mark = CpuSeconds(CLOCK_THREAD_CPUTIME_ID);
        glViewport(0, 0, storm.window.GetFramebufferWidth(), storm.window.GetFramebufferHeight());
        glClearColor(0.02f, 0.03f, 0.08f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        Renderer2D::BeginScene(pixels);
        SubmitStorm(storm, time);
        mark = Phases::Add(phases.submit, mark);
        Renderer2D::EndScene();
        mark = Phases::Add(phases.draw, mark);
        storm.window.SwapBuffers();
        glFinish();
        Phases::Add(phases.present, mark);
    };
    float time = 0.0f;
    for (int i = 0; i < 3; ++i) frame(time += kFrameTime);  // warm up: shaders, buffers, heap

    Renderer2D::ResetStats();
    phases = Phases();
    const long faultsBefore = PageFaults();
    const double cpuBefore = CpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
    const double mainBefore = CpuSeconds(CLOCK_THREAD_CPUTIME_ID);
    for (auto _ : state) frame(time += kFrameTime);
    const double frames = static_cast<double>(state.iterations());
    const double cpuMs = 1000.0 * (CpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - cpuBefore) / frames;
    const double mainMs = 1000.0 * (CpuSeconds(CLOCK_THREAD_CPUTIME_ID) - mainBefore) / frames;
    state.counters["cpu_ms"] = cpuMs;
    state.counters["main_ms"] = mainMs;
    state.counters["submit_ms"] = 1000.0 * phases.submit / frames;
    state.counters["draw_ms"] = 1000.0 * phases.draw / frames;
    state.counters["present_ms"] = 1000.0 * phases.present / frames;
    state.counters["others_ms"] = cpuMs - mainMs;
    state.counters["draws"] = Renderer2D::GetStats().drawCalls / frames;
    state.counters["quads"] = Renderer2D::GetStats().quadCount / frames;
    state.counters["faults"] = static_cast<double>(PageFaults() - faultsBefore) / frames;
    if (const std::optional<LoveRun> love = RunLove(static_cast<int>(state.iterations()), samples, keep)) {
        state.counters["love_cpu_ms"] = love->cpuMs;
        state.counters["love_main_ms"] = love->mainMs;
        state.counters["love_submit_ms"] = love->submitMs;
        state.counters["love_present_ms"] = love->presentMs;
        state.counters["love_others_ms"] = love->cpuMs - love->mainMs;
        state.counters["love_faults"] = love->faults;
        state.counters["vs_love"] = cpuMs / love->cpuMs;
    }
}
BENCHMARK(BM_SpriteStorm)
    ->ArgNames({"msaa", "keep"})
    ->Args({0, 0})
    ->Args({4, 0})
    ->Args({0, 1})
    ->Args({4, 1})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(kFrames)
    ->UseRealTime();

} // namespace
