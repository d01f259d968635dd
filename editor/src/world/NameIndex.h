// The names of a level's entities, indexed for unique names: how many
// entities bear each exact name and, for each base, which numbers n >= 2
// the names "base n" take, so the first free one is found without a look
// at every other name.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>

namespace qel {

class NameIndex
{
public:
    void Clear();
    void Add(const std::string& name);
    void Remove(const std::string& name);
    bool Has(const std::string& name) const;
    // base when no indexed name equals it, else "base n" for the smallest
    // n >= 2 that no indexed name equals.
    std::string Unique(const std::string& base) const;

private:
    // Numbers taken under one base, as runs of consecutive numbers:
    // first -> last.
    using Runs = std::map<std::uint64_t, std::uint64_t>;

    static void TakeNumber(Runs& runs, std::uint64_t n);
    static void FreeNumber(Runs& runs, std::uint64_t n);

    std::unordered_map<std::string, std::size_t> m_Count;
    std::unordered_map<std::string, Runs> m_Numbers;
};

} // namespace qel
