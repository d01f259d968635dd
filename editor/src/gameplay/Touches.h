// Which pairs of solid objects touch (their boxes overlap, strictly on all
// six faces, as the player's trigger boxes do), followed from the boxes the
// solid index saw change, so still objects cost nothing. Only pairs with a
// scripted side are followed: only scripts hear of them.
#pragma once

#include "gameplay/SolidIndex.h"

#include <cstdint>
#include <set>
#include <utility>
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
    // The pairs that began and ended since the last call, from the ids the
    // index saw change (taken from it): every begin, then every end, each
    // ascending by (a, b).
    std::vector<TouchChange> Update(SolidIndex& index);
    void Clear() { m_Pairs.clear(); }
    bool Touching(std::uint32_t a, std::uint32_t b) const { return m_Pairs.count({a, b}) != 0; }

private:
    // Each touching pair twice, (a, b) and (b, a), so one id's partners
    // are found by a range.
    std::set<std::pair<std::uint32_t, std::uint32_t>> m_Pairs;
    std::vector<const SolidIndex::Entry*> m_Found;
};

} // namespace qel
