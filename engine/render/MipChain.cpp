// The processor's mipmap build: a linear filter with weights in 1/256ths and
// each step rounded, as a software rasteriser samples 8-bit texels; a stop
// is seen between rows.
#include "render/MipChain.h"

#include <algorithm>
#include <cmath>

namespace qel {

namespace {

constexpr int kWeightBits = 8;
constexpr int kWeightOne = 1 << kWeightBits;

// Where a texel of the smaller side samples the larger: the two texels
// (clamped to the edge) and the second one's weight.
struct Tap
{
    int first = 0;
    int second = 0;
    int weight = 0;
};

// The position in single precision from the texel centre's coordinate on
// 0..1, and the weight rounded half to even, as the GL's sampler does.
std::vector<Tap> Taps(int from, int to)
{
    std::vector<Tap> taps(static_cast<std::size_t>(to));
    const float step = 1.0f / static_cast<float>(to);
    for (int i = 0; i < to; ++i) {
        const float centre = (static_cast<float>(i) + 0.5f) * step;
        const float at = centre * static_cast<float>(from) - 0.5f;
        const int fixed = static_cast<int>(std::nearbyint(static_cast<double>(at) * kWeightOne));
        Tap& tap = taps[static_cast<std::size_t>(i)];
        tap.first = std::clamp(fixed >> kWeightBits, 0, from - 1);
        tap.second = std::clamp((fixed >> kWeightBits) + 1, 0, from - 1);
        tap.weight = fixed & (kWeightOne - 1);
    }
    return taps;
}

// Across the row first, then between the rows, each step rounded half up.
int Lerp(int from, int to, int weight)
{
    return from + (((to - from) * weight + kWeightOne / 2) >> kWeightBits);
}

// False when stopped partway.
bool HalfOf(int width, int height, const std::uint8_t* pixels, const std::atomic<bool>* stop, MipLevel& level)
{
    level.width = std::max(width / 2, 1);
    level.height = std::max(height / 2, 1);
    level.pixels.resize(static_cast<std::size_t>(level.width) * static_cast<std::size_t>(level.height) * 4);
    const std::vector<Tap> columns = Taps(width, level.width);
    const std::vector<Tap> rows = Taps(height, level.height);
    const auto texel = [&](int x, int y, int channel) {
        return static_cast<int>(pixels[(static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) * 4 + static_cast<std::size_t>(channel)]);
    };
    std::uint8_t* out = level.pixels.data();
    for (const Tap& row : rows) {
        if (stop != nullptr && stop->load(std::memory_order_relaxed)) return false;
        for (const Tap& column : columns) {
            for (int channel = 0; channel < 4; ++channel) {
                const int below = Lerp(texel(column.first, row.first, channel), texel(column.second, row.first, channel), column.weight);
                const int above = Lerp(texel(column.first, row.second, channel), texel(column.second, row.second, channel), column.weight);
                *out++ = static_cast<std::uint8_t>(Lerp(below, above, row.weight));
            }
        }
    }
    return true;
}

} // namespace

MipChain BuildMipChain(int width, int height, const std::uint8_t* rgbaPixels, const std::atomic<bool>* stop)
{
    MipChain chain;
    while (width > 1 || height > 1) {
        MipLevel level;
        if (!HalfOf(width, height, chain.empty() ? rgbaPixels : chain.back().pixels.data(), stop, level)) return {};
        chain.push_back(std::move(level));
        width = chain.back().width;
        height = chain.back().height;
    }
    return chain;
}

} // namespace qel
