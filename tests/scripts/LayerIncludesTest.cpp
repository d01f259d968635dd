// The walls the compiler keeps: a lower library's include path
// (cmake/LayerIncludes.cmake) finds its own and lower layers' headers and
// neither a higher layer's nor one reached through its own layer's folder,
// as a linked folder would let "world/../editor/X.h" through. A planted
// include is preprocessed by the build's compiler with the world library's
// include path.
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

namespace {

using qel::test::ProgramRun;
using qel::test::RunResult;
using qel::test::TempDir;
using qel::test::WriteFile;

// Preprocessing one include on a slow machine, with room to spare.
constexpr int kCompileTimeoutSeconds = 120;

std::vector<std::string> WorldIncludePath()
{
    std::vector<std::string> folders;
    std::ifstream in(QEL_WORLD_INCLUDE_PATH);
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) folders.push_back(line);
    return folders;
}

TEST(LayerIncludes, TheWorldLibrarySeesNoHigherLayer)
{
    struct Case
    {
        const char* include;
        bool found;
    };
    const Case cases[] = {
        {"world/World.h", true},
        {"core/Log.h", true},
        {"services/Audio.h", true},
        {"gameplay/ConsoleLog.h", false},
        {"editor/EditorScene.h", false},
        {"world/../editor/EditorScene.h", false},
        {"world/../editor/editor/EditorScene.h", false},
    };
    const std::vector<std::string> folders = WorldIncludePath();
    ASSERT_FALSE(folders.empty());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.include);
        TempDir dir;
        const std::filesystem::path source = dir.Path() / "Planted.cpp";
        WriteFile(source, std::string("#include \"") + c.include + "\"\n");
        ProgramRun run(QEL_CXX_COMPILER);
        run.Arg("-std=c++17").Arg("-E").Arg("-o").Arg("/dev/null");
        for (const std::string& folder : folders) run.Arg("-I" + folder);
        const RunResult result = run.Arg(source.string()).Run(kCompileTimeoutSeconds);
        if (c.found) {
            EXPECT_EQ(result.exitCode, 0) << result.err;
        } else {
            EXPECT_NE(result.exitCode, 0);
            EXPECT_NE(result.err.find("No such file or directory"), std::string::npos) << result.err;
        }
    }
}

} // namespace
