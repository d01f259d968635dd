// The mipmap levels below an RGBA8 image, built on the processor so that a
// thread without a GL context can make them: each level half the one above
// (rounded down, at least 1), each texel the level above filtered linearly at
// its centre, as the GL's own mipmap build samples it. Where a side halves
// exactly (an even side, or one more than twice a power of two: 513 to 256)
// every texel equals the GL's; where it does not (511 to 255) the GL rounds
// some sample positions otherwise, and a texel may differ by 1 of 255 for
// each such halving above its level.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

namespace qel {

struct MipLevel
{
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels;  // width * height * 4 bytes
};

// Level 1 to the 1x1 level; empty for a 1x1 image. Any thread. Once stop
// (may be null) turns true the build ends within a few rows and answers an
// empty chain. Throws std::bad_alloc when the levels do not fit in memory.
using MipChain = std::vector<MipLevel>;
MipChain BuildMipChain(int width, int height, const std::uint8_t* rgbaPixels,
                       const std::atomic<bool>* stop = nullptr);

} // namespace qel
