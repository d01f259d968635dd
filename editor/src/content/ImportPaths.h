// What the import operations share besides their public name rules: where
// an import writes, the lower-cased extension and file name of a source
// path, the copy into the project, and the turning of a file-system error
// into a failed result.
#pragma once

#include "content/AssetImport.h"
#include "content/ProjectFiles.h"

#include <filesystem>
#include <string>

namespace qel {

// Where an import writes: names are chosen against the project, the bytes
// go below writeRoot, which is the project itself or a staging folder whose
// files move into the project once the import has been checked.
struct ImportTarget
{
    std::string project;
    std::string writeRoot;

    // The file an asset path is written to.
    std::string FileFor(const std::string& assetPath) const { return ResolveProjectPath(writeRoot, assetPath); }
};

// ImportTexture, writing its copy below target.writeRoot.
ImportResult ImportTextureTo(const std::string& source, const ImportTarget& target);

// The path's extension ("." included) lower-cased byte by byte, so only
// "A" to "Z" change; empty when the file name has none.
std::string LowerCaseExtension(const std::string& path);

// Empty when the path names a regular file (or a link to one), else the
// reason in the system's words. Readers check first: a FIFO would block them.
std::string NotARegularFile(const std::string& path);

// Copies source to the project-relative destination (parent folders created)
// and sets ok and, on failure, the "Could not copy" message. A destination
// left by a failed copy is removed: its name was free before.
void CopyIntoProject(const std::string& source, const std::string& projectFolder, const std::string& destination,
                     ImportResult& result);

// Runs body; a file-system error it throws (for instance when the existence
// of a destination cannot be told) fails the result with the system's text.
template <typename Body>
void CatchFileSystemErrors(const std::string& source, ImportResult& result, Body&& body)
{
    try {
        body();
    } catch (const std::filesystem::filesystem_error& e) {
        result.ok = false;
        result.message = "Could not import " + FileNameOf(source) + ": " + e.code().message();
    }
}

} // namespace qel
