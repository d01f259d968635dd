// Exporting a level as a stand-alone game folder: a copy of the running
// program named after the game, the level as "game.qel", and the project's
// Scripts, Prefabs, Levels and Assets folders. The editor's ExportGame shows
// the result; unusable names and places are refused before anything is
// written. The folder is built beside its place and moved in once complete,
// so a failed or cancelled export leaves nothing behind.
#pragma once

#include <string>
#include <vector>

namespace qel {

// Titles of the result popup; the popup offers "Open folder" only for the
// success title.
constexpr const char* kGameExportedTitle = "Game exported!";
constexpr const char* kExportFailedTitle = "Export failed";

struct GameExportResult
{
    bool ok = false;
    const char* title = kExportFailedTitle;
    std::string message;  // the success text, or the failure's reason
    bool cancelled = false;  // stopped on request; nothing was written
    std::vector<std::string> warnings;  // console lines: what was left out
};

class ExportProgress;

// sceneText: the level as scene file text (during Play, the level as it was
// when Play started). outputFolder: the folder to create and fill (UTF-8).
// exePath: the running program. Writes a copy of the program (execute bit
// kept) that replaces an earlier one even while it runs. Links that are
// broken, loop or lead outside the project, folder links back into a folder
// being copied and entries that are neither files nor folders are skipped,
// each with a warning; the success text then says how many. An existing
// folder is replaced by one that holds the new export and whatever else the
// old one held. Logs nothing: the warnings are in the result. `progress`
// (optional) counts the bytes and stops the export when asked to.
GameExportResult BuildGameFolder(const std::string& sceneText, const std::string& projectFolder,
                                 const std::string& outputFolder, const std::string& gameName,
                                 const std::string& exePath, ExportProgress* progress = nullptr);

// BuildGameFolder with its warnings put in the console.
GameExportResult ExportGameFolder(const std::string& sceneText, const std::string& projectFolder,
                                  const std::string& outputFolder, const std::string& gameName,
                                  const std::string& exePath);

} // namespace qel
