// A hidden folder in the project root where an import writes its files
// until they have been checked: they then move to their places in the
// project, and whatever else happens the folder and everything in it go.
// The folder holds a marker file from its first moment, which tells it from
// a user's folder of a similar name. A running import holds a lock on its
// folder (so does its child process, which shares it), which the system
// lets go when the last of them ends: a marked folder nobody holds belongs
// to an import that was killed, and the next import or project opening
// removes what such an import wrote in it.
#pragma once

#include "content/ImportPaths.h"
#include "core/FileDescriptor.h"

#include <filesystem>
#include <string>
#include <vector>

namespace qel {

// The file every staging folder holds; no import writes anything else of
// that name.
constexpr const char* kImportStagingMarker = ".qel-staging";

class ImportStaging
{
public:
    // Removes the folders of imports that no longer run, then creates,
    // marks and locks its own; throws std::filesystem::filesystem_error when
    // it cannot.
    explicit ImportStaging(const std::string& projectFolder);
    ~ImportStaging();
    ImportStaging(const ImportStaging&) = delete;
    ImportStaging& operator=(const ImportStaging&) = delete;

    // Names against the project, bytes into the staging folder.
    const ImportTarget& Target() const { return m_Target; }

    // Moves the staged file at this asset path into the project (parent
    // folders created) once its bytes are on disk, never over anything: when its name was taken after
    // it was chosen (by another editor's import, or a file a user or a sync
    // tool put there), the next free name is used. Answers the asset path
    // the file now has; a path with no staged file (empty, or naming a file
    // elsewhere) is answered unchanged. Throws
    // std::filesystem::filesystem_error.
    std::string MoveIntoProject(const std::string& assetPath);

    // Takes the files moved so far out of the project again, and the
    // folders made for them: a later step of the import failed.
    void RemoveMovedFiles();

private:
    ImportTarget m_Target;
    FileDescriptor m_Lock;  // the staging folder, locked while the import runs
    std::vector<std::string> m_Moved;
    std::vector<std::filesystem::path> m_Created;  // project folders the moves made, outermost first
};

// Removes what an import writes (its marker, model and texture files, the
// folders they leave empty) from every marked staging folder in the project
// root that no running import holds. Anything else in such a folder stays,
// and so does every folder that only looks like one. Never throws.
void RemoveStaleImportStaging(const std::string& projectFolder);

} // namespace qel
