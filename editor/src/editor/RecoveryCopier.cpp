// The recovery copy's thread: a queue of writes, removals and adoptions,
// done in order, each write replacing any still waiting.
#include "editor/RecoveryCopier.h"

#include "core/EventWait.h"
#include "core/ThreadName.h"
#include "world/AtomicFile.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <system_error>
#include <unistd.h>
#include <utility>

namespace qel {

RecoveryCopier::~RecoveryCopier()
{
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        // m_Stop is set under the mutex so that Run's wait cannot miss it. The step in progress
        // finishes before join returns.
        m_Stop = true;
    }
    m_Changed.notify_all();
    if (m_Thread.joinable()) m_Thread.join();
}

void RecoveryCopier::Write(const std::string& projectFolder, RecoveryRecord record, std::string sceneText)
{
    Queue({Step::WriteCopy, projectFolder, std::move(record), std::move(sceneText), nullptr});
}

void RecoveryCopier::Remove() { Queue({Step::RemoveCopy, {}, {}, {}, nullptr}); }

void RecoveryCopier::Adopt(std::unique_ptr<RecoveryClaim> claim, const std::string& projectFolder)
{
    Queue({Step::AdoptCopy, projectFolder, {}, {}, std::move(claim)});
}

void RecoveryCopier::Queue(Step step)
{
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        // Only the newest text matters, and a removal outdates every write.
        if (step.kind != Step::AdoptCopy)
            m_Steps.erase(std::remove_if(m_Steps.begin(), m_Steps.end(),
                                         [](const Step& s) { return s.kind == Step::WriteCopy; }),
                          m_Steps.end());
        m_Steps.push_back(std::move(step));
        // The thread starts with the first step. The start happens under the mutex, so two callers
        // cannot both start it.
        if (!m_Thread.joinable()) m_Thread = std::thread([this] { Run(); });
    }
    m_Changed.notify_all();
}

void RecoveryCopier::Wait()
{
    std::unique_lock<std::mutex> lock(m_Mutex);
    // m_Busy is part of the test because a step already taken off the queue leaves m_Steps empty
    // while it is still being done.
    m_Changed.wait(lock, [this] { return m_Steps.empty() && !m_Busy; });
}

std::uint64_t RecoveryCopier::Writes() const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_Writes;
}

std::filesystem::path RecoveryCopier::CopyPath() const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_Claim ? m_Claim->Copy() : std::filesystem::path();
}

RecoveryCopier::Failures RecoveryCopier::WriteFailures() const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_Failures;
}

void RecoveryCopier::Run()
{
    NameThisThread("qel-recovery");
    std::unique_lock<std::mutex> lock(m_Mutex);
    for (;;) {
        m_Changed.wait(lock, [this] { return m_Stop || !m_Steps.empty(); });
        // Steps still queued at the end are dropped: the copy stays as it is.
        if (m_Stop) return;
        Step step = std::move(m_Steps.front());
        m_Steps.pop_front();
        // m_Busy is set before unlocking, so Wait cannot return between taking the step and
        // finishing it. The disk work is done without the mutex, so Queue and the getters never
        // wait on the disk.
        m_Busy = true;
        lock.unlock();
        Do(step);
        lock.lock();
        m_Busy = false;
        // This wakes any Wait caller and lets the loop see steps queued meanwhile.
        m_Changed.notify_all();
    }
}

void RecoveryCopier::Do(Step& step)
{
    // The claim changes under the mutex, so CopyPath never reads it torn.
    const auto release = [this] {
        if (!m_Claim) return;
        m_Claim->RemoveFiles();
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Claim.reset();
    };
    if (step.kind == Step::RemoveCopy) {
        release();
        return;
    }
    if (step.kind == Step::AdoptCopy) {
        release();
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Claim = std::move(step.claim);
        m_ClaimProject = step.projectFolder;
        return;
    }
    // A write for a different project first removes this editor's copy in the old project.
    if (m_ClaimProject != step.projectFolder) release();
    int error = 0;
    if (!m_Claim) {
        std::unique_ptr<RecoveryClaim> claim = ClaimRecoveryCopy(step.projectFolder);
        // errno is read at once so the lock below cannot change it. When no claim is made,
        // `written` stays false and the write counts as a failure with that reason.
        error = errno;
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Claim = std::move(claim);
        m_ClaimProject = step.projectFolder;
    }
    bool written = false;
    if (m_Claim) {
        // The process and time are stamped when the write actually happens, not when it was
        // queued.
        step.record.pid = static_cast<long>(::getpid());
        step.record.time = std::chrono::duration_cast<std::chrono::seconds>(
                               std::chrono::system_clock::now().time_since_epoch())
                               .count();
        const std::string header = RecoveryHeader(step.record, step.sceneText);
        written = WriteFileAtomically(m_Claim->Copy().string(), {header, step.sceneText});
        error = errno;
    }
    bool news = false;
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        // The editor learns of a failure, and of the success that ends them.
        news = !written || !m_Failures.reason.empty();
        if (written) {
            ++m_Writes;
            m_Failures.reason.clear();
        } else {
            ++m_Failures.count;
            m_Failures.reason = std::generic_category().message(error);
        }
    }
    if (news) WakeFrameLoop();
}

} // namespace qel
