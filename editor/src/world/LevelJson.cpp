// Strict, depth-limited parsing and non-throwing printing of level files.
#include "world/LevelJson.h"

#include "core/Log.h"

#include <cmath>
#include <cstdlib>
#include <optional>
#include <string_view>
#include <utility>

namespace qel {

namespace {

// Level files nest about five deep; this leaves ample room for hand edits.
constexpr int kMaxNestingDepth = 512;

// Tells, character by character, whether a JSON text stands in a string.
class StringScanner
{
public:
    // Whether c belongs to a string, its quotes included.
    bool InString(char c)
    {
        if (m_Inside) {
            if (m_Escaped) m_Escaped = false;
            else if (c == '\\') m_Escaped = true;
            else if (c == '"') m_Inside = false;
            return true;
        }
        m_Inside = c == '"';
        return m_Inside;
    }

private:
    bool m_Inside = false;
    bool m_Escaped = false;
};

// Deepest nesting of arrays and objects, brackets inside strings ignored.
// Exact for valid JSON; for a valid prefix it matches the builder's count.
int NestingDepth(std::string_view text)
{
    int depth = 0;
    int deepest = 0;
    StringScanner strings;
    for (const char c : text) {
        if (strings.InString(c)) continue;
        if (c == '[' || c == '{') {
            if (++depth > deepest) deepest = depth;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return deepest;
}

// The text with every number beyond the double range (which the parser
// refuses) written as null, which the readers take as their field's
// fallback. Only a text that failed for such a number pays for this pass.
std::string OverflowsAsNull(std::string_view text)
{
    const auto inNumber = [](char c) {
        return (c >= '0' && c <= '9') || c == '.' || c == 'e' || c == 'E' || c == '+' || c == '-';
    };
    std::string out;
    out.reserve(text.size());
    StringScanner strings;
    for (std::size_t i = 0; i < text.size();) {
        if (strings.InString(text[i]) || !inNumber(text[i])) {
            out += text[i++];
            continue;
        }
        std::size_t end = i;
        while (end < text.size() && inNumber(text[end])) ++end;
        const std::string number(text.substr(i, end - i));
        out += std::isfinite(std::strtod(number.c_str(), nullptr)) ? number : "null";
        i = end;
    }
    return out;
}

std::string TooDeepMessage() { return Format("nesting deeper than {} levels", kMaxNestingDepth); }

// Builds the tree with the library's own builder and stops as soon as a
// container would open deeper than the limit: one pass, and no deep tree.
// The elements of the reader's array are each built as a tree of their own
// and handed over, so their memory is reused from one to the next.
class LevelBuilder
{
public:
    using Json = nlohmann::json;
    using TreeBuilder = nlohmann::detail::json_sax_dom_parser<Json>;

    LevelBuilder(Json& tree, const LevelArrayReader* reader) : m_Document(tree), m_Reader(reader) {}

    bool null() { return Value([](TreeBuilder& b) { return b.null(); }); }
    bool boolean(bool v) { return Value([v](TreeBuilder& b) { return b.boolean(v); }); }
    bool number_integer(Json::number_integer_t v) { return Value([v](TreeBuilder& b) { return b.number_integer(v); }); }
    bool number_unsigned(Json::number_unsigned_t v)
    {
        return Value([v](TreeBuilder& b) { return b.number_unsigned(v); });
    }
    bool number_float(Json::number_float_t v, const Json::string_t& text)
    {
        return Value([&](TreeBuilder& b) { return b.number_float(v, text); });
    }
    bool string(Json::string_t& v) { return Value([&](TreeBuilder& b) { return b.string(v); }); }
    bool binary(Json::binary_t& v) { return Value([&](TreeBuilder& b) { return b.binary(v); }); }

    bool key(Json::string_t& name)
    {
        m_MemberNext = !m_Element && m_Reader != nullptr && m_Depth == 1 && name == m_Reader->member;
        return Target().key(name);
    }

    bool start_object(std::size_t length)
    {
        m_MemberNext = false;
        if (++m_Depth > kMaxNestingDepth) return false;
        if (AtElement()) StartElement();
        return Target().start_object(length);
    }

    bool start_array(std::size_t length)
    {
        if (++m_Depth > kMaxNestingDepth) return false;
        if (std::exchange(m_MemberNext, false)) {
            m_ArrayDepth = m_Depth;
            m_Reader->begin();
        } else if (AtElement()) {
            StartElement();
        }
        return Target().start_array(length);
    }

    bool end_object() { return End(Target().end_object()); }

    bool end_array()
    {
        const bool ok = Target().end_array();
        if (!m_Element && m_Depth == m_ArrayDepth) m_ArrayDepth = 0;
        return End(ok);
    }

    template <class Exception>
    bool parse_error(std::size_t, const std::string&, const Exception& error)
    {
        throw error;
    }

private:
    // The next value is an element of the reader's array.
    bool AtElement() const { return !m_Element && m_ArrayDepth != 0 && m_Depth == m_ArrayDepth + 1; }

    void StartElement()
    {
        m_ElementTree = Json();
        m_Element.emplace(m_ElementTree);
    }

    void FinishElement()
    {
        m_Element.reset();
        m_Reader->element(m_ElementTree);
    }

    TreeBuilder& Target() { return m_Element ? *m_Element : m_Document; }

    template <typename Event>
    bool Value(Event event)
    {
        m_MemberNext = false;
        ++m_Depth;  // a scalar element sits one level inside its array, like a container's contents
        const bool element = AtElement();
        --m_Depth;
        if (!element) return event(Target());
        StartElement();
        const bool ok = event(*m_Element);
        FinishElement();
        return ok;
    }

    bool End(bool ok)
    {
        --m_Depth;
        if (m_Element && m_Depth == m_ArrayDepth) FinishElement();
        return ok;
    }

    TreeBuilder m_Document;
    const LevelArrayReader* m_Reader;
    int m_Depth = 0;          // containers open
    int m_ArrayDepth = 0;     // depth inside the reader's array, 0 when outside it
    bool m_MemberNext = false;  // the last key named the reader's member
    Json m_ElementTree;
    std::optional<TreeBuilder> m_Element;
};

} // namespace

bool ParseLevelJson(const std::string& text, nlohmann::json& out, std::string& message,
                    const LevelArrayReader* reader)
{
    constexpr int kNumberOverflow = 406;  // the library's id for a number beyond the double range
    nlohmann::json value;
    try {
        const auto parse = [&](const std::string& input) {
            LevelBuilder builder(value, reader);
            return nlohmann::json::sax_parse(input, &builder, nlohmann::json::input_format_t::json, true, false);
        };
        bool parsed = false;
        try {
            parsed = parse(text);
        } catch (const nlohmann::json::out_of_range& e) {
            if (e.id != kNumberOverflow) throw;
            value = nlohmann::json();
            parsed = parse(OverflowsAsNull(text));
        }
        if (!parsed) {
            message = TooDeepMessage();
            return false;
        }
    } catch (const nlohmann::json::exception& e) {
        // Text that is both invalid and deeply nested is refused for its depth.
        message = NestingDepth(text) > kMaxNestingDepth ? TooDeepMessage() : e.what();
        return false;
    }
    out = std::move(value);
    return true;
}

std::string PrintLevelJson(const nlohmann::json& value)
{
    return value.dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
}

} // namespace qel
