// When the level's recovery copy is written and what became of the last
// write: the copier with the schedule it keeps (at most one copy per copy
// gap, a failed write tried again), whether this editor holds a copy, and
// the notice a failure leaves until a write succeeds. The editor tells it
// the level's state; only its functions change the schedule.
#pragma once

#include "editor/RecoveryCopier.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace qel {

class RecoveryKeeper
{
public:
    // What the schedule looks at of the level being edited.
    struct Level
    {
        bool playing = false;
        bool dirty = false;
        bool held = false;  // a field or handle is held
        std::uint64_t generation = 0;  // of the undo baseline
    };

    // Seconds on the copy's clock: steady time unless a test holds its own.
    double Now() const;
    void SetClock(std::function<double()> clock) { m_Clock = std::move(clock); }
    // Input came: a held field or handle may show a value not yet copied.
    void NoteInput() { m_LiveChangeUnchecked = true; }
    // True once when a held value is due to be looked at (then not before the next gap).
    bool TakeLiveCheck(const Level& level, double now);
    // No live value to copy: looked at again one gap later.
    void PostponeLiveCheck(double now);
    // The copy holds a live value, ahead of the undo steps.
    bool CopyIsLive() const { return m_CopyIsLive; }
    // When the changes not yet copied fall due (kWaitForEvents when none
    // wait), and the seconds until then (or until a held value is looked at).
    double DueTime(const Level& level) const;
    double DueIn(const Level& level) const;
    // Hands text to the copier unless it is the text last handed over;
    // `live`: it holds a held field's value, ahead of the undo steps.
    void Write(const std::string& text, double now, const Level& level, const std::string& projectFolder,
               const std::string& scenePath, const LevelFileStamp& stamp, bool live);
    // Says a failed write once and plans its retry; a success ends the notice.
    void NoteOutcome(const std::string& projectFolder);
    // No unsaved changes: the copy goes, and any notice with it.
    void Drop();
    // A killed editor's copy becomes this editor's own.
    void Adopt(std::unique_ptr<RecoveryClaim> claim, const std::string& projectFolder);
    // A normal end: the copy goes and the copier finishes.
    void End();
    // What the status bar says of failed writes; empty while none failed.
    const std::string& FailureText() const { return m_FailureText; }
    // The copier's state, for tests.
    void Wait() { m_Copier.Wait(); }
    std::uint64_t Writes() const { return m_Copier.Writes(); }
    std::filesystem::path CopyPath() const { return m_Copier.CopyPath(); }

private:
    bool LiveChangeUnchecked(const Level& level) const
    {
        return !level.playing && m_LiveChangeUnchecked && level.held;
    }

    RecoveryCopier m_Copier;
    bool m_Kept = false;         // the copier holds a copy of this level
    double m_NextCopyTime = 0.0;  // on the copy's clock
    std::size_t m_CopiedTextHash = 0;  // of the text last handed to the copier
    std::uint64_t m_CopiedGeneration = 0;
    bool m_LiveChangeUnchecked = false;
    bool m_CopyIsLive = false;
    // The last write failed: tried again at m_NextCopyTime.
    bool m_Failed = false;
    std::uint64_t m_FailuresSeen = 0;
    std::string m_FailureText;
    std::function<double()> m_Clock;
};

} // namespace qel
