// The console log's trim, sticky error count, echo line, text cap and the
// joined text of a script's log call.
#include "gameplay/ConsoleLog.h"

#include <gtest/gtest.h>
#include <lua.hpp>

#include <memory>
#include <string>

namespace {

using namespace qel;

class ConsoleLogTest : public ::testing::Test
{
protected:
    void SetUp() override { ClearConsole(); }
    void TearDown() override { ClearConsole(); }

    // Appends quietly, as far as the test output goes.
    static void Append(int level, const std::string& text, int times = 1)
    {
        ::testing::internal::CaptureStdout();
        for (int i = 0; i < times; ++i) ConsoleLog(level, text);
        ::testing::internal::GetCapturedStdout();
    }
};

TEST_F(ConsoleLogTest, TrimsTheOldestFiveHundredAboveTwoThousand)
{
    for (int i = 0; i < 2000; ++i) Append(kConsoleInfo, std::to_string(i));
    ASSERT_EQ(ConsoleEntries().size(), 2000u);
    Append(kConsoleInfo, "2000");
    EXPECT_EQ(ConsoleEntries().size(), 2001u);
    Append(kConsoleInfo, "2001");
    ASSERT_EQ(ConsoleEntries().size(), 1502u);
    EXPECT_EQ(ConsoleEntries().front().text, "500");
    EXPECT_EQ(ConsoleEntries().back().text, "2001");
}

TEST_F(ConsoleLogTest, ErrorCountSurvivesTheTrimUntilCleared)
{
    Append(kConsoleError, "boom", 3);
    Append(kConsoleWarning, "careful");
    Append(kConsoleInfo, "filler", 2000);
    ASSERT_EQ(ConsoleEntries().front().text, "filler");
    EXPECT_EQ(ConsoleErrorCount(), 3);
    ClearConsole();
    EXPECT_EQ(ConsoleErrorCount(), 0);
    EXPECT_TRUE(ConsoleEntries().empty());
}

TEST_F(ConsoleLogTest, ScriptErrorsAreCountedApartFromOtherErrors)
{
    ::testing::internal::CaptureStdout();
    ConsoleScriptError("Door.lua:3: attempt to call a nil value");
    ::testing::internal::GetCapturedStdout();
    Append(kConsoleError, "Import failed: Box.fbx");
    ASSERT_EQ(ConsoleEntries().front().level, kConsoleError);
    EXPECT_EQ(ConsoleErrorCount(), 2);
    EXPECT_EQ(ConsoleScriptErrorCount(), 1);
    ClearConsole();
    EXPECT_EQ(ConsoleScriptErrorCount(), 0);
}

TEST_F(ConsoleLogTest, EchoesOneLinePerEntryWithTheTextUnchanged)
{
    struct Case
    {
        int level;
        std::string text;
        std::string line;
    };
    const Case cases[] = {
        {kConsoleInfo, "x", "[Qel] [script] x\n"},
        {kConsoleWarning, "braces {} and %s stay", "[Qel] [script] braces {} and %s stay\n"},
        {kConsoleError, "err\nstack traceback:", "[Qel] [script] err\nstack traceback:\n"},
        {kConsoleInfo, "", "[Qel] [script] \n"},
    };
    for (const Case& c : cases) {
        ::testing::internal::CaptureStdout();
        ConsoleLog(c.level, c.text);
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), c.line);
        EXPECT_EQ(ConsoleEntries().back().text, c.text);
        EXPECT_EQ(ConsoleEntries().back().level, c.level);
    }
}

TEST_F(ConsoleLogTest, HugeTextIsCutAndMarkedInTheEntryAndTheEcho)
{
    const std::string huge(kConsoleMaxTextBytes * 4, 'a');
    ::testing::internal::CaptureStdout();
    ConsoleLog(kConsoleInfo, huge);
    const std::string echoed = ::testing::internal::GetCapturedStdout();
    const std::string expected = std::string(kConsoleMaxTextBytes, 'a') + kConsoleCutMarker;
    EXPECT_EQ(ConsoleEntries().back().text, expected);
    EXPECT_EQ(echoed, "[Qel] [script] " + expected + "\n");

    // A text exactly at the cap stays whole.
    Append(kConsoleInfo, std::string(kConsoleMaxTextBytes, 'b'));
    EXPECT_EQ(ConsoleEntries().back().text.size(), kConsoleMaxTextBytes);
}

TEST_F(ConsoleLogTest, CutNeverSplitsAUtf8Character)
{
    // Two-byte characters after one ASCII byte put a sequence across the cap.
    std::string text = "a";
    while (text.size() < kConsoleMaxTextBytes + 10) text += "\xC3\xA9";
    Append(kConsoleInfo, text);
    const std::string& stored = ConsoleEntries().back().text;
    const std::string body = stored.substr(0, stored.size() - std::string(kConsoleCutMarker).size());
    EXPECT_EQ(body.size(), kConsoleMaxTextBytes - 1);
    EXPECT_EQ(body.back(), '\xA9');
}

struct LuaCloser
{
    void operator()(lua_State* L) const { lua_close(L); }
};

// Runs chunk, whose "log" calls store JoinLogArgs's text in `joined`.
std::string JoinedBy(const char* chunk)
{
    std::unique_ptr<lua_State, LuaCloser> L(luaL_newstate());
    luaL_openlibs(L.get());
    static std::string joined;
    lua_pushcfunction(L.get(), [](lua_State* s) -> int {
        joined = JoinLogArgs(s);
        return 0;
    });
    lua_setglobal(L.get(), "log");
    joined = "<not called>";
    EXPECT_EQ(luaL_dostring(L.get(), chunk), LUA_OK) << lua_tostring(L.get(), -1);
    return joined;
}

TEST(JoinLogArgs, PrintableFormsJoinedByTwoSpaces)
{
    EXPECT_EQ(JoinedBy("log('a', 1, nil, true)"), "a  1  nil  true");
    EXPECT_EQ(JoinedBy("log()"), "");
    EXPECT_EQ(JoinedBy("log(1.5, 'x')"), "1.5  x");
    EXPECT_EQ(JoinedBy("log(setmetatable({}, {__tostring = function() return 'T' end}))"), "T");
}

// Huge arguments are joined only as far as the console keeps them, and the
// entry comes out exactly as capping the whole text would make it.
TEST(JoinLogArgs, StopsAtTheCapAndConvertsNoFurtherArgument)
{
    const std::string big = JoinedBy("local s = string.rep('\\u{20AC}', 4000000) log(s, s, s, s)");
    EXPECT_LE(big.size(), kConsoleMaxTextBytes + 1);
    std::string whole;
    for (std::size_t i = 0; i < kConsoleMaxTextBytes; ++i) whole += "\xE2\x82\xAC";
    EXPECT_EQ(CappedText(big), CappedText(whole));

    EXPECT_EQ(JoinedBy("log(string.rep('x', 20000), setmetatable({}, {__tostring = function() error('converted') end}))")
                  .size(),
              kConsoleMaxTextBytes + 1);
    EXPECT_EQ(JoinedBy("log(string.rep('x', 16383), 'abc')"), std::string(16383, 'x') + "  ");
}

} // namespace
