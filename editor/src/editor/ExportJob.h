// An export running on a thread of its own while the editor keeps drawing
// and answering: its progress and stop request, the time it has taken, and
// its outcome once it ended. The export touches files only, never the level,
// the console or anything else the frame uses.
#pragma once

#include "content/ExportRun.h"
#include "core/JobThread.h"

#include <functional>
#include <string>
#include <vector>

namespace qel {

class ExportJob
{
public:
    // What the editor reports once the export ended.
    struct Outcome
    {
        bool ok = false;
        bool cancelled = false;
        bool ask = false;  // stopped before writing to ask (title, message): "Export anyway" runs it again
        std::string title;
        std::string message;
        std::vector<std::string> warnings;  // console lines
    };
    using Work = std::function<Outcome(ExportProgress&)>;

    // Starts `work` at once; `observer` (optional) sees every step.
    ExportJob(std::string name, Work work, ExportProgress::Observer observer = {});
    // Asks a running export to stop and waits until it has.
    ~ExportJob();
    ExportJob(const ExportJob&) = delete;
    ExportJob& operator=(const ExportJob&) = delete;

    const std::string& Name() const { return m_Name; }
    ExportProgress& Progress() { return m_Progress; }
    bool Done() const { return m_Thread.Done(); }
    double Seconds() const { return m_Thread.Seconds(); }
    // Waits for the end and hands the outcome over.
    Outcome Finish();

private:
    std::string m_Name;
    ExportProgress m_Progress;
    Outcome m_Outcome;
    JobThread m_Thread;  // last: started once everything it uses exists
};

} // namespace qel
