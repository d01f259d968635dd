// The name index behind World::UniqueName.
#include "world/NameIndex.h"

#include <algorithm>
#include <iterator>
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

void NameIndex::Clear()
{
    m_Count.clear();
    m_Numbers.clear();
}

void NameIndex::Add(const std::string& name)
{
    if (m_Count[name]++ != 0) return;
    NumberedName numbered;
    if (SplitNumber(name, numbered)) TakeNumber(m_Numbers[std::string(numbered.base)], numbered.number);
}

void NameIndex::Remove(const std::string& name)
{
    const auto it = m_Count.find(name);
    if (it == m_Count.end()) return;
    if (--it->second != 0) return;
    m_Count.erase(it);
    NumberedName numbered;
    if (!SplitNumber(name, numbered)) return;
    const auto runs = m_Numbers.find(std::string(numbered.base));
    if (runs == m_Numbers.end()) return;
    FreeNumber(runs->second, numbered.number);
    if (runs->second.empty()) m_Numbers.erase(runs);
}

bool NameIndex::Has(const std::string& name) const
{
    return m_Count.count(name) != 0;
}

std::string NameIndex::Unique(const std::string& base) const
{
    if (!Has(base)) return base;
    std::uint64_t n = kFirstNumber;
    const auto runs = m_Numbers.find(base);
    if (runs != m_Numbers.end() && runs->second.begin()->first == kFirstNumber) n = runs->second.begin()->second + 1;
    return base + " " + std::to_string(n);
}

void NameIndex::TakeNumber(Runs& runs, std::uint64_t n)
{
    // The run after n, and the one that may end just before it.
    auto next = runs.upper_bound(n);
    std::uint64_t first = n;
    std::uint64_t last = n;
    if (next != runs.begin()) {
        const auto before = std::prev(next);
        if (before->second + 1 >= n) {
            first = before->first;
            last = std::max(before->second, n);
            runs.erase(before);
        }
    }
    if (next != runs.end() && next->first == last + 1) {
        last = next->second;
        runs.erase(next);
    }
    runs[first] = last;
}

void NameIndex::FreeNumber(Runs& runs, std::uint64_t n)
{
    auto it = runs.upper_bound(n);
    if (it == runs.begin()) return;
    --it;
    const std::uint64_t first = it->first;
    const std::uint64_t last = it->second;
    if (n > last) return;
    runs.erase(it);
    if (first < n) runs[first] = n - 1;
    if (n < last) runs[n + 1] = last;
}

} // namespace qel
