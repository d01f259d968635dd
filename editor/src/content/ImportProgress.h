// What a running import tells the editor and what the editor tells it
// back: the phase and how far it is, and the request to stop. The state
// lives in a memfd shared with the importer's child process, so the child's
// reader reports into it directly. A cancelled import undoes itself; one
// that has committed its files lands whatever comes after.
#pragma once

#include <atomic>
#include <memory>

namespace qel {

// A model passes Scanning (its triangles counted), Reading, Converting,
// Writing, Moving (read back and moved in) and Finishing (its buffers
// filled); an image Checking (its pixels decoded) and Writing; a sound
// Writing only.
enum class ImportPhase : int { Scanning, Reading, Converting, Writing, Moving, Checking, Finishing };

// The phase in the popup's words: "counting triangles", "reading",
// "converting", "writing", "moving into the project", "checking the
// pixels", "finishing".
const char* ImportPhaseText(ImportPhase phase);

// Where a file's import stands on the one bar of the whole file: the phases
// take their usual shares of it, in their order.
struct ImportBar
{
    float done = 0.0f;      // 0..1 of the whole file
    bool measured = false;  // false: the phase cannot tell how far it is
};
enum class ImportKind { Model, Image, Sound };
ImportBar ImportBarOf(ImportPhase phase, float fraction, ImportKind kind);

class ImportProgress
{
public:
    ImportProgress();
    // The child's view of the progress whose SharedFd() it was given.
    explicit ImportProgress(int sharedFd);
    ~ImportProgress();
    ImportProgress(const ImportProgress&) = delete;
    ImportProgress& operator=(const ImportProgress&) = delete;

    // fraction in 0..1, or below 0 when the phase cannot tell.
    void Set(ImportPhase phase, float fraction = -1.0f);
    // In the phase QEL_TEST_IMPORT_HOLD names (or in each, with "every
    // step"), when the maker had it, this waits until the test releases the
    // phase or the import is cancelled: a test's long step.
    void SetFraction(float fraction);
    // Lets a held phase go on; it is not held again.
    void ReleaseHold(ImportPhase phase);
    ImportPhase Phase() const;
    float Fraction() const;

    // Asks the import to stop and undo itself; false when it had already
    // committed its files, which then stay.
    bool Cancel();
    bool Cancelled() const;
    // The files have landed: a cancel comes too late.
    bool Committed() const;
    // Turns true with Cancel: what the wait for the child process watches.
    const std::atomic<bool>* StopFlag() const;
    // The import's last step before its files count as landed; false when
    // it was cancelled first, so it must take them out again.
    bool Commit();

    // The memory to hand to the child; -1 where none could be made, and
    // then the child cannot report.
    int SharedFd() const { return m_Fd; }

private:
    struct Shared;
    // Points m_Shared at fd's mapping, or at private memory when it cannot be mapped.
    void Map(int fd);

    Shared* m_Shared = nullptr;
    std::unique_ptr<Shared> m_Private;  // where no shared memory could be mapped
    int m_Fd = -1;  // owned by the maker only
};

} // namespace qel
