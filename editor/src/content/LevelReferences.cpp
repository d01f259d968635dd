// Which of a level's scripts, models and textures another project folder
// would not hold.
#include "content/LevelReferences.h"

#include "world/ProjectFiles.h"
#include "world/SceneFile.h"
#include "world/World.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace qel {

namespace {

namespace fs = std::filesystem;

// The stored path is resolved against the given project and counts only as a regular file; a
// failed check fills ec and counts as not found instead of throwing.
bool FoundFrom(const std::string& project, const std::string& stored)
{
    std::error_code ec;
    return fs::is_regular_file(fs::u8path(ResolveProjectPath(project, stored)), ec);
}

void AddIfLeftBehind(std::vector<std::string>& found, const std::string& stored, const std::string& from,
                     const std::string& to)
{
    // Empty paths are skipped, and a path is kept only when it exists under the source project and
    // not under the target; repeats are kept here and removed later.
    if (!stored.empty() && FoundFrom(from, stored) && !FoundFrom(to, stored)) found.push_back(stored);
}

void SortUnique(std::vector<std::string>& paths)
{
    // Sorting first lets std::unique, which drops only adjacent repeats, remove every duplicate.
    std::sort(paths.begin(), paths.end());
    paths.erase(std::unique(paths.begin(), paths.end()), paths.end());
}

// "1 texture" or "3 textures"; empty for none.
std::string Counted(std::size_t count, const char* noun)
{
    if (count == 0) return {};
    return std::to_string(count) + " " + noun + (count == 1 ? "" : "s");
}

} // namespace

LevelFiles FilesLeftBehind(const std::string& sceneText, const std::string& fromProject,
                           const std::string& toProject)
{
    LevelFiles lost;
    World world;
    // A scene text that does not parse returns all three lists empty.
    if (!SceneFromJson(world, sceneText, nullptr)) return lost;
    const auto add = [&](std::vector<std::string>& found, const std::string& stored) {
        AddIfLeftBehind(found, stored, fromProject, toProject);
    };
    add(lost.scripts, world.settings.gameModeScript);
    add(lost.scripts, world.settings.gameInstanceScript);
    for (const Entity& e : world.entities) {
        add(lost.scripts, e.script);
        // An object without a mesh has only its script checked; a mesh's texture and normal map
        // are checked whatever its shape.
        if (!e.mesh) continue;
        if (e.mesh->shape == kShapeModel) add(lost.models, e.mesh->model);
        add(lost.textures, e.mesh->texture);
        add(lost.textures, e.mesh->normalMap);
    }
    SortUnique(lost.scripts);
    SortUnique(lost.models);
    SortUnique(lost.textures);
    return lost;
}

std::string LevelFilesSummary(const LevelFiles& files)
{
    std::vector<std::string> parts;
    for (std::string part : {Counted(files.scripts.size(), "script"), Counted(files.models.size(), "model"),
                             Counted(files.textures.size(), "texture")})
        if (!part.empty()) parts.push_back(std::move(part));
    std::string text;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        // The last part gets " and ", earlier ones ", ": with three parts, i=1 adds ", " and i=2
        // adds " and ".
        if (i > 0) text += i + 1 == parts.size() ? " and " : ", ";
        text += parts[i];
    }
    return text;
}

} // namespace qel
