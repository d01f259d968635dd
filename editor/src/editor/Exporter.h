// Exports from the editor: the running export (EditorExports.h), started as
// a game folder or a web page on a thread of its own while the frames go on
// behind its progress popup, and its report once it ended.
#pragma once

#include "editor/EditorContext.h"
#include "editor/EditorExports.h"
#include "editor/ExportJob.h"

#include <functional>
#include <string>

namespace qel {

class Exporter
{
public:
    explicit Exporter(const EditorContext& context) : ctx(context) {}

    // Starts writing the game folder; the frames go on with a progress popup
    // and the message popup reports the result.
    void ExportGame(const std::string& folder, const std::string& gameName);
    // Starts packing the level and the project into one page at htmlPath.
    void ExportWebGame(const std::string& htmlPath, const std::string& gameName);
    // Stops the running export and waits until it has: nothing of it stays.
    void CancelExport();
    // Waits for the running export to end and reports it.
    void FinishExport();
    // The running export's popup; once it ended, its report.
    void DrawExportProgress();

    // The export running now (its popup holds every other input back) and
    // the "Export anyway" the message popup may ask about.
    EditorExports exports;

private:
    // Runs an export on its own thread, after any export still running.
    void StartExport(const std::string& name, ExportJob::Work work, std::function<void()> succeeded);
    void StartWebExport(const std::string& htmlPath, const std::string& gameName, bool largeConfirmed);

    EditorContext ctx;
};

}  // namespace qel
