// Write-to-temporary-then-rename file replacement (POSIX).
#include "world/AtomicFile.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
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

// Temporary files are ".qel-save-<pid>-<n>.tmp" in the target's folder:
// short whatever the target's name, and recognisable, so a save killed
// before its rename is cleaned up by the next save into that folder.
constexpr std::string_view kTemporaryPrefix = ".qel-save-";
constexpr std::string_view kTemporarySuffix = ".tmp";

std::string FolderOf(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// The process that wrote a temporary file of ours, or 0 for any other name.
pid_t TemporaryOwner(std::string_view name)
{
    if (name.substr(0, kTemporaryPrefix.size()) != kTemporaryPrefix) return 0;
    name.remove_prefix(kTemporaryPrefix.size());
    if (name.size() <= kTemporarySuffix.size() || name.substr(name.size() - kTemporarySuffix.size()) != kTemporarySuffix)
        return 0;
    name.remove_suffix(kTemporarySuffix.size());
    const std::size_t dash = name.find('-');
    const auto digits = [](std::string_view t) {
        return !t.empty() && t.size() <= 10 && t.find_first_not_of("0123456789") == std::string_view::npos;
    };
    if (dash == std::string_view::npos || !digits(name.substr(0, dash)) || !digits(name.substr(dash + 1))) return 0;
    const long pid = std::strtol(std::string(name.substr(0, dash)).c_str(), nullptr, 10);
    return pid > 0 && pid <= INT_MAX ? static_cast<pid_t>(pid) : 0;
}

// Removes the temporary files left in `folder` by saves whose process is gone.
void RemoveAbandonedTemporaries(const std::string& folder)
{
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) return;
    const int dirFd = ::dirfd(dir);
    while (const dirent* entry = ::readdir(dir)) {
        const pid_t owner = TemporaryOwner(entry->d_name);
        if (owner == 0 || owner == ::getpid()) continue;
        if (::kill(owner, 0) == 0 || errno != ESRCH) continue;  // still running, or not ours to judge
        struct stat st {};
        if (::fstatat(dirFd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode))
            ::unlinkat(dirFd, entry->d_name, 0);
    }
    ::closedir(dir);
}

// Creates a new, exclusively owned file in `folder`; empty name on failure.
std::string CreateTemporary(const std::string& folder, int& fd)
{
    constexpr int kMaxAttempts = 100;
    static std::atomic<unsigned> counter{0};
    for (int i = 0; i < kMaxAttempts; ++i) {
        std::string name = folder + "/" + std::string(kTemporaryPrefix) + std::to_string(::getpid()) + "-" +
                           std::to_string(counter++) + std::string(kTemporarySuffix);
        fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) return name;
        if (errno != EEXIST) break;
    }
    fd = -1;
    return {};
}

// Where a write to `given` lands: symbolic links followed to their final
// target, which need not exist yet. Empty for a loop of links.
std::string FinalTarget(const std::string& given)
{
    constexpr int kMaxLinks = 40;  // the kernel's own limit
    std::string path = given;
    for (int i = 0; i < kMaxLinks; ++i) {
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
        std::error_code ec;
        const std::filesystem::path target = std::filesystem::read_symlink(path, ec);
        if (ec) return {};
        path = target.is_absolute() ? target.string() : FolderOf(path) + "/" + target.string();
    }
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
    // Through a symbolic link the file it names is written, not the link.
    const std::string path = FinalTarget(given);
    if (path.empty()) return false;
    // Only a regular file may be replaced (never a folder or a device), and
    // only one the user may write, as writing it in place would require.
    struct stat existing {};
    const bool exists = ::stat(path.c_str(), &existing) == 0;
    if (exists && !S_ISREG(existing.st_mode)) return false;
    if (exists && FileDescriptor(::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY)).Get() < 0) return false;

    const std::string folder = FolderOf(path);
    RemoveAbandonedTemporaries(folder);
    int fd = -1;
    const std::string temporary = CreateTemporary(folder, fd);
    if (temporary.empty()) return false;
    FileDescriptor file(fd);
    if (WriteTemporary(file, exists ? &existing : nullptr, parts) && std::rename(temporary.c_str(), path.c_str()) == 0) return true;
    file.Close();
    std::remove(temporary.c_str());
    return false;
}

} // namespace qel
