// Whole-file reads that never throw: the bytes in one buffer, or why there
// are none ("Could not read PATH: <system text>" for a read error); and the
// open of a regular file that readers share.
#pragma once

#include <string>

namespace qel {

struct FileRead
{
    bool ok = false;         // the whole file is in text
    bool opened = false;     // false: missing, not a regular file, or not openable
    bool missing = false;    // nothing is at the path
    std::string text;
    std::string systemText;  // why opening or reading failed; empty for a missing entry or not a regular file
    std::string error;       // opened but not read: "Could not read PATH: <system text>"
};

// Only regular files are opened: a folder opens without error on Linux and a
// named pipe would block the reader.
FileRead ReadFileBytes(const std::string& path);

// A descriptor (close-on-exec) open for reading when path names a regular
// file, links followed; -1 otherwise, with errno set (EINVAL for an entry of
// another kind). A named pipe or a device is never waited on: neither one
// named at the call nor one put in its place while it runs.
int OpenRegularFile(const std::string& path);

} // namespace qel
