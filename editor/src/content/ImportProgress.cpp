// The shared page of a running import: phase, fraction, the stop request and
// the one-way race between Cancel and Commit.
#include "content/ImportProgress.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <new>
#include <sys/mman.h>
#include <thread>
#include <unistd.h>

namespace qel {

namespace {

enum State : int { kRunning, kCancelled, kCommitted };

unsigned PhaseBit(ImportPhase phase) { return 1u << static_cast<unsigned>(phase); }

// QEL_TEST_IMPORT_HOLD: the phase, in ImportPhaseText's words, or "every
// step", that a test keeps long on any machine; none without it.
unsigned HeldPhases()
{
    constexpr const char* kEveryStep = "every step";
    const char* name = std::getenv("QEL_TEST_IMPORT_HOLD");
    if (name == nullptr) return 0;
    unsigned held = 0;
    for (int p = 0; p <= static_cast<int>(ImportPhase::Finishing); ++p) {
        const ImportPhase phase = static_cast<ImportPhase>(p);
        if (std::strcmp(name, kEveryStep) == 0 || std::strcmp(name, ImportPhaseText(phase)) == 0)
            held |= PhaseBit(phase);
    }
    return held;
}

} // namespace

// Lock-free atomics only: they work the same in the child's mapping of the page.
struct ImportProgress::Shared
{
    std::atomic<int> phase{static_cast<int>(ImportPhase::Scanning)};
    std::atomic<float> fraction{-1.0f};
    std::atomic<int> state{kRunning};
    std::atomic<bool> stop{false};
    std::atomic<unsigned> held{HeldPhases()};  // read by the maker, so the child holds too
};

const char* ImportPhaseText(ImportPhase phase)
{
    switch (phase) {
    case ImportPhase::Scanning: return "counting triangles";
    case ImportPhase::Reading: return "reading";
    case ImportPhase::Converting: return "converting";
    case ImportPhase::Writing: return "writing";
    case ImportPhase::Moving: return "moving into the project";
    case ImportPhase::Checking: return "checking the pixels";
    case ImportPhase::Finishing: return "finishing";
    }
    return "";
}

ImportBar ImportBarOf(ImportPhase phase, float fraction, ImportKind kind)
{
    struct Share
    {
        ImportPhase phase;
        float share;
    };
    // Measured on models of 100,000 to 6.7 million triangles and images up
    // to the size limit: reading and, for images, decoding take most.
    static constexpr Share kModel[] = {{ImportPhase::Scanning, 0.05f}, {ImportPhase::Reading, 0.45f},
                                       {ImportPhase::Converting, 0.15f}, {ImportPhase::Writing, 0.10f},
                                       {ImportPhase::Moving, 0.20f}, {ImportPhase::Finishing, 0.05f}};
    static constexpr Share kImage[] = {{ImportPhase::Checking, 0.9f}, {ImportPhase::Writing, 0.1f}};
    static constexpr Share kSound[] = {{ImportPhase::Writing, 1.0f}};
    const Share* first = kind == ImportKind::Model ? std::begin(kModel) : kind == ImportKind::Image ? std::begin(kImage)
                                                                                                    : std::begin(kSound);
    const Share* last = kind == ImportKind::Model ? std::end(kModel) : kind == ImportKind::Image ? std::end(kImage)
                                                                                                 : std::end(kSound);
    float start = 0.0f;
    for (const Share* s = first; s != last; ++s) {
        if (s->phase == phase) {
            const bool measured = fraction >= 0.0f;
            return {start + s->share * (measured ? std::min(fraction, 1.0f) : 0.0f), measured};
        }
        start += s->share;
    }
    return {start, false};  // a phase this kind does not pass
}

ImportProgress::ImportProgress()
{
    m_Fd = ::memfd_create("qel-import-progress", MFD_CLOEXEC);
    Map(m_Fd >= 0 && ::ftruncate(m_Fd, sizeof(Shared)) == 0 ? m_Fd : -1);
    if (!m_Private) {
        new (m_Shared) Shared;
    } else if (m_Fd >= 0) {
        ::close(m_Fd);
        m_Fd = -1;
    }
}

ImportProgress::ImportProgress(int sharedFd) { Map(sharedFd); }

void ImportProgress::Map(int fd)
{
    void* page = ::mmap(nullptr, sizeof(Shared), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (page != MAP_FAILED) {
        m_Shared = static_cast<Shared*>(page);
    } else {
        m_Private = std::make_unique<Shared>();
        m_Shared = m_Private.get();
    }
}

ImportProgress::~ImportProgress()
{
    if (m_Private) return;
    if (m_Fd >= 0) {
        m_Shared->~Shared();
        ::close(m_Fd);
    }
    ::munmap(m_Shared, sizeof(Shared));
}

void ImportProgress::Set(ImportPhase phase, float fraction)
{
    m_Shared->phase = static_cast<int>(phase);
    m_Shared->fraction = fraction;
}

void ImportProgress::SetFraction(float fraction)
{
    m_Shared->fraction = fraction;
    // A held phase waits at its report until the test lets it go or cancels:
    // the step then goes on, or stops the way it stops for a user's cancel.
    constexpr std::chrono::milliseconds kHoldPoll{1};
    while ((m_Shared->held & PhaseBit(Phase())) != 0 && !Cancelled()) std::this_thread::sleep_for(kHoldPoll);
}

void ImportProgress::ReleaseHold(ImportPhase phase) { m_Shared->held &= ~PhaseBit(phase); }

ImportPhase ImportProgress::Phase() const { return static_cast<ImportPhase>(m_Shared->phase.load()); }

float ImportProgress::Fraction() const { return m_Shared->fraction; }

bool ImportProgress::Cancel()
{
    int running = kRunning;
    const bool inTime = m_Shared->state.compare_exchange_strong(running, kCancelled);
    if (inTime) m_Shared->stop = true;
    return inTime;
}

bool ImportProgress::Cancelled() const { return m_Shared->state == kCancelled; }

bool ImportProgress::Committed() const { return m_Shared->state == kCommitted; }

const std::atomic<bool>* ImportProgress::StopFlag() const { return &m_Shared->stop; }

bool ImportProgress::Commit()
{
    int running = kRunning;
    return m_Shared->state.compare_exchange_strong(running, kCommitted);
}

} // namespace qel
