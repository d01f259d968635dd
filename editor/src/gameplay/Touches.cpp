// Following the touching pairs from the changed boxes of one frame.
#include "gameplay/Touches.h"

#include <algorithm>
#include <iterator>

namespace qel {

namespace {

std::uint64_t PairKey(std::uint32_t a, std::uint32_t b) { return static_cast<std::uint64_t>(a) << 32 | b; }

std::uint32_t First(std::uint64_t key) { return static_cast<std::uint32_t>(key >> 32); }

std::uint32_t Second(std::uint64_t key) { return static_cast<std::uint32_t>(key); }

// The pair's key with the lower id first.
std::uint64_t Ordered(std::uint32_t a, std::uint32_t b) { return a < b ? PairKey(a, b) : PairKey(b, a); }

bool Contains(const std::vector<std::uint32_t>& sorted, std::uint32_t id)
{
    return std::binary_search(sorted.begin(), sorted.end(), id);
}

// Both keys of each pair of the ascending ordered, ascending: the
// reversed keys sorted, then merged with the ordered ones.
std::vector<std::uint64_t> BothWays(const std::vector<std::uint64_t>& ordered)
{
    std::vector<std::uint64_t> reversed;
    reversed.reserve(ordered.size());
    for (const std::uint64_t key : ordered) reversed.push_back(PairKey(Second(key), First(key)));
    std::sort(reversed.begin(), reversed.end());
    std::vector<std::uint64_t> keys;
    keys.reserve(ordered.size() * 2);
    std::merge(ordered.begin(), ordered.end(), reversed.begin(), reversed.end(), std::back_inserter(keys));
    return keys;
}

// keys := keys without the ascending gone (all of them in keys) and with
// the ascending added (none of them in keys), in place.
void Apply(std::vector<std::uint64_t>& keys, const std::vector<std::uint64_t>& gone,
           const std::vector<std::uint64_t>& added)
{
    if (!gone.empty()) {
        std::size_t kept = 0;
        auto next = gone.begin();
        for (const std::uint64_t key : keys) {
            if (next != gone.end() && *next == key) ++next;
            else keys[kept++] = key;
        }
        keys.resize(kept);
    }
    if (added.empty()) return;
    // Merged from the back, so no second copy of the pairs is made.
    std::size_t from = keys.size();
    std::size_t take = added.size();
    keys.resize(from + take);
    for (std::size_t to = keys.size(); take > 0;) {
        if (from > 0 && keys[from - 1] > added[take - 1]) keys[--to] = keys[--from];
        else keys[--to] = added[--take];
    }
}

} // namespace

void Touches::Clear()
{
    // Swapped out, so a storm's memory is given back.
    std::vector<std::uint64_t>().swap(m_Keys);
}

bool Touches::Touching(std::uint32_t a, std::uint32_t b) const
{
    return std::binary_search(m_Keys.begin(), m_Keys.end(), PairKey(a, b));
}

void Touches::Update(SolidIndex& index, std::vector<TouchChange>& out)
{
    const std::vector<std::uint32_t> changed = index.TakeChanged();
    if (changed.empty()) return;
    // A pair of two changed boxes is looked at from its lower id only.
    const auto seenFromOther = [&](std::uint32_t id, std::uint32_t other) {
        return other < id && Contains(changed, other);
    };
    std::vector<std::uint64_t> begins;
    std::vector<std::uint64_t> ends;
    for (const std::uint32_t id : changed) {
        const SolidIndex::Entry* moved = index.Find(id);
        // id's partners before this look.
        const auto first = std::lower_bound(m_Keys.begin(), m_Keys.end(), PairKey(id, 0));
        const auto last = std::upper_bound(first, m_Keys.end(), PairKey(id, ~std::uint32_t{0}));
        for (auto it = first; it != last; ++it) {
            const std::uint32_t partner = Second(*it);
            if (seenFromOther(id, partner)) continue;
            const SolidIndex::Entry* other = index.Find(partner);
            if (moved == nullptr || other == nullptr || !BoxesOverlap(moved->box, other->box))
                ends.push_back(Ordered(id, partner));
        }
        if (moved == nullptr) continue;
        index.Overlapping(moved->box, id, m_Found);
        for (const SolidIndex::Entry* other : m_Found)
            if ((moved->scripted || other->scripted) && !seenFromOther(id, other->id) &&
                !std::binary_search(first, last, PairKey(id, other->id)))
                begins.push_back(Ordered(id, other->id));
    }
    std::sort(begins.begin(), begins.end());
    std::sort(ends.begin(), ends.end());

    out.reserve(out.size() + begins.size() + ends.size());
    for (const std::uint64_t key : begins) out.push_back({First(key), Second(key), true});
    for (const std::uint64_t key : ends) out.push_back({First(key), Second(key), false});
    Apply(m_Keys, BothWays(ends), BothWays(begins));
}

} // namespace qel
