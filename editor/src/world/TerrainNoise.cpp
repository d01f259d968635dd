// Lattice value noise and the terrain height function.
#include "world/TerrainNoise.h"

#include "world/Entity.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace qel {

namespace {

float Fade(float t)
{
    return ((6.0f * t - 15.0f) * t + 10.0f) * t * t * t;
}

// floor(v) as an int, saturated, NaN as 0: huge coordinates are already
// integral and must not overflow the conversion.
std::int32_t LatticeCoordinate(float flooredValue)
{
    if (std::isnan(flooredValue)) return 0;
    constexpr float kMin = -2147483648.0f;  // -2^31, an int itself
    constexpr float kMax = 2147483520.0f;   // largest float below 2^31
    return static_cast<std::int32_t>(std::clamp(flooredValue, kMin, kMax));
}

} // namespace

float LatticeValue(std::uint32_t ix, std::uint32_t iz, std::uint32_t offset)
{
    // Unsigned arithmetic wraps mod 2^32, so any coordinates hash without overflow; the low 24
    // bits divided by 2^24 - 1 give a value from 0 to 1 inclusive.
    std::uint32_t h = ix * 374761393u + iz * 668265263u + offset;
    h ^= h >> 13;
    h *= 1274126177u;
    h ^= h >> 16;
    return static_cast<float>(h & 0xFFFFFFu) / 16777215.0f;
}

float ValueNoise(float px, float pz, std::uint32_t offset)
{
    // Example: px = -0.3 floors to -1, so the fraction is 0.7; -1 becomes 0xFFFFFFFF and ix + 1
    // wraps to 0, which is the neighbouring lattice column.
    const float fx = std::floor(px);
    const float fz = std::floor(pz);
    // Lattice arithmetic wraps in 32 bits.
    const std::uint32_t ix = static_cast<std::uint32_t>(LatticeCoordinate(fx));
    const std::uint32_t iz = static_cast<std::uint32_t>(LatticeCoordinate(fz));
    const float ux = Fade(px - fx);
    const float uz = Fade(pz - fz);
    const float p = LatticeValue(ix, iz, offset);
    const float q = LatticeValue(ix + 1u, iz, offset);
    const float r = LatticeValue(ix, iz + 1u, offset);
    const float s = LatticeValue(ix + 1u, iz + 1u, offset);
    const float a = p + (q - p) * ux;
    const float b = r + (s - r) * ux;
    return a + (b - a) * uz;
}

float TerrainComponent::HeightAt(float localX, float localZ) const
{
    constexpr int kOctaves = 5;
    constexpr float kAmplitudeSum = 0.96875f;  // 0.5 + 0.25 + ... + 0.03125
    const float seedF = static_cast<float>(seed);
    const float px = scale * localX + 17.31f * seedF;
    const float pz = scale * localZ - 9.77f * seedF;

    float total = 0.0f;
    float amplitude = 0.5f;
    float frequency = 1.0f;
    for (int o = 0; o < kOctaves; ++o) {
        // Octave 0 uses offset 0, and each later octave subtracts another multiple of the step
        // with wrap-around, so every octave reads a differently hashed lattice.
        const std::uint32_t offset = 0u - static_cast<std::uint32_t>(o) * kNoiseOctaveOffset;
        total += amplitude * ValueNoise(px * frequency, pz * frequency, offset);
        amplitude *= 0.5f;
        frequency *= 2.0f;
    }
    // Dividing by the amplitude sum maps total into 0..1, and the rest maps that to
    // -height..height; for example total = 0.484375, half the sum, gives 0.
    const float h = (total / kAmplitudeSum - 0.5f) * 2.0f * height;

    // The outer 15 % of the square flattens towards 40 % of the height.
    constexpr float kInnerFraction = 0.85f;
    constexpr float kEdgeDrop = 0.6f;
    const float half = 0.5f * size;
    const float inner = kInnerFraction * half;
    const float d = std::max(std::fabs(localX), std::fabs(localZ));
    // Example: size 100 gives half 50 and inner 42.5; at d = 46.25, t = 0.5, the smoothstep is 0.5
    // and h is scaled by 1 - 0.6 * 0.5 = 0.7; past the edge (t > 1) the factor stays at 0.4.
    const float t = (d - inner) / (half - inner);
    if (t < 0.0f) return h;
    if (t > 1.0f) return h * (1.0f - kEdgeDrop);
    return h * (1.0f - kEdgeDrop * t * t * (3.0f - 2.0f * t));
}

} // namespace qel
