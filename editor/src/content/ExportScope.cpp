// Export scope: content folders, outputs inside them, the entries in them an
// export leaves out, and the level's references to files outside the project.
#include "content/ExportScope.h"

#include "world/ProjectFiles.h"
#include "world/SceneFile.h"
#include "world/World.h"

#include <algorithm>

namespace fs = std::filesystem;

namespace qel {

namespace {

// A stored path read as Windows would write it, then normalised.
bool LeadsOutside(const std::string& stored)
{
    // An empty stored path names no file and so leads nowhere.
    if (stored.empty()) return false;
    std::string text = stored;
    // Backslashes become "/" so that a Windows-written "..\\x" is split into parts and caught here
    // too.
    std::replace(text.begin(), text.end(), '\\', '/');
    const fs::path p(text);
    if (p.is_absolute() || p.has_root_name()) return true;
    const fs::path normal = p.lexically_normal();
    // lexically_normal folds "a/../../x" to "../x", whose first part ".." climbs out, while
    // "a/../b" becomes "b" and stays inside.
    return !normal.empty() && *normal.begin() == "..";
}

void AddIfOutside(std::vector<std::string>& found, const std::string& stored)
{
    if (LeadsOutside(stored)) found.push_back(stored);
}

} // namespace

bool LiesInProjectContent(const fs::path& path, const fs::path& project)
{
    // Both sides go through CanonicalPath before comparing, so a link or ".." cannot make an
    // output inside the content look outside it.
    const fs::path target = CanonicalPath(path);
    const fs::path root = CanonicalPath(project);
    // The project folder itself counts as content, not just the folders within it.
    if (target == root) return true;
    return std::any_of(std::begin(kExportContentFolders), std::end(kExportContentFolders),
                       [&](const char* folder) { return IsWithinFolder(target, root / folder); });
}

ContentEntry InspectContentEntry(const fs::path& entry, const fs::path& realProject)
{
    ContentEntry e;
    std::error_code ec;
    // symlink_status looks at the entry itself, so a link is recognised even when its target is
    // missing.
    e.isLink = fs::is_symlink(fs::symlink_status(entry, ec));
    e.target = fs::status(entry, e.error);
    // The loop check comes first: a failed status leaves file_type::none, which would otherwise
    // fall to the vaguer "cannot be read" line.
    if (e.error == std::errc::too_many_symbolic_link_levels) {
        e.skipped = SkippedWarning(entry, "the link loops");
    } else if (e.target.type() == fs::file_type::not_found) {
        e.skipped = SkippedWarning(entry, e.isLink ? "its target does not exist" : "it no longer exists");
    } else if (e.target.type() == fs::file_type::none) {
        e.skipped = SkippedWarning(entry, "its status cannot be read (" + e.error.message() + ")");
    } else if (e.isLink && !IsWithinFolder(CanonicalPath(entry), realProject)) {
        e.skipped = SkippedWarning(entry, "the link leads outside the project");
    } else if (!fs::is_regular_file(e.target) && !fs::is_directory(e.target)) {
        e.skipped = SkippedWarning(entry, "not a file or folder");
    }
    return e;
}

std::string SkippedWarning(const fs::path& entry, const std::string& reason)
{
    return "Export: skipped " + entry.string() + ": " + reason;
}

std::string LeftOutNote(std::size_t count)
{
    if (count == 0) return {};
    return count == 1 ? "1 file or folder was left out (see Console)."
                      : std::to_string(count) + " files or folders were left out (see Console).";
}

std::vector<std::string> OutsideReferences(const std::string& sceneText)
{
    World world;
    // A scene that does not parse names no outside files rather than failing the export.
    if (!SceneFromJson(world, sceneText, nullptr)) return {};
    std::vector<std::string> found;
    AddIfOutside(found, world.settings.gameModeScript);
    AddIfOutside(found, world.settings.gameInstanceScript);
    for (const Entity& e : world.entities) {
        AddIfOutside(found, e.script);
        AddIfOutside(found, e.prefab);
        if (e.mesh) {
            AddIfOutside(found, e.mesh->model);
            AddIfOutside(found, e.mesh->texture);
            AddIfOutside(found, e.mesh->normalMap);
        }
        // Sounds and other files reach scripts as text properties.
        for (const auto& [name, property] : e.scriptProps)
            if (property.type == kPropString) AddIfOutside(found, property.text);
    }
    // std::unique only drops adjacent repeats, so sorting first is what leaves each path once.
    std::sort(found.begin(), found.end());
    found.erase(std::unique(found.begin(), found.end()), found.end());
    return found;
}

std::string OutsideReferencesNote(const std::vector<std::string>& paths)
{
    if (paths.empty()) return {};
    std::string note = paths.size() == 1 ? "1 file outside the project is not included: "
                                         : std::to_string(paths.size()) +
                                               " files outside the project are not included: ";
    // Paths are joined with ", " in their sorted order, so the note lists them the same way every
    // time.
    for (std::size_t i = 0; i < paths.size(); ++i) note += (i > 0 ? ", " : "") + paths[i];
    return note;
}

std::string OutsideReferenceWarning(const std::string& path)
{
    return "Export: " + path + " lies outside the project and is not included";
}

} // namespace qel
