// Audio costs: synthesising the six built-in sounds (start-up), the
// per-frame update with the full 64 effects playing on OpenAL's null device,
// and the first play of a long effect file: the call, its frame and the
// memory it takes.
#include "AudioTestSupport.h"
#include "TestSupport.h"
#include "services/Audio.h"

#include <benchmark/benchmark.h>
#include <sndfile.h>

#include <chrono>
#include <string>
#include <vector>

namespace {

namespace Audio = qel::Audio;

void BM_SynthesizeBuiltins(benchmark::State& state)
{
    std::size_t samples = 0;
    for (auto _ : state) {
        for (const char* name : Audio::kBuiltinNames) {
            const std::vector<float> sound = Audio::Synthesize(name);
            samples += sound.size();
            benchmark::DoNotOptimize(sound.data());
        }
    }
    state.counters["samples/s"] = benchmark::Counter(static_cast<double>(samples), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SynthesizeBuiltins)->Unit(benchmark::kMicrosecond);

void BM_UpdateWith64Effects(benchmark::State& state)
{
    qel::test::UseAudioDriver(qel::test::AudioDriver::Null);
    qel::test::TempDir dir;
    // Long enough to outlast the measurement.
    constexpr float kEffectSeconds = 120.0f;
    if (!qel::test::WriteSoundFile(dir / "long.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16,
                                   qel::test::SineTone(220.0f, kEffectSeconds))) {
        state.SkipWithError("could not write the effect file");
        return;
    }
    Audio::Init();
    Audio::SetProjectFolder(dir.Path().string());
    for (std::size_t i = 0; i < Audio::kMaxOneShots; ++i)
        Audio::PlaySoundAt("long.wav", glm::vec3(static_cast<float>(i), 0.0f, -5.0f), 1.0f, 1.0f);
    if (qel::g_Audio == nullptr || qel::g_Audio->oneShots.size() != Audio::kMaxOneShots) {
        state.SkipWithError("the null device did not play 64 effects");
    } else {
        for (auto _ : state) Audio::Update();
        if (qel::g_Audio->oneShots.size() != Audio::kMaxOneShots) state.SkipWithError("effects ended early");
    }
    Audio::Shutdown();
}
BENCHMARK(BM_UpdateWith64Effects)->Unit(benchmark::kMicrosecond);

double SecondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// PlaySound of a FLAC of silence of state.range(0) seconds, each time its
// first play (nothing cached): the time in the call, the frame it plays in
// (the call and the audio update after it) and the peak memory it adds.
void BM_FirstPlayOfLongEffect(benchmark::State& state)
{
    qel::test::UseAudioDriver(qel::test::AudioDriver::Null);
    qel::test::TempDir dir;
    const auto seconds = static_cast<double>(state.range(0));
    if (!qel::test::WriteSilentFlac(dir / "long.flac", seconds)) {
        state.SkipWithError("could not write the effect file");
        return;
    }
    Audio::Init();
    Audio::SetProjectFolder(dir.Path().string());
    double call = 0.0;
    double frame = 0.0;
    double peak = 0.0;
    for (auto _ : state) {
        Audio::StopAll();
        qel::test::ResetPeakMemory();
        const std::size_t before = qel::test::PeakMemoryBytes();
        const auto start = std::chrono::steady_clock::now();
        Audio::PlaySound("long.flac");
        const double inCall = SecondsSince(start);
        Audio::Update();
        const double inFrame = SecondsSince(start);
        state.SetIterationTime(inFrame);
        call += inCall;
        frame += inFrame;
        peak += static_cast<double>(qel::test::PeakMemoryBytes() - before);
        if (qel::g_Audio == nullptr || qel::g_Audio->oneShots.size() != 1) state.SkipWithError("the effect did not play");
    }
    const auto n = static_cast<double>(state.iterations());
    state.counters["call_ms"] = call / n * 1e3;
    state.counters["frame_ms"] = frame / n * 1e3;
    state.counters["peak_MB"] = peak / n / (1024.0 * 1024.0);
    Audio::Shutdown();
}
BENCHMARK(BM_FirstPlayOfLongEffect)
    ->Arg(10)
    ->Arg(60)
    ->Arg(25 * 60)
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace
