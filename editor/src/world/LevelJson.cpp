// Strict, depth-limited parsing and non-throwing printing of level files.
#include "world/LevelJson.h"

#include "core/Log.h"

#include <string_view>

namespace qel {

namespace {

// Level files nest about five deep; this leaves ample room for hand edits.
constexpr int kMaxNestingDepth = 512;

// Deepest nesting of arrays and objects, brackets inside strings ignored.
// Exact for valid JSON; for a valid prefix it matches the builder's count.
int NestingDepth(std::string_view text)
{
    int depth = 0;
    int deepest = 0;
    bool inString = false;
    bool escaped = false;
    for (const char c : text) {
        if (inString) {
            if (escaped) escaped = false;
            else if (c == '\\') escaped = true;
            else if (c == '"') inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > deepest) deepest = depth;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return deepest;
}

std::string TooDeepMessage() { return Format("nesting deeper than {} levels", kMaxNestingDepth); }

// The library's own tree builder, stopped as soon as a container would open
// deeper than the limit: one pass over the text, and no deep tree is built.
class DepthLimitedBuilder : public nlohmann::detail::json_sax_dom_parser<nlohmann::json>
{
public:
    explicit DepthLimitedBuilder(nlohmann::json& tree) : json_sax_dom_parser(tree) {}
    bool start_object(std::size_t length) { return Enter() && json_sax_dom_parser::start_object(length); }
    bool start_array(std::size_t length) { return Enter() && json_sax_dom_parser::start_array(length); }
    bool end_object()
    {
        --m_Depth;
        return json_sax_dom_parser::end_object();
    }
    bool end_array()
    {
        --m_Depth;
        return json_sax_dom_parser::end_array();
    }

private:
    bool Enter() { return ++m_Depth <= kMaxNestingDepth; }

    int m_Depth = 0;
};

} // namespace

bool ParseLevelJson(const std::string& text, nlohmann::json& out, std::string& message)
{
    nlohmann::json value;
    DepthLimitedBuilder builder(value);
    try {
        if (!nlohmann::json::sax_parse(text, &builder, nlohmann::json::input_format_t::json, true, false)) {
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
