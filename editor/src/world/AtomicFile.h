// Replacing a file's contents without ever leaving it half-written: the
// bytes go to a new file beside it, which is renamed over the target only
// once it is completely on disk.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace qel {

// Writes bytes to path (no folders created). On any failure the previous
// file is left untouched, no temporary file remains, and the result is
// false. An existing file keeps its permissions and must be writable by the
// user; a symbolic link keeps pointing at the rewritten file, which is
// created when only its folder exists; a loop of links and anything but a
// regular file are refused. Temporary files left in the folder by a save
// that was killed are removed.
// The bytes are the given parts one after another, so large arrays are
// written from where they lie without first joining them.
bool WriteFileAtomically(const std::string& path, std::initializer_list<std::string_view> parts);
inline bool WriteFileAtomically(const std::string& path, std::string_view bytes)
{
    return WriteFileAtomically(path, {bytes});
}

} // namespace qel
