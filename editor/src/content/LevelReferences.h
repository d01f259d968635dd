// The files a level names by project path (its scripts, models and
// textures) and which of them a level would no longer find when it moves to
// another project folder, as Save As into another folder does.
#pragma once

#include <string>
#include <vector>

namespace qel {

// Stored paths of the level, each once and sorted, by kind.
struct LevelFiles
{
    std::vector<std::string> scripts;   // objects' scripts, Game Mode and Game Instance
    std::vector<std::string> models;    // of meshes shaped as models
    std::vector<std::string> textures;  // textures and normal maps

    bool Empty() const { return scripts.empty() && models.empty() && textures.empty(); }
};

// The level's files that are found from `fromProject` and not from
// `toProject` (a file is found when a regular file lies at its resolved
// path). Files missing from both are not counted: the move loses nothing
// there. A scene text that cannot be read names none.
LevelFiles FilesLeftBehind(const std::string& sceneText, const std::string& fromProject,
                           const std::string& toProject);

// "3 scripts, 2 models and 1 texture": the kinds that have any, in that
// order; empty when there are none.
std::string LevelFilesSummary(const LevelFiles& files);

} // namespace qel
