// The running export's start and end.
#include "editor/EditorExports.h"

#include <utility>

namespace qel {

void EditorExports::Start(const std::string& name, ExportJob::Work work, std::function<void()> succeeded)
{
    m_Succeeded = std::move(succeeded);
    // A retry left by an earlier export is cleared here, so the only retry a new export carries is
    // one set with SetAgain after Start.
    m_Again = nullptr;
    m_Job = std::make_unique<ExportJob>(name, std::move(work), m_Observer);
}

std::optional<EditorExports::Ended> EditorExports::Finish()
{
    if (!m_Job) return std::nullopt;
    Ended ended;
    // Waits for the job's thread to end, then reads its outcome and name before the job is
    // dropped, which makes Running false.
    ended.outcome = m_Job->Finish();
    ended.name = m_Job->Name();
    m_Job.reset();
    ended.succeeded = m_Succeeded;
    ended.again = std::move(m_Again);
    return ended;
}

} // namespace qel
