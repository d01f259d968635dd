// The build's layer check (scripts/check_layers.py) on small trees of its
// own, over a table of planted includes: one of a higher layer, a path with
// a "." or ".." part (which the compiler resolves from the including file's
// folder whatever the include path holds), an include through a macro, each
// also in a header in a sub-folder, fails it with a line that names the
// file and the header; includes of the same or lower layers, of other
// folders and in comments pass.
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

using qel::test::ProgramRun;
using qel::test::RunResult;
using qel::test::TempDir;
using qel::test::WriteFile;

// The checker's time on a tree of a few files, with room for a slow machine.
constexpr int kCheckTimeoutSeconds = 120;

struct Case
{
    const char* what;
    std::vector<std::pair<std::string, std::string>> files;  // path under the root, text
    int exitCode;
    std::string message;  // what standard error holds; empty: nothing
};

RunResult Check(const TempDir& root, const std::vector<std::string>& layers)
{
    ProgramRun run("/usr/bin/python3");
    run.Arg(QEL_SOURCE_DIR "/scripts/check_layers.py").Arg(root.Path().string());
    for (const std::string& layer : layers) run.Arg(layer);
    return run.Run(kCheckTimeoutSeconds);
}

TEST(CheckLayers, PlantedIncludes)
{
    const std::string order = "(layers: low < mid < high)";
    const std::string dotted = ": a path with . or .. may reach any layer; include by layer folder";
    const Case cases[] = {
        {"includes of its own and lower layers",
         {{"lib/low/A.h", "#pragma once\n"},
          {"lib/mid/B.cpp", "#include \"mid/B.h\"\n\n#include \"low/A.h\"\n"},
          {"lib/high/C.cpp", "#include \"low/A.h\"\n#include \"mid/B.h\"\n"}},
         0, ""},
        {"other folders, system headers and commented includes",
         {{"lib/low/A.cpp", "#include <glm/glm.hpp>\n#include \"A.h\"\n// #include \"high/C.h\"\n"},
          {"lib/mid/B.h", ""},
          {"lib/high/C.h", ""}},
         0, ""},
        {"own and lower layers from a header in a sub-folder",
         {{"lib/low/A.h", ""},
          {"lib/mid/part/B.h", "#include \"mid/part/C.h\"\n#include \"low/A.h\"\n#include \"C.h\"\n"},
          {"lib/high/C.h", ""}},
         0, ""},
        {"a back-edge",
         {{"lib/low/A.cpp", "#include \"low/A.h\"\n#include \"mid/B.h\"\n"}, {"lib/mid/B.h", ""}, {"lib/high/C.h", ""}},
         1, "lib/low/A.cpp:2 includes mid/B.h: low may not include mid " + order},
        {"a back-edge in a header, spaced and in angle brackets",
         {{"lib/low/A.h", ""}, {"lib/mid/B.h", "#pragma once\n  #  include <high/C.h>\n"}, {"lib/high/C.h", ""}},
         1, "lib/mid/B.h:2 includes high/C.h: mid may not include high " + order},
        {"a back-edge in a header in a sub-folder",
         {{"lib/low/part/deeper/A.h", "#pragma once\n#include \"high/C.h\"\n"}, {"lib/mid/B.h", ""}, {"lib/high/C.h", ""}},
         1, "lib/low/part/deeper/A.h:2 includes high/C.h: low may not include high " + order},
        {"a higher layer from the file's own folder",
         {{"lib/low/A.cpp", "#include \"../high/C.h\"\n"}, {"lib/mid/B.h", ""}, {"lib/high/C.h", ""}},
         1, "lib/low/A.cpp:1 includes ../high/C.h" + dotted},
        {"a path from the file's own folder",
         {{"lib/low/A.cpp", "#include \"./high/C.h\"\n"}, {"lib/mid/B.h", ""}, {"lib/high/C.h", ""}},
         1, "lib/low/A.cpp:1 includes ./high/C.h" + dotted},
        {"a path through its own layer's folder",
         {{"lib/low/A.h", "#include \"low/../high/C.h\"\n"}, {"lib/mid/B.h", ""}, {"lib/high/C.h", ""}},
         1, "lib/low/A.h:1 includes low/../high/C.h" + dotted},
        {"a lower layer through a dotted path is refused alike",
         {{"lib/low/A.h", ""}, {"lib/mid/B.h", "#include <../low/A.h>\n"}, {"lib/high/C.h", ""}},
         1, "lib/mid/B.h:1 includes ../low/A.h" + dotted},
        {"a dotted path in a header in a sub-folder",
         {{"lib/low/part/A.h", "#include \"../../high/C.h\"\n"}, {"lib/mid/B.h", ""}, {"lib/high/C.h", ""}},
         1, "lib/low/part/A.h:1 includes ../../high/C.h" + dotted},
        {"an include through a macro",
         {{"lib/low/A.cpp", "#define HEADER \"high/C.h\"\n#include HEADER\n"}, {"lib/mid/B.h", ""}, {"lib/high/C.h", ""}},
         1, "lib/low/A.cpp:2 includes HEADER: an include through a macro cannot be checked"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir root;
        for (const auto& [path, text] : c.files) WriteFile(root.Path() / path, text);
        const RunResult result = Check(root, {"lib/low", "lib/mid", "lib/high"});
        EXPECT_EQ(result.exitCode, c.exitCode);
        if (c.message.empty()) {
            EXPECT_EQ(result.err, "");
        } else {
            EXPECT_NE(result.err.find(c.message + "\n"), std::string::npos) << result.err;
        }
    }
}

TEST(CheckLayers, EveryBackEdgeIsListed)
{
    TempDir root;
    WriteFile(root.Path() / "low/A.cpp", "#include \"high/B.h\"\n#include \"high/C.h\"\n");
    WriteFile(root.Path() / "high/B.h", "");
    const RunResult result = Check(root, {"low", "high"});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_NE(result.err.find("low/A.cpp:1 includes high/B.h"), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("low/A.cpp:2 includes high/C.h"), std::string::npos) << result.err;
}

TEST(CheckLayers, AMissingLayerFolderIsAnError)
{
    TempDir root;
    WriteFile(root.Path() / "low/A.h", "");
    const RunResult result = Check(root, {"low", "high"});
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_NE(result.err.find("no such layer folder: high"), std::string::npos) << result.err;
}

} // namespace
