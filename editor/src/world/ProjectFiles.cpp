// Project folders and paths, the folder listing and the plain text files.
#include "world/ProjectFiles.h"

#include "core/FileRead.h"
#include "core/Platform.h"
#include "world/AtomicFile.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <sys/stat.h>
#include <system_error>

namespace fs = std::filesystem;

namespace qel {

namespace {

// A directory entry counts when it is a regular file or leads to one.
bool IsListedFile(const fs::directory_entry& entry)
{
    std::error_code ec;
    // When the entry's own check says no, a fresh status of the path decides. An error in either
    // check counts as not a file.
    if (entry.is_regular_file(ec)) return true;
    return fs::is_regular_file(fs::status(entry.path(), ec));
}

// The listing of ListProjectFiles, for files whose extension accepts takes.
template <typename Accepts>
std::vector<std::string> ListFilesWhere(const std::string& projectFolder, const std::string& subfolder,
                                        const Accepts& accepts)
{
    std::vector<std::string> files;
    const fs::path folder = fs::path(projectFolder) / subfolder;
    std::error_code ec;
    const fs::file_status status = fs::status(folder, ec);
    // A missing folder, or any error while reading its status, lists nothing. A path that is not a
    // folder makes the iterator fail below and also lists nothing.
    if (ec || status.type() == fs::file_type::not_found) return files;

    // An error while walking ends the listing with what was found so far.
    fs::directory_iterator it(folder, ec);
    // The error_code forms never throw. Once ec is set, the loop stops and the files found so far
    // are still sorted and returned.
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        if (!IsListedFile(*it)) continue;
        const fs::path name = it->path().filename();
        // The extension includes its dot and is compared exactly as spelled on disk, so ".PNG"
        // does not match ".png".
        if (!accepts(name.extension().native())) continue;
        // Entries are joined as subfolder/name with "/" separators, for example
        // "Prefabs/Rock.qelprefab", the same form as stored paths.
        files.push_back((fs::path(subfolder) / name).generic_string());
    }
    // Sorting removes the directory's own order. Byte order puts "B.txt" before "a.txt".
    std::sort(files.begin(), files.end());
    return files;
}

} // namespace

// ---- Project folders --------------------------------------------------------

std::string DefaultProjectFolder()
{
    return (fs::path(Platform::GetDocumentsFolder()) / "QelProjects" / "MyGame").string();
}

std::string StartupProjectFolder()
{
    // Any value that is set wins, even an empty one. The pointer from getenv is copied into the
    // returned string at once.
    if (const char* project = std::getenv("QEL_PROJECT")) return project;
    return DefaultProjectFolder();
}

std::string ProjectFolderFromScene(const std::string& scenePath)
{
    const fs::path folder = fs::path(scenePath).parent_path();
    // "/p/Game/Levels/one" gives "/p/Game", while "/p/Game/Extra/one" gives "/p/Game/Extra".
    if (folder.filename() == "Levels") return folder.parent_path().string();
    return folder.string();
}

// ---- Stored paths -----------------------------------------------------------

std::string ResolveProjectPath(const std::string& projectFolder, const std::string& path)
{
    if (path.empty()) return {};
    const fs::path p(path);
    if (p.is_absolute()) return path;
    // lexically_normal folds "." and ".." without touching the disk: "/p/Game" with
    // "Models/../a.png" gives "/p/Game/a.png".
    return (fs::path(projectFolder) / p).lexically_normal().string();
}

bool IsWithinFolder(const fs::path& p, const fs::path& folder)
{
    auto pi = p.begin();
    // The paths are compared component by component, so a folder "/a/b" against p "/a/bc" stops at
    // "b" != "bc". A name that only starts like the folder is not inside it. Once every folder
    // component matches, any deeper p passes.
    for (auto fi = folder.begin(); fi != folder.end(); ++fi, ++pi) {
        if (fi->empty()) continue;  // a trailing separator
        if (pi == p.end() || *pi != *fi) return false;
    }
    return true;
}

