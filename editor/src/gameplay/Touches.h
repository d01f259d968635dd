// Which pairs of solid objects touch (their boxes overlap, strictly on all
// six faces, as the player's trigger boxes do), followed from the boxes the
// solid index saw change, so still objects cost nothing. Only pairs with a
// scripted side are followed: only scripts hear of them. A pair costs two
// keys of eight bytes, whatever how many touch.
#pragma once

#include "gameplay/SolidIndex.h"

#include <cstdint>
#include <vector>

namespace qel {

// One pair that began or stopped touching; a < b.
struct TouchChange
{
    std::uint32_t a = 0;
    std::uint32_t b = 0;
    bool begins = true;
};

class Touches
{
public:
    // Appends to out the pairs that began and ended since the last call,
    // from the ids the index saw change (taken from it): every begin, then
    // every end, each ascending by (a, b).
    void Update(SolidIndex& index, std::vector<TouchChange>& out);
    void Clear();
    bool Touching(std::uint32_t a, std::uint32_t b) const;
    std::size_t PairCount() const { return m_Keys.size() / 2; }
    // Bytes the pairs hold, spare room included.
    std::size_t HeldBytes() const { return m_Keys.capacity() * sizeof(std::uint64_t); }

private:
    // Each touching pair twice, (a, b) and (b, a), as a << 32 | b, ascending,
    // so one id's partners are a range.
    std::vector<std::uint64_t> m_Keys;
    std::vector<const SolidIndex::Entry*> m_Found;
};

} // namespace qel
