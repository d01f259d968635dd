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

} // namespace

AtomicFileWriter::AtomicFileWriter(const std::string& given, int mode, Durability durability)
    : m_Durability(durability)
{
    // Through a symbolic link the file it names is written, not the link.
    m_Target = FinalTarget(given);
    if (m_Target.empty()) {
        m_Error = ELOOP;
        return;
    }
    // Only a regular file may be replaced (never a folder or a device), and
    // only one the user may write, as writing it in place would require.
    // (Asked with access, not open: a running program is writable but busy.)
    struct stat existing {};
    const bool exists = ::stat(m_Target.c_str(), &existing) == 0;
    if (exists && !S_ISREG(existing.st_mode)) {
        m_Error = S_ISDIR(existing.st_mode) ? EISDIR : EINVAL;  // the caller's reason
        return;
    }
    if (exists && ::faccessat(AT_FDCWD, m_Target.c_str(), W_OK, AT_EACCESS) != 0) {
        m_Error = errno;
        return;
    }
    if (mode == kKeepMode && exists) mode = static_cast<int>(existing.st_mode & 07777);

    const std::string folder = FolderOf(m_Target);
    RemoveAbandonedTemporaries(folder);
    m_Temporary = CreateTemporary(folder, m_Fd);
    if (m_Fd >= 0 && mode != kKeepMode && ::fchmod(m_Fd, static_cast<mode_t>(mode)) != 0) Fail();
    if (m_Fd < 0) m_Error = errno;
}

AtomicFileWriter::~AtomicFileWriter() { Abandon(); }

bool AtomicFileWriter::Write(std::string_view bytes)
{
    if (m_Fd >= 0 && WriteAll(m_Fd, bytes)) return true;
    if (m_Fd >= 0) Fail();
    errno = m_Error;
    return false;
}

bool AtomicFileWriter::Commit()
{
    if (m_Fd < 0) {
        errno = m_Error;
        return false;
    }
    const bool synced = m_Durability == Durability::SyncedByMover || ::fsync(m_Fd) == 0;
    if (!synced) m_Error = errno;
    const bool closed = ::close(m_Fd) == 0;
    if (synced && !closed) m_Error = errno;
    m_Fd = -1;
    if (synced && closed && std::rename(m_Temporary.c_str(), m_Target.c_str()) == 0) {
        m_Temporary.clear();
        return true;
    }
    if (synced && closed) m_Error = errno;
    Abandon();
    errno = m_Error;
    return false;
}

void AtomicFileWriter::Fail()
{
    m_Error = errno;
    Abandon();
}

void AtomicFileWriter::Abandon()
{
    const int error = errno;
    if (m_Fd >= 0) ::close(m_Fd);
    m_Fd = -1;
    if (!m_Temporary.empty()) std::remove(m_Temporary.c_str());
    m_Temporary.clear();
    errno = error;
}

bool WriteFileAtomically(const std::string& path, std::initializer_list<std::string_view> parts,
                         Durability durability)
{
    AtomicFileWriter file(path, AtomicFileWriter::kKeepMode, durability);
    for (std::string_view part : parts) {
        if (!file.Write(part)) return false;
    }
    return file.Commit();
}

bool IsAtomicTemporaryName(std::string_view name) { return TemporaryOwner(name) != 0; }

} // namespace qel
