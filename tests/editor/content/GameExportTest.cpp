// The game folder export: what the folder holds, the report, re-exports,
// refused names and places that write nothing, links, and failures.
#include "content/GameExport.h"
#include "content/ProjectScaffold.h"
#include "content/StarterLevels.h"

#include "gameplay/ConsoleLog.h"
#include "world/SceneFile.h"

#include "FileSizeLimit.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <set>
#include <thread>

namespace {

namespace fs = std::filesystem;

using qel::GameExportResult;
using qel::test::ReadFile;
using qel::test::TempDir;
using qel::test::WriteFile;

// A minimal scene text; the tests compare the exported game.qel with it byte for byte.
const std::string kScene = "{\"format\": \"qel-scene\"}";

// Every file below folder as relative generic paths (folders end in "/").
std::set<std::string> Tree(const fs::path& folder)
{
    std::set<std::string> out;
    std::error_code ec;
    // The error_code form of the walk yields an empty set, rather than throwing, when the folder
    // does not exist or cannot be read.
    for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        std::string rel = fs::relative(it->path(), folder).generic_string();
        // is_directory follows links, so links to folders are kept without the slash; the iterator
        // does not descend into them by default, so each such link shows as a single entry.
        if (it->is_directory() && !it->is_symlink()) rel += "/";
        out.insert(rel);
    }
    return out;
}

// A project with every content folder, a root file and a folder that is
// not exported, and a small "program" to copy.
class GameExport : public testing::Test
{
protected:
    // Notes/ and SCRIPTING.md are the project parts the export is expected to leave out. The 0755
    // mode lets the copy's owner-exec bit be checked.
    void SetUp() override
    {
        WriteFile(m_Dir / "Project/Scripts/Door.lua", "-- door");
        WriteFile(m_Dir / "Project/Scripts/Lib/util.lua", "-- util");
        WriteFile(m_Dir / "Project/Prefabs/Coin.qelprefab", "{}");
        WriteFile(m_Dir / "Project/Levels/Level2.qel", "level 2");
        WriteFile(m_Dir / "Project/Assets/Sounds/bell.wav", std::string(3000, 'w'));
        WriteFile(m_Dir / "Project/SCRIPTING.md", "guide");
        WriteFile(m_Dir / "Project/Notes/todo.txt", "todo");
        WriteFile(m_Dir / "Tools/QelEngine", "#!/bin/sh\necho game\n");
        fs::permissions(m_Dir / "Tools/QelEngine", fs::perms(0755));
        // Clearing the console means the warning checks later in a test see only that test's
        // entries.
        qel::ClearConsole();
    }

    // Captured stdout is thrown away to keep the test log quiet. The name becomes the program's
    // file name in the folder, with "TestGame" as the default.
    GameExportResult Export(const fs::path& out, const std::string& name = "TestGame")
    {
        testing::internal::CaptureStdout();
        GameExportResult r = qel::ExportGameFolder(kScene, Project().string(), out.string(), name, Exe().string());
        testing::internal::GetCapturedStdout();
        return r;
    }

    fs::path Project() const { return m_Dir / "Project"; }
    fs::path Exe() const { return m_Dir / "Tools/QelEngine"; }

    TempDir m_Dir;
};

TEST_F(GameExport, FolderHoldsProgramLevelAndContent)
{
    const fs::path out = m_Dir / "Out/My Game";
    const GameExportResult r = Export(out);
    ASSERT_TRUE(r.ok) << r.message;
    EXPECT_STREQ(r.title, "Game exported!");
    EXPECT_EQ(r.message, "Your game is ready in:\n" + out.string() +
                             "\n\nDouble-click TestGame to play it. Send the whole folder to friends (zip it).");
    const std::set<std::string> expected = {
        "TestGame",       "game.qel",          "Scripts/",         "Scripts/Door.lua",  "Scripts/Lib/",
        "Scripts/Lib/util.lua", "Prefabs/",     "Prefabs/Coin.qelprefab", "Levels/",    "Levels/Level2.qel",
        "Assets/",        "Assets/Sounds/",    "Assets/Sounds/bell.wav"};
    EXPECT_EQ(Tree(out), expected);
    EXPECT_EQ(ReadFile(out / "TestGame"), ReadFile(Exe()));
    // The masked comparison checks only that the owner-execute bit survived the copy.
    EXPECT_EQ(fs::status(out / "TestGame").permissions() & fs::perms::owner_exec, fs::perms::owner_exec);
    EXPECT_EQ(ReadFile(out / "game.qel"), kScene);
    EXPECT_EQ(ReadFile(out / "Assets/Sounds/bell.wav"), std::string(3000, 'w'));
}

