// Saved data in exported games run as programs: a run reads back what the
// last run of the same game saved, in XDG's data folder under the game's
// name, apart from every other game; two copies saving at once keep each
// other's saves; without a data folder one line says progress is not kept;
// the editor's own Play store is never exported.
#include "content/GameExport.h"
#include "gameplay/SaveStorage.h"
#include "gameplay/SavedData.h"
#include "world/SceneFile.h"
#include "world/World.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <tuple>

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

TEST_F(SavedDataProgram, WithoutAnyDataFolderOneLineSaysProgressWillNotBeKept)
{
    const std::unique_ptr<ProgramRun> run = Game("Probe Game");
    run->Unset("HOME").Unset("XDG_DATA_HOME");
    const qel::test::RunResult played = run->Run();
    EXPECT_EQ(played.exitCode, 0) << played.err;
    EXPECT_EQ(qel::test::CountLines(played.out, "run 1 integer 0.5"), 1) << played.out;
    EXPECT_EQ(qel::test::CountLines(played.out + played.err,
                                    "Progress will not be kept after this run: neither HOME nor XDG_DATA_HOME"),
              1)
        << played.out << played.err;
}

// Two copies of one game (its name, so its store) saving every frame at
// once, each its own key, one removing a key: the store keeps both copies'
// last saves and what neither touched.
TEST_F(SavedDataProgram, TwoCopiesSavingAtOnceKeepEachOthersSaves)
{
    const fs::path project = dir / "Project";
    constexpr const char* kCopyScript = R"(local key, other = "%s", "%s"
return {
    Start = function(self) self.n = 0 if key == "b" then Qel.DeleteData("gone") end end,
    Update = function(self)
        self.n = self.n + 1
        Qel.SaveData(key, self.n)
        print("saved " .. key .. " " .. self.n)
        if not self.saw and Qel.LoadData(other) then self.saw = true print("saw " .. other) end
    end })";
    for (const auto& [copy, key, other] : {std::tuple{"CopyA", "a", "b"}, std::tuple{"CopyB", "b", "a"}}) {
        char script[512];
        std::snprintf(script, sizeof script, kCopyScript, key, other);
        qel::test::WriteFile(project / "Scripts" / (std::string(copy) + ".lua"), script);
        qel::World level;
        level.CreateEntity("Saver")->script = std::string("Scripts/") + copy + ".lua";
        testing::internal::CaptureStdout();
        const qel::GameExportResult r = qel::ExportGameFolder(qel::SceneToJson(level), project.string(),
                                                              (dir / copy).string(), "Twin", QEL_ENGINE_EXE);
        testing::internal::GetCapturedStdout();
        ASSERT_TRUE(r.ok) << r.message;
    }
    const fs::path data = dir / "data";
    const fs::path store = data / "qel-games" / "Twin" / qel::kSavedDataFileName;
    qel::test::WriteFile(store, "QelSavedData 1\ns6:sharedi1;\ns4:gonei1;\nend\n");

    // The second starts once the first has saved, and both run on together.
    std::promise<void> firstSaved;
    std::once_flag once;
    const auto copyRun = [&](const char* copy, const char* frames) {
        auto run = std::make_unique<ProgramRun>((dir / copy / "Twin").string());
        run->Arg("--size").Arg("320x180").Arg("--frames").Arg(frames).Env("XDG_DATA_HOME", data.string());
        return run;
    };
    const std::unique_ptr<ProgramRun> a = copyRun("CopyA", "400");
    const std::unique_ptr<ProgramRun> b = copyRun("CopyB", "200");
    a->OnOutputLine([&](const std::string& line) {
        if (line.find("saved a ") != std::string::npos) std::call_once(once, [&] { firstSaved.set_value(); });
    });
    qel::test::RunResult playedA;
    qel::test::RunResult playedB;
    std::thread first([&] { playedA = a->Run(); });
    const bool started = firstSaved.get_future().wait_for(std::chrono::minutes(5)) == std::future_status::ready;
    if (started) playedB = b->Run();
    first.join();
    ASSERT_TRUE(started) << playedA.out << playedA.err;
    EXPECT_EQ(playedA.exitCode, 0) << playedA.err;
    EXPECT_EQ(playedB.exitCode, 0) << playedB.err;
    // Each copy's last save, by what it printed.
    const auto lastSaved = [](const std::string& out, const std::string& key) {
        const std::size_t at = out.rfind("saved " + key + " ");
        return at == std::string::npos ? std::string("none")
                                       : "i" + out.substr(at + 8, out.find('\n', at) - at - 8) + ";";
    };
    EXPECT_NE(playedB.out.find("saw a"), std::string::npos) << "the second copy's writes merge the first's";
    qel::SavedData saved;
    saved.SetPlace(qel::FolderSavePlace(store.parent_path().string()));
    ASSERT_NE(saved.Find("a"), nullptr);
    ASSERT_NE(saved.Find("b"), nullptr);
    EXPECT_EQ(*saved.Find("a"), lastSaved(playedA.out, "a"));
    EXPECT_EQ(*saved.Find("b"), lastSaved(playedB.out, "b"));
    EXPECT_EQ(*saved.Find("shared"), "i1;");
    EXPECT_EQ(saved.Find("gone"), nullptr);
    EXPECT_EQ(qel::test::CountLines(playedA.out + playedB.out, "Saved data"), 0) << "nothing to warn about";
}

} // namespace
