// The console log's trim, sticky error count, echo line and text cap.
#include "gameplay/ConsoleLog.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace qel;

// The console log is global state, so each test clears it before and after running; a test then
// never sees entries or error counts left over from another test.
class ConsoleLogTest : public ::testing::Test
{
protected:
    void SetUp() override { ClearConsole(); }
    void TearDown() override { ClearConsole(); }

    // Appends quietly, as far as the test output goes.
    static void Append(int level, const std::string& text, int times = 1)
    {
        ::testing::internal::CaptureStdout();
        // Each ConsoleLog call also echoes a line to stdout (see the echo test), so the echoes are
        // captured and thrown away here to keep the test output quiet.
        for (int i = 0; i < times; ++i) ConsoleLog(level, text);
        ::testing::internal::GetCapturedStdout();
    }
};

TEST_F(ConsoleLogTest, TrimsTheOldestFiveHundredAboveTwoThousand)
{
    for (int i = 0; i < 2000; ++i) Append(kConsoleInfo, std::to_string(i));
    ASSERT_EQ(ConsoleEntries().size(), 2000u);
    // The 2001st entry is still kept; only the next append triggers the trim.
    Append(kConsoleInfo, "2000");
    EXPECT_EQ(ConsoleEntries().size(), 2001u);
    Append(kConsoleInfo, "2001");
    // 2002 entries minus the oldest 500 leaves 1502, so entry "500" is now the oldest.
    ASSERT_EQ(ConsoleEntries().size(), 1502u);
    EXPECT_EQ(ConsoleEntries().front().text, "500");
    EXPECT_EQ(ConsoleEntries().back().text, "2001");
}

TEST_F(ConsoleLogTest, ErrorCountSurvivesTheTrimUntilCleared)
{
    Append(kConsoleError, "boom", 3);
    Append(kConsoleWarning, "careful");
    Append(kConsoleInfo, "filler", 2000);
    // 2004 entries trimmed by 500 have dropped every error and the warning, yet the error count
    // still reports all three errors.
    ASSERT_EQ(ConsoleEntries().front().text, "filler");
    EXPECT_EQ(ConsoleErrorCount(), 3);
    ClearConsole();
    EXPECT_EQ(ConsoleErrorCount(), 0);
    EXPECT_TRUE(ConsoleEntries().empty());
}

TEST_F(ConsoleLogTest, ScriptErrorsAreCountedApartFromOtherErrors)
{
    ::testing::internal::CaptureStdout();
    // A script error is counted in the total error count as well as in its own script error count.
    ConsoleScriptError("Door.lua:3: attempt to call a nil value");
    ::testing::internal::GetCapturedStdout();
    Append(kConsoleError, "Import failed: Box.fbx");
    // The script error entry is stored at error level.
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
    // Each echo is the prefix, the text exactly as given and one newline: format characters are
    // printed literally and embedded newlines are kept.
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
    // Text longer than kConsoleMaxTextBytes is cut to that many bytes and kConsoleCutMarker is
    // added, both in the stored entry and in the echo.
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
    // Each two-byte character after the leading "a" starts at an odd byte offset. The expected
    // body of one byte under the cap means that a character which would cross the cap is dropped
    // whole.
    Append(kConsoleInfo, text);
    const std::string& stored = ConsoleEntries().back().text;
    const std::string body = stored.substr(0, stored.size() - std::string(kConsoleCutMarker).size());
    EXPECT_EQ(body.size(), kConsoleMaxTextBytes - 1);
    EXPECT_EQ(body.back(), '\xA9');
}

} // namespace
