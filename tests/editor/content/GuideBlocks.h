// The fenced code blocks of the scripting guide, for the tests that compile
// and run its examples.
#pragma once

#include "core/Assets.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qel::test {

inline std::string ScriptingGuide()
{
    const char* text = GetEmbeddedAsset("docs/SCRIPTING.md");
    return text != nullptr ? text : "";
}

// The blocks whose fence names the language, in order.
inline std::vector<std::string> FencedBlocks(const std::string& markdown, const std::string& language)
{
    std::vector<std::string> blocks;
    const std::string open = "```" + language + "\n";
    for (std::size_t at = markdown.find(open); at != std::string::npos; at = markdown.find(open, at)) {
        const std::size_t begin = at + open.size();
        const std::size_t end = markdown.find("\n```", begin - 1);
        if (end == std::string::npos) break;
        blocks.push_back(markdown.substr(begin, end + 1 - begin));
        at = end + 4;
    }
    return blocks;
}

// The guide's Lua block that holds `needle`.
inline std::string GuideBlock(const std::string& needle)
{
    for (const std::string& block : FencedBlocks(ScriptingGuide(), "lua"))
        if (block.find(needle) != std::string::npos) return block;
    ADD_FAILURE() << "no guide block with " << needle;
    return "";
}

} // namespace qel::test