TEST_F(GameExport, ProgramExtensionIsKept)
{
    // Only the last extension carries over: "Qel.Engine.exe" exported as "Game" yields "Game.exe",
    // not "Game.Engine.exe".
    fs::rename(Exe(), m_Dir / "Tools/Qel.Engine.exe");
    testing::internal::CaptureStdout();
    const GameExportResult r = qel::ExportGameFolder(kScene, Project().string(), (m_Dir / "Out").string(), "Game",
                                                     (m_Dir / "Tools/Qel.Engine.exe").string());
    testing::internal::GetCapturedStdout();
    ASSERT_TRUE(r.ok) << r.message;
    EXPECT_TRUE(fs::is_regular_file(m_Dir / "Out/Game.exe"));
    EXPECT_NE(r.message.find("Double-click Game.exe to play it."), std::string::npos);
}

TEST_F(GameExport, ReexportOverwritesAndKeepsFilesGoneFromTheProject)
{
    const fs::path out = m_Dir / "Out";
    ASSERT_TRUE(Export(out).ok);
    // After the first export, one file is deleted, one is edited and one whole folder is removed
    // from the project. The second export overwrites the edited level but leaves the earlier
    // copies of the removed files in place.
    fs::remove(Project() / "Scripts/Door.lua");
    WriteFile(Project() / "Levels/Level2.qel", "level 2, edited");
    fs::remove_all(Project() / "Assets");
    ASSERT_TRUE(Export(out).ok);
    EXPECT_EQ(ReadFile(out / "Levels/Level2.qel"), "level 2, edited");
    EXPECT_TRUE(fs::exists(out / "Scripts/Door.lua"));
    EXPECT_TRUE(fs::exists(out / "Assets/Sounds/bell.wav"));
}

TEST_F(GameExport, MissingProjectExportsProgramAndLevelOnly)
{
    const fs::path out = m_Dir / "Out";
    testing::internal::CaptureStdout();
    // A project folder that does not exist is not an error; only the program and the level are
    // written.
    const GameExportResult r = qel::ExportGameFolder(kScene, (m_Dir / "Nowhere").string(), out.string(), "TestGame",
                                                     Exe().string());
    testing::internal::GetCapturedStdout();
    ASSERT_TRUE(r.ok) << r.message;
    EXPECT_EQ(Tree(out), (std::set<std::string>{"TestGame", "game.qel"}));
}

TEST_F(GameExport, RefusedNamesAndPlacesWriteNothing)
{
    struct Case
    {
        fs::path out;
        std::string name;
    };
    const fs::path project = Project();
    // The cases are names that clash with game.qel or a content folder in any letter case; ".",
    // "..", "" and a name that climbs out; output folders at the project root or inside content
    // folders, including through "./" and ".."; and an export that would write over the program
    // itself.
    const Case cases[] = {
        {m_Dir / "Out", "game.qel"},     {m_Dir / "Out", "GAME.QEL"},      {m_Dir / "Out", "scripts"},
        {m_Dir / "Out", "Prefabs"},      {m_Dir / "Out", "LEVELS"},        {m_Dir / "Out", "Assets"},
        {m_Dir / "Out", "."},            {m_Dir / "Out", ".."},            {m_Dir / "Out", ""},
        {m_Dir / "Out", "../Escape"},    {project, "TestGame"},            {project / ".", "TestGame"},
        {project / "Scripts", "TestGame"}, {project / "Assets/Export", "TestGame"},
        {m_Dir / "Project/Levels/../Prefabs/x", "TestGame"},
        {m_Dir / "Tools", "QelEngine"},  // the running program itself
    };
    // The whole temporary tree is snapshotted so every refused case can be shown to have created
    // or changed nothing.
    const std::set<std::string> before = Tree(m_Dir.Path());
    for (const Case& c : cases) {
        const GameExportResult r = Export(c.out, c.name);
        EXPECT_FALSE(r.ok) << c.out << " " << c.name;
        EXPECT_STREQ(r.title, "Export failed");
        EXPECT_FALSE(r.message.empty());
        EXPECT_EQ(Tree(m_Dir.Path()), before) << c.out << " " << c.name;
    }
    // The Tools/QelEngine case must not have replaced the program with itself.
    EXPECT_EQ(ReadFile(Exe()), "#!/bin/sh\necho game\n");
}

