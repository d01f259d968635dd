// What the audio service really mixes: OpenAL Soft's wave driver writes the
// device output (mono, float, 44,100 Hz) into a file that is read back once
// the service has shut down.
#include "AudioTestSupport.h"
#include "TestSupport.h"
#include "services/Audio.h"

#include <AL/al.h>
#include <gtest/gtest.h>
#include <sndfile.h>

#include <chrono>
#include <cmath>
#include <string>
#include <vector>

namespace {

namespace Audio = qel::Audio;
using qel::g_Audio;
using qel::test::UpdateAudioUntil;

// Output samples above this count as sound; gaps shorter than kGapSamples
// (a sine's zero crossings) stay inside one burst.
constexpr float kSilence = 1e-4f;
constexpr std::size_t kGapSamples = 2000;
// Pause between sounds, well above kGapSamples at 44,100 Hz.
constexpr double kPauseSeconds = 0.25;

struct Burst
{
    std::size_t begin = 0;
    std::size_t end = 0;
    double rms = 0.0;
    float peak = 0.0f;
};

std::vector<Burst> FindBursts(const std::vector<float>& samples)
{
    std::vector<Burst> bursts;
    std::size_t lastLoud = 0;
    for (std::size_t i = 0; i < samples.size(); ++i) {
        if (std::abs(samples[i]) <= kSilence) continue;
        if (bursts.empty() || i - lastLoud > kGapSamples) bursts.push_back({i, i + 1, 0.0, 0.0f});
        bursts.back().end = i + 1;
        lastLoud = i;
    }
    for (Burst& b : bursts) {
        double sum = 0.0;
        for (std::size_t i = b.begin; i < b.end; ++i) {
            sum += static_cast<double>(samples[i]) * samples[i];
            b.peak = std::max(b.peak, std::abs(samples[i]));
        }
        b.rms = std::sqrt(sum / static_cast<double>(b.end - b.begin));
    }
    return bursts;
}

class AudioWave : public testing::Test
{
protected:
    void SetUp() override
    {
        if (!qel::test::UseAudioDriver(qel::test::AudioDriver::Wave, m_Dir / "out.wav"))
            GTEST_SKIP() << "needs its own process";
        testing::internal::CaptureStdout();
        Audio::Init();
        testing::internal::GetCapturedStdout();
        ASSERT_TRUE(Audio::IsReady());
        Audio::SetProjectFolder(m_Dir.Path().string());
        Audio::SetListener(glm::vec3(0.0f), glm::vec3(0.0f, 0.0f, -1.0f));
    }
    void TearDown() override { Audio::Shutdown(); }

    // Shuts the service down (completing the file) and splits the output.
    std::vector<Burst> Output()
    {
        Audio::Shutdown();
        const qel::test::SoundData out = qel::test::ReadSoundFile(m_Dir / "out.wav");
        EXPECT_EQ(out.channels, 1);
        EXPECT_EQ(out.sampleRate, 44100);
        return FindBursts(out.samples);
    }

    static void WaitForEffects()
    {
        ASSERT_TRUE(UpdateAudioUntil([] { return g_Audio->oneShots.empty(); }));
        qel::test::SleepSeconds(kPauseSeconds);
    }

