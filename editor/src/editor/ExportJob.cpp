// The export's own thread and the hand-over of its outcome.
#include "editor/ExportJob.h"

#include <exception>
#include <utility>

namespace qel {

ExportJob::ExportJob(std::string name, Work work, ExportProgress::Observer observer)
    : m_Name(std::move(name)), m_Progress(std::move(observer))
{
    m_Thread = std::thread([this, work = std::move(work)] {
        try {
            m_Outcome = work(m_Progress);
        } catch (const std::exception& e) {
            m_Outcome.title = "Export failed";
            m_Outcome.message = e.what();
        }
        m_Done = true;
    });
}

ExportJob::~ExportJob()
{
    m_Progress.Cancel();
    if (m_Thread.joinable()) m_Thread.join();
}

double ExportJob::Seconds() const
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - m_Start).count();
}

ExportJob::Outcome ExportJob::Finish()
{
    if (m_Thread.joinable()) m_Thread.join();
    return std::move(m_Outcome);
}

} // namespace qel
