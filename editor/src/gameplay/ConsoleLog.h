// The console log: the one in-memory list of script output, script errors and
// editor notices that the Console window shows, with its sticky error count.
// Every entry is also echoed as one line on standard output.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace qel {

// Values of ConsoleEntry::level.
enum ConsoleLevel : int { kConsoleInfo = 0, kConsoleWarning = 1, kConsoleError = 2 };

struct ConsoleEntry
{
    int level = kConsoleInfo;
    std::string text;   // UTF-8, may hold line breaks
    float time = 0.0f;  // glfwGetTime when appended
};

// Before an append, a log holding more than kConsoleTrimAbove entries loses
// its oldest kConsoleTrimCount.
constexpr std::size_t kConsoleTrimAbove = 2000;
constexpr std::size_t kConsoleTrimCount = 500;
// Longer texts are cut to this many bytes and marked, so a script printing
// huge strings every frame cannot grow the log without bound.
constexpr std::size_t kConsoleMaxTextBytes = 16 * 1024;
constexpr const char* kConsoleCutMarker = " [...]";

// The text cut to kConsoleMaxTextBytes without splitting a UTF-8 sequence
// and marked with kConsoleCutMarker; shorter texts unchanged. Every script
// text the engine keeps is held to the same cap.
std::string CappedText(std::string_view text);

// Oldest first.
extern std::vector<ConsoleEntry> g_Console;
// Level-2 entries since the last ClearConsole; trimming does not lower it.
extern int g_ConsoleErrors;
// Those of them that scripts caused (ConsoleScriptError), counted the same way.
extern int g_ConsoleScriptErrors;

// Appends an entry and prints "[Qel] [script] <text>" on standard output.
void ConsoleLog(int level, const std::string& text);
// A level-2 entry that a script caused (a load, call or spawn failure, or a
// level it asked for), so the editor can say what kind of errors it shows.
void ConsoleScriptError(const std::string& text);
const std::vector<ConsoleEntry>& ConsoleEntries();
// Empties the log and resets the error count.
void ClearConsole();
int ConsoleErrorCount();
int ConsoleScriptErrorCount();

} // namespace qel
