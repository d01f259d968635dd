// The Console panel: the log of Qel.Log, print and script errors, kept
// scrolled to its end. Owns whether it is open, when it comes forward (a
// rise in the error count, an import's report) and how far it was shown.
#pragma once

#include <cstddef>
#include <string>

namespace qel {

class ConsolePanel
{
public:
    void DrawConsole();
    // The tab's label with the error count; a count that rose since the
    // last frame brings the panel forward.
    std::string TakeErrorCount();

    bool showConsole = true;
    bool focusConsole = false;
    // The script error count the last frame showed.
    int consoleErrorsShown = 0;

private:
    // Entries shown when the panel last scrolled to the end.
    std::size_t m_ShownCount = 0;
};

} // namespace qel
