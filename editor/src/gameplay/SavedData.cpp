// Saved values as text, and the store that reads, keeps and writes them.
//
// The store's text: the line "QelSavedData 1", then one line per key (the
// key as a string, then its value), then the line "end". A value is "T" or
// "F", "i<integer>;", "d<float, %.17g>;", "s<length>:<bytes>", or a table:
// "{", its keys and values one after the other, "}". Strings carry their
// length, so any bytes may be saved; nothing else may stand anywhere.
#include "gameplay/SavedData.h"

#include "gameplay/ConsoleLog.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <type_traits>
#include <utility>

namespace qel {

namespace {

constexpr std::string_view kHeader = "QelSavedData 1\n";
constexpr std::string_view kEnd = "end\n";
// A number's text between its tag and ";": "%.17g" and int64 need far less.
constexpr std::size_t kMaxNumberChars = 40;
// Digits of a string's length: enough for kMaxSavedBytes.
constexpr std::size_t kMaxLengthDigits = 8;

// ---- Writing -------------------------------------------------------------------

void AppendString(std::string& out, const std::string& text)
{
    out += 's';
    out += std::to_string(text.size());
    out += ':';
    out += text;
}

void AppendValue(std::string& out, const SavedValue& value)
{
    switch (value.kind) {
    case SavedValue::Kind::Boolean:
        out += value.boolean ? 'T' : 'F';
        break;
    case SavedValue::Kind::Integer:
        out += 'i';
        out += std::to_string(value.integer);
        out += ';';
        break;
    case SavedValue::Kind::Float: {
        char digits[kMaxNumberChars];
        std::snprintf(digits, sizeof digits, "%.17g", value.number);
        out += 'd';
        out += digits;
        out += ';';
        break;
    }
    case SavedValue::Kind::String:
        AppendString(out, value.text);
        break;
    case SavedValue::Kind::Table:
        out += '{';
        for (const SavedPair& pair : value.table) {
            AppendValue(out, pair.key);
            AppendValue(out, pair.value);
        }
        out += '}';
        break;
    }
}

// ---- Reading -------------------------------------------------------------------

// Reads values from text at `at`; any fault clears ok and ends the read.
class Reader
{
public:
    explicit Reader(const std::string& text, std::size_t at = 0) : m_Text(text), m_At(at) {}

    bool Ok() const { return m_Ok; }
    std::size_t At() const { return m_At; }
    bool AtEnd() const { return m_At == m_Text.size(); }

    // Takes `word` when the text goes on with it.
    bool Take(std::string_view word)
    {
        if (m_Text.compare(m_At, word.size(), word) != 0) return false;
        m_At += word.size();
        return true;
    }

    std::string String()
    {
        if (!Take("s")) return Fail<std::string>();
        const std::size_t colon = m_Text.find(':', m_At);
        const std::string digits = colon == std::string::npos ? std::string() : m_Text.substr(m_At, colon - m_At);
        if (digits.empty() || digits.size() > kMaxLengthDigits ||
            digits.find_first_not_of("0123456789") != std::string::npos)
            return Fail<std::string>();
        const std::size_t length = std::stoul(digits);
        if (length > m_Text.size() - colon - 1) return Fail<std::string>();
        m_At = colon + 1 + length;
        return m_Text.substr(colon + 1, length);
    }

    SavedValue Value(int depth)
    {
        SavedValue value;
        if (!m_Ok || AtEnd()) return Fail<SavedValue>();
        switch (m_Text[m_At]) {
        case 'T':
        case 'F':
            value.boolean = m_Text[m_At++] == 'T';
            break;
        case 'i':
            value.kind = SavedValue::Kind::Integer;
            value.integer = Number<std::int64_t>([](const char* s, char** end) { return std::strtoll(s, end, 10); });
            break;
        case 'd':
            value.kind = SavedValue::Kind::Float;
            value.number = Number<double>([](const char* s, char** end) { return std::strtod(s, end); });
            break;
        case 's':
            value.kind = SavedValue::Kind::String;
            value.text = String();
            break;
        case '{':
            value.kind = SavedValue::Kind::Table;
            if (depth >= kMaxSavedDepth) return Fail<SavedValue>();
            ++m_At;
            while (m_Ok && !Take("}")) {
                SavedPair pair{Value(depth + 1), {}};
                // A table's keys are never tables, and never NaN (Lua refuses both).
                const SavedValue& key = pair.key;
                if (key.kind == SavedValue::Kind::Table || (key.kind == SavedValue::Kind::Float && std::isnan(key.number)))
                    return Fail<SavedValue>();
                pair.value = Value(depth + 1);
                value.table.push_back(std::move(pair));
            }
            break;
        default:
            return Fail<SavedValue>();
        }
        return value;
    }

private:
    template <typename T>
    T Fail()
    {
        m_Ok = false;
        return T{};
    }

