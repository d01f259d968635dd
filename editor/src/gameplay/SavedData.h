// A game's saved data: the values its scripts keep between runs under
// string keys, their text in the store, the store's 1 MiB limit, and when
// it is read (at its first use in a run) and written (at the end of a frame
// that changed it, and when play stops). A write merges the keys this run
// changed into the store as it is then, so copies of a game running at
// once keep each other's saves; a store that cannot be read is set aside,
// never written over. Where the bytes live is SaveStorage's; what a script
// may save is checked by the Lua API.
#pragma once

#include "gameplay/SaveStorage.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace qel {

// ---- Values -----------------------------------------------------------------

struct SavedPair;

// A value a script saved: a boolean, an integer, a float, a string (any
// bytes) or a table of these (any of the first four as keys).
struct SavedValue
{
    enum class Kind
    {
        Boolean,
        Integer,
        Float,
        String,
        Table,
    };
    Kind kind = Kind::Boolean;
    bool boolean = false;
    std::int64_t integer = 0;
    double number = 0.0;
    std::string text;
    std::vector<SavedPair> table;
};

struct SavedPair
{
    SavedValue key;
    SavedValue value;
};

// Tables inside tables deeper than this are refused when saved and
// damaged when read: no value nests like that by design.
constexpr int kMaxSavedDepth = 64;
// At most this much per game: the store's whole text.
constexpr std::size_t kMaxSavedBytes = 1024 * 1024;
// Keys are names: 1 to this many bytes.
constexpr std::size_t kMaxSavedKeyBytes = 256;

// The value's text in the store: exact for every value, integers and
// floats (infinities and NaN included) kept apart.
std::string EncodeSavedValue(const SavedValue& value);
// The value whose text is exactly `text`; nothing for any other text.
std::optional<SavedValue> DecodeSavedValue(const std::string& text);

// ---- The store ---------------------------------------------------------------

class SavedData
{
public:
    // Keeps what is pending, then uses the new place from its next use.
    void SetPlace(SavePlace place);
    const SavePlace& Place() const { return m_Place; }

    // The text of the value kept under key, or null.
    const std::string* Find(const std::string& key);
    // Keeps the value's text under key, unless the store would grow past
    // kMaxSavedBytes: then nothing changes and the answer is false.
    bool Put(const std::string& key, std::string valueText);
    void Remove(const std::string& key);

    // Writes the store when anything changed since it was last written.
    void Flush()
    {
        if (m_Dirty) Write();
    }
    // Flushes, then forgets: the next use reads the store again.
    void Close();
    // Forgets everything kept and removes the store; false (said in the
    // Console) when it could not be removed.
    bool Clear();

private:
    void Load();
    void Write();
    // The stored entries into values (none when nothing is stored), keys
    // kept in entries of their own over the store's. A store or key entry
    // that cannot be read is set aside first, said in the Console; false,
    // with why in problem, when it can be neither read nor set aside.
    bool ReadStored(std::map<std::string, std::string>& values, std::string& problem);
    // Writes the store as it is stored now with this run's changes; what
    // went wrong, or empty.
    std::string Merge();

    SavePlace m_Place;
    std::map<std::string, std::string> m_Values;  // key to value text
    std::set<std::string> m_Changed;              // keys put or removed since the last write
    std::size_t m_Bytes = 0;  // the store's text, once loaded
    bool m_Loaded = false;
    bool m_Dirty = false;
    // A failed write is said once, until a write succeeds again.
    bool m_WriteFailed = false;
    bool m_SaidNowhere = false;
};

} // namespace qel
