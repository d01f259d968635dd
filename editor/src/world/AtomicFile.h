// Replacing a file's contents without ever leaving it half-written: the
// bytes go to a new file beside it, which is renamed over the target only
// once it is completely on disk.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

namespace qel {

// A file being replaced piece by piece. Bytes are appended to a new file
// beside the target; Commit renames it over the target once it is complete
// on disk. Dropped without a successful Commit, the new file is removed and
// the target is left as it was. An existing file keeps its permissions; a
// symbolic link keeps pointing at the rewritten file; anything but a regular
// file (or a missing one) is refused.
class AtomicFileWriter
{
public:
    explicit AtomicFileWriter(const std::string& path);
    ~AtomicFileWriter();
    AtomicFileWriter(const AtomicFileWriter&) = delete;
    AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;

    // False once anything failed (opening included); later writes do nothing.
    bool Ok() const { return m_Fd >= 0 && !m_Failed; }
    bool Write(std::string_view bytes);
    std::uint64_t BytesWritten() const { return m_Written; }
    // Flushes to disk, closes and renames; false when any step (or any
    // earlier write) failed, and then the target is untouched.
    bool Commit();

private:
    void Discard();

    std::string m_Target;     // the link-resolved path to replace
    std::string m_Temporary;  // the new file beside it; empty once renamed or removed
    int m_Fd = -1;
    bool m_Failed = false;
    std::uint64_t m_Written = 0;
};

// Writes bytes to path (no folders created) through AtomicFileWriter: on any
// failure the previous file is left untouched, no temporary file remains,
// and the result is false. The bytes are the given parts one after another,
// so large arrays are written from where they lie without first joining them.
bool WriteFileAtomically(const std::string& path, std::initializer_list<std::string_view> parts);
inline bool WriteFileAtomically(const std::string& path, std::string_view bytes)
{
    return WriteFileAtomically(path, {bytes});
}

} // namespace qel
