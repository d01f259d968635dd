// Whole-file reads through the system calls: stream iterators throw on a read
// error, and one sized buffer avoids copies for large level files.
#include "core/FileRead.h"

#include "core/FileDescriptor.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace qel {

namespace {

std::string SystemText(int error) { return std::generic_category().message(error); }

} // namespace

int OpenRegularFile(const std::string& path)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return -1;
    if (!S_ISREG(st.st_mode)) {
        errno = EINVAL;
        return -1;
    }
    // Non-blocking, in case the entry changed since: opening a pipe waits for a writer.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return -1;
    int error = 0;
    if (::fstat(fd, &st) != 0) error = errno;
    else if (!S_ISREG(st.st_mode)) error = EINVAL;
    // Reads of a regular file never block; the flag is dropped for the readers.
    else if (::fcntl(fd, F_SETFL, 0) != 0) error = errno;
    if (error == 0) return fd;
    ::close(fd);
    errno = error;
    return -1;
}

FileRead ReadFileBytes(const std::string& path)
{
    // Files that report no size (those under /proc) grow the buffer by this much.
    constexpr std::size_t kGrowBytes = 64 * 1024;

    FileRead result;
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        result.missing = errno == ENOENT || errno == ENOTDIR;
        if (!result.missing) result.systemText = SystemText(errno);
        return result;
    }
    if (!S_ISREG(st.st_mode)) return result;
    const FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.Get() < 0) {
        result.systemText = SystemText(errno);
        return result;
    }
    result.opened = true;

    std::string& text = result.text;
    text.resize(static_cast<std::size_t>(st.st_size) + 1);  // one spare byte: EOF shows without a regrow
    std::size_t used = 0;
    for (;;) {
        if (used == text.size()) text.resize(text.size() + kGrowBytes);
        const ssize_t got = ::read(fd.Get(), text.data() + used, text.size() - used);
        if (got == 0) break;
        if (got < 0) {
            if (errno == EINTR) continue;
            result.systemText = SystemText(errno);
            text.clear();
            result.error = "Could not read " + path + ": " + result.systemText;
            return result;
        }
        used += static_cast<std::size_t>(got);
    }
    text.resize(used);
    result.ok = true;
    return result;
}

} // namespace qel
