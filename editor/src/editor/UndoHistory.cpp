// The undo history's steps, trimming and baseline changes.
#include "editor/UndoHistory.h"

#include <cstddef>
#include <utility>

namespace qel {

void UndoHistory::Reset(std::string text)
{
    m_Undo.clear();
    m_Redo.clear();
    m_Baseline = std::move(text);
    ++m_Generation;
}

bool UndoHistory::Record(const std::string& current, std::uint64_t printVersion)
{
    // When the printer's version and the generation are both unchanged since the last match, the
    // text still equals the baseline and the string compare is skipped.
    const bool known = printVersion == m_MatchedPrintVersion && m_Generation == m_MatchedGeneration;
    const bool changed = !known && current != m_Baseline;
    if (changed) {
        // The old baseline is stored as a delta against the new one, the step next to it.
        m_Undo.push_back(EncodeSnapshot(m_Baseline, current));
        // At 100 steps, the 101st pushes out the oldest.
        if (m_Undo.size() > kMaxSteps) m_Undo.erase(m_Undo.begin());
        m_Redo.clear();
        m_Baseline = current;
        ++m_Generation;
        Trim();
    }
    m_MatchedPrintVersion = printVersion;
    m_MatchedGeneration = m_Generation;
    return changed;
}

void UndoHistory::Trim()
{
    std::size_t bytes = 0;
    for (const SnapshotDelta& step : m_Undo) bytes += step.Bytes();
    std::size_t dropped = 0;
    while (bytes > kMaxBytes && m_Undo.size() - dropped > 1) bytes -= m_Undo[dropped++].Bytes();
    m_Undo.erase(m_Undo.begin(), m_Undo.begin() + static_cast<std::ptrdiff_t>(dropped));
}

bool UndoHistory::Undo()
{
    if (m_Undo.empty()) return false;
    Step(m_Undo, m_Redo);
    return true;
}

bool UndoHistory::Redo()
{
    if (m_Redo.empty()) return false;
    Step(m_Redo, m_Undo);
    return true;
}

void UndoHistory::Step(std::vector<SnapshotDelta>& from, std::vector<SnapshotDelta>& to)
{
    // The step is decoded before the pop because it only decodes against the current baseline.
    std::string next = DecodeSnapshot(from.back(), m_Baseline);
    from.pop_back();
    to.push_back(EncodeSnapshot(m_Baseline, next));
    m_Baseline = std::move(next);
    ++m_Generation;
}

void UndoHistory::ReplaceBaseline(std::string text)
{
    if (text == m_Baseline) return;
    for (std::vector<SnapshotDelta>* stack : {&m_Undo, &m_Redo}) {
        if (stack->empty()) continue;
        // Only the newest step of each stack is encoded against the baseline. Older steps are
        // encoded against their neighbours, so they stay valid unchanged.
        stack->back() = EncodeSnapshot(DecodeSnapshot(stack->back(), m_Baseline), text);
    }
    m_Baseline = std::move(text);
    ++m_Generation;
}

} // namespace qel
