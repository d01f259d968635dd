// Whole QelShowcase frames at 1600x900 (update, draw, UI, swap): the sprite
// storm at 20,000 and 200,000 sprites, and the meadow at quality 0, 1 and 2.
// CPU (main thread) and wall time per frame.
#include "ShowcaseApp.h"
#include "StressScene.h"
#include "app/Application.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kMeadowScene = 0;
constexpr int kStormScene = 2;
constexpr int kWarmUpFrames = 5;

// The showcase's application at 1600x900 with its three scenes.
class ShowcaseRun
{
public:
    ShowcaseRun() : m_Args{"QelShowcase", "--size", "1600x900"}
    {
        for (std::string& a : m_Args) m_Argv.push_back(a.data());
        m_Argv.push_back(nullptr);
        m_App = std::make_unique<qel::Application>(
            qel::showcase::ShowcaseConfig(static_cast<int>(m_Args.size()), m_Argv.data()));
        qel::showcase::AddShowcaseScenes(*m_App);
    }

    qel::Application& App() { return *m_App; }

    void Enter(int scene)
    {
        m_App->PlayScene(scene);
        for (int i = 0; i < kWarmUpFrames; ++i) m_App->RunFrame();
    }

private:
    std::vector<std::string> m_Args;
    std::vector<char*> m_Argv;
    std::unique_ptr<qel::Application> m_App;
};

// One application for the whole program: a display opened per benchmark
// wears X down.
ShowcaseRun& Run()
{
    static ShowcaseRun run;
    return run;
}

void BM_StormFrame(benchmark::State& state)
{
    ShowcaseRun& run = Run();
    auto& storm = static_cast<qel::showcase::StressScene&>(*run.App().scenes[kStormScene]);
    storm.spriteCount = static_cast<int>(state.range(0));
    run.Enter(kStormScene);
    for (auto _ : state) run.App().RunFrame();
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_StormFrame)->ArgName("sprites")->Arg(20000)->Arg(200000)->Unit(benchmark::kMillisecond);

void BM_MeadowFrame(benchmark::State& state)
{
    ShowcaseRun& run = Run();
    // Entering the meadow rebuilds its grass for the quality.
    run.App().settings.quality = static_cast<int>(state.range(0));
    run.Enter(kMeadowScene);
    for (auto _ : state) run.App().RunFrame();
}
BENCHMARK(BM_MeadowFrame)->ArgName("quality")->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

} // namespace
