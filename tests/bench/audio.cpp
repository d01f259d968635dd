// Audio costs: synthesising the six built-in sounds (start-up) and the
// per-frame update with the full 64 effects playing on OpenAL's null device.
#include "AudioTestSupport.h"
#include "TestSupport.h"
#include "core/Audio.h"

#include <benchmark/benchmark.h>
#include <sndfile.h>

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

} // namespace