TEST_F(GameExport, FilesTheLevelNamesOutsideTheProjectAreListedBeforeWritingAndLeftOut)
{
    WriteFile(m_Dir / "Outside/Evil.lua", "-- not in the project");
    qel::World world;
    qel::Entity evil;
    evil.id = 1;
    // Backslash separators with ".." still count as outside the project.
    evil.script = "..\\Outside\\Evil.lua";
    evil.prefab = "Prefabs/../../Outside/Coin.qelprefab";
    // An absolute path in a string property counts as a file reference; the "Hello" property below
    // produces no warning.
    evil.scriptProps["sound"] = qel::ScriptProperty{qel::kPropString, 0.0, false, "/home/someone/boom.wav", {}};
    evil.scriptProps["label"] = qel::ScriptProperty{qel::kPropString, 0.0, false, "Hello", {}};
    world.ReplaceEntities({evil}, world.nextId);
    // The game mode script lies inside the project, so it adds no warning.
    world.settings.gameModeScript = "Scripts/Door.lua";
    // A folder that cannot be created: the warnings come before anything is written.
    WriteFile(m_Dir / "Blocked", "a file");
    testing::internal::CaptureStdout();
    const GameExportResult refused = qel::ExportGameFolder(qel::SceneToJson(world), Project().string(),
                                                           (m_Dir / "Blocked/Out").string(), "TestGame", Exe().string());
    testing::internal::GetCapturedStdout();
    EXPECT_FALSE(refused.ok);
    std::vector<std::string> warnings;
    for (const qel::ConsoleEntry& e : qel::ConsoleEntries())
        if (e.level == qel::kConsoleWarning) warnings.push_back(e.text);
    const std::vector<std::string> expected = {
        "Export: ..\\Outside\\Evil.lua lies outside the project and is not included",
        "Export: /home/someone/boom.wav lies outside the project and is not included",
        "Export: Prefabs/../../Outside/Coin.qelprefab lies outside the project and is not included"};
    // The order is script, script properties, then prefab.
    EXPECT_EQ(warnings, expected);

    const fs::path out = m_Dir / "Out";
    testing::internal::CaptureStdout();
    const GameExportResult r = qel::ExportGameFolder(qel::SceneToJson(world), Project().string(), out.string(),
                                                     "TestGame", Exe().string());
    testing::internal::GetCapturedStdout();
    ASSERT_TRUE(r.ok) << r.message;
    // The report appends a count and the same paths after the usual text.
    EXPECT_NE(r.message.find("(zip it).\n\n3 files outside the project are not included: ..\\Outside\\Evil.lua, "
                             "/home/someone/boom.wav, Prefabs/../../Outside/Coin.qelprefab"),
              std::string::npos)
        << r.message;
    // The outside script must not have been copied under any name containing "Evil".
    for (const std::string& file : Tree(out)) EXPECT_EQ(file.find("Evil"), std::string::npos) << file;
}

