// The staging folder of an import: creation under its lock, the move into
// the project, the removal of what is left, and the sweep of folders whose
// import was killed.
#include "content/ImportStaging.h"

#include "content/ProjectFiles.h"

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <stdlib.h>
#include <string_view>
#include <sys/file.h>
#include <system_error>

namespace fs = std::filesystem;

namespace qel {

namespace {

// Beside the content folders, so no export ever carries a leftover.
constexpr std::string_view kStagingPrefix = ".qel-import-";
constexpr std::string_view kStagingPattern = ".qel-import-XXXXXX";

int OpenFolder(const fs::path& folder, int flags = 0)
{
    return ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | flags);
}

// Creates the staging folder (its name into target) and answers it open
// and locked. A sweep by another editor holds the project folder's lock
// exclusively, this shared, so it never finds the new folder unlocked. Where
// the file system has no locks the folder is made all the same, and no
// sweep removes it.
int CreateLockedFolder(const std::string& projectFolder, ImportTarget& target)
{
    const fs::path project(projectFolder);
    fs::create_directories(project);
    RemoveStaleImportStaging(projectFolder);
    const FileDescriptor projectLock(OpenFolder(project));
    if (projectLock.Get() >= 0) ::flock(projectLock.Get(), LOCK_SH);
    std::string folder = (project / kStagingPattern).string();
    if (::mkdtemp(folder.data()) == nullptr)
        throw fs::filesystem_error("Cannot create a staging folder", project,
                                   std::error_code(errno, std::generic_category()));
    const int lock = OpenFolder(folder, O_NOFOLLOW);
    if (lock >= 0) ::flock(lock, LOCK_EX | LOCK_NB);  // new: nobody else holds it
    target = {projectFolder, folder};
    return lock;
}

} // namespace

// m_Target is constructed before m_Lock, which fills it in.
ImportStaging::ImportStaging(const std::string& projectFolder) : m_Lock(CreateLockedFolder(projectFolder, m_Target))
{
}

ImportStaging::~ImportStaging()
{
    std::error_code ignored;
    fs::remove_all(m_Target.writeRoot, ignored);
}

void ImportStaging::MoveIntoProject(const std::vector<std::string>& assetPaths)
{
    std::vector<fs::path> moved;
    try {
        for (const std::string& assetPath : assetPaths) {
            const fs::path from(m_Target.FileFor(assetPath));
            std::error_code ec;
            if (!IsWithinFolder(from, fs::path(m_Target.writeRoot).lexically_normal()) ||
                !fs::is_regular_file(fs::symlink_status(from, ec)))
                continue;
            const fs::path to(ResolveProjectPath(m_Target.project, assetPath));
            fs::create_directories(to.parent_path());
            fs::rename(from, to);
            moved.push_back(to);
        }
    } catch (const fs::filesystem_error&) {
        std::error_code ignored;
        for (const fs::path& file : moved) fs::remove(file, ignored);
        throw;
    }
}

void RemoveStaleImportStaging(const std::string& projectFolder)
{
    const fs::path project(projectFolder);
    const FileDescriptor projectLock(OpenFolder(project));
    // Another editor is creating its folder: sweep another time.
    if (projectLock.Get() < 0 || ::flock(projectLock.Get(), LOCK_EX | LOCK_NB) != 0) return;
    std::error_code ec;
    std::vector<fs::path> stale;
    for (fs::directory_iterator it(project, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.size() != kStagingPattern.size() || name.compare(0, kStagingPrefix.size(), kStagingPrefix) != 0)
            continue;
        // A real folder only (never a link's target), and one nobody holds.
        const FileDescriptor folder(OpenFolder(it->path(), O_NOFOLLOW));
        if (folder.Get() >= 0 && ::flock(folder.Get(), LOCK_EX | LOCK_NB) == 0) stale.push_back(it->path());
    }
    for (const fs::path& folder : stale) fs::remove_all(folder, ec);
}

} // namespace qel
