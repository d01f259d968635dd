// A hidden folder in the project root where an import writes its files
// until they have been checked: they then move to their places in the
// project, and whatever else happens the folder and everything in it go.
#pragma once

#include "content/ImportPaths.h"

#include <string>
#include <vector>

namespace qel {

class ImportStaging
{
public:
    // Creates the folder; throws std::filesystem::filesystem_error when it cannot.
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
};

} // namespace qel
