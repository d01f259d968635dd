// The showcase's seeded generator and hashed value noise. Every random
// decision and procedural pattern of the three demo scenes comes from here,
// so a scene's content follows from its seeds and its order of draws. Kept
// apart from the engine's grass generator and terrain noise, which have
// other shapes.
#pragma once

#include <cmath>
#include <cstdint>

namespace qel::showcase {

// ---- Generator ---------------------------------------------------------------

// PCG32, XSH RR output, the published default increment.
struct Pcg32
{
    std::uint64_t state = 0;

    Pcg32() = default;
    explicit Pcg32(std::uint64_t seed) { Seed(seed); }

    void Seed(std::uint64_t seed)
    {
        state = 0;
        Next();
        state += seed;
        Next();
    }

    std::uint32_t Next()
    {
        const std::uint64_t old = state;
        state = old * 6364136223846793005ULL + 1442695040888963407ULL;
        const auto xorshifted = static_cast<std::uint32_t>(((old >> 18u) ^ old) >> 27u);
        const auto rot = static_cast<std::uint32_t>(old >> 59u);
        return (xorshifted >> rot) | (xorshifted << ((32u - rot) & 31u));
    }

    // Uniform in [0, 1) from the top 24 bits; never 1.
    float NextFloat() { return static_cast<float>(Next() >> 8) * (1.0f / 16777216.0f); }

    float Range(float a, float b) { return a + NextFloat() * (b - a); }
};

// ---- Noise -------------------------------------------------------------------

// Lattice hash in [0, 1].
inline float NoiseHash(int x, int y, std::uint32_t seed)
{
    std::uint32_t h = static_cast<std::uint32_t>(x) * 374761393u + static_cast<std::uint32_t>(y) * 668265263u +
                      seed * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    h = h ^ (h >> 16);
    return static_cast<float>(h & 0xFFFFFFu) / 16777215.0f;
}

// Quintic fade: continuous first and second derivatives at cell borders.
inline float Fade(float t) { return t * t * t * (t * (t * 6.0f - 15.0f) + 10.0f); }

inline float Lerp(float a, float b, float t) { return a + (b - a) * t; }

// Smooth interpolation of the four lattice hashes around (x, y), in [0, 1].
inline float ValueNoise(float x, float y, std::uint32_t seed)
{
    const int xi = static_cast<int>(std::floor(x));
    const int yi = static_cast<int>(std::floor(y));
    const float u = Fade(x - static_cast<float>(xi));
    const float v = Fade(y - static_cast<float>(yi));
    const float a = NoiseHash(xi, yi, seed);
    const float b = NoiseHash(xi + 1, yi, seed);
    const float c = NoiseHash(xi, yi + 1, seed);
    const float d = NoiseHash(xi + 1, yi + 1, seed);
    return Lerp(Lerp(a, b, u), Lerp(c, d, u), v);
}

// Octaves of doubling frequency and halving amplitude, normalised to [0, 1].
inline float Fbm(float x, float y, int octaves, std::uint32_t seed)
{
    float sum = 0.0f;
    float amplitudes = 0.0f;
    float amplitude = 0.5f;
    float frequency = 1.0f;
    for (int i = 0; i < octaves; ++i) {
        sum += amplitude * ValueNoise(x * frequency, y * frequency, seed + 131u * static_cast<std::uint32_t>(i));
        amplitudes += amplitude;
        amplitude *= 0.5f;
        frequency *= 2.0f;
    }
    return amplitudes > 0.0f ? sum / amplitudes : 0.0f;
}

// t² (3 - 2t) of x's place in [e0, e1], clamped.
inline float Smoothstep(float e0, float e1, float x)
{
    float t = (x - e0) / (e1 - e0);
    t = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
    return t * t * (3.0f - 2.0f * t);
}

} // namespace qel::showcase