TEST_F(GameExport, FolderInsideProjectButOutsideContentIsFine)
{
    // Builds/ is not a content folder, so an output folder there is accepted.
    const GameExportResult r = Export(Project() / "Builds/Game");
    ASSERT_TRUE(r.ok) << r.message;
    EXPECT_TRUE(fs::exists(Project() / "Builds/Game/Scripts/Door.lua"));
}

TEST_F(GameExport, EmptyFolderFailsWithTheSystemsReason)
{
    // An empty output path fails with the system's error text, "Invalid argument".
    const GameExportResult r = Export("");
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.message.find("Invalid argument"), std::string::npos) << r.message;
    // A relative "TestGame" checks that nothing was written into the working directory.
    EXPECT_FALSE(fs::exists("TestGame"));
}

TEST_F(GameExport, ALevelThatCannotBeWrittenFailsWithItsReasonAndLeavesNoFolder)
{
    const fs::path out = m_Dir / "Out";
    const std::string level(2000, ' ');
    GameExportResult r;
    {
        // Under a 1000-byte limit, the 21-byte program copy fits but the 2000-byte level does not.
        // Writing the level then fails with "File too large", the standard text for EFBIG.
        const qel::test::FileSizeLimit limit(1000);  // the program copy fits, the level does not
        r = qel::BuildGameFolder(level, Project().string(), out.string(), "TestGame", Exe().string());
    }
    EXPECT_FALSE(r.ok);
    EXPECT_STREQ(r.title, "Export failed");
    EXPECT_EQ(r.message, "Could not write " + (out / "game.qel").string() + ": File too large.");
    // The partly built folder is removed on failure.
    EXPECT_FALSE(fs::exists(out));
}

TEST_F(GameExport, FullDiskIsAFailureAndLeavesNoTemporaryFiles)
{
    const fs::path out = m_Dir / "Out";
    GameExportResult r;
    {
        const qel::test::FileSizeLimit limit(1000);
        // The 3000-byte bell.wav exceeds the 1000-byte limit, so the failure names it.
        r = Export(out);
    }
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.message.find("bell.wav"), std::string::npos) << r.message;
    EXPECT_FALSE(fs::exists(out));
    // Temporary files carry ".qel-export" in their names; none may remain anywhere in the tree.
    for (const std::string& entry : Tree(m_Dir.Path())) EXPECT_EQ(entry.find(".qel-export"), std::string::npos) << entry;
}

TEST_F(GameExport, LinksFollowedInsideSkippedOutsideAndInLoops)
{
    WriteFile(m_Dir / "Outside/secret.txt", "secret");
    // Seven extra entries are set up. Two links point outside the project, one loops back into
    // Assets, two point inside the project, one leads nowhere, and the last is a FIFO.
    fs::create_symlink(m_Dir / "Outside", Project() / "Assets/Outside");
    fs::create_symlink(Project() / "Assets", Project() / "Assets/Sounds/Loop");
    fs::create_symlink(Project() / "Scripts/Lib", Project() / "Assets/Lib");
    fs::create_symlink(Project() / "Scripts/Door.lua", Project() / "Assets/Door.lua");
    fs::create_symlink(m_Dir / "Outside/secret.txt", Project() / "Assets/secret.txt");
    fs::create_symlink(m_Dir / "missing", Project() / "Assets/dangling");
    ASSERT_EQ(::mkfifo((Project() / "Assets/pipe").c_str(), 0600), 0);

    const fs::path out = m_Dir / "Out";
    const GameExportResult r = Export(out);
    ASSERT_TRUE(r.ok) << r.message;
    // Links to places inside the project are copied as ordinary files and folders, not as links.
    EXPECT_EQ(ReadFile(out / "Assets/Lib/util.lua"), "-- util");
    EXPECT_FALSE(fs::is_symlink(out / "Assets/Lib"));
    EXPECT_EQ(ReadFile(out / "Assets/Door.lua"), "-- door");
    EXPECT_FALSE(fs::is_symlink(out / "Assets/Door.lua"));
    for (const char* skipped :
         {"Assets/Outside", "Assets/secret.txt", "Assets/Sounds/Loop", "Assets/dangling", "Assets/pipe"})
        EXPECT_FALSE(fs::exists(fs::symlink_status(out / skipped))) << skipped;

    std::string warnings;
    for (const qel::ConsoleEntry& e : qel::ConsoleEntries())
        if (e.level == qel::kConsoleWarning) warnings += e.text + "\n";
    // Five entries are skipped: two outside, one loop, one dangling and the pipe, which has no
    // reason counted here.
    EXPECT_EQ(qel::test::CountLines(warnings, "Export: skipped "), 5) << warnings;
    EXPECT_EQ(qel::test::CountLines(warnings, "leads outside the project"), 2) << warnings;
    EXPECT_EQ(qel::test::CountLines(warnings, "leads back into a folder being copied"), 1) << warnings;
    EXPECT_EQ(qel::test::CountLines(warnings, "Assets/dangling: its target does not exist"), 1) << warnings;
    // The report's last paragraph counts the skipped entries.
    EXPECT_EQ(r.message.substr(r.message.rfind("\n\n")), "\n\n5 files or folders were left out (see Console).");
}

