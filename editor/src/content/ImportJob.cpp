// The thread of one import: models through the watched child process,
// other files copied and taken out again when cancelled before they commit.
#include "content/ImportJob.h"

#include "content/ImportPaths.h"
#include "content/ModelImport.h"

#include <filesystem>
#include <system_error>
#include <utility>

namespace fs = std::filesystem;

namespace qel {

namespace {

// A texture the project already held is answered with its own path: that
// file is the user's, never a copy to take back.
bool IsCopyOf(const std::string& source, const std::string& file)
{
    std::error_code ec;
    return !fs::equivalent(source, file, ec) && !ec;
}

ImportKind KindOf(const std::string& source)
{
    const std::string extension = LowerCaseExtension(source);
    if (IsModelExtension(extension)) return ImportKind::Model;
    return IsImageExtension(extension) ? ImportKind::Image : ImportKind::Sound;
}

} // namespace

ImportJob::ImportJob(std::string source, std::string projectFolder)
    : m_Source(std::move(source)), m_Project(std::move(projectFolder)), m_Kind(KindOf(m_Source))
{
}

// The thread, the last member, is joined first.
ImportJob::~ImportJob() { Cancel(); }

void ImportJob::Run()
{
    if (m_Kind == ImportKind::Model) {
        m_Result = ImportModel(m_Source, m_Project, &m_Progress, &m_Model);
    } else if (!m_Progress.Cancelled()) {
        m_Progress.Set(m_Kind == ImportKind::Image ? ImportPhase::Checking : ImportPhase::Writing);
        m_Result = m_Kind == ImportKind::Image ? ImportTextureTo(m_Source, {m_Project, m_Project}, &m_Progress)
                                               : ImportAsset(m_Source, m_Project);
        const std::string file = ResolveProjectPath(m_Project, m_Result.assetPath);
        if (!m_Progress.Commit() && m_Result.ok && IsCopyOf(m_Source, file)) {
            std::error_code ignored;
            fs::remove(file, ignored);
        }
    }
}

} // namespace qel
