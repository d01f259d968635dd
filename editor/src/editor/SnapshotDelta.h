// An undo snapshot kept as its difference from its neighbour in the history:
// the ends both texts share are cut, and the rest is compressed with zstd
// against the neighbour's rest, so an edit of a large level costs little.
#pragma once

#include <cstddef>
#include <string>

namespace qel {

struct SnapshotDelta
{
    std::size_t head = 0;        // bytes shared with the neighbour at the start
    std::size_t tail = 0;        // bytes shared with the neighbour at the end
    std::size_t middleSize = 0;  // bytes of the text between them
    bool stored = false;         // the middle is kept as it is (compression failed)
    std::string middle;          // the middle, compressed unless stored

    // Memory the delta holds.
    std::size_t Bytes() const { return sizeof(SnapshotDelta) + middle.capacity(); }
};

// text described against neighbour.
SnapshotDelta EncodeSnapshot(const std::string& text, const std::string& neighbour);
// The text back, byte for byte, from the neighbour it was encoded against.
std::string DecodeSnapshot(const SnapshotDelta& delta, const std::string& neighbour);

} // namespace qel
