// The pseudo-random integers behind Qel.Random: the classic C runtime's
// linear congruential sequence (0 to 32767), which the design expects and
// the program never seeds. Our own, so every platform gives the same values.
#pragma once

#include <cstdint>

namespace qel {

class RuntimeRandom
{
public:
    static constexpr int kMax = 32767;

    // The next integer from 0 to kMax; the first three are 41, 18467, 6334.
    int Next()
    {
        m_State = m_State * 214013u + 2531011u;  // wraps modulo 2^32
        return static_cast<int>((m_State >> 16) & 0x7FFFu);
    }

private:
    std::uint32_t m_State = 1;
};

} // namespace qel
