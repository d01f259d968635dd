// The six built-in sounds, checked sample by sample against their formulas
// worked out independently in double precision.
#include "services/Audio.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace {

using qel::Audio::Synthesize;

// Each sample index is divided by this rate to get its time in seconds.
constexpr double kRate = 44100.0;

TEST(AudioSynthesis, LengthsAndNames)
{
    const struct
    {
        const char* name;
        std::size_t samples;
    } cases[] = {{"coin", 12348}, {"jump", 13230}, {"hit", 15435}, {"click", 2205}, {"win", 39690}, {"lose", 39690}};
    std::size_t total = 0;
    for (const auto& c : cases) {
        EXPECT_EQ(Synthesize(c.name).size(), c.samples) << c.name;
        total += Synthesize(c.name).size();
    }
    // 12348 + 13230 + 15435 + 2205 + 2 × 39690 = 122598.
    EXPECT_EQ(total, 122598u);
    // Names must match exactly, so a different case, an empty name or a file extension gives no
    // samples.
    EXPECT_TRUE(Synthesize("Coin").empty());
    EXPECT_TRUE(Synthesize("").empty());
    EXPECT_TRUE(Synthesize("coin.wav").empty());
}

TEST(AudioSynthesis, FirstSamples)
{
    const std::vector<float> coin = Synthesize("coin");
    // At t = 0 the coin envelope is 1, so the first sample is the full magnitude 0.175 on the
    // positive half of the square wave.
    EXPECT_FLOAT_EQ(coin[0], 0.175f);
    // One sample later the linear envelope has fallen by 1 / (44100 × 0.28).
    EXPECT_NEAR(coin[1], 0.175 * (1.0 - 1.0 / kRate / 0.28), 1e-6);

    // The first noise value comes from 12345 * 1664525 + 1013904223 mod 2^32;
    // the tone starts at sin(0) = 0.
    const std::uint32_t state = 12345u * 1664525u + 1013904223u;
    // Shifting right by 9 leaves the top 23 bits of the state; dividing by 2^23 maps them into [0,
    // 1), and doubling then subtracting 1 maps that into [-1, 1).
    const double n0 = (state >> 9) / 8388608.0 * 2.0 - 1.0;
    // The sine term is 0 at t = 0, so only the noise remains: weight 0.6 times n0 times the mix of
    // 0.5.
    EXPECT_NEAR(Synthesize("hit")[0], 0.6 * n0 * 0.5, 1e-7);

    // Click is a plain sine, so it starts at exactly zero.
    EXPECT_EQ(Synthesize("click")[0], 0.0f);
    EXPECT_FLOAT_EQ(Synthesize("jump")[0], 0.15f);
    EXPECT_FLOAT_EQ(Synthesize("win")[0], 0.15f);
    EXPECT_FLOAT_EQ(Synthesize("lose")[0], 0.15f);
}

// A square-wave sound as its frequency and its magnitude (envelope times
// amplitude times mix) at time t.
struct SquareModel
{
    const char* name;
    // Frequency in Hz at time t in seconds.
    std::function<double(double)> frequency;
    // Expected absolute value of the sample at t, whatever its sign.
    std::function<double(double)> magnitude;
    std::vector<double> noteStarts;  // where the frequency jumps
};

// Returns the index of the note playing at t, clamped to the last one so that it holds to the end;
// for win at t = 0.5 s, floor(0.5 / 0.15) = 3, and at t = 0.89 s floor gives 5, which is clamped
// to 3.
int Note(double t, double length, int last) { return std::min(static_cast<int>(std::floor(t / length)), last); }

const double kWinNotes[] = {523.25, 659.25, 783.99, 1046.5};
const double kLoseNotes[] = {392.0, 349.23, 293.66};

const SquareModel kSquareModels[] = {
    {"coin", [](double t) { return t < 0.07 ? 988.0 : 1319.0; }, [](double t) { return 0.175 * (1.0 - t / 0.28); },
     {0.07}},
    {"jump", [](double t) { return 220.0 + 500.0 * t / 0.3; },
     [](double t) { return 0.15 * (1.0 - t / 0.3) * (1.0 - t / 0.3); },
     {}},
    {"win", [](double t) { return kWinNotes[Note(t, 0.15, 3)]; },
     [](double t) {
         const int n = Note(t, 0.15, 3);
         // The decay restarts at each note's start, 0.15 n. The first three notes decay at rate 9
         // and the last at 2.5, under a linear envelope that falls to 0.7 at 0.9 s.
         return 0.15 * (1.0 - 0.3 * t / 0.9) * std::exp(-(n < 3 ? 9.0 : 2.5) * (t - 0.15 * n));
     },
     {0.15, 0.3, 0.45}},
    {"lose", [](double t) { return kLoseNotes[Note(t, 0.25, 2)]; },
     [](double t) {
         const int n = Note(t, 0.25, 2);
         // Each lose note decays at rate 4 from its own start, under a linear envelope that falls
         // to 0.5 at 0.9 s.
         return 0.15 * (1.0 - 0.5 * t / 0.9) * std::exp(-4.0 * (t - 0.25 * n));
     },
     {0.25, 0.5}},
};

