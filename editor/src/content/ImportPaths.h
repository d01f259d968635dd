// What the import operations share besides their public name rules: where
// an import writes, the claim of a free name, the lower-cased extension and
// file name of a source path, the copy into the project, the folders an
// import makes and takes back when it fails, and the turning of a
// file-system error into a failed result.
#pragma once

#include "content/AssetImport.h"
#include "world/AtomicFile.h"
#include "world/ProjectFiles.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <system_error>
#include <vector>

namespace qel {

class ImportProgress;

// Where an import writes: names are chosen against the project, the bytes
// go below writeRoot, which is the project itself or a staging folder whose
// files move into the project once the import has been checked.
struct ImportTarget
{
    std::string project;
    std::string writeRoot;

    // The file an asset path is written to.
    std::string FileFor(const std::string& assetPath) const { return ResolveProjectPath(writeRoot, assetPath); }
    // A staged file is synced when it moves into the project; one written
    // into the project itself, at once.
    Durability WriteDurability() const
    {
        return writeRoot == project ? Durability::OnDisk : Durability::SyncedByMover;
    }
};

// Makes the file of an asset path only where nothing is: false when
// something is there by then, so the next name is tried; true once the name
// is settled, whether the file came out or failed.
using ClaimName = std::function<bool(const std::string& assetPath)>;

// The first path of UniqueAssetPath's sequence, from the counter first on
// (1 is the plain name, then "_2", "_3", ...), that no entry of the project
// holds and that claim settles. A name checked free can be taken before its
// file is made (another editor, a sync tool): claim then passes it on.
// Throws std::filesystem::filesystem_error when existence cannot be told.
std::string ClaimAssetPath(const std::string& projectFolder, const std::string& folder, const std::string& name,
                           const std::string& extension, const ClaimName& claim, std::int64_t first = 1);

// ClaimAssetPath for an asset path chosen earlier, going on from it:
// "Assets/Models/Rock_2.qelmesh" is tried first, then "Rock_3" and so on.
std::string ClaimAssetPathFrom(const std::string& projectFolder, const std::string& assetPath,
                               const ClaimName& claim);

// errno as an error code, for the system calls import makes itself.
std::error_code LastSystemError();

// ImportTexture, writing its copy below target.writeRoot. With progress,
// reports its phases there, and a cancel stops the check of the pixels and
// answers with no message.
ImportResult ImportTextureTo(const std::string& source, const ImportTarget& target, ImportProgress* progress);

// The path's extension ("." included) lower-cased byte by byte, so only
// "A" to "Z" change; empty when the file name has none.
std::string LowerCaseExtension(const std::string& path);

// Empty when the path names a regular file (or a link to one), else the
// reason in the system's words. Readers check first: a FIFO would block them.
std::string NotARegularFile(const std::string& path);

// Copies source under the first free name of folder, name and extension
// (names against target.project, the copy below target.writeRoot, parent
// folders created), never over an existing file, and sets assetPath, ok and,
// on failure, the message: "Could not copy " + source + ": " + the reason
// when the source could not be read, else "Could not copy " + its file name
// + " into " + the project's folder + ": " + WriteErrorText. A file the
// failed copy made is removed, and so are the folders it created. Throws
// like ClaimAssetPath.
void CopyIntoProject(const std::string& source, const ImportTarget& target, const std::string& folder,
                     const std::string& name, const std::string& extension, ImportResult& result);

// Creates folder with its missing parents and answers those it made,
// outermost first; error says why it failed.
std::vector<std::filesystem::path> CreateFolders(const std::filesystem::path& folder, std::error_code& error);

// Removes the folders CreateFolders made, innermost first, each only while
// it is empty. Never throws.
void RemoveCreatedFolders(const std::vector<std::filesystem::path>& folders);

// "Could not import " + the source's file name + ": " + the path the error
// names + ": " + the system's text.
std::string CouldNotImport(const std::string& source, const std::filesystem::filesystem_error& error);

// Runs body; a file-system error it throws (for instance when the existence
// of a destination cannot be told) fails the result with CouldNotImport.
template <typename Body>
void CatchFileSystemErrors(const std::string& source, ImportResult& result, Body&& body)
{
    try {
        body();
    } catch (const std::filesystem::filesystem_error& e) {
        result.ok = false;
        result.message = CouldNotImport(source, e);
    }
}

} // namespace qel