TEST_F(GameExport, ReplacesTheProgramWhileItRuns)
{
    // A real program that keeps running: a copy of sleep exported as the game.
    fs::copy_file("/bin/sleep", Exe(), fs::copy_options::overwrite_existing);
    const fs::path out = m_Dir / "Out";
    ASSERT_TRUE(Export(out).ok);
    const std::string game = (out / "TestGame").string();
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // In the child, execl replaces the process with the exported copy; _exit(127) runs only if
    // exec fails.
    if (child == 0) {
        ::execl(game.c_str(), game.c_str(), "30", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    // Running the exported file, not still the test's own copy of itself.
    const fs::path running = fs::path("/proc") / std::to_string(child) / "exe";
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // /proc/<pid>/exe resolves to an absolute path, so the exported path is made canonical for the
    // comparison.
    const fs::path exported = fs::canonical(game);
    std::error_code ec;
    // Until exec completes, the child's exe is still the test binary, so the loop polls for up to
    // 60 seconds.
    while (fs::read_symlink(running, ec) != exported && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(fs::read_symlink(running, ec), exported);
    // Linux refuses to open a file for writing while it is being executed, yet this re-export must
    // succeed.
    const GameExportResult again = Export(out);
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    EXPECT_TRUE(again.ok) << again.message;
    EXPECT_EQ(ReadFile(out / "TestGame"), ReadFile("/bin/sleep"));
}

TEST(GameExportProgram, ExportedCopyPlaysTheLevel)
{
    TempDir dir;
    // The scaffold gives a full project; QEL_ENGINE_EXE names the real engine program rather than
    // the shell stub.
    qel::EnsureProjectScaffold((dir / "Project").string());
    const fs::path out = dir / "Export";
    testing::internal::CaptureStdout();
    const GameExportResult r = qel::ExportGameFolder(qel::SceneToJson(qel::BuildStarterLevel()), (dir / "Project").string(),
                                                     out.string(), "TestGame", QEL_ENGINE_EXE);
    testing::internal::GetCapturedStdout();
    ASSERT_TRUE(r.ok) << r.message;

    qel::test::ProgramRun run((out / "TestGame").string());
    // Three frames at 320x180 are enough to load the level and start its scripts.
    const qel::test::RunResult played = run.Arg("--size").Arg("320x180").Arg("--frames").Arg("3").Run();
    ASSERT_EQ(played.exitCode, 0) << played.err;
    EXPECT_EQ(qel::test::CountLines(played.out, "[Qel] Playing: TestGame"), 1) << played.out;
    EXPECT_EQ(qel::test::CountLines(played.out, "[Qel] [script] Level started with 5 coins"), 1) << played.out;
    EXPECT_EQ(qel::test::CountLines(played.err, "Could not load game"), 0) << played.err;
    // An empty zenity stub log shows the exported game opened no dialog.
    EXPECT_TRUE(qel::test::StubCalls(run.StubLog(), "zenity").empty());
}

} // namespace
