// The console log's entries, trim, error count and standard-output echo.
#include "gameplay/ConsoleLog.h"

#include "core/Log.h"

#include <GLFW/glfw3.h>

namespace qel {

std::vector<ConsoleEntry> g_Console;
int g_ConsoleErrors = 0;
int g_ConsoleScriptErrors = 0;

std::string CappedText(std::string_view text)
{
    if (text.size() <= kConsoleMaxTextBytes) return std::string(text);
    std::size_t end = kConsoleMaxTextBytes;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    std::string capped(text.substr(0, end));
    return capped += kConsoleCutMarker;
}

void ConsoleLog(int level, const std::string& text)
{
    if (g_Console.size() > kConsoleTrimAbove)
        g_Console.erase(g_Console.begin(), g_Console.begin() + static_cast<std::ptrdiff_t>(kConsoleTrimCount));
    g_Console.push_back({level, CappedText(text), static_cast<float>(glfwGetTime())});
    if (level == kConsoleError) ++g_ConsoleErrors;
    // The text is an argument, so braces and percent signs in it stay as they are.
    LogInfo("[script] {}", g_Console.back().text);
}

void ConsoleScriptError(const std::string& text)
{
    ++g_ConsoleScriptErrors;
    ConsoleLog(kConsoleError, text);
}

const std::vector<ConsoleEntry>& ConsoleEntries()
{
    return g_Console;
}

void ClearConsole()
{
    g_Console.clear();
    g_ConsoleErrors = 0;
    g_ConsoleScriptErrors = 0;
}

int ConsoleErrorCount()
{
    return g_ConsoleErrors;
}

int ConsoleScriptErrorCount()
{
    return g_ConsoleScriptErrors;
}

} // namespace qel
