// The processor's mipmap build: a linear filter with weights in 1/256ths and
// each step rounded, as a software rasteriser samples 8-bit texels.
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

std::vector<Tap> Taps(int from, int to)
{
    std::vector<Tap> taps(static_cast<std::size_t>(to));
    const double scale = static_cast<double>(from) / static_cast<double>(to);
    for (int i = 0; i < to; ++i) {
        const double at = (static_cast<double>(i) + 0.5) * scale - 0.5;
        const double floor = std::floor(at);
        Tap& tap = taps[static_cast<std::size_t>(i)];
        tap.first = std::clamp(static_cast<int>(floor), 0, from - 1);
        tap.second = std::clamp(static_cast<int>(floor) + 1, 0, from - 1);
        tap.weight = static_cast<int>(std::lround((at - floor) * kWeightOne));
    }
    return taps;
}

// Across the row first, then between the rows, each step rounded half up.
int Lerp(int from, int to, int weight)
{
    return from + (((to - from) * weight + kWeightOne / 2) >> kWeightBits);
}

MipLevel HalfOf(int width, int height, const std::uint8_t* pixels)
{
    MipLevel level;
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
        for (const Tap& column : columns) {
            for (int channel = 0; channel < 4; ++channel) {
                const int below = Lerp(texel(column.first, row.first, channel), texel(column.second, row.first, channel), column.weight);
                const int above = Lerp(texel(column.first, row.second, channel), texel(column.second, row.second, channel), column.weight);
                *out++ = static_cast<std::uint8_t>(Lerp(below, above, row.weight));
            }
        }
    }
    return level;
}

} // namespace

MipChain BuildMipChain(int width, int height, const std::uint8_t* rgbaPixels)
{
    MipChain chain;
    while (width > 1 || height > 1) {
        chain.push_back(HalfOf(width, height, chain.empty() ? rgbaPixels : chain.back().pixels.data()));
        width = chain.back().width;
        height = chain.back().height;
    }
    return chain;
}

std::size_t MipChainBytes(const MipChain& chain)
{
    std::size_t bytes = 0;
    for (const MipLevel& level : chain) bytes += level.pixels.size();
    return bytes;
}

} // namespace qel
