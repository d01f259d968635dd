// A count of changes to the contents of textures the interface may show (a
// texture made, the viewport's picture resolved): the interface's kept
// layer draws everything again when it moved. Any thread may count.
#pragma once

#include <atomic>
#include <cstdint>

namespace qel {

inline std::atomic<std::uint64_t> g_TextureChanges{0};

inline void NoteTextureChange()
{
    g_TextureChanges.fetch_add(1, std::memory_order_relaxed);
}

inline std::uint64_t TextureChangeCount()
{
    return g_TextureChanges.load(std::memory_order_relaxed);
}

} // namespace qel
