// Importing from the editor: the running import batch (EditorImports.h)
// and what the editor does with it: dropped files, the import dialogs and
// the test hook all end in ImportFiles; each frame applies a finished file
// and starts the next under the progress popup, turning models into objects
// and textures onto the object under the mouse when placing.
#pragma once

#include "editor/EditorContext.h"
#include "editor/EditorImports.h"

#include <string>
#include <vector>

namespace qel {

class Importer
{
public:
    explicit Importer(const EditorContext& context) : ctx(context) {}

    // Imports the files in order, one at a time on a job thread while the
    // frames go on under the progress popup, reporting each to the console
    // as it ends; with place, models become objects at the point chosen now
    // and a texture goes onto the object under the mouse now. While another
    // import runs the files are refused with a console line.
    void ImportFiles(const std::vector<std::string>& files, bool place);
    // "Import...": the open dialog, or how to import without one.
    void ImportWithDialog(bool place);
    // An import runs: its popup owns the input until it ends.
    bool Importing() const;
    // Stops the running file, which leaves the project as it was, and
    // drops the files after it.
    void CancelImport();
    // Each frame: applies a finished file and starts the next.
    void PollImport();
    // Starts the start-up hook's import after the first frame.
    void StartHookImport();
    void DrawImportPopup();

    // The running import batch and the start-up hook's files.
    EditorImports imports;

private:
    void ApplyImported(const ImportResult& result, ModelFileData& model);
    // Caches the model whose upload is done and, when placing, adds it.
    void PlaceUploadedModel();
    // Ends the batch; a non-empty line is logged first.
    void FinishImport(const std::string& cancelLine);

    EditorContext ctx;
};

}  // namespace qel
