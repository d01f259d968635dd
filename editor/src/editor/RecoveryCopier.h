// Writes the recovery copy of the level being edited on a thread of its
// own, so a frame only hands over the level's text and never waits for the
// disk. Each write is atomic and synced: a crash during one leaves the
// previous copy whole. A write that fails wakes the frame loop, so the
// editor says why and tries again.
#pragma once

#include "content/RecoveryFile.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace qel {

class RecoveryCopier
{
public:
    RecoveryCopier() = default;
    // Waits for the step in progress; a copy on disk stays.
    ~RecoveryCopier();
    RecoveryCopier(const RecoveryCopier&) = delete;
    RecoveryCopier& operator=(const RecoveryCopier&) = delete;

    // Queues a write of the text as this editor's copy in that project (its
    // copy in another project goes); a write still waiting is replaced.
    // The record's time and process are filled in when it is written.
    void Write(const std::string& projectFolder, RecoveryRecord record, std::string sceneText);
    // Queues the removal of this editor's copy; a write still waiting is dropped.
    void Remove();
    // A killed editor's copy in that project becomes this editor's own.
    void Adopt(std::unique_ptr<RecoveryClaim> claim, const std::string& projectFolder);
    // Waits until every queued step is done.
    void Wait();
    // Copies written so far, and where this editor's copy is (empty when it
    // has none).
    std::uint64_t Writes() const;
    std::filesystem::path CopyPath() const;
    // Writes that failed so far, and why the last write failed (empty once
    // a write succeeded).
    struct Failures
    {
        std::uint64_t count = 0;
        std::string reason;
    };
    Failures WriteFailures() const;

private:
    struct Step
    {
        enum Kind { WriteCopy, RemoveCopy, AdoptCopy } kind;
        std::string projectFolder;
        RecoveryRecord record;
        std::string sceneText;
        std::unique_ptr<RecoveryClaim> claim;
    };
    void Queue(Step step);
    void Run();
    void Do(Step& step);

    mutable std::mutex m_Mutex;
    std::condition_variable m_Changed;
    std::deque<Step> m_Steps;
    bool m_Busy = false;  // a step is being done
    bool m_Stop = false;
    std::uint64_t m_Writes = 0;
    Failures m_Failures;
    // Only the thread touches these two (CopyPath reads under the mutex).
    std::unique_ptr<RecoveryClaim> m_Claim;
    std::string m_ClaimProject;
    std::thread m_Thread;  // started by the first step
};

} // namespace qel
