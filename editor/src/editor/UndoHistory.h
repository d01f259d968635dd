// The editor's undo history: the baseline text (the level as last
// recorded), the undo and redo steps, each kept as its difference from the
// step nearer to the baseline, and a generation that counts every change of
// the baseline. Only its functions change it, so the steps always decode
// against the baseline and the history never outgrows its limits.
#pragma once

#include "editor/SnapshotDelta.h"

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace qel {

class UndoHistory
{
public:
    // The history keeps at most this many steps, and drops its oldest steps
    // while they hold more bytes than the budget (the newest step always stays).
    static constexpr std::size_t kMaxSteps = 100;
    static constexpr std::size_t kMaxBytes = 48u << 20;

    // No steps; text becomes the baseline.
    void Reset(std::string text);
    // A print of the level: a step when it differs from the baseline (true),
    // the redo steps then gone. A print whose printer version already matched
    // the baseline's generation is not compared again.
    bool Record(const std::string& current, std::uint64_t printVersion);
    // The newest undo (redo) step becomes the baseline, the old baseline a
    // step of the other stack; false when there is none.
    bool Undo();
    bool Redo();
    // Makes text the baseline without a step of its own: the newest step of
    // each stack is described anew against it.
    void ReplaceBaseline(std::string text);

    const std::string& Baseline() const { return m_Baseline; }
    const std::vector<SnapshotDelta>& UndoSteps() const { return m_Undo; }
    const std::vector<SnapshotDelta>& RedoSteps() const { return m_Redo; }
    std::uint64_t Generation() const { return m_Generation; }

private:
    // Moves the newest step of `from` into the baseline, which goes onto `to`.
    void Step(std::vector<SnapshotDelta>& from, std::vector<SnapshotDelta>& to);
    void Trim();

    std::string m_Baseline;
    std::vector<SnapshotDelta> m_Undo;
    std::vector<SnapshotDelta> m_Redo;
    std::uint64_t m_Generation = 0;
    // The printer's version and the generation when its text last equalled
    // the baseline: while both stand, it still does.
    std::uint64_t m_MatchedPrintVersion = 0;
    std::uint64_t m_MatchedGeneration = std::numeric_limits<std::uint64_t>::max();
};

} // namespace qel
