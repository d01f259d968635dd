// The UI fonts' cost at start-up. BM_UiFontAtlas: building the atlas of the
// four UI sizes of the embedded font at the editor's base (16 px) and the
// game's (18 px), scale 1, into the RGBA texture the OpenGL backend uploads;
// counters: its bytes ("texture_bytes"), size and the glyphs it holds.
// BM_StartUp: QelEngine started as the editor and as an exported starter
// game, each drawing one frame and exiting (process start to exit).
//
// Run under Xvfb:
//   xvfb-run -a -s "-screen 0 1920x1080x24" build/tests/bench_ui_fonts
// Before and after a change: tests/bench/compare_builds.sh OLD_BUILD build 'ui_fonts:.'
#include "content/ProjectScaffold.h"
#include "core/UiTheme.h"

#include "TestSupport.h"

#include <benchmark/benchmark.h>
#include <imgui.h>

#include <filesystem>

namespace {

namespace fs = std::filesystem;

constexpr int kStartTimeoutSeconds = 120;

void BM_UiFontAtlas(benchmark::State& state)
{
    const float base = static_cast<float>(state.range(0));
    int width = 0;
    int height = 0;
    int glyphs = 0;
    for (auto _ : state) {
        ImFontAtlas atlas;
        ImFont* fonts[qel::kUiFontCount] = {};
        qel::LoadUiFonts(atlas, base, 1.0f, fonts);
        unsigned char* pixels = nullptr;
        atlas.GetTexDataAsRGBA32(&pixels, &width, &height);
        benchmark::DoNotOptimize(pixels);
        glyphs = 0;
        for (const ImFont* font : fonts) glyphs += font->Glyphs.Size;
    }
    state.counters["texture_bytes"] = static_cast<double>(width) * height * 4;
    state.counters["width"] = width;
    state.counters["height"] = height;
    state.counters["glyphs"] = glyphs;
}
BENCHMARK(BM_UiFontAtlas)->ArgName("base")->Arg(16)->Arg(18)->Unit(benchmark::kMillisecond);

enum StartMode : int
{
    kEditor = 0,
    kGame = 1,
};

void BM_StartUp(benchmark::State& state)
{
    qel::test::TempDir dir;
    const fs::path game = dir / "Starter Game";
    if (state.range(0) == kGame) {
        qel::EnsureProjectScaffold(dir.Path().string());
        fs::copy_file(dir / "Levels/Main.qel", dir / "game.qel");
        fs::copy_file(QEL_ENGINE_EXE, game);
    }
    for (auto _ : state) {
        qel::test::ProgramRun run(state.range(0) == kGame ? game.string() : std::string(QEL_ENGINE_EXE));
        const qel::test::RunResult result = run.Arg("--frames").Arg("1").Run(kStartTimeoutSeconds);
        if (result.exitCode != 0) {
            state.SkipWithError("the program did not start and exit");
            return;
        }
    }
    state.SetLabel(state.range(0) == kGame ? "game" : "editor");
}
BENCHMARK(BM_StartUp)->Arg(kEditor)->Arg(kGame)->Iterations(6)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
