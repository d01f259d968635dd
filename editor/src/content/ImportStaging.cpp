// The staging folder of an import: creation with its marker under its lock,
// the move into the project that never replaces a file, the removal of what
// is left, and the sweep of folders whose import was killed.
#include "content/ImportStaging.h"

#include "content/AssetImport.h"
#include "world/AtomicFile.h"
#include "world/ProjectFiles.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <stdlib.h>
#include <string_view>
#include <sys/file.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace fs = std::filesystem;

namespace qel {

namespace {

// ---- Types -------------------------------------------------------------------

// A folder an import writes into, and the extension of the files it writes
// there under their asset names.
struct StagedFolder
{
    const char* path;
    bool (*isAssetExtension)(const std::string& extension);
};

// Beside the content folders, so no export ever carries a leftover.
constexpr std::string_view kStagingPrefix = ".qel-import-";
constexpr std::string_view kStagingPattern = ".qel-import-XXXXXX";

// Deepest first, so each folder is empty (when nothing else is in it) by
// the time it is removed.
constexpr StagedFolder kStagedFolders[] = {
    {"Assets/Models", [](const std::string& extension) { return extension == ".qelmesh"; }},
    {"Assets/Textures", IsImageExtension},
    {"Assets", nullptr},
};

// ---- Helpers -----------------------------------------------------------------

int OpenFolder(const fs::path& folder, int flags = 0)
{
    return ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | flags);
}

// A name mkdtemp gives the pattern: the prefix and six letters or digits.
bool IsStagingName(const std::string& name)
{
    return name.size() == kStagingPattern.size() && name.compare(0, kStagingPrefix.size(), kStagingPrefix) == 0 &&
           std::all_of(name.begin() + static_cast<std::ptrdiff_t>(kStagingPrefix.size()), name.end(),
                       [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; });
}

// The folder's own regular file of that name, never a link's target.
bool HoldsRegularFile(int folder, const char* name)
{
    struct stat st {};
    return ::fstatat(folder, name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode);
}

// A file an import writes into that folder: an asset name (a sanitised stem
// and the folder's extension) or a temporary file of the atomic write.
bool IsImportFile(const fs::directory_entry& entry, const StagedFolder& folder)
{
    std::error_code ec;
    if (!fs::is_regular_file(entry.symlink_status(ec))) return false;
    const fs::path name = entry.path().filename();
    const std::string stem = name.stem().string();
    return IsAtomicTemporaryName(name.string()) ||
           (folder.isAssetExtension(name.extension().string()) && !stem.empty() && SanitizeAssetName(stem) == stem);
}

// Removes the files an import writes in a staging folder, then its marker
// and every folder left empty. Anything else stays, with the folders that
// hold it.
void RemoveImportFiles(const fs::path& staging)
{
    std::error_code ec;
    for (const StagedFolder& folder : kStagedFolders) {
        const fs::path path = staging / folder.path;
        if (!fs::is_directory(fs::symlink_status(path, ec))) continue;
        std::vector<fs::path> files;
        if (folder.isAssetExtension != nullptr) {
            for (fs::directory_iterator it(path, ec), end; !ec && it != end; it.increment(ec))
                if (IsImportFile(*it, folder)) files.push_back(it->path());
        }
        for (const fs::path& file : files) fs::remove(file, ec);
        ::rmdir(path.c_str());
    }
    ::unlink((staging / kImportStagingMarker).c_str());
    ::rmdir(staging.c_str());
}

// Creates the staging folder (its name into target), marks it and answers
// it open and locked. A sweep by another editor holds the project folder's
// lock exclusively, this shared, so it never finds the new folder unmarked
// or unlocked. Where the file system has no locks the folder is made all
// the same, and no sweep removes it.
int CreateLockedFolder(const std::string& projectFolder, ImportTarget& target)
{
    const fs::path project(projectFolder);
    fs::create_directories(project);
    RemoveStaleImportStaging(projectFolder);
    const FileDescriptor projectLock(OpenFolder(project));
    if (projectLock.Get() >= 0) ::flock(projectLock.Get(), LOCK_SH);
    std::string folder = (project / kStagingPattern).string();
    if (::mkdtemp(folder.data()) == nullptr)
        throw fs::filesystem_error("Cannot create a staging folder", project, LastSystemError());
    const int lock = OpenFolder(folder, O_NOFOLLOW);
    if (lock >= 0) ::flock(lock, LOCK_EX | LOCK_NB);  // new: nobody else holds it
    const FileDescriptor marker(::openat(lock, kImportStagingMarker, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
    if (marker.Get() < 0) {
        const std::error_code error = LastSystemError();
        if (lock >= 0) ::close(lock);
        ::rmdir(folder.c_str());
        throw fs::filesystem_error("Cannot mark a staging folder", folder, error);
    }
    target = {projectFolder, folder};
    return lock;
}

// Waits until the staged file's bytes are on disk. Its writer in the child
// left that to the move, so a disk busy with other work stalls the import
// here, where no time limit applies, rather than stopping the importer.
void SyncStagedFile(const fs::path& file)
{
    const FileDescriptor staged(::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (staged.Get() < 0 || ::fsync(staged.Get()) != 0)
        throw fs::filesystem_error("Cannot sync a staged file", file, LastSystemError());
}

// Renames from to to unless something is at to, in one step: false then.
// Where the file system cannot rename that way, a second name and the
// removal of the first do the same.
bool MoveWithoutReplacing(const fs::path& from, const fs::path& to)
{
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
    if ((errno == EINVAL || errno == ENOSYS) && ::link(from.c_str(), to.c_str()) == 0) {
        ::unlink(from.c_str());
        return true;
    }
    if (errno == EEXIST) return false;
    throw fs::filesystem_error("Cannot move a staged file", from, to, LastSystemError());
}

} // namespace

// ---- Staging -----------------------------------------------------------------

// m_Target is constructed before m_Lock, which fills it in.
ImportStaging::ImportStaging(const std::string& projectFolder) : m_Lock(CreateLockedFolder(projectFolder, m_Target))
{
}

ImportStaging::~ImportStaging()
{
    std::error_code ignored;
    fs::remove_all(m_Target.writeRoot, ignored);
}

std::string ImportStaging::MoveIntoProject(const std::string& assetPath)
{
    const fs::path from(m_Target.FileFor(assetPath));
    std::error_code ec;
    if (!IsWithinFolder(from, fs::path(m_Target.writeRoot).lexically_normal()) ||
        !fs::is_regular_file(fs::symlink_status(from, ec)))
        return assetPath;
    SyncStagedFile(from);
    const fs::path folder = fs::path(ResolveProjectPath(m_Target.project, assetPath)).parent_path();
    std::error_code error;
    const std::vector<fs::path> made = CreateFolders(folder, error);
    m_Created.insert(m_Created.end(), made.begin(), made.end());
    if (error) throw fs::filesystem_error("Cannot create a folder", folder, error);
    std::string moved = ClaimAssetPathFrom(m_Target.project, assetPath, [&](const std::string& candidate) {
        return MoveWithoutReplacing(from, ResolveProjectPath(m_Target.project, candidate));
    });
    m_Moved.push_back(moved);
    return moved;
}

void ImportStaging::RemoveMovedFiles()
{
    std::error_code ignored;
    for (const std::string& assetPath : m_Moved) fs::remove(ResolveProjectPath(m_Target.project, assetPath), ignored);
    m_Moved.clear();
    RemoveCreatedFolders(m_Created);
    m_Created.clear();
}

// ---- The sweep ---------------------------------------------------------------

void RemoveStaleImportStaging(const std::string& projectFolder)
{
    const fs::path project(projectFolder);
    const FileDescriptor projectLock(OpenFolder(project));
    // Another editor is creating its folder: sweep another time.
    if (projectLock.Get() < 0 || ::flock(projectLock.Get(), LOCK_EX | LOCK_NB) != 0) return;
    std::error_code ec;
    std::vector<fs::path> stale;
    for (fs::directory_iterator it(project, ec), end; !ec && it != end; it.increment(ec)) {
        if (!IsStagingName(it->path().filename().string())) continue;
        // A real folder only (never a link's target), marked, and one nobody holds.
        const FileDescriptor folder(OpenFolder(it->path(), O_NOFOLLOW));
        if (folder.Get() >= 0 && HoldsRegularFile(folder.Get(), kImportStagingMarker) &&
            ::flock(folder.Get(), LOCK_EX | LOCK_NB) == 0)
            stale.push_back(it->path());
    }
    for (const fs::path& folder : stale) RemoveImportFiles(folder);
}

} // namespace qel
