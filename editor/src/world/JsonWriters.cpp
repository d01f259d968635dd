// The tree-building and text-printing JSON writers.
#include "world/JsonWriters.h"

#include "world/LevelJson.h"

#include <charconv>
#include <cmath>

namespace qel {

// ---- JsonTreeWriter ----------------------------------------------------------

nlohmann::json& JsonTreeWriter::Put(nlohmann::json value)
{
    // With no container open the value becomes the root, replacing whatever was written there
    // before.
    if (m_Open.empty()) {
        m_Root = std::move(value);
        return m_Root;
    }
    nlohmann::json& parent = *m_Open.back();
    // In an object the value goes under the last Key; a repeated key overwrites the earlier
    // member.
    if (parent.is_object()) return parent[m_Key] = std::move(value);
    parent.push_back(std::move(value));
    // The returned reference points into the tree; since only the innermost open container gets
    // new children, a parent is not changed while its child's pointer sits in m_Open.
    return parent.back();
}

void JsonTreeWriter::BeginObject()
{
    m_Open.push_back(&Put(nlohmann::json::object()));
}

void JsonTreeWriter::EndObject()
{
    m_Open.pop_back();
}

void JsonTreeWriter::BeginArray()
{
    m_Open.push_back(&Put(nlohmann::json::array()));
}

void JsonTreeWriter::EndArray()
{
    m_Open.pop_back();
}

void JsonTreeWriter::Key(const std::string& key)
{
    m_Key = key;
}

void JsonTreeWriter::Number(double value)
{
    Put(value);
}

void JsonTreeWriter::Int(std::int64_t value)
{
    Put(value);
}

void JsonTreeWriter::UInt(std::uint64_t value)
{
    Put(value);
}

void JsonTreeWriter::Bool(bool value)
{
    Put(value);
}

void JsonTreeWriter::String(const std::string& value)
{
    Put(value);
}

// ---- JsonTextWriter ----------------------------------------------------------

namespace {

constexpr std::size_t kIndentWidth = 2;

// Printable ASCII other than the quote and the backslash prints as it is.
bool NeedsEscaping(const std::string& text)
{
    for (const char c : text) {
        const auto u = static_cast<unsigned char>(c);
        // Control bytes, DEL and every byte of a multibyte UTF-8 sequence (0x80 and up) take the
        // library path.
        if (u < 0x20 || u >= 0x7F || c == '"' || c == '\\') return true;
    }
    return false;
}

template <typename Integer>
void AppendDecimal(std::string& out, Integer value)
{
    // 24 bytes hold the 20 digits of the largest uint64, or an int64's digits and sign.
    char buffer[24];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, static_cast<std::size_t>(result.ptr - buffer));
}

} // namespace

JsonTextWriter::JsonTextWriter(std::size_t depth)
    // Object levels: the value's own first line follows a key, not a break.
    : m_Levels(depth, Level{true, 1})
{
}

void JsonTextWriter::Printed(std::string_view text)
{
    BeforeValue();
    m_Out += text;
}

void JsonTextWriter::Indent(std::size_t levels)
{
    static const std::string kSpaces(64, ' ');
    std::size_t n = levels * kIndentWidth;
    // Whole runs of 64 spaces, then the rest: 40 levels are 80 spaces, one run of 64 plus 16.
    for (; n > kSpaces.size(); n -= kSpaces.size()) m_Out += kSpaces;
    m_Out.append(kSpaces, 0, n);
}

void JsonTextWriter::NextItem()
{
    Level& level = m_Levels.back();
    // The post-increment makes only the first item start with a bare line break; each later one
    // gets a comma first.
    m_Out += level.count++ == 0 ? "\n" : ",\n";
    Indent(m_Levels.size());
}

void JsonTextWriter::BeforeValue()
{
    // Object members got their line from Key.
    if (!m_Levels.empty() && !m_Levels.back().isObject) NextItem();
}

void JsonTextWriter::Open(char bracket)
{
    BeforeValue();
    m_Out += bracket;
    m_Levels.push_back({bracket == '{', 0});
}

void JsonTextWriter::Close(char bracket)
{
    // An empty container closes on the same line as {} or [], with no break or indent, as the
    // library prints it.
    const bool empty = m_Levels.back().count == 0;
    m_Levels.pop_back();
    if (!empty) {
        m_Out += '\n';
        Indent(m_Levels.size());
    }
    m_Out += bracket;
}

void JsonTextWriter::Key(const std::string& key)
{
    // The key takes the item's line and indent here, which is why BeforeValue skips object levels.
    NextItem();
    Quoted(key);
    m_Out += ": ";
}

void JsonTextWriter::Quoted(const std::string& text)
{
    if (NeedsEscaping(text)) {
        // Escapes, non-ASCII and invalid UTF-8 follow the library's printer.
        m_Out += PrintLevelJson(nlohmann::json(text));
        return;
    }
    m_Out += '"';
    m_Out += text;
    m_Out += '"';
}

void JsonTextWriter::Number(double value)
{
    BeforeValue();
    if (!std::isfinite(value)) {
        m_Out += "null";
        return;
    }
    // Whole numbers print as "5.0" (the library's form below 1e15), quickly.
    constexpr double kPlainIntegerLimit = 1e15;
    // Negative zero goes to the library path, since the int64 cast would drop its sign.
    if (value == std::trunc(value) && std::fabs(value) < kPlainIntegerLimit && !(value == 0.0 && std::signbit(value))) {
        // Below 1e15 the cast to int64 is exact: 5.0 appends "5", then ".0".
        AppendDecimal(m_Out, static_cast<std::int64_t>(value));
        m_Out += ".0";
        return;
    }
    // The library's own shortest round-trip form ("0.800000011920929").
    char buffer[64];
    const char* end = nlohmann::detail::to_chars(buffer, buffer + sizeof buffer, value);
    m_Out.append(buffer, static_cast<std::size_t>(end - buffer));
}

void JsonTextWriter::Int(std::int64_t value)
{
    BeforeValue();
    // Integers print with no ".0", which keeps them apart from Number's whole values.
    AppendDecimal(m_Out, value);
}

void JsonTextWriter::UInt(std::uint64_t value)
{
    BeforeValue();
    AppendDecimal(m_Out, value);
}

void JsonTextWriter::Bool(bool value)
{
    BeforeValue();
    m_Out += value ? "true" : "false";
}

void JsonTextWriter::String(const std::string& value)
{
    BeforeValue();
    Quoted(value);
}

} // namespace qel
