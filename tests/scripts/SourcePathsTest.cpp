// The signposts cannot lie: every file path that ARCHITECTURE.md, README.md,
// the scripting guide and the code's comments name is in the source tree,
// and a document that places a symbol in a file names the file that
// defines it. The rules of what counts as a path, on texts and a small tree
// of their own.
#include "SourcePaths.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qel::test {
namespace {

// Paths the source names that the tree does not hold, each for a reason.
const std::vector<AllowedPath> kNotInTheTree = {
    {"qel_webplayer.html", "the web player page the build makes"},
    {"web/dist", "where the build places the page (ignored by git)"},
    {"web/dist/", "where the build places the page (ignored by git)"},
    {"tests/bench_web_player", "the benchmark's program, run from the build folder"},
    {"OUT.cpp", "the embedder's usage line: the output file it is given"},
    {"shaders/x.vert", "an example name under a test's own asset folder"},
};

// One text for PathClaimsIn, read by the comment syntax that the file name's extension picks.
struct ClaimCase
{
    const char* what;
    const char* file;
    const char* text;
    // Claims come sorted by line, and matches on one line keep their order in the text.
    std::vector<std::string> paths;  // what the file names, in order
};

// Only the claimed path strings are compared; their line numbers and symbols are not checked here.
TEST(SourcePaths, WhatCountsAsANamedPath)
{
    // "tests/support/ImageFiles" has no extension, so it counts only because its first part,
    // "tests", is one of these folders.
    const std::vector<std::string> top = {"engine", "editor", "tests"};
    // In the second case, "lvm.c" and "stb_image.h" are lower-case bare C names, so they count as
    // library files; "m/s" has neither a top folder nor a tree extension; "game.qel" has no
    // extension of our own.
    const ClaimCase cases[] = {
        {"paths with a folder, bare names of our own, top folders",
         "A.md",
         "See `engine/core/Log.h`, core/Log.h, ScriptApi.cpp and tests/support/ImageFiles.\n",
         {"engine/core/Log.h", "core/Log.h", "ScriptApi.cpp", "tests/support/ImageFiles"}},
        {"project, build, system and relative paths, placeholders, libraries",
         "A.md",
         "Levels/Main.qel, Scripts/Door.lua, build/QelEngine, /usr/include/GLFW/glfw3.h, "
         "../editor/X.h, Scripts/<name>.lua, *.png, stb_image.h, lvm.c, m/s, "
         "https://example.org/a/b.h, game.qel\n",
         {}},
        {"a sentence's full stop is not the extension's",
         "A.md",
         "It lives in engine/core/Log.h.\n",
         {"engine/core/Log.h"}},
        {"a C++ file's comments only",
         "A.cpp",
         "// in engine/A.h\nconst char* p = \"engine/B.h // engine/C.h\";\n/* engine/D.h\n   engine/E.h */\n"
         "auto r = R\"(// engine/F.h)\"; int n = 1'000; // engine/G.h\n",
         {"engine/A.h", "engine/D.h", "engine/E.h", "engine/G.h"}},
        {"a script's comments and docstring only",
         "a.py",
         "\"\"\"Reads engine/A.h.\"\"\"\nx = \"# engine/B.h\"  # engine/C.h\n",
         {"engine/A.h", "engine/C.h"}},
        {"an HTML page's comments and its scripts' comments",
         "a.html",
         "<!-- engine/A.h -->\n<p>engine/B.h</p>\n<script>\nvar s = 'engine/C.h'; // engine/D.h\n</script>\n",
         {"engine/A.h", "engine/D.h"}},
        {"a CMake file's comments",
         "CMakeLists.txt",
         "# tests/support/WebPage.h\nset(X \"# engine/A.h\")\n",
         {"tests/support/WebPage.h"}},
    };
    // SCOPED_TRACE puts the case's name on any failure inside the loop.
    for (const ClaimCase& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> paths;
        for (const PathClaim& claim : PathClaimsIn(c.file, c.text, top)) paths.push_back(claim.path);
        EXPECT_EQ(paths, c.paths);
    }
}

// Here Table.h defines kTable ("int kTable[] ="), but Table.cpp only uses it after "return", so
// the symbol claim on Table.cpp fails while `kTable` in `core/Table.h` holds by the end of its
// path. Loop.cpp is found by name under engine/app. Table.cpp's comment names engine/app/Loop.cpp,
// which exists, so it adds no line.
TEST(SourcePaths, AMissingPathOrAMisplacedSymbolIsNamedWithItsFile)
{
    TempDir root;
    WriteFile(root.Path() / "engine/core/Table.h", "#pragma once\ninline constexpr int kTable[] = {1};\n");
    WriteFile(root.Path() / "engine/core/Table.cpp",
              "#include \"core/Table.h\"\nint First() { return kTable[0]; }\n// Moved to engine/app/Loop.cpp.\n");
    WriteFile(root.Path() / "engine/app/Loop.cpp", "");
    // Levels/ is a project folder, so `Levels/A.qel` makes no claim; that leaves its allowed entry
    // unused and adds the last expected line.
    WriteFile(root.Path() / "MAP.md",
              "The table `kTable` (`engine/core/Table.cpp`); `kTable` in `core/Table.h`.\n"
              "The loop: `engine/core/Loop.cpp`, Loop.cpp, Gone.cpp; a level: `Levels/A.qel`.\n");
    EXPECT_EQ(
        FalseClaims(root.Path(), {{"Levels/A.qel", "never matched: project paths are no claims"}}),
        (std::vector<std::string>{"MAP.md:1 names engine/core/Table.cpp as where kTable is, which it does not define",
                                  "MAP.md:2 names engine/core/Loop.cpp, which is not in the source tree",
                                  "MAP.md:2 names Gone.cpp, which is not in the source tree",
                                  "the allowed path Levels/A.qel is named nowhere: take it off the list"}));
}

TEST(SourcePaths, EveryPathTheSourceNamesIsInTheTree)
{
    std::string lies;
    // Joining the lines into one string makes a failure print every false claim at once; allowed
    // paths that nothing names fail this too.
    for (const std::string& lie : FalseClaims(QEL_SOURCE_DIR, kNotInTheTree)) lies += lie + "\n";
    EXPECT_EQ(lies, "");
}

}  // namespace
}  // namespace qel::test
