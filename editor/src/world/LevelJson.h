// Parsing and printing the text of the level files (scene and prefab):
// strict JSON with a nesting limit on the way in, two-space pretty printing
// that never fails on the way out.
#pragma once

#include <nlohmann/json.hpp>

#include <functional>
#include <string>

namespace qel {

// Takes the elements of an array member of the root object one by one as
// they are read, so a long list never stands in memory as a whole tree.
struct LevelArrayReader
{
    const char* member;
    // The array opens; again for a repeated member, which replaces the first.
    std::function<void()> begin;
    // One element, complete.
    std::function<void(nlohmann::json& element)> element;
};

// Strict parse (one value, whitespace around it, no comments, a UTF-8 BOM
// allowed). Documents nested deeper than a generous limit are refused,
// since copying and printing values recurse per level. On failure returns
// false and sets message to the reason. With a reader, out holds an empty
// array under a member whose elements went to the reader.
bool ParseLevelJson(const std::string& text, nlohmann::json& out, std::string& message,
                    const LevelArrayReader* reader = nullptr);

// Two-space indent, sorted members, UTF-8 unescaped; bytes that are not
// valid UTF-8 print as U+FFFD instead of failing.
std::string PrintLevelJson(const nlohmann::json& value);

} // namespace qel
