// The mipmap levels below an RGBA8 image, built on the processor so that a
// thread without a GL context can make them: each level half the one above
// (rounded down, at least 1), each texel the level above filtered linearly at
// its centre, as the GL's own mipmap build samples it.
#pragma once

#include <cstdint>
#include <vector>

namespace qel {

struct MipLevel
{
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels;  // width * height * 4 bytes
};

// Level 1 to the 1x1 level; empty for a 1x1 image. Any thread.
using MipChain = std::vector<MipLevel>;
MipChain BuildMipChain(int width, int height, const std::uint8_t* rgbaPixels);

// The bytes the chain holds.
std::size_t MipChainBytes(const MipChain& chain);

} // namespace qel