    // The number after a tag, up to ";", read whole by parse (strtoll, strtod).
    template <typename T, typename Parse>
    T Number(Parse parse)
    {
        const std::size_t begin = m_At + 1;
        const std::size_t semicolon = m_Text.find(';', begin);
        if (semicolon == std::string::npos || semicolon == begin || semicolon - begin > kMaxNumberChars)
            return Fail<T>();
        const std::string digits = m_Text.substr(begin, semicolon - begin);
        if (digits.find_first_of(" \t\n\v\f\r") != std::string::npos) return Fail<T>();
        char* end = nullptr;
        errno = 0;
        const T number = parse(digits.c_str(), &end);
        // Out of range is no integer of ours; a float's ERANGE is a tiny or huge number, still exact.
        if (end != digits.c_str() + digits.size() || (std::is_integral<T>::value && errno == ERANGE))
            return Fail<T>();
        m_At = semicolon + 1;
        return number;
    }

    const std::string& m_Text;
    std::size_t m_At;
    bool m_Ok = true;
};

std::string EncodeStore(const std::map<std::string, std::string>& values)
{
    std::string text(kHeader);
    for (const auto& [key, valueText] : values) {
        AppendString(text, key);
        text += valueText;
        text += '\n';
    }
    text += kEnd;
    return text;
}

// An entry's share of the store's text: "s<length>:<key>", the value, the line's end.
std::size_t EntryBytes(const std::string& key, const std::string& valueText)
{
    return 1 + std::to_string(key.size()).size() + 1 + key.size() + valueText.size() + 1;
}

// The entries of a store's text; nothing when it is anything else.
std::optional<std::map<std::string, std::string>> DecodeStore(const std::string& text)
{
    Reader reader(text);
    if (!reader.Take(kHeader)) return std::nullopt;
    std::map<std::string, std::string> values;
    while (!reader.Take(kEnd)) {
        std::string key = reader.String();
        const std::size_t begin = reader.At();
        reader.Value(0);
        if (!reader.Ok() || key.empty() || key.size() > kMaxSavedKeyBytes || !reader.Take("\n")) return std::nullopt;
        values[std::move(key)] = text.substr(begin, reader.At() - 1 - begin);
    }
    if (!reader.AtEnd()) return std::nullopt;
    return values;
}

// ---- Setting aside -----------------------------------------------------------------

// Reads place and hands its bytes to take, which answers whether they are
// what belongs there. What cannot be read is set aside first, said in the
// Console; false, with why in problem, when it can be neither read nor set
// aside.
bool ReadPlace(const SavePlace& place, std::string& problem, const std::function<bool(const std::string&)>& take)
{
    const SavedBytes stored = ReadSavedBytes(place, kMaxSavedBytes);
    if (stored.state == SavedBytes::State::Missing) return true;
    problem = stored.error;
    if (stored.state == SavedBytes::State::Read) {
        if (take(stored.bytes)) return true;
        problem = "it is damaged, or not saved data at all";
    }
    if (stored.state == SavedBytes::State::Unusable && !stored.movable) return false;
    // Kept whole under a name of its own: whatever progress it holds can be found again.
    std::string aside;
    std::string error;
    if (!SetAsideSavedBytes(place, aside, error)) {
        problem += ", and it could not be set aside (" + error + "), so nothing is written over it";
        return false;
    }
    ConsoleLog(kConsoleWarning, "Saved data in " + place.where + " was read as empty: " + problem +
                                    ". It is kept unchanged as " + aside + ".");
    problem.clear();
    return true;
}

} // namespace

// ---- Values ----------------------------------------------------------------------

std::string EncodeSavedValue(const SavedValue& value)
{
    std::string text;
    AppendValue(text, value);
    return text;
}

std::optional<SavedValue> DecodeSavedValue(const std::string& text)
{
    Reader reader(text);
    SavedValue value = reader.Value(0);
    if (!reader.Ok() || !reader.AtEnd()) return std::nullopt;
    return value;
}

// ---- The store ---------------------------------------------------------------------

void SavedData::SetPlace(SavePlace place)
{
    Close();
    m_Place = std::move(place);
    m_SaidNowhere = false;
}

const std::string* SavedData::Find(const std::string& key)
{
    Load();
    const auto it = m_Values.find(key);
    return it == m_Values.end() ? nullptr : &it->second;
}

bool SavedData::Put(const std::string& key, std::string valueText)
{
    Load();
    const auto it = m_Values.find(key);
    const std::size_t old = it == m_Values.end() ? 0 : EntryBytes(key, it->second);
    const std::size_t bytes = m_Bytes - old + EntryBytes(key, valueText);
    if (bytes > kMaxSavedBytes) return false;
    m_Values[key] = std::move(valueText);
    m_Changed.insert(key);
    m_Bytes = bytes;
    m_Dirty = true;
    return true;
}

void SavedData::Remove(const std::string& key)
{
    Load();
    const auto it = m_Values.find(key);
    if (it == m_Values.end()) return;
    m_Bytes -= EntryBytes(key, it->second);
    m_Values.erase(it);
    m_Changed.insert(key);
    m_Dirty = true;
}

void SavedData::Close()
{
    Flush();
    m_Values.clear();
    m_Changed.clear();
    m_Loaded = false;
}

bool SavedData::Clear()
{
    m_Values.clear();
    m_Changed.clear();
    m_Loaded = false;
    m_Dirty = false;
    std::string error;
    if (RemoveSavedBytes(m_Place, error)) return true;
    ConsoleLog(kConsoleWarning, "Saved data in " + m_Place.where + " could not be cleared: " + error);
    return false;
}

void SavedData::Load()
{
    if (m_Loaded) return;
    m_Loaded = true;
    std::string problem;
    WithSavePlaceLocked(m_Place, false, [&] { ReadStored(m_Values, problem); });
    // Said once per run: the game plays on as on its first run.
    if (!problem.empty()) ConsoleLog(kConsoleWarning, "Saved data in " + m_Place.where + " was read as empty: " + problem);
    m_Bytes = kHeader.size() + kEnd.size();
    for (const auto& [key, valueText] : m_Values) m_Bytes += EntryBytes(key, valueText);
}

bool SavedData::ReadStored(std::map<std::string, std::string>& values, std::string& problem)
{
    values.clear();
    const bool read = ReadPlace(m_Place, problem, [&](const std::string& bytes) {
        std::optional<std::map<std::string, std::string>> decoded = DecodeStore(bytes);
        if (decoded) values = std::move(*decoded);
        return decoded.has_value();
    });
    if (!read) return false;
    for (const auto& [key, place] : SavedKeyPlaces(m_Place)) {
        const bool keyRead = ReadPlace(place, problem, [&, &key = key](const std::string& text) {
            if (key.size() > kMaxSavedKeyBytes) return false;
            // An empty entry: the key was removed since the store's own entry was written.
            if (text.empty()) {
                values.erase(key);
                return true;
            }
            if (!DecodeSavedValue(text)) return false;
            values[key] = text;
            return true;
        });
        if (!keyRead) {
            problem = place.where + ": " + problem;
            values.clear();
            return false;
        }
    }
    return true;
}

std::string SavedData::Merge()
{
    std::map<std::string, std::string> values;
    std::string problem;
    if (!ReadStored(values, problem)) return problem;
    SavedChanges changes;
    for (const std::string& key : m_Changed) {
        const auto it = m_Values.find(key);
        if (it == m_Values.end()) {
            values.erase(key);
            changes[key] = std::nullopt;
        } else {
            values[key] = it->second;
            changes[key] = it->second;
        }
    }
    const std::string text = EncodeStore(values);
    if (text.size() > kMaxSavedBytes)
        return "with what another copy of the game saved there it would be larger than a game may keep";
    std::string error;
    if (!WriteSavedChanges(m_Place, text, changes, error)) return error;
    // This run now sees what other copies saved too.
    m_Values = std::move(values);
    m_Bytes = text.size();
    m_Changed.clear();
    return {};
}

void SavedData::Write()
{
    m_Dirty = false;
    if (m_Place.where.empty()) {
        if (!m_Place.nowhere.empty() && !m_SaidNowhere)
            ConsoleLog(kConsoleWarning, "Progress will not be kept after this run: " + m_Place.nowhere + ".");
        m_SaidNowhere = true;
        return;
    }
    std::string error;
    WithSavePlaceLocked(m_Place, true, [&] { error = Merge(); });
    if (error.empty()) {
        m_WriteFailed = false;
        return;
    }
    if (!m_WriteFailed)
        ConsoleLog(kConsoleWarning, "Saved data could not be written to " + m_Place.where + ": " + error +
                                        ". This run keeps it until play stops.");
    m_WriteFailed = true;
}

} // namespace qel
