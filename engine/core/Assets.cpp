// Asset folder search, file reading and the embedded-asset lookups.
#include "core/Assets.h"

#include "core/EmbeddedAssetTable.h"
#include "core/FileRead.h"
#include "core/Log.h"

#include <cstring>
#include <sys/stat.h>

namespace qel {

namespace {

// The error_code overload never throws: a failed check, such as a permission error, counts as
// absent.
bool EntryExists(const std::filesystem::path& p)
{
    std::error_code ec;
    return std::filesystem::exists(p, ec) && !ec;
}

// The empty check keeps a missing candidate from becoming a relative "shaders" looked up in the
// working folder.
bool CandidateCounts(const std::filesystem::path& folder)
{
    return !folder.empty() && EntryExists(folder / "shaders");
}

} // namespace

std::filesystem::path BuildAssetsFolder()
{
    return std::filesystem::path(g_BuildAssetFolder);
}

std::filesystem::path FindEngineAssetFolder()
{
    std::vector<std::filesystem::path> candidates;
    std::error_code ec;
    const std::filesystem::path cwd = std::filesystem::current_path(ec);
    // When the working folder cannot be read, only the build-time folder is tried.
    if (!ec) candidates.push_back(cwd / g_AssetFolderName);
    const std::filesystem::path buildDir = BuildAssetsFolder();
    if (!buildDir.empty()) candidates.push_back(buildDir);

    // Candidates are tried in order, so a folder under the working folder wins over the build-time
    // one.
    for (const std::filesystem::path& candidate : candidates) {
        if (CandidateCounts(candidate)) {
            LogInfo("Asset folder: {}", candidate.u8string());
            return candidate;
        }
    }
    LogInfo("No assets folder found - using assets embedded in the executable");
    // An empty path makes EngineAssetPath return empty, which sends ReadAssetText to the embedded
    // table.
    return {};
}

std::string EngineAssetPath(std::string_view relative)
{
    // Function-local static: a one-time, thread-safe decision for the run.
    static const std::filesystem::path folder = FindEngineAssetFolder();
    if (folder.empty()) return {};
    // u8path reads relative as UTF-8, and the result is UTF-8 as well, e.g. "shaders/a.glsl" under
    // "/x/assets" gives "/x/assets/shaders/a.glsl".
    return (folder / std::filesystem::u8path(relative.begin(), relative.end())).u8string();
}

bool IsRegularFile(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string ReadFileToString(const std::string& path)
{
    FileRead file = ReadFileBytes(path);
    if (!file.opened) LogError("Could not open file: {}", path);
    else if (!file.ok) LogError("{}", file.error);
    return std::move(file.text);
}

std::string ReadAssetText(std::string_view relative)
{
    const std::string full = EngineAssetPath(relative);
    // The folder copy is read only when the entry exists; otherwise the same relative key, "/"
    // separated, is looked up in the embedded table.
    if (!full.empty() && EntryExists(std::filesystem::u8path(full))) return ReadFileToString(full);

    const std::string key(relative);
    if (const char* text = FindEmbeddedAsset(key.c_str())) return text;
    LogError("Asset not found: {}", key);
    return {};
}

const char* FindEmbeddedAsset(const char* path)
{
    // A linear search over every entry: with duplicate paths the first entry wins.
    for (int i = 0; i < g_EmbeddedAssetCount; ++i) {
        if (std::strcmp(g_EmbeddedAssets[i].path, path) == 0) return g_EmbeddedAssets[i].text;
    }
    return nullptr;
}

const char* GetEmbeddedAsset(const char* path)
{
    return FindEmbeddedAsset(path);
}

int EmbeddedAssetCount()
{
    return g_EmbeddedAssetCount;
}

const char* EmbeddedAssetPath(int index)
{
    // The index is not checked, so it must be from 0 to EmbeddedAssetCount() - 1.
    return g_EmbeddedAssets[index].path;
}

std::vector<std::string> ListEmbeddedAssets(std::string_view prefix)
{
    std::vector<std::string> paths;
    for (int i = 0; i < g_EmbeddedAssetCount; ++i) {
        const std::string_view path = g_EmbeddedAssets[i].path;
        // A prefix match: "shaders/" keeps "shaders/a.glsl" but not "ui/b.txt", and an empty
        // prefix keeps every path.
        if (path.substr(0, prefix.size()) == prefix && path.size() >= prefix.size()) paths.emplace_back(path);
    }
    return paths;
}

EmbeddedBlob EmbeddedUiFont()
{
    return {g_EmbeddedUiFont, g_EmbeddedUiFontSize};
}

EmbeddedBlob EmbeddedWindowIcon()
{
    return {g_EmbeddedWindowIcon, g_EmbeddedWindowIconSize};
}

} // namespace qel