    qel::test::TempDir m_Dir;
};

TEST_F(AudioWave, CoinLandsInTheOutput)
{
    Audio::PlaySound("coin", 1.0f, 1.0f);
    WaitForEffects();
    const std::vector<Burst> bursts = Output();
    ASSERT_EQ(bursts.size(), 1u);
    // All of its 0.28 s and its square wave's peak of 0.35 x 0.5 come out.
    EXPECT_NEAR(static_cast<double>(bursts[0].end - bursts[0].begin), 12348.0, 300.0);
    EXPECT_NEAR(bursts[0].peak, 0.175f, 0.02f);
    EXPECT_GT(bursts[0].rms, 0.05);
}

TEST_F(AudioWave, PositionalEffectsFallOffWithInverseDistance)
{
    // Full volume within 2 m, then 2 / d, and no quieter beyond 60 m.
    const struct
    {
        float distance;
        double gain;
    } cases[] = {{1.0f, 1.0}, {10.0f, 0.2}, {20.0f, 0.1}, {100.0f, 2.0 / 60.0}};
    for (const auto& c : cases) {
        Audio::PlaySoundAt("coin", glm::vec3(0.0f, 0.0f, -c.distance), 1.0f, 1.0f);
        WaitForEffects();
    }
    Audio::PlaySound("coin", 1.0f, 1.0f);
    WaitForEffects();
    const std::vector<Burst> bursts = Output();
    ASSERT_EQ(bursts.size(), std::size(cases) + 1);
    const double plain = bursts.back().rms;
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_NEAR(bursts[i].rms / plain, cases[i].gain, cases[i].gain * 0.1) << cases[i].distance;
}

TEST_F(AudioWave, VolumeScalesTheOutput)
{
    Audio::PlaySound("coin", 1.0f, 1.0f);
    WaitForEffects();
    Audio::PlaySound("coin", 0.25f, 1.0f);
    WaitForEffects();
    Audio::PlaySound("coin", 0.0f, 1.0f);
    WaitForEffects();
    const std::vector<Burst> bursts = Output();
    ASSERT_EQ(bursts.size(), 2u);
    EXPECT_NEAR(bursts[1].rms / bursts[0].rms, 0.25, 0.02);
}

TEST_F(AudioWave, MusicPlaysToItsEnd)
{
    ASSERT_TRUE(qel::test::WriteSoundFile(m_Dir / "song.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16,
                                          qel::test::SineTone(440.0f, 1.0f)));
    Audio::PlayMusic("song.flac", 1.0f, false);
    ASSERT_TRUE(UpdateAudioUntil([] { return g_Audio->music == nullptr; }));
    const std::vector<Burst> bursts = Output();
    ASSERT_EQ(bursts.size(), 1u);
    // Every streamed buffer plays once, without gaps or repeats.
    EXPECT_NEAR(static_cast<double>(bursts[0].end - bursts[0].begin), 44100.0, 100.0);
    EXPECT_NEAR(bursts[0].rms, 0.5 / std::sqrt(2.0), 0.02);
}

// A 25-minute effect streams: its first samples (a tenth of a second of
// tone before the silence) reach the mixer whole.
TEST_F(AudioWave, LongEffectsFirstSamplesReachTheMixer)
{
    const qel::test::SoundData lead = qel::test::SineTone(440.0f, 0.1f);
    ASSERT_TRUE(qel::test::WriteSilentFlac(m_Dir / "long.flac", 25.0 * 60.0, lead.samples));
    Audio::PlaySound("long.flac", 1.0f, 1.0f);
    ASSERT_EQ(g_Audio->oneShots.size(), 1u);
    const unsigned int source = g_Audio->oneShots[0]->source.Id();
    // Once the first streamed buffer has been mixed, the lead is in the
    // output; no update takes the buffer back meanwhile.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    ALint processed = 0;
    while (processed == 0 && std::chrono::steady_clock::now() < limit) {
        qel::test::SleepSeconds(0.01);
        alGetSourcei(source, AL_BUFFERS_PROCESSED, &processed);
    }
    ASSERT_GT(processed, 0);
    const std::vector<Burst> bursts = Output();
    ASSERT_EQ(bursts.size(), 1u);
    EXPECT_NEAR(static_cast<double>(bursts[0].end - bursts[0].begin), 4410.0, 100.0);
    EXPECT_NEAR(bursts[0].peak, 0.5f, 0.02f);
}

TEST_F(AudioWave, LoopingMusicPlaysOnUntilStopped)
{
    // A track much shorter than one streamed buffer.
    ASSERT_TRUE(qel::test::WriteSoundFile(m_Dir / "beat.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16,
                                          qel::test::SineTone(441.0f, 0.05f)));
    Audio::PlayMusic("beat.wav", 1.0f, true);
    ASSERT_NE(g_Audio->music, nullptr);
    ASSERT_FALSE(UpdateAudioUntil([] { return g_Audio->music == nullptr; }, 1.0));
    Audio::StopMusic();
    const std::vector<Burst> bursts = Output();
    ASSERT_EQ(bursts.size(), 1u);
    EXPECT_GT(bursts[0].end - bursts[0].begin, 10u * 2205u);
}

} // namespace
