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

// Owns an open file descriptor; Close reports whether closing succeeded.
class FileDescriptor
{
public:
    explicit FileDescriptor(int fd) : m_Fd(fd) {}
    ~FileDescriptor() { Close(); }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;

    int Get() const { return m_Fd; }
    bool Close()
    {
        if (m_Fd < 0) return true;
        const int fd = m_Fd;
        m_Fd = -1;
        return ::close(fd) == 0;
    }

private:
    int m_Fd;
};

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

bool WriteTemporary(FileDescriptor& file, const struct stat* existing, std::initializer_list<std::string_view> parts)
{
    if (existing != nullptr && ::fchmod(file.Get(), existing->st_mode & 07777) != 0) return false;
    for (std::string_view part : parts) {
        if (!WriteAll(file.Get(), part)) return false;
    }
    return ::fsync(file.Get()) == 0 && file.Close();
}

} // namespace

bool WriteFileAtomically(const std::string& given, std::initializer_list<std::string_view> parts)
{
    // Through a symbolic link the file it names is replaced, not the link.
    std::string path = given;
    if (char* resolved = ::realpath(given.c_str(), nullptr)) {
        path = resolved;
        std::free(resolved);
    }
    // Only a regular file may be replaced (never a folder or a device).
    struct stat existing {};
    const bool exists = ::stat(path.c_str(), &existing) == 0;
    if (exists && !S_ISREG(existing.st_mode)) return false;

    int fd = -1;
    const std::string temporary = CreateTemporary(path, fd);
    if (temporary.empty()) return false;
    FileDescriptor file(fd);
    if (WriteTemporary(file, exists ? &existing : nullptr, parts) && std::rename(temporary.c_str(), path.c_str()) == 0) return true;
    file.Close();
    std::remove(temporary.c_str());
    return false;
}

} // namespace qel
