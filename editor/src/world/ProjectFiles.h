// A project's folders and paths: where the default project lives, which
// folder a level belongs to, how a stored path becomes a full path and back,
// the listing of one project folder, the plain text writer that the
// prefab, script and starter-project writers share, and why a file could
// not be written where a path names it.
//
// Stored paths are UTF-8 with "/" separators, relative to the project root;
// an absolute stored path (a file outside the project) is used unchanged.
#pragma once

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace qel {

// <Documents>/QelProjects/MyGame (not normalised).
std::string DefaultProjectFolder();

// The project the editor starts on: QEL_PROJECT when set (any value, also
// an empty one), else DefaultProjectFolder().
std::string StartupProjectFolder();

// The level file's folder, or its parent when that folder is named exactly
// "Levels". A bare file name gives an empty text.
std::string ProjectFolderFromScene(const std::string& scenePath);

// Empty for an empty path; an absolute path unchanged; otherwise the
// project folder joined with the path in lexically normal form.
std::string ResolveProjectPath(const std::string& projectFolder, const std::string& path);

// The path relative to the project folder with "/" separators, or the path
// unchanged when it lies outside the project or cannot be resolved.
std::string ProjectRelativePath(const std::string& projectFolder, const std::string& path);

// p lies in folder or is folder itself (both weakly canonical).
bool IsWithinFolder(const std::filesystem::path& p, const std::filesystem::path& folder);

// Weakly canonical (links and ".." resolved); when that fails, absolute and
// lexically normal.
std::filesystem::path CanonicalPath(const std::filesystem::path& p);

// The path's last component, and that without its extension (UTF-8).
std::string FileNameOf(const std::string& path);
std::string FileStemOf(const std::string& path);

// Project-relative paths of the regular files (links to them included)
// directly in projectFolder/subfolder whose extension equals extension
// exactly, sorted by bytes. A missing or unreadable folder lists nothing.
std::vector<std::string> ListProjectFiles(const std::string& projectFolder, const std::string& subfolder,
                                          const std::string& extension);
// The same for any of several extensions, in one walk of the folder.
std::vector<std::string> ListProjectFiles(const std::string& projectFolder, const std::string& subfolder,
                                          const std::vector<std::string>& extensions);
// The same for every extension accepts takes, as the file's name spells it.
std::vector<std::string> ListProjectFiles(const std::string& projectFolder, const std::string& subfolder,
                                          bool (*accepts)(const std::string& extension));

// Replaces the file with exactly these bytes, or leaves it untouched and
// returns false (missing folder, full disk, not a regular file). Folders
// are not created.
bool WriteTextFile(const std::filesystem::path& file, const std::string& text);

// Why a file at path could not be made: where a folder on its way is a
// link to nothing or not a folder at all, that ("<folder> is a link to
// nothing", "<folder> is a file, not a folder"), else the system's text.
std::string WriteErrorText(const std::filesystem::path& path, const std::error_code& error);

// The whole of a regular file (a link to one included). A folder, FIFO or
// device is refused like a missing file, so a read never blocks.
bool ReadTextFile(const std::filesystem::path& file, std::string& text);

} // namespace qel
