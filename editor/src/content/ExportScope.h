// What both exports take from the project and what they leave out: the
// content folders, whether an output would land inside them, the entries in
// them that no export can carry (broken or looping links, links leading
// outside the project, pipes and the like), and the files a level names
// outside the project.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace qel {

// The project folders an export carries, in the order it copies them.
constexpr const char* kExportContentFolders[] = {"Scripts", "Prefabs", "Levels", "Assets"};

// True when path is the project folder or lies in one of its content
// folders, after resolving links and "..".
bool LiesInProjectContent(const std::filesystem::path& path, const std::filesystem::path& project);

// An entry of a content folder (the folder itself included) as both exports
// see it, and the console line when neither can carry it.
struct ContentEntry
{
    bool isLink = false;
    std::filesystem::file_status target;  // links followed; file_type::none when it cannot be read
    std::error_code error;                // why the target's status could not be read
    std::string skipped;                  // the console line; empty for a file or a folder
};

// Inspects an entry: a link whose target is missing, that loops or that
// leads outside the project (links and ".." resolved), an entry whose status
// cannot be read and one that is neither a file nor a folder are skipped.
// realProject: the project folder, canonical.
ContentEntry InspectContentEntry(const std::filesystem::path& entry, const std::filesystem::path& realProject);

// "Export: skipped PATH: reason", the console line for an entry an export leaves out.
std::string SkippedWarning(const std::filesystem::path& entry, const std::string& reason);

// "N files or folders were left out (see Console)." (singular for one);
// empty when there are none.
std::string LeftOutNote(std::size_t count);

// The stored paths of the level's scripts, models, textures, normal maps,
// prefabs and text script properties that lead outside the project (an
// absolute path, or one that climbs out with ".."), sorted, each once. A
// scene text that cannot be read names none.
std::vector<std::string> OutsideReferences(const std::string& sceneText);

// "N files outside the project are not included: a, b" (singular for one);
// empty when there are none.
std::string OutsideReferencesNote(const std::vector<std::string>& paths);

// The console warning for one of them.
std::string OutsideReferenceWarning(const std::string& path);

} // namespace qel
