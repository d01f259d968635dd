// The name index behind World::UniqueName.
#include "world/NameIndex.h"

#include <string_view>

namespace qel {

namespace {

// The first number a unique name can carry.
constexpr std::uint64_t kFirstNumber = 2;

// A name read as "base n": n without leading zeros and at least
// kFirstNumber; names a unique name could never be are not numbered.
struct NumberedName
{
    std::string_view base;
    std::uint64_t number = 0;
};

bool SplitNumber(std::string_view name, NumberedName& out)
{
    constexpr std::size_t kMaxNumberDigits = 18;  // longer ones are never reached
    const std::size_t space = name.rfind(' ');
    if (space == std::string_view::npos) return false;
    const std::string_view digits = name.substr(space + 1);
    if (digits.empty() || digits.size() > kMaxNumberDigits || digits.front() == '0') return false;
    std::uint64_t n = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9') return false;
        n = n * 10 + static_cast<std::uint64_t>(c - '0');
    }
    if (n < kFirstNumber) return false;
    out = {name.substr(0, space), n};
    return true;
}

} // namespace

// ---- Entries ------------------------------------------------------------

void NameIndex::Entry::Count(std::uint64_t n, int delta)
{
    if (n < taken.size()) {
        taken[n] = static_cast<std::uint32_t>(static_cast<int>(taken[n]) + delta);
        if (taken[n] == 0 && n < firstFree) firstFree = n;
        if (n == firstFree && taken[n] != 0) FindFirstFree();
        return;
    }
    std::uint32_t& count = above[n];
    count = static_cast<std::uint32_t>(static_cast<int>(count) + delta);
    if (count == 0) above.erase(n);
}

void NameIndex::Entry::FindFirstFree()
{
    for (;;) {
        while (firstFree < taken.size() && taken[firstFree] != 0) ++firstFree;
        if (firstFree < taken.size()) return;
        // Every number counted in place is taken: twice the room, with the
        // numbers above that now fall into it.
        taken.resize(2 * taken.size(), 0);
        while (!above.empty() && above.begin()->first < taken.size()) {
            taken[above.begin()->first] = above.begin()->second;
            above.erase(above.begin());
        }
    }
}

// ---- Index --------------------------------------------------------------

void NameIndex::Clear()
{
    m_Entries.clear();
}

NameIndex::Entry* NameIndex::Known(const std::string& base)
{
    const auto it = m_Entries.find(base);
    return it != m_Entries.end() ? &it->second : nullptr;
}

void NameIndex::Add(const std::string& name)
{
    if (Entry* entry = Known(name)) ++entry->exact;
    NumberedName numbered;
    if (!SplitNumber(name, numbered)) return;
    if (Entry* entry = Known(std::string(numbered.base))) entry->Count(numbered.number, 1);
}

void NameIndex::Remove(const std::string& name)
{
    if (Entry* entry = Known(name)) --entry->exact;
    NumberedName numbered;
    if (!SplitNumber(name, numbered)) return;
    if (Entry* entry = Known(std::string(numbered.base))) entry->Count(numbered.number, -1);
}

NameIndex::Entry& NameIndex::EntryFor(const std::string& base, const std::vector<Entity>& entities)
{
    if (Entry* entry = Known(base)) return *entry;
    // One look at every name, as cheap as the test of one name can be.
    Entry entry;
    std::vector<std::uint64_t> numbers;
    for (const Entity& e : entities) {
        const std::string_view name = e.name;
        if (name.size() < base.size() || name.compare(0, base.size(), base) != 0) continue;
        if (name.size() == base.size()) {
            ++entry.exact;
            continue;
        }
        NumberedName numbered;
        if (name[base.size()] == ' ' && SplitNumber(name, numbered) && numbered.base.size() == base.size())
            numbers.push_back(numbered.number);
    }
    // Room for every number a name could take next.
    entry.taken.resize(numbers.size() + kFirstNumber + 2, 0);
    for (const std::uint64_t n : numbers) entry.Count(n, 1);
    entry.firstFree = kFirstNumber;
    entry.FindFirstFree();
    return m_Entries.emplace(base, std::move(entry)).first->second;
}

bool NameIndex::Has(const std::string& name, const std::vector<Entity>& entities)
{
    return EntryFor(name, entities).exact != 0;
}

std::string NameIndex::Unique(const std::string& base, const std::vector<Entity>& entities)
{
    const Entry& entry = EntryFor(base, entities);
    if (entry.exact == 0) return base;
    return base + " " + std::to_string(entry.firstFree);
}

} // namespace qel
