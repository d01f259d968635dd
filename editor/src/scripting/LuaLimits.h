// The limits a sandboxed Lua state holds its script code to: memory, time
// per call from the host and time per frame of the host's calls.
#pragma once

#include <cstddef>

namespace qel {

struct LuaLimits
{
    // Bytes the state may hold while script code runs; host pushes outside
    // a call are never refused, so they cannot raise outside a protected call.
    std::size_t memoryBytes = 0;
    // Wall-clock time one call from the host may take (nested calls share it).
    double callSeconds = 0.0;
    // Wall-clock time the calls of one frame may take together before the
    // rest wait for the next frame; 0 for none.
    double frameSeconds = 0.0;
};

} // namespace qel
