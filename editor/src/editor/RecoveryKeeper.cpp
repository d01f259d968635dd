// The recovery copy's schedule and its failures.
#include "editor/RecoveryKeeper.h"

#include "world/ProjectFiles.h"
#include "core/EventWait.h"
#include "gameplay/ConsoleLog.h"

#include <algorithm>
#include <chrono>
#include <utility>

namespace qel {

namespace {

// A change reaches the copier at most this long after the copy before it,
// so a copy is never more than this plus one write behind the level.
constexpr double kRecoveryCopyGap = 2.0;  // seconds
// A copy the disk refused is tried again this often until one is written.
constexpr double kRecoveryRetrySeconds = 5.0;

double SteadySeconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

} // namespace

double RecoveryKeeper::Now() const { return m_Clock ? m_Clock() : SteadySeconds(); }

bool RecoveryKeeper::TakeLiveCheck(const Level& level, double now)
{
    if (!LiveChangeUnchecked(level) || now < m_NextCopyTime) return false;
    m_LiveChangeUnchecked = false;
    return true;
}

void RecoveryKeeper::PostponeLiveCheck(double now) { m_NextCopyTime = now + kRecoveryCopyGap; }

double RecoveryKeeper::DueTime(const Level& level) const
{
    // A live value let go without a step (Esc in its field) leaves the copy ahead.
    const bool behind = m_CopiedGeneration != level.generation || m_Failed || (m_CopyIsLive && !level.held);
    if (level.playing || !level.dirty || !behind) return kWaitForEvents;
    // The first change after a copy went is copied at once.
    return m_Kept || m_Failed ? m_NextCopyTime : 0.0;
}

double RecoveryKeeper::DueIn(const Level& level) const
{
    const double due = std::min(DueTime(level), LiveChangeUnchecked(level) ? m_NextCopyTime : kWaitForEvents);
    if (due == kWaitForEvents) return kWaitForEvents;
    return std::max(0.0, due - Now());
}

void RecoveryKeeper::Write(const std::string& text, double now, const Level& level, const std::string& projectFolder,
                           const std::string& scenePath, const LevelFileStamp& stamp, bool live)
{
    m_CopiedGeneration = level.generation;
    m_CopyIsLive = live;
    m_NextCopyTime = now + kRecoveryCopyGap;
    const std::size_t hash = std::hash<std::string>()(text);
    // A field's live value becomes its undo step on release: the same text again.
    if (m_Kept && !m_Failed && hash == m_CopiedTextHash) return;
    RecoveryRecord record;
    if (!scenePath.empty()) record.level = CanonicalPath(std::filesystem::u8path(scenePath)).u8string();
    record.levelFile = stamp;
    m_Copier.Write(projectFolder, std::move(record), text);
    m_CopiedTextHash = hash;
    m_Kept = true;
    m_Failed = false;
}

void RecoveryKeeper::NoteOutcome(const std::string& projectFolder)
{
    const RecoveryCopier::Failures failures = m_Copier.WriteFailures();
    if (failures.reason.empty()) {
        m_FailureText.clear();
        return;
    }
    if (failures.count == m_FailuresSeen) return;
    m_FailuresSeen = failures.count;
    m_Failed = true;
    m_NextCopyTime = Now() + kRecoveryRetrySeconds;
    if (!m_FailureText.empty()) return;
    m_FailureText = "The recovery copy could not be written in " + projectFolder + ": " + failures.reason +
                    ". It is tried again every " + std::to_string(static_cast<int>(kRecoveryRetrySeconds)) + " s.";
    ConsoleLog(kConsoleWarning, m_FailureText);
}

void RecoveryKeeper::Drop()
{
    if (m_Kept) m_Copier.Remove();
    m_Kept = false;
    m_Failed = false;
    m_FailureText.clear();
}

void RecoveryKeeper::Adopt(std::unique_ptr<RecoveryClaim> claim, const std::string& projectFolder)
{
    m_Copier.Adopt(std::move(claim), projectFolder);
    m_Kept = true;
}

void RecoveryKeeper::End()
{
    m_Copier.Remove();
    m_Copier.Wait();
    m_Kept = false;
}

} // namespace qel
