// Following the touching pairs from the changed boxes of one frame.
#include "gameplay/Touches.h"

#include <algorithm>

namespace qel {

namespace {

using Pair = std::pair<std::uint32_t, std::uint32_t>;

Pair Ordered(std::uint32_t a, std::uint32_t b)
{
    return a < b ? Pair{a, b} : Pair{b, a};
}

void SortUnique(std::vector<Pair>& pairs)
{
    std::sort(pairs.begin(), pairs.end());
    pairs.erase(std::unique(pairs.begin(), pairs.end()), pairs.end());
}

} // namespace

std::vector<TouchChange> Touches::Update(SolidIndex& index)
{
    std::vector<Pair> begins;
    std::vector<Pair> ends;
    for (const std::uint32_t id : index.TakeChanged()) {
        const SolidIndex::Entry* moved = index.Find(id);
        for (auto it = m_Pairs.lower_bound({id, 0}); it != m_Pairs.end() && it->first == id; ++it) {
            const SolidIndex::Entry* other = index.Find(it->second);
            if (moved == nullptr || other == nullptr || !BoxesOverlap(moved->box, other->box))
                ends.push_back(Ordered(id, it->second));
        }
        if (moved == nullptr) continue;
        index.Overlapping(moved->box, id, m_Found);
        for (const SolidIndex::Entry* other : m_Found)
            if ((moved->scripted || other->scripted) && m_Pairs.count({id, other->id}) == 0)
                begins.push_back(Ordered(id, other->id));
    }
    SortUnique(begins);
    SortUnique(ends);

    std::vector<TouchChange> changes;
    changes.reserve(begins.size() + ends.size());
    for (const Pair& p : begins) {
        m_Pairs.insert(p);
        m_Pairs.insert({p.second, p.first});
        changes.push_back({p.first, p.second, true});
    }
    for (const Pair& p : ends) {
        m_Pairs.erase(p);
        m_Pairs.erase({p.second, p.first});
        changes.push_back({p.first, p.second, false});
    }
    return changes;
}

} // namespace qel
