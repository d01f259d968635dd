// The source tree's signposts: the file paths that its documents (Markdown)
// and the comments of its code name, and whether the tree holds them. A
// path counts when it has a folder part and a known extension, starts at
// one of the tree's own top folders, or is a bare file name of our own
// (`ScriptApi.cpp`); "`Symbol` (`path`)" or "`Symbol` in `path`" in a
// document also says the file defines the symbol. Paths the programs make
// at run time (a project's Levels/, the build folder) are no claims.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace qel::test {

// ---- Types --------------------------------------------------------------

struct PathClaim
{
    std::string file;    // the naming file, relative to the tree's root
    int line = 0;        // where it names the path
    std::string path;    // as written
    std::string symbol;  // what the text says the file defines; empty: none
};

// A path the tree does not hold that files may still name, and why.
struct AllowedPath
{
    const char* path;
    const char* why;
};

// ---- Public functions ---------------------------------------------------

// The claims in one file's text, by the file's kind (its name's ending);
// topFolders are the tree's own top folders ("engine", "tests", ...).
std::vector<PathClaim> PathClaimsIn(const std::string& file, const std::string& text,
                                    const std::vector<std::string>& topFolders);

// One line per claim of the tree at root that does not hold, each saying
// which file names which missing path (or symbol), in file order; then one
// per allowed path that no file names any more.
std::vector<std::string> FalseClaims(const std::filesystem::path& root, const std::vector<AllowedPath>& allowed);

}  // namespace qel::test
