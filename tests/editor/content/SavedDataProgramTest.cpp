// Saved data in exported games run as programs: a run reads back what the
// last run of the same game saved, in XDG's data folder under the game's
// name, apart from every other game; the editor's own Play store is never
// exported.
#include "content/GameExport.h"
#include "gameplay/SaveStorage.h"
#include "world/SceneFile.h"
#include "world/World.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

namespace {

namespace fs = std::filesystem;
using qel::test::ProgramRun;
using qel::test::TempDir;

// Each run counts itself and keeps a table, then prints what it read.
constexpr const char* kCountingScript = R"(return { Start = function()
    local runs = (Qel.LoadData("runs") or 0) + 1
    Qel.SaveData("runs", runs)
    Qel.SaveData("progress", {level = runs, time = runs / 2})
    local progress = Qel.LoadData("progress")
    print("run " .. runs .. " " .. math.type(progress.level) .. " " .. progress.time)
end })";

class SavedDataProgram : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const fs::path project = dir / "Project";
        qel::test::WriteFile(project / "Scripts" / "Counter.lua", kCountingScript);
        // Play's store in the editor holds a run of its own: no export carries it.
        qel::test::WriteFile(project / ".qel-play-data" / qel::kSavedDataFileName, "QelSavedData 1\ns4:runsi41;\nend\n");
        qel::World level;
        level.CreateEntity("Counter")->script = "Scripts/Counter.lua";
        for (const char* game : {"Probe Game", "Other"}) {
            testing::internal::CaptureStdout();
            const qel::GameExportResult r = qel::ExportGameFolder(qel::SceneToJson(level), project.string(),
                                                                  (dir / game).string(), game, QEL_ENGINE_EXE);
            testing::internal::GetCapturedStdout();
            ASSERT_TRUE(r.ok) << r.message;
        }
    }

    // The run's printed line about its count, or what it printed instead.
    static std::string Played(ProgramRun& run)
    {
        const qel::test::RunResult played = run.Run();
        EXPECT_EQ(played.exitCode, 0) << played.err;
        const std::size_t at = played.out.find("[Qel] [script] run ");
        if (at == std::string::npos) return played.out + played.err;
        return played.out.substr(at + 15, played.out.find('\n', at) - at - 15);
    }

    // The exported game's program, for its first frames.
    std::unique_ptr<ProgramRun> Game(const char* name) const
    {
        auto run = std::make_unique<ProgramRun>((dir / name / name).string());
        run->Arg("--size").Arg("320x180").Arg("--frames").Arg("3");
        return run;
    }

    TempDir dir;
};

TEST_F(SavedDataProgram, EachRunReadsBackWhatTheGamesLastRunSaved)
{
    EXPECT_FALSE(fs::exists(dir / "Probe Game" / ".qel-play-data"));
    const fs::path data = dir / "data";
    for (const char* expected : {"run 1 integer 0.5", "run 2 integer 1.0"}) {
        const std::unique_ptr<ProgramRun> run = Game("Probe Game");
        run->Env("XDG_DATA_HOME", data.string());
        EXPECT_EQ(Played(*run), expected);
    }
    EXPECT_TRUE(fs::is_regular_file(data / "qel-games" / "Probe Game" / qel::kSavedDataFileName));
    // Another game keeps its own.
    const std::unique_ptr<ProgramRun> other = Game("Other");
    other->Env("XDG_DATA_HOME", data.string());
    EXPECT_EQ(Played(*other), "run 1 integer 0.5");
    EXPECT_TRUE(fs::is_regular_file(data / "qel-games" / "Other" / qel::kSavedDataFileName));
}

TEST_F(SavedDataProgram, WithoutXdgDataHomeTheStoreIsInTheHomeFolder)
{
    const std::unique_ptr<ProgramRun> run = Game("Probe Game");
    run->Unset("XDG_DATA_HOME");
    EXPECT_EQ(Played(*run), "run 1 integer 0.5");
    // The same home: the second run reads the first one's.
    EXPECT_EQ(Played(*run), "run 2 integer 1.0");
    EXPECT_TRUE(fs::is_regular_file(run->Home() / ".local/share/qel-games/Probe Game" / qel::kSavedDataFileName));
}

} // namespace
