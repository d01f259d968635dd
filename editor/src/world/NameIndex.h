// The names of a level's entities, indexed for unique names: for each base
// name asked about, how many entities bear it and which numbers n >= 2 the
// names "base n" take, with the first free one. A base's entry is made by
// one look at every name when first asked about, then kept up to date as
// names are added and removed.
#pragma once

#include "world/Entity.h"

#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

namespace qel {

class NameIndex
{
public:
    void Clear();
    void Add(const std::string& name);
    void Remove(const std::string& name);
    // Whether an entity of entities (the list the index follows) bears name.
    bool Has(const std::string& name, const std::vector<Entity>& entities);
    // base when no entity bears it, else "base n" for the smallest n >= 2
    // that no entity bears.
    std::string Unique(const std::string& base, const std::vector<Entity>& entities);

private:
    struct Entry
    {
        std::size_t exact = 0;  // entities named base itself
        // Entities named "base n", by n: below taken.size() counted in
        // place, above in order.
        std::vector<std::uint32_t> taken;
        std::map<std::uint64_t, std::uint32_t> above;
        std::uint64_t firstFree = 0;

        void Count(std::uint64_t n, int delta);
        void FindFirstFree();
    };

    Entry& EntryFor(const std::string& base, const std::vector<Entity>& entities);
    // The entry of base when one was made, else null.
    Entry* Known(const std::string& base);

    std::unordered_map<std::string, Entry> m_Entries;
};

} // namespace qel
