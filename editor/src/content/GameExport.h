// Exporting a level as a stand-alone game folder: a copy of the running
// program named after the game, the level as "game.qel", and the project's
// Scripts, Prefabs, Levels and Assets folders. The editor's ExportGame shows
// the result; unusable names and places are refused before anything is
// written.
#pragma once

#include <string>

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
};

// sceneText: the level as scene file text (during Play, the level as it was
// when Play started). outputFolder: the folder to create and fill (UTF-8).
// exePath: the running program. Writes a copy of the program (execute bit
// kept) that replaces an earlier one even while it runs. Links that are
// broken, loop or lead outside the project, folder links back into a folder
// being copied and entries that are neither files nor folders are skipped,
// each with a console warning; the success text then says how many.
GameExportResult ExportGameFolder(const std::string& sceneText, const std::string& projectFolder,
                                  const std::string& outputFolder, const std::string& gameName,
                                  const std::string& exePath);

} // namespace qel
