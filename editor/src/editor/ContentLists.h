// The project's five file lists behind the Content panel and the pickers
// (scripts, prefabs, levels, models, textures) and when they are walked
// again. Only its functions change them, so each list is exactly the files
// of its kinds directly in its folder, in byte order, as its last walk found
// them: all at once when forced, those whose folder the project watcher
// reported changed, or all once a second when nothing watches the folders;
// nothing while an import or export writes into the project.
#pragma once

#include <array>
#include <cstddef>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace qel {

class ProjectWatcher;

class ContentLists
{
public:
    // The lists, in the order they are walked.
    enum Kind : std::size_t { kScripts, kPrefabs, kLevels, kModels, kTextures, kKindCount };
    // Without a watch from the system, the lists are walked at most this often.
    static constexpr float kRescanSeconds = 1.0f;

    // Walks every list of the project; the timer starts again.
    void RescanAll(const std::string& projectFolder);
    // One frame's rescan: nothing while a job writes into the project (a
    // forced rescan lists what it wrote once it ends); unwatched, every list
    // once `seconds` of frames ran the timer out; watched, the lists whose
    // folder lies in one of the folders the watcher reported changed.
    void Refresh(const std::string& projectFolder, bool jobRunning, float seconds, ProjectWatcher& watcher);
    // Walks the lists whose folder lies in one of `changed`: a change in a
    // folder above a list's can make, move or remove its folder.
    void RescanWithin(const std::string& projectFolder, const std::vector<std::filesystem::path>& changed);

    const std::vector<std::string>& Files(Kind kind) const { return m_Files[kind]; }
    const std::vector<std::string>& Scripts() const { return m_Files[kScripts]; }
    const std::vector<std::string>& Prefabs() const { return m_Files[kPrefabs]; }
    const std::vector<std::string>& Levels() const { return m_Files[kLevels]; }
    const std::vector<std::string>& Models() const { return m_Files[kModels]; }
    const std::vector<std::string>& Textures() const { return m_Files[kTextures]; }
    // Seconds of frames until the next walk while nothing watches the folders.
    const float& RescanTimer() const { return m_RescanTimer; }

    // Tests: a list as an old walk left it, which stays until its folder is
    // walked again.
    void SetStale(Kind kind, std::vector<std::string> files) { m_Files[kind] = std::move(files); }

private:
    void Rescan(const std::string& projectFolder, Kind kind);

    std::array<std::vector<std::string>, kKindCount> m_Files;
    float m_RescanTimer = 0.0f;
};

} // namespace qel
