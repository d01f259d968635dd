// The showcase's generator and value noise against reference values.
#include "ShowcaseRandom.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

namespace {

using namespace qel::showcase;

// Seeding must land on one fixed state per seed, whether through the constructor or through Seed
// on a generator that already held another state, so Seed overwrites the whole state rather than
// mixing into it.
TEST(ShowcasePcg32, SeedingLeavesTheKnownStates)
{
    const struct
    {
        std::uint64_t seed;
        std::uint64_t state;
    } cases[] = {{2024, 0x61FB743702AFE8FAULL}, {99, 0x41BA5B96228A9B99ULL}, {42, 0x977AFD8015414A94ULL}};
    for (const auto& c : cases) {
        EXPECT_EQ(Pcg32(c.seed).state, c.state) << c.seed;
        Pcg32 g;
        g.state = 12345;
        g.Seed(c.seed);
        EXPECT_EQ(g.state, c.state) << "reseeding forgets the old state";
    }
}

// Pins the first four floats after seed 99, so any change to the output step or to the float
// mapping fails here.
TEST(ShowcasePcg32, FirstFloatsAfterSeed99)
{
    Pcg32 g(99);
    const float expected[] = {0.0867810845375061f, 0.9653564095497131f, 0.7878966927528381f, 0.7061467170715332f};
    for (float e : expected) EXPECT_FLOAT_EQ(g.NextFloat(), e);
}

// The state is set so the next output has its upper 24 bits all ones, and the float expected from
// it is exactly (2^24 - 1) / 2^24, the largest value below 1 that the mapping can reach.
TEST(ShowcasePcg32, NextFloatOfAllTopBitsStaysBelowOne)
{
    Pcg32 g;
    g.state = 0xDDBFC8903A7B04F8ULL;  // its next output has the upper 24 bits set
    // A copy, so that reading the raw output does not advance g, and both start from the same
    // state.
    Pcg32 probe = g;
    ASSERT_EQ(probe.Next() >> 8, 0xFFFFFFu);
    const float f = g.NextFloat();
    EXPECT_EQ(f, 16777215.0f / 16777216.0f);
    EXPECT_LT(f, 1.0f);
}

// Two generators with the same seed stay in step, so Range(lo, hi) is checked as lo + f * (hi -
// lo) for the matching f; with f in [0, 1) here that is -3 + f * 8, in [-3, 5).
TEST(ShowcasePcg32, RangeMapsTheUnitInterval)
{
    Pcg32 a(5);
    Pcg32 b(5);
    for (int i = 0; i < 1000; ++i) {
        const float f = a.NextFloat();
        const float r = b.Range(-3.0f, 5.0f);
        EXPECT_FLOAT_EQ(r, -3.0f + f * 8.0f);
        EXPECT_GE(r, -3.0f);
        EXPECT_LT(r, 5.0f);
    }
}

TEST(ShowcaseNoise, HashValues)
{
    // For seed 0 the origin hashes to exactly zero, and the next two checks show that negative
    // lattice coordinates are accepted.
    EXPECT_EQ(NoiseHash(0, 0, 0), 0.0f);
    EXPECT_FLOAT_EQ(NoiseHash(3, -7, 9), 0.32850995659828186f);
    EXPECT_FLOAT_EQ(NoiseHash(-1, 0, 5), 0.03475654497742653f);
}

TEST(ShowcaseNoise, ValueNoiseAndFbmValues)
{
    const struct
    {
        float x, y;
        std::uint32_t seed;
        float value;
    } noise[] = {{0.5f, 0.25f, 0, 0.11986185610294342f},
                 {-0.5f, 0.0f, 7, 0.9163483381271362f},
                 {12.3f, -4.7f, 3, 0.5024828314781189f}};
    // A 1e-6 absolute tolerance rather than ulp equality, so small float differences in the blend
    // still pass.
    for (const auto& c : noise) EXPECT_NEAR(ValueNoise(c.x, c.y, c.seed), c.value, 1e-6f) << c.x << "," << c.y;

    const struct
    {
        float x, y;
        int octaves;
        std::uint32_t seed;
        float value;
    } fbm[] = {{0.3f, 0.7f, 4, 3, 0.3351251780986786f},
               {-2.5f, 1.25f, 5, 0, 0.6904787421226501f},
               {10.0f, 20.0f, 3, 0, 0.5376325845718384f}};
    for (const auto& c : fbm) EXPECT_NEAR(Fbm(c.x, c.y, c.octaves, c.seed), c.value, 1e-6f) << c.x << "," << c.y;
}

TEST(ShowcaseNoise, LatticePointsGiveTheirHash)
{
    // At integer coordinates the fraction is zero, so the blend must return the corner hash
    // exactly, compared with EXPECT_EQ rather than with a tolerance.
    for (int x = -3; x <= 3; ++x)
        for (int y = -3; y <= 3; ++y)
            EXPECT_EQ(ValueNoise(static_cast<float>(x), static_cast<float>(y), 11), NoiseHash(x, y, 11));
}

TEST(ShowcaseNoise, NegativeCoordinatesBlendTheLatticePointsBelow)
{
    // Floor, not truncation: -0.5 lies between -1 and 0, halfway.
    const float a = NoiseHash(-1, 0, 4);
    const float b = NoiseHash(0, 0, 4);
    EXPECT_FLOAT_EQ(ValueNoise(-0.5f, 0.0f, 4), a + (b - a) * 0.5f);
}

TEST(ShowcaseNoise, SmoothAcrossCellBorders)
{
    // Slopes just left and right of a border agree (quintic fade).
    const float e = 1e-3f;
    // One-sided difference quotients with step 1e-3 on either side of the cell border at x = 3,
    // for three rows inside the cell.
    for (float y : {0.2f, 0.5f, 0.9f}) {
        const float left = (ValueNoise(3.0f, y, 2) - ValueNoise(3.0f - e, y, 2)) / e;
        const float right = (ValueNoise(3.0f + e, y, 2) - ValueNoise(3.0f, y, 2)) / e;
        EXPECT_NEAR(left, right, 0.01f);
        EXPECT_NEAR(left, 0.0f, 0.01f) << "the fade is flat at the lattice";
    }
}

TEST(ShowcaseNoise, FbmStaysInTheUnitInterval)
{
    for (int octaves = 1; octaves <= 5; ++octaves)
        for (int i = 0; i < 200; ++i) {
            // x runs from -30 to about 43.6 and y from 0 to about 21.9, crossing many cells for
            // each octave count from 1 to 5.
            const float v = Fbm(i * 0.37f - 30.0f, i * 0.11f, octaves, 0);
            EXPECT_GE(v, 0.0f);
            EXPECT_LE(v, 1.0f);
        }
}

TEST(ShowcaseNoise, SmoothstepClampsAndEases)
{
    EXPECT_EQ(Smoothstep(1.0f, 3.0f, 0.0f), 0.0f);
    EXPECT_EQ(Smoothstep(1.0f, 3.0f, 4.0f), 1.0f);
    EXPECT_FLOAT_EQ(Smoothstep(1.0f, 3.0f, 2.0f), 0.5f);
    // Eased, not linear: t = 0.25 gives t*t*(3 - 2t) = 0.0625 * 2.5 = 0.15625, and inputs outside
    // the edges clamp to exactly 0 and 1.
    EXPECT_FLOAT_EQ(Smoothstep(0.0f, 1.0f, 0.25f), 0.15625f);
}

} // namespace