fs::path CanonicalPath(const fs::path& p)
{
    std::error_code ec;
    fs::path c = fs::weakly_canonical(p, ec);
    // weakly_canonical resolves the leading part that exists on disk and keeps the rest lexical.
    // In the fallback nothing is resolved on disk, so links stay as written.
    return ec ? fs::absolute(p, ec).lexically_normal() : c;
}

std::string ProjectRelativePath(const std::string& projectFolder, const std::string& path)
{
    std::error_code ec;
    const fs::path relative = fs::relative(path, projectFolder, ec);
    // fs::relative gives an empty path when no relative form exists, so both that case and an
    // error return the input unchanged.
    if (ec || relative.empty()) return path;
    std::string text = relative.generic_string();
    // A leading ".." means the path climbs out of the project: "/p/Other/a.png" from "/p/Game"
    // gives "../Other/a.png", so the input is returned instead.
    if (text.compare(0, 2, "..") == 0) return path;
    return text;
}

// u8path reads the text as UTF-8 and u8string returns the name as UTF-8, whatever the native
// encoding is.
std::string FileNameOf(const std::string& path) { return fs::u8path(path).filename().u8string(); }

std::string FileStemOf(const std::string& path) { return fs::u8path(path).stem().u8string(); }

std::vector<std::string> ListProjectFiles(const std::string& projectFolder, const std::string& subfolder,
                                          const std::string& extension)
{
    return ListProjectFiles(projectFolder, subfolder, std::vector<std::string>{extension});
}

std::vector<std::string> ListProjectFiles(const std::string& projectFolder, const std::string& subfolder,
                                          const std::vector<std::string>& extensions)
{
    // Each file's extension is searched linearly among extensions with exact, case-sensitive
    // equality.
    return ListFilesWhere(projectFolder, subfolder, [&](const std::string& extension) {
        return std::find(extensions.begin(), extensions.end(), extension) != extensions.end();
    });
}

std::vector<std::string> ListProjectFiles(const std::string& projectFolder, const std::string& subfolder,
                                          bool (*accepts)(const std::string& extension))
{
    return ListFilesWhere(projectFolder, subfolder, accepts);
}

// ---- Text files -------------------------------------------------------------

bool WriteTextFile(const fs::path& file, const std::string& text)
{
    return WriteFileAtomically(file.string(), text);
}

std::string WriteErrorText(const fs::path& path, const std::error_code& error)
{
    fs::path folder;
    // The parent folders are walked from the root down, so the first bad one is named: with
    // "/p/a.txt" and a regular file at "/p", the result is "/p is a file, not a folder".
    for (const fs::path& part : path.parent_path()) {
        folder /= part;
        struct stat entry {};
        if (::lstat(folder.c_str(), &entry) != 0) break;  // missing from here on: the error tells why
        const bool link = S_ISLNK(entry.st_mode);
        // stat is needed only for a link, to reach its target. ENOENT there means a dangling link,
        // and any other stat error falls back to the system text. After stat, entry describes the
        // target, so a link to a folder passes the checks below.
        if (link && ::stat(folder.c_str(), &entry) != 0) {
            if (errno == ENOENT) return folder.string() + " is a link to nothing";
            break;
        }
        if (S_ISREG(entry.st_mode)) return folder.string() + " is a file, not a folder";
        // FIFOs, sockets and devices on the way are reported as not a folder.
        if (!S_ISDIR(entry.st_mode)) return folder.string() + " is not a folder";
    }
    // When every part checked is a folder, or the walk stopped at a missing part, the system
    // error's own text is returned.
    return error.message();
}

bool ReadTextFile(const fs::path& file, std::string& text)
{
    FileRead read = ReadFileBytes(file.string());
    // On failure, text keeps its previous contents.
    if (!read.ok) return false;
    text = std::move(read.text);
    return true;
}

} // namespace qel
