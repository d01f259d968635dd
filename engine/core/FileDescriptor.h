// An open file descriptor owned by one object: closed exactly once, on
// destruction.
#pragma once

#include <unistd.h>

namespace qel {

class FileDescriptor
{
public:
    // Takes fd as returned by ::open; a negative value owns nothing.
    explicit FileDescriptor(int fd) : m_Fd(fd) {}
    ~FileDescriptor()
    {
        if (m_Fd >= 0) ::close(m_Fd);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int Get() const { return m_Fd; }
    // Closes now, for a writer that must know the close worked: ::close's
    // result, 0 when nothing was open.
    int Close()
    {
        const int fd = m_Fd;
        m_Fd = -1;
        return fd >= 0 ? ::close(fd) : 0;
    }

private:
    int m_Fd;
};

} // namespace qel
