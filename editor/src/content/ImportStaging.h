// A hidden folder in the project root where an import writes its files
// until they have been checked: they then move to their places in the
// project, and whatever else happens the folder and everything in it go.
// A running import holds a lock on its folder (so does its child process,
// which shares it), which the system lets go when the last of them ends: a
// folder nobody holds belongs to an import that was killed, and the next
// import or project opening removes it.
#pragma once

#include "content/ImportPaths.h"
#include "core/FileDescriptor.h"

#include <string>
#include <vector>

namespace qel {

class ImportStaging
{
public:
    // Removes the folders of imports that no longer run, then creates and
    // locks its own; throws std::filesystem::filesystem_error when it cannot.
    explicit ImportStaging(const std::string& projectFolder);
    ~ImportStaging();
    ImportStaging(const ImportStaging&) = delete;
    ImportStaging& operator=(const ImportStaging&) = delete;

    // Names against the project, bytes into the staging folder.
    const ImportTarget& Target() const { return m_Target; }

    // Moves the staged files at these asset paths into the project, in this
    // order (parent folders created); a path with no staged file (empty, or
    // naming a file elsewhere) is passed over. On failure the files moved so far are removed again and the
    // error is thrown as std::filesystem::filesystem_error.
    void MoveIntoProject(const std::vector<std::string>& assetPaths);

private:
    ImportTarget m_Target;
    FileDescriptor m_Lock;  // the staging folder, locked while the import runs
};

// Removes every staging folder in the project root that no running import
// holds. Never throws; a folder that cannot be removed stays.
void RemoveStaleImportStaging(const std::string& projectFolder);

} // namespace qel
