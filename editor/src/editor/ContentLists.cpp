// The project's file lists and their rescans: which folder and which
// extensions each list takes, and when a walk runs.
#include "editor/ContentLists.h"

#include "core/ImageFormats.h"
#include "editor/ProjectWatcher.h"
#include "world/ProjectFiles.h"

#include <algorithm>

namespace qel {

namespace {

namespace fs = std::filesystem;

// One list: its folder and the extensions it shows, as a file's name spells them.
struct ProjectList
{
    const char* folder;
    bool (*shows)(const std::string& extension);
};

// In the order of ContentLists::Kind.
const ProjectList kProjectLists[ContentLists::kKindCount] = {
    {"Scripts", [](const std::string& e) { return e == ".lua"; }},
    {"Prefabs", [](const std::string& e) { return e == ".qelprefab"; }},
    {"Levels", [](const std::string& e) { return e == ".qel"; }},
    {"Assets/Models", [](const std::string& e) { return e == ".qelmesh"; }},
    // Every image import takes, in any letter case.
    {"Assets/Textures", [](const std::string& e) { return IsImageFileExtension(e); }},
};

} // namespace

void ContentLists::RescanAll(const std::string& projectFolder)
{
    m_RescanTimer = kRescanSeconds;
    for (std::size_t kind = 0; kind < kKindCount; ++kind) Rescan(projectFolder, static_cast<Kind>(kind));
}

void ContentLists::Refresh(const std::string& projectFolder, bool jobRunning, float seconds, ProjectWatcher& watcher)
{
    if (jobRunning) return;
    if (!watcher.Watching()) {
        m_RescanTimer -= seconds;
        if (m_RescanTimer <= 0.0f) RescanAll(projectFolder);
        return;
    }
    RescanWithin(projectFolder, watcher.TakeChangedFolders());
}

void ContentLists::RescanWithin(const std::string& projectFolder, const std::vector<fs::path>& changed)
{
    if (changed.empty()) return;
    for (std::size_t kind = 0; kind < kKindCount; ++kind) {
        const fs::path folder = fs::u8path(projectFolder) / kProjectLists[kind].folder;
        if (std::any_of(changed.begin(), changed.end(),
                        [&folder](const fs::path& f) { return IsWithinFolder(folder, f); }))
            Rescan(projectFolder, static_cast<Kind>(kind));
    }
}

void ContentLists::Rescan(const std::string& projectFolder, Kind kind)
{
    m_Files[kind] = ListProjectFiles(projectFolder, kProjectLists[kind].folder, kProjectLists[kind].shows);
}

} // namespace qel
