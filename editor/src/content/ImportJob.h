// One file's import on a thread of its own, so the editor keeps drawing
// while it runs: the editor polls it each frame, shows its progress and may
// cancel it. Models come back read as the engine reads them, so the editor
// only has to upload them.
#pragma once

#include "content/AssetImport.h"
#include "content/ImportProgress.h"
#include "core/JobThread.h"
#include "world/AssetCache.h"

#include <string>

namespace qel {

class ImportJob
{
public:
    // Starts importing source into the project at once.
    ImportJob(std::string source, std::string projectFolder);
    // Cancels a job still running and waits for it to undo itself.
    ~ImportJob();
    ImportJob(const ImportJob&) = delete;
    ImportJob& operator=(const ImportJob&) = delete;

    bool Done() const { return m_Thread.Done(); }
    // Once done: what ImportAsset answers, unless the import was cancelled
    // in time, which left the project as it was.
    const ImportResult& Result() const { return m_Result; }
    bool Cancelled() const { return m_Progress.Cancelled(); }
    // Its files have landed: it can no longer be cancelled.
    bool Committed() const { return m_Progress.Committed(); }
    ImportKind Kind() const { return m_Kind; }
    // A model's data once done, for the upload; moved out by the taker.
    ModelFileData& Model() { return m_Model; }

    // False when the import had already landed its files.
    bool Cancel() { return m_Progress.Cancel(); }
    // A step QEL_TEST_IMPORT_HOLD holds goes on.
    void ReleaseHold(ImportPhase phase) { m_Progress.ReleaseHold(phase); }
    const std::string& Source() const { return m_Source; }
    ImportPhase Phase() const { return m_Progress.Phase(); }
    float Fraction() const { return m_Progress.Fraction(); }
    double Seconds() const { return m_Thread.Seconds(); }

private:
    void Run();

    std::string m_Source;
    std::string m_Project;
    ImportKind m_Kind;  // by the extension; a refused file goes the sound's way, straight to ImportAsset
    ImportProgress m_Progress;
    ImportResult m_Result;
    ModelFileData m_Model;
    JobThread m_Thread{"qel-import", [this] { Run(); }};  // last: starts once everything it uses is made
};

} // namespace qel
