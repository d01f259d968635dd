// Parsing and printing the text of the level files (scene and prefab):
// strict JSON with a nesting limit on the way in, two-space pretty printing
// that never fails on the way out.
#pragma once

#include <nlohmann/json.hpp>

#include <string>

namespace qel {

// Strict parse (one value, whitespace around it, no comments, a UTF-8 BOM
// allowed). Documents nested deeper than a generous limit are refused,
// since copying and printing values recurse per level. On failure returns
// false and sets message to the reason.
bool ParseLevelJson(const std::string& text, nlohmann::json& out, std::string& message);

// Two-space indent, sorted members, UTF-8 unescaped; bytes that are not
// valid UTF-8 print as U+FFFD instead of failing.
std::string PrintLevelJson(const nlohmann::json& value);

} // namespace qel
