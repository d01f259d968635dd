// Write-to-temporary-then-rename file replacement (POSIX).
#include "world/AtomicFile.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qel {

namespace {

bool WriteAll(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// Creates a new, exclusively owned file next to path; empty name on failure.
std::string CreateTemporary(const std::string& path, int& fd)
{
    constexpr int kMaxAttempts = 100;
    for (int i = 0; i < kMaxAttempts; ++i) {
        std::string name = path + "." + std::to_string(::getpid()) + "-" + std::to_string(i) + ".tmp";
        fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) return name;
        if (errno != EEXIST) break;
    }
    fd = -1;
    return {};
}

} // namespace

AtomicFileWriter::AtomicFileWriter(const std::string& given, int mode)
{
    // Through a symbolic link the file it names is replaced, not the link.
    m_Target = given;
    if (char* resolved = ::realpath(given.c_str(), nullptr)) {
        m_Target = resolved;
        std::free(resolved);
    }
    // Only a regular file may be replaced (never a folder or a device).
    struct stat existing {};
    const bool exists = ::stat(m_Target.c_str(), &existing) == 0;
    if (exists && !S_ISREG(existing.st_mode)) {
        errno = S_ISDIR(existing.st_mode) ? EISDIR : EINVAL;  // the caller's reason
        return;
    }
    if (mode == kKeepMode && exists) mode = static_cast<int>(existing.st_mode & 07777);

    m_Temporary = CreateTemporary(m_Target, m_Fd);
    if (m_Fd >= 0 && mode != kKeepMode && ::fchmod(m_Fd, static_cast<mode_t>(mode)) != 0) Abandon();
}

AtomicFileWriter::~AtomicFileWriter() { Abandon(); }

bool AtomicFileWriter::Write(std::string_view bytes)
{
    if (m_Fd < 0) return false;
    if (WriteAll(m_Fd, bytes)) return true;
    Abandon();
    return false;
}

bool AtomicFileWriter::Commit()
{
    if (m_Fd < 0) return false;
    const bool synced = ::fsync(m_Fd) == 0;
    const bool closed = ::close(m_Fd) == 0;
    m_Fd = -1;
    if (synced && closed && std::rename(m_Temporary.c_str(), m_Target.c_str()) == 0) {
        m_Temporary.clear();
        return true;
    }
    Abandon();
    return false;
}

void AtomicFileWriter::Abandon()
{
    if (m_Fd >= 0) ::close(m_Fd);
    m_Fd = -1;
    if (!m_Temporary.empty()) std::remove(m_Temporary.c_str());
    m_Temporary.clear();
}

bool WriteFileAtomically(const std::string& path, std::initializer_list<std::string_view> parts)
{
    AtomicFileWriter file(path);
    for (std::string_view part : parts) {
        if (!file.Write(part)) return false;
    }
    return file.Commit();
}

} // namespace qel