TEST(AudioSynthesis, SquareSoundsFollowTheirNotesAndEnvelopes)
{
    for (const SquareModel& model : kSquareModels) {
        SCOPED_TRACE(model.name);
        const std::vector<float> samples = Synthesize(model.name);
        int wrongSign = 0;
        int wrongMagnitude = 0;
        int checked = 0;
        for (std::size_t i = 0; i < samples.size(); ++i) {
            const double t = i / kRate;
            bool nearNoteStart = false;
            // Samples within 1.5 samples of a frequency jump are skipped, since rounding there may
            // put them on either note.
            for (double start : model.noteStarts) nearNoteStart |= std::abs(t - start) < 1.5 / kRate;
            if (nearNoteStart) continue;
            // The magnitude is checked for every sample that is not skipped, before the phase
            // filter below.
            if (std::abs(std::abs(samples[i]) - model.magnitude(t)) > 1e-5) ++wrongMagnitude;
            // The phase restarts with each note's frequency at t, not where the last note ended.
            const double phase = t * model.frequency(t) - std::floor(t * model.frequency(t));
            // Near phase 0 and 0.5 the square wave flips sign, so rounding could give either sign;
            // those samples are left out of the sign check only.
            if (std::abs(phase - 0.5) < 1e-3 || phase < 1e-3 || phase > 1.0 - 1e-3) continue;
            ++checked;
            // The wave is positive in the first half of each period and negative in the second.
            if ((samples[i] > 0.0f) != (phase < 0.5)) ++wrongSign;
        }
        EXPECT_EQ(wrongMagnitude, 0);
        EXPECT_EQ(wrongSign, 0);
        // More than 90 percent of samples must actually be checked, so the model cannot pass
        // merely by skipping.
        EXPECT_GT(checked, static_cast<int>(samples.size()) * 9 / 10);
    }
}

TEST(AudioSynthesis, WinLastNoteDecaysSlowly)
{
    // The fourth note starts at 0.45 s at full strength and is still audible
    // at the end, unlike the quickly decaying first three.
    const std::vector<float> win = Synthesize("win");
    // 0.45 × 44100 = 19845.
    const std::size_t start = 19845;  // 0.45 s
    // Two samples earlier the third note has decayed for about 0.15 s at rate 9, and the linear
    // envelope is 1 − 0.3 × 0.45 / 0.9 = 0.85.
    EXPECT_NEAR(std::abs(win[start - 2]), 0.15 * 0.85 * std::exp(-9.0 * 0.15), 1e-3);
    // Two samples later the exponential has restarted at about 1, leaving 0.15 × 0.85.
    EXPECT_NEAR(std::abs(win[start + 2]), 0.15 * (1.0 - 0.3 * 0.45 / 0.9), 1e-3);
    // At the last sample, near 0.9 s, the linear envelope is 0.7 and the last note has decayed for
    // 0.45 s at rate 2.5.
    EXPECT_NEAR(std::abs(win.back()), 0.15 * 0.7 * std::exp(-2.5 * 0.45), 1e-3);
}

TEST(AudioSynthesis, HitAndClickMatchTheirFormulas)
{
    const std::vector<float> hit = Synthesize("hit");
    std::uint32_t state = 12345u;
    for (std::size_t i = 0; i < hit.size(); ++i) {
        const double t = i / kRate;
        // The same generator as above, stepped once before each sample, so sample 0 uses the first
        // step from 12345.
        state = state * 1664525u + 1013904223u;
        const double n = (state >> 9) / 8388608.0 * 2.0 - 1.0;
        // The sine's argument is t times a frequency that falls from 140 Hz by 80 Hz over 0.35 s.
        const double s = std::sin(2.0 * M_PI * t * (140.0 - 80.0 * t / 0.35));
        // ASSERT stops at the first index that differs instead of reporting thousands of failures.
        ASSERT_NEAR(hit[i], (0.6 * n + 0.6 * s) * std::exp(-6.0 * t / 0.35) * 0.5, 1e-5) << i;
    }

    const std::vector<float> click = Synthesize("click");
    for (std::size_t i = 0; i < click.size(); ++i) {
        const double t = i / kRate;
        // Click is an 1800 Hz sine under a linear fade to zero over 0.05 s, mixed at 0.5.
        ASSERT_NEAR(click[i], (1.0 - t / 0.05) * std::sin(2.0 * M_PI * 1800.0 * t) * 0.5, 1e-5) << i;
    }
}

TEST(AudioSynthesis, EverySynthesisGivesTheSameSamples)
{
    // The noise generator restarts for each synthesis.
    for (const char* name : qel::Audio::kBuiltinNames) {
        const std::vector<float> first = Synthesize(name);
        // The comparison is exact, so any state carried between calls would show up here.
        EXPECT_EQ(first, Synthesize(name)) << name;
    }
}

} // namespace
