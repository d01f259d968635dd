// The script properties reader: the readable defaults of a script's
// Properties, its error texts, its guards against scripts that loop, fail
// or eat memory, and the per-file cache.
#include "scripting/ScriptPropertiesReader.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

namespace qel::test {
namespace {

// Each test gets its own TempDir, and Write gives every script a new file name, so the reader's
// per-file cache never returns an earlier script's result for a later one.
class ScriptPropertiesReaderTest : public ::testing::Test
{
protected:
    // Writes a script file with a name of its own; returns its full path.
    std::string Write(const std::string& text)
    {
        // The counter is raised before use, so the names run Script1.lua, Script2.lua and so on,
        // and none repeats within a test.
        const std::filesystem::path path = dir / ("Script" + std::to_string(++m_Count) + ".lua");
        WriteFile(path, text);
        return path.string();
    }

    TempDir dir;

private:
    // Starts at zero for each test, because gtest builds a new fixture per test.
    int m_Count = 0;
};

TEST_F(ScriptPropertiesReaderTest, ReadableDefaultsInNameOrder)
{
    // fn is a function, [1] has a number key, and pair has only two entries; none of them is among
    // the names expected, so only eight of the eleven entries are read.
    const ScriptInfo& info = ReadScriptProperties(Write(R"(
        local S = {}
        S.Properties = {
            speed = 2.0, loop = true, message = "Hello", offset = {0, 1, 0}, glowColor = {1, 0.5, 0},
            pair = {1, 2}, nested = {{1}, {2}, {3}}, fn = function() end, [1] = 5, count = 3,
            mixed = {1, "x", 2},
        }
        return S
    )"));
    ASSERT_TRUE(info.ok) << info.error;
    EXPECT_EQ(info.error, "");
    std::vector<std::string> names;
    for (const auto& [name, value] : info.properties) names.push_back(name);
    // The expected order is sorted by name, not the order written: count comes first although it
    // is written near the end, and speed comes last although it is written first.
    EXPECT_EQ(names, (std::vector<std::string>{"count", "glowColor", "loop", "message", "mixed", "nested", "offset",
                                               "speed"}));
    const auto& p = info.properties;
    // The indices follow the sorted names: 0 is count, 1 glowColor, 2 loop, 3 message, 4 mixed, 5
    // nested, 6 offset and 7 speed.
    EXPECT_EQ(p[0].second.type, kPropNumber);
    EXPECT_EQ(p[0].second.number, 3.0);
    EXPECT_EQ(p[1].second.type, kPropColor);
    EXPECT_EQ(p[1].second.color, glm::vec3(1, 0.5f, 0));
    EXPECT_EQ(p[2].second.type, kPropBoolean);
    EXPECT_TRUE(p[2].second.boolean);
    EXPECT_EQ(p[3].second.type, kPropString);
    EXPECT_EQ(p[3].second.text, "Hello");
    // Three entries make a colour; what is not a number reads as 0.
    EXPECT_EQ(p[4].second.color, glm::vec3(1, 0, 2));
    // nested has three entries, but each is a table, so every component reads as 0.
    EXPECT_EQ(p[5].second.color, glm::vec3(0));
    EXPECT_EQ(p[6].second.color, glm::vec3(0, 1, 0));
    EXPECT_EQ(p[7].second.number, 2.0);
}

TEST_F(ScriptPropertiesReaderTest, TablesWithoutPropertiesAreFine)
{
    // The three cases are an empty table, a Properties that is a number, and a Properties with
    // only array entries and no named ones.
    for (const char* text : {"return {}", "return { Properties = 5 }", "return { Properties = { {1, 2} } }"}) {
        const ScriptInfo& info = ReadScriptProperties(Write(text));
        // A missing or unusable Properties is not a failure; the script simply has no properties.
        EXPECT_TRUE(info.ok) << text;
        EXPECT_TRUE(info.properties.empty()) << text;
    }
}

TEST_F(ScriptPropertiesReaderTest, FailuresAndTheirTexts)
{
    // The reader's own text, expected whole, when the chunk ran but gave back no table.
    const std::string kNoTable = "The script must end with 'return <YourTable>'";
    struct Case
    {
        const char* name;
        std::string text;
        bool atPath;           // Lua's message, which starts with the file name
        std::string expected;  // the whole error, or a part of Lua's message
    };
    // The binary chunk case begins with Lua's precompiled signature and must be refused at load.
    // error({}) raises a value that is not text, and the whole error is then just "error".
    const Case cases[] = {
        {"syntax error", "return {", true, "unexpected symbol near <eof>"},
        {"top-level error", "error('broken on purpose')", true, "broken on purpose"},
        {"the API does not exist here", "Qel.Log('x') return {}", true, "attempt to call a nil value"},
        {"binary chunk", "\x1bLua", false, "attempt to load a binary chunk"},
        {"no table", "return 5", false, kNoTable},
        {"nothing returned", "local x = 1", false, kNoTable},
        {"error value that is no text", "error({})", false, "error"},
    };
    for (const Case& c : cases) {
        const std::string path = Write(c.text);
        const ScriptInfo& info = ReadScriptProperties(path);
        EXPECT_FALSE(info.ok) << c.name;
        EXPECT_TRUE(info.properties.empty()) << c.name;
        // However the script fails, the report is the message alone, without a traceback.
        EXPECT_EQ(info.error.find("stack traceback"), std::string::npos) << c.name;
        if (c.atPath) {
            // rfind at position 0 is a starts-with test: Lua's message must begin with the path
            // and a colon.
            EXPECT_EQ(info.error.rfind(path + ":", 0), 0u) << c.name << ": " << info.error;
            EXPECT_NE(info.error.find(c.expected), std::string::npos) << c.name << ": " << info.error;
        } else if (c.expected == kNoTable || c.expected == "error") {
            EXPECT_EQ(info.error, c.expected) << c.name;
        } else {
            EXPECT_NE(info.error.find(c.expected), std::string::npos) << c.name << ": " << info.error;
        }
    }
}

TEST_F(ScriptPropertiesReaderTest, MissingFileAndFolders)
{
    const std::string missing = (dir / "Gone.lua").string();
    // The not-found text ends with the path exactly as it was given.
    EXPECT_EQ(ReadScriptProperties(missing).error, "File not found: " + missing);
    EXPECT_FALSE(ReadScriptProperties(missing).ok);
    // A directory with a script's name exists but is no file, and reading it must still fail.
    std::filesystem::create_directories(dir / "Folder.lua");
    EXPECT_FALSE(ReadScriptProperties((dir / "Folder.lua").string()).ok);
}

TEST_F(ScriptPropertiesReaderTest, ScriptsThatLoopOrEatMemoryAreStopped)
{
    // The cases cover loops in the top level and in the metamethods the reader triggers when it
    // looks up Properties or takes a length, a loop its own pcall cannot swallow, a table of
    // ever-new strings, a pattern that backtracks, and table.move over 2^40 slots.
    const std::pair<const char*, std::string> cases[] = {
        {"endless top level", "while true do end"},
        {"endless __index on the result", "return setmetatable({}, {__index = function() while true do end end})"},
        {"endless __len in Properties", "return { Properties = { c = setmetatable({}, {__len = function() "
                                        "while true do end end}) } }"},
        {"endless loop caught by its own pcall", "while true do pcall(function() while true do end end) end"},
        {"memory bomb", "local t = {} for i = 1, 1e9 do t[i] = string.rep('x', 1000) .. i end return {}"},
        {"pattern that backtracks for hours", "string.find(('a'):rep(60), ('.-'):rep(25) .. 'b') return {}"},
        {"table.move over an empty range of 2^40", "table.move({}, 1, 2^40, 1, {}) return {}"},
    };
    for (const auto& [name, text] : cases) {
        const auto start = std::chrono::steady_clock::now();
        const ScriptInfo& info = ReadScriptProperties(Write(text));
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        EXPECT_FALSE(info.ok) << name;
        EXPECT_FALSE(info.error.empty()) << name;
        // A case that reaches 30 seconds was never stopped.
        EXPECT_LT(seconds, 30.0) << name;  // stopped, not finished
    }
}

TEST_F(ScriptPropertiesReaderTest, ErrorsWhileReadingPropertiesAreReported)
{
    // Both errors come from metamethods the reader triggers while it reads the returned table,
    // after the chunk itself has run without error.
    const std::pair<const char*, const char*> cases[] = {
        {"Properties raises", "return setmetatable({}, {__index = function() error('no props') end})"},
        {"__len raises", "return { Properties = { c = setmetatable({}, {__len = function() error('no len') end}) } }"},
    };
    for (const auto& [name, text] : cases) {
        const ScriptInfo& info = ReadScriptProperties(Write(text));
        EXPECT_FALSE(info.ok) << name;
        // Both scripts' messages contain "no ", so this finds the script's own text in the report.
        EXPECT_NE(info.error.find("no "), std::string::npos) << name << ": " << info.error;
    }
}

TEST_F(ScriptPropertiesReaderTest, CacheHoldsUntilTheFileTimeChanges)
{
    // print lets the test count runs: two reads must leave a single "ran" in the capture.
    const std::string path = Write("print('ran') return { Properties = { speed = 1 } }");
    ::testing::internal::CaptureStdout();
    const ScriptInfo* first = &ReadScriptProperties(path);
    const ScriptInfo* second = &ReadScriptProperties(path);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "ran\n");  // run once
    // Both calls return a reference to the same stored ScriptInfo, so the addresses are equal.
    EXPECT_EQ(first, second);
    EXPECT_EQ(first->properties[0].second.number, 1.0);

    // Same stamp, new text: still the cached result.
    const auto stamp = std::filesystem::last_write_time(path);
    WriteFile(path, "return { Properties = { speed = 2 } }");
    // WriteFile moved the stamp; putting it back is what makes the next read ignore the new text.
    std::filesystem::last_write_time(path, stamp);
    EXPECT_EQ(ReadScriptProperties(path).properties[0].second.number, 1.0);

    // A stamp only one second later is enough for the next read to run the new text.
    std::filesystem::last_write_time(path, stamp + std::chrono::seconds(1));
    EXPECT_EQ(ReadScriptProperties(path).properties[0].second.number, 2.0);

    std::filesystem::remove(path);
    // Once the file is gone, the next read gives the not-found error, not the cached result.
    EXPECT_EQ(ReadScriptProperties(path).error, "File not found: " + path);
    WriteFile(path, "return { Properties = { speed = 3 } }");
    // The recreated file gets a stamp unlike any before, so the new text is read.
    std::filesystem::last_write_time(path, stamp + std::chrono::seconds(5));
    EXPECT_EQ(ReadScriptProperties(path).properties[0].second.number, 3.0);
}

} // namespace
} // namespace qel::test
