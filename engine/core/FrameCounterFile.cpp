// The shared mapping behind FrameCounterFile.
#include "core/FrameCounterFile.h"

#include "core/FileDescriptor.h"
#include "core/Log.h"

#include <cstdlib>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

namespace qel {

FrameCounterFile::FrameCounterFile()
{
    const char* path = std::getenv("QEL_TEST_FRAME_COUNTER");
    if (path == nullptr || *path == '\0') return;
    // Created if absent; ftruncate makes it exactly eight bytes, so the mapping below covers one
    // whole int64 and a longer file is cut short.
    const FileDescriptor file(::open(path, O_RDWR | O_CREAT | O_CLOEXEC, 0644));
    if (file.Get() < 0 || ::ftruncate(file.Get(), sizeof(std::int64_t)) != 0) {
        LogWarn("QEL_TEST_FRAME_COUNTER: cannot open {}", path);
        return;
    }
    void* mapped = ::mmap(nullptr, sizeof(std::int64_t), PROT_READ | PROT_WRITE, MAP_SHARED, file.Get(), 0);
    if (mapped == MAP_FAILED) {
        LogWarn("QEL_TEST_FRAME_COUNTER: cannot map {}", path);
        return;
    }
    // Set only after every step succeeds; on any failure m_Count stays null, and Publish and the
    // destructor then do nothing.
    m_Count = static_cast<std::int64_t*>(mapped);
}

FrameCounterFile::~FrameCounterFile()
{
    if (m_Count != nullptr) ::munmap(m_Count, sizeof(std::int64_t));
}

void FrameCounterFile::Publish(std::int64_t frames)
{
    // An atomic store, so a reader mapping the same file never sees half of the eight-byte count.
    if (m_Count != nullptr) __atomic_store_n(m_Count, frames, __ATOMIC_RELEASE);
}

} // namespace qel
