// What both exports take from the project and what they leave out: the
// content folders, whether an output would land inside them, links in them
// that lead outside the project, and the files a level names outside the
// project, which no export can carry.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace qel {

// The project folders an export carries, in the order it copies them.
constexpr const char* kExportContentFolders[] = {"Scripts", "Prefabs", "Levels", "Assets"};

// True when path is the project folder or lies in one of its content
// folders, after resolving links and "..".
bool LiesInProjectContent(const std::filesystem::path& path, const std::filesystem::path& project);

// For an entry of a content folder (the folder itself included): when it is
// a link, to a file or a folder, whose existing target lies outside the
// project (links and ".." resolved), the warning that the export skips it;
// empty for any other entry. realProject: the project folder, canonical.
std::string OutsideLinkWarning(const std::filesystem::path& entry, const std::filesystem::path& realProject);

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
