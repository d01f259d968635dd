// The job's thread, its end flag and its clock.
#include "core/JobThread.h"

#include "core/EventWait.h"
#include "core/ThreadName.h"

#include <string>
#include <utility>

namespace qel {

JobThread::JobThread(const char* name, std::function<void()> work)
    : m_Thread([this, name = std::string(name), work = std::move(work)] {
          NameThisThread(name.c_str());
          work();
          m_Done.store(true, std::memory_order_release);
          // A resting editor shows the outcome at once.
          WakeFrameLoop();
      })
{
}

JobThread::~JobThread() { Join(); }

double JobThread::Seconds() const
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - m_Start).count();
}

void JobThread::Join()
{
    if (m_Thread.joinable()) m_Thread.join();
}

} // namespace qel
