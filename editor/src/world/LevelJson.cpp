// Strict, depth-limited parsing and non-throwing printing of level files.
#include "world/LevelJson.h"

#include "core/Log.h"

#include <string_view>

namespace qel {

namespace {

// Level files nest about five deep; this leaves ample room for hand edits.
constexpr int kMaxNestingDepth = 512;

// Deepest nesting of arrays and objects, brackets inside strings ignored.
// Exact for valid JSON; for invalid text the parser reports the error.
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

} // namespace

bool ParseLevelJson(const std::string& text, nlohmann::json& out, std::string& message)
{
    if (NestingDepth(text) > kMaxNestingDepth) {
        message = Format("nesting deeper than {} levels", kMaxNestingDepth);
        return false;
    }
    try {
        out = nlohmann::json::parse(text, nullptr, true, false);
    } catch (const nlohmann::json::exception& e) {
        message = e.what();
        return false;
    }
    return true;
}

std::string PrintLevelJson(const nlohmann::json& value)
{
    return value.dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
}

} // namespace qel
