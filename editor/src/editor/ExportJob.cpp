// The export's own thread and the hand-over of its outcome.
#include "editor/ExportJob.h"

#include <exception>
#include <utility>

namespace qel {

ExportJob::ExportJob(std::string name, Work work, ExportProgress::Observer observer)
    : m_Name(std::move(name)), m_Progress(std::move(observer)), m_Thread("qel-export", [this, work = std::move(work)] {
          try {
              m_Outcome = work(m_Progress);
          } catch (const std::exception& e) {
              m_Outcome.title = "Export failed";
              m_Outcome.message = e.what();
          }
      })
{
}

// The thread, the last member, is joined first.
ExportJob::~ExportJob() { m_Progress.Cancel(); }

ExportJob::Outcome ExportJob::Finish()
{
    m_Thread.Join();
    return std::move(m_Outcome);
}

} // namespace qel
