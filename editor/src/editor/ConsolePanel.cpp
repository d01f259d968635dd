// The Console panel: the log of Qel.Log, print and script errors in their
// colours, kept scrolled to its end, and the tab's error count.
#include "editor/ConsolePanel.h"

#include "editor/EditorText.h"
#include "editor/EditorWidgets.h"
#include "gameplay/ConsoleLog.h"

#include <imgui.h>

#include <vector>

namespace qel {

namespace {

const ImVec4 kConsoleErrorColor{1.0f, 0.45f, 0.4f, 1.0f};
const ImVec4 kConsoleWarningColor{1.0f, 0.8f, 0.35f, 1.0f};
const ImVec4 kConsoleInfoColor{0.85f, 0.9f, 0.86f, 1.0f};

} // namespace

// ---- The panel -------------------------------------------------------------------

void ConsolePanel::DrawConsole()
{
    if (ImGui::Button("Clear")) ClearConsole();
    ImGui::SameLine();
    editor::HintText("Qel.Log() / print() output and script errors appear here.");
    ImGui::Separator();
    if (ImGui::BeginChild("##log", ImVec2(0.0f, 0.0f), false, ImGuiWindowFlags_HorizontalScrollbar)) {
        const std::vector<ConsoleEntry>& entries = ConsoleEntries();
        for (const ConsoleEntry& entry : entries) {
            const ImVec4& colour = entry.level == kConsoleError     ? kConsoleErrorColor
                                   : entry.level == kConsoleWarning ? kConsoleWarningColor
                                                                    : kConsoleInfoColor;
            ImGui::PushStyleColor(ImGuiCol_Text, colour);
            ImGui::TextWrapped("%s", entry.text.c_str());
            ImGui::PopStyleColor();
        }
        // Only while shown, so entries that came in meanwhile are scrolled to.
        if (entries.size() != m_ShownCount) {
            ImGui::SetScrollHereY(1.0f);
            m_ShownCount = entries.size();
        }
    }
    ImGui::EndChild();
}

std::string ConsolePanel::TakeErrorCount()
{
    const int scriptErrors = ConsoleErrorCount();
    if (scriptErrors > consoleErrorsShown) focusConsole = true;
    consoleErrorsShown = scriptErrors;
    return ConsoleTitle(scriptErrors);
}

} // namespace qel
