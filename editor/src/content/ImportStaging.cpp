// The staging folder of an import: creation, the move into the project and
// the removal of what is left.
#include "content/ImportStaging.h"

#include "content/ProjectFiles.h"

#include <cerrno>
#include <filesystem>
#include <stdlib.h>
#include <system_error>

namespace fs = std::filesystem;

namespace qel {

namespace {

// Beside the content folders, so no export ever carries a leftover.
constexpr const char* kStagingPattern = ".qel-import-XXXXXX";

} // namespace

ImportStaging::ImportStaging(const std::string& projectFolder)
{
    const fs::path project(projectFolder);
    fs::create_directories(project);
    std::string pattern = (project / kStagingPattern).string();
    if (::mkdtemp(pattern.data()) == nullptr)
        throw fs::filesystem_error("Cannot create a staging folder", project,
                                   std::error_code(errno, std::generic_category()));
    m_Target = {projectFolder, pattern};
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

} // namespace qel
