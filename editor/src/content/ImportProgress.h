// What a running import tells the editor and what the editor tells it
// back: the phase and how far it is, and the request to stop. The state
// lives in memory shared with the importer's child process, so the child's
// reader reports into it directly. A cancelled import undoes itself; one
// that has committed its files lands whatever comes after.
#pragma once

#include <atomic>
#include <memory>

namespace qel {

enum class ImportPhase : int { Reading, Converting, Writing, Moving };

// The phase in the popup's words: "reading", "converting", "writing",
// "moving into the project".
const char* ImportPhaseText(ImportPhase phase);

class ImportProgress
{
public:
    ImportProgress();
    ~ImportProgress();
    ImportProgress(const ImportProgress&) = delete;
    ImportProgress& operator=(const ImportProgress&) = delete;

    // fraction in 0..1, or below 0 when the phase cannot tell.
    void Set(ImportPhase phase, float fraction = -1.0f);
    void SetFraction(float fraction);
    ImportPhase Phase() const;
    float Fraction() const;

    // Asks the import to stop and undo itself; false when it had already
    // committed its files, which then stay.
    bool Cancel();
    bool Cancelled() const;
    // Turns true with Cancel: what the wait for the child process watches.
    const std::atomic<bool>* StopFlag() const;
    // The import's last step before its files count as landed; false when
    // it was cancelled first, so it must take them out again.
    bool Commit();

private:
    struct Shared;
    Shared* m_Shared;
    std::unique_ptr<Shared> m_Private;  // where no shared memory could be mapped
};

} // namespace qel
