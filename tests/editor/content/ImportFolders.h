// The folders an import test works in: a source folder outside the project
// and an empty project beside it, and a listing of what a project holds.
#pragma once

#include "TestSupport.h"

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace qel::test {

struct ImportFolders
{
    TempDir dir;
    std::filesystem::path source = dir / "Downloads";
    std::string project = (dir / "MyGame").string();

    ImportFolders()
    {
        std::filesystem::create_directories(source);
        std::filesystem::create_directories(project);
    }
    // A file of that name and content in the source folder.
    std::string Source(const std::string& name, const std::string& content = "bytes") const
    {
        WriteFile(source / name, content);
        return (source / name).string();
    }
    std::filesystem::path InProject(const std::string& path) const { return std::filesystem::path(project) / path; }
};

// Every entry below the folder (none when it is missing), relative to it, sorted.
inline std::vector<std::string> Tree(const std::filesystem::path& folder)
{
    std::vector<std::string> entries;
    std::error_code ec;
    for (std::filesystem::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        entries.push_back(std::filesystem::relative(it->path(), folder).generic_string());
    std::sort(entries.begin(), entries.end());
    return entries;
}

} // namespace qel::test
