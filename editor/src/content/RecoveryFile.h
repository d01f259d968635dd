// The recovery copies of levels with unsaved changes: their hidden folder in
// the project root, the file (a small record, then the level's scene text),
// the lock that tells a running writer's copy from a killed one's, and the
// names a copy takes when it is discarded or found damaged.
//
// Each running editor writes at most one copy per project, under a name of
// its own, and holds the lock file beside it for as long as the copy is
// its: the system lets go of the lock however the process ends, so a copy
// whose lock nobody holds belongs to an editor that no longer runs.
#pragma once

#include "core/FileDescriptor.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qel {

// In the project root, beside the content folders: no export, list,
// import sweep or scaffold reads it.
constexpr const char* kRecoveryFolderName = ".qel-recovery";
// The format this editor writes; a copy of a higher one is left alone.
constexpr int kRecoveryFormat = 1;

// A level file as it stood when it was opened or last saved.
struct LevelFileStamp
{
    bool exists = false;
    std::int64_t modifiedNs = 0;  // modification time, ns since the epoch
    std::uint64_t size = 0;
    bool operator==(const LevelFileStamp& other) const
    {
        return exists == other.exists && modifiedNs == other.modifiedNs && size == other.size;
    }
    bool operator!=(const LevelFileStamp& other) const { return !(*this == other); }
};
LevelFileStamp StampOfLevelFile(const std::string& path);

struct RecoveryRecord
{
    std::string level;  // absolute path of the level file; empty for a level never saved
    std::int64_t time = 0;  // when the copy was written, seconds since the epoch
    long pid = 0;  // the writing editor's process
    LevelFileStamp levelFile;
};

// The record's text, which comes before the scene text in the file.
std::string RecoveryHeader(const RecoveryRecord& record, std::string_view sceneText);

enum class RecoveryReadStatus
{
    Ok,
    Damaged,  // cut short, altered, or not a recovery copy at all
    Newer,    // written by a newer editor in a format this one cannot read
};

struct RecoveryRead
{
    RecoveryReadStatus status = RecoveryReadStatus::Damaged;
    RecoveryRecord record;  // as much of it as could be read
    std::string sceneText;  // only with Ok
};

// Checks the whole file: its record holds exactly what RecoveryHeader
// writes (no NUL, nothing more on a line, every number in its range, a time
// whose date can be shown), the length and checksum of the text. The text
// is not parsed as a level here.
RecoveryRead ParseRecoveryCopy(const std::string& bytes);

std::filesystem::path RecoveryFolder(const std::string& projectFolder);

// A copy and its lock file, the lock held by this process while it lives.
// Destroying it lets go of the lock and leaves both files.
class RecoveryClaim
{
public:
    RecoveryClaim(std::filesystem::path copy, int lockFd) : m_Copy(std::move(copy)), m_Lock(lockFd) {}
    const std::filesystem::path& Copy() const { return m_Copy; }
    std::filesystem::path LockFile() const;
    // Removes the copy, then its lock file, then the folder when nothing
    // else is in it; the lock goes with the object.
    void RemoveFiles() const;

private:
    std::filesystem::path m_Copy;
    FileDescriptor m_Lock;
};

// A fresh name of this process's in the project's recovery folder (created
// when missing), its lock held; null when the folder cannot be written,
// errno saying why.
std::unique_ptr<RecoveryClaim> ClaimRecoveryCopy(const std::string& projectFolder);

// A copy whose writer no longer runs, read and checked, its lock now held
// by this process so no other editor offers it too.
struct OrphanedCopy
{
    std::unique_ptr<RecoveryClaim> claim;
    RecoveryRecord record;
    std::string sceneText;
    std::size_t objects = 0;  // in the copy
    std::optional<std::size_t> fileObjects;  // in the level file now; none when it cannot be read
    bool changedOnDisk = false;  // the level file is not as it was when the copy's level was opened or saved
    // The level is a level file of this project (its own project by the
    // level folder rule); a copy of any other level, or of a path that
    // cannot be one, is recovered as a level never saved, and its file is
    // never read (fileObjects none, changedOnDisk false).
    bool levelOfProject = false;
};

// A copy that could not be read: where it was kept and the report's text.
struct DamagedCopy
{
    std::filesystem::path keptAs;
    std::string message;
};

struct RecoveryScan
{
    std::vector<OrphanedCopy> orphaned;  // newest first
    std::vector<DamagedCopy> damaged;
};

// The project's copies whose writers no longer run; with a level given,
// only that level's (a copy for another level or none is left as it is).
// A copy that cannot be read, or whose text is no level, is renamed out of
// the way and reported. Copies held by a running editor, and copies of a
// newer format, are never touched. Never throws.
RecoveryScan FindOrphanedCopies(const std::string& projectFolder, const std::optional<std::string>& level);

// Renames the copy to the level's "discarded" name in its folder (its file
// name, numbered when another level of that file name holds it), which an
// earlier discarded copy of the same level gives up, and lets go of it.
// False when the rename failed (the copy then stays where it is).
bool DiscardRecoveryCopy(OrphanedCopy& copy);

// The level's file name in a report: "Main.qel", or "a level never saved".
std::string RecoveryLevelName(const RecoveryRecord& record);

} // namespace qel
