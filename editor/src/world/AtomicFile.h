// Replacing a file's contents without ever leaving it half-written: the
// bytes go to a new file beside it, which is renamed over the target only
// once it is completely on disk.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace qel {

// Whether a write waits until its bytes are on disk. A file that is only
// staged (an import's, checked and moved into place by its parent) is
// synced by whoever moves it, so its writer never waits for the disk.
enum class Durability
{
    OnDisk,
    SyncedByMover,
};

// Streams a file's new contents into a temporary file beside it; Commit
// renames it over the target. Without a successful Commit the target is
// left untouched and the temporary file is removed. The target path may be
// a symbolic link (the file it names is replaced); anything but a regular
// file is refused. Not copyable.
class AtomicFileWriter
{
public:
    // Permission bits of the written file: an existing file's own (a new
    // file gets 0666 less the umask), unless given explicitly.
    static constexpr int kKeepMode = -1;

    explicit AtomicFileWriter(const std::string& path, int mode = kKeepMode,
                              Durability durability = Durability::OnDisk);
    ~AtomicFileWriter();
    AtomicFileWriter(const AtomicFileWriter&) = delete;
    AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;

    // False once anything failed (opening included); later writes are ignored.
    bool Ok() const { return m_Fd >= 0; }
    // The first failure's errno (0 while nothing failed).
    int Error() const { return m_Error; }
    // False, with errno set to the first failure's reason, once anything failed.
    bool Write(std::string_view bytes);
    // Flushes to disk (unless the mover syncs), closes and renames; false
    // when any step failed, with errno as Write sets it.
    bool Commit();

private:
    void Fail();
    void Abandon();

    std::string m_Target;
    std::string m_Temporary;
    int m_Fd = -1;
    int m_Error = 0;  // errno of the first failure
    Durability m_Durability;
};

// Writes bytes to path (no folders created). On any failure the previous
// file is left untouched, no temporary file remains, and the result is
// false with errno saying why. An existing file keeps its permissions and must be writable by the
// user; a symbolic link keeps pointing at the rewritten file, which is
// created when only its folder exists; a loop of links and anything but a
// regular file are refused. Temporary files left in the folder by a save
// that was killed are removed.
// The bytes are the given parts one after another, so large arrays are
// written from where they lie without first joining them.
bool WriteFileAtomically(const std::string& path, std::initializer_list<std::string_view> parts,
                         Durability durability = Durability::OnDisk);
inline bool WriteFileAtomically(const std::string& path, std::string_view bytes,
                                Durability durability = Durability::OnDisk)
{
    return WriteFileAtomically(path, {bytes}, durability);
}

// The name of a temporary file these writes make (one a killed write left
// behind, for instance).
bool IsAtomicTemporaryName(std::string_view name);

} // namespace qel
