// The editor's exports: the one export running now with what its success
// records and how it may run again, and the "Export anyway" a finished
// export left waiting for the user's word. A new export starts only once
// the one before has been finished (and reported).
#pragma once

#include "editor/ExportJob.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace qel {

class EditorExports
{
public:
    // An ended export, taken over by whoever reports it.
    struct Ended
    {
        std::string name;
        ExportJob::Outcome outcome;
        std::function<void()> succeeded;  // records where it went
        std::function<void()> again;      // the same export, agreed to
    };

    // Starts `work` on its own thread; none may be running.
    void Start(const std::string& name, ExportJob::Work work, std::function<void()> succeeded);
    // How the export just started runs again once the user agrees.
    void SetAgain(std::function<void()> again) { m_Again = std::move(again); }
    bool Running() const { return m_Job != nullptr; }
    ExportJob& Job() { return *m_Job; }
    const ExportJob& Job() const { return *m_Job; }
    // Waits for the running export's end and hands it over; none when none runs.
    std::optional<Ended> Finish();
    // The message popup asks about an ended export: "Export anyway" runs this.
    void OfferAnyway(std::function<void()> anyway) { m_Anyway = std::move(anyway); }
    const std::function<void()>& Anyway() const { return m_Anyway; }
    void DropAnyway() { m_Anyway = nullptr; }
    // Sees every step of the next export on its thread (tests hold one here).
    void SetObserver(ExportProgress::Observer observer) { m_Observer = std::move(observer); }

private:
    std::unique_ptr<ExportJob> m_Job;
    std::function<void()> m_Succeeded;
    std::function<void()> m_Again;
    std::function<void()> m_Anyway;
    ExportProgress::Observer m_Observer;
};

} // namespace qel
