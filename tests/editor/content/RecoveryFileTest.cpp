// Recovery copies on disk: the record reads back as written and nothing
// else does, a copy cut, altered or of a newer format is never read as
// whole, and the sweep offers only the copies whose writers no longer run,
// reporting and keeping the damaged ones, leaving newer ones alone, and
// reading only the level files of its own project.
#include "content/RecoveryFile.h"

#include "TestSupport.h"
#include "world/DefaultWorld.h"
#include "world/ProjectFiles.h"
#include "world/SceneFile.h"

#include <gtest/gtest.h>

#include <cctype>
#include <climits>
#include <cstdint>
#include <filesystem>
#include <iterator>
#include <string>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using qel::RecoveryReadStatus;

// A record with fixed, recognisable values: the level path is the caller's, and the stamp says the
// level file exists with the given time and a size of 2048.
qel::RecoveryRecord SampleRecord(const std::string& level)
{
    qel::RecoveryRecord record;
    record.level = level;
    record.time = 1765000000;
    record.pid = 4242;
    record.levelFile = {true, 1765000000123456789, 2048};
    return record;
}

// The header is built from both the record and the scene text, so changing the text after building
// it leaves a header that no longer matches.
std::string CopyBytes(const qel::RecoveryRecord& record, const std::string& text)
{
    return qel::RecoveryHeader(record, text) + text;
}

TEST(RecoveryFile, ARecordReadsBackAsWritten)
{
    const std::string text = qel::SceneToJson(qel::MakeDefaultWorld());
    // A path may hold spaces and even a line end.
    for (const std::string& level : {std::string(), std::string("/p/Levels/My Level.qel"), std::string("/p/a\nb.qel")}) {
        // The path's length is written before the path, so an empty path, spaces and a line end
        // all survive the round trip.
        const qel::RecoveryRead read = qel::ParseRecoveryCopy(CopyBytes(SampleRecord(level), text));
        ASSERT_EQ(read.status, RecoveryReadStatus::Ok) << level;
        EXPECT_EQ(read.record.level, level);
        EXPECT_EQ(read.record.time, 1765000000);
        EXPECT_EQ(read.record.pid, 4242);
        EXPECT_EQ(read.record.levelFile, (qel::LevelFileStamp{true, 1765000000123456789, 2048}));
        EXPECT_EQ(read.sceneText, text);
    }
    // Every value the writer can write at the ends of its range.
    qel::RecoveryRecord record = SampleRecord("/p/Levels/Main.qel");
    // Each row pushes time, pid and stamp to a limit: time 0 with the smallest pid 1 and a
    // default-constructed stamp; the last second of year 9999 with pid 2147483647 and the extreme
    // stamp numbers; and a stamp time of INT64_MAX with size 0.
    const struct
    {
        std::int64_t time;
        long pid;
        qel::LevelFileStamp levelFile;
    } ends[] = {
        {0, 1, {}},
        {253402214399, 2147483647, {true, INT64_MIN, UINT64_MAX}},
        {1765000000, 4242, {true, INT64_MAX, 0}},
    };
    for (const auto& end : ends) {
        record.time = end.time;
        record.pid = end.pid;
        record.levelFile = end.levelFile;
        const qel::RecoveryRead read = qel::ParseRecoveryCopy(CopyBytes(record, text));
        ASSERT_EQ(read.status, RecoveryReadStatus::Ok) << end.time;
        EXPECT_EQ(read.record.time, end.time);
        EXPECT_EQ(read.record.pid, end.pid);
        EXPECT_EQ(read.record.levelFile, end.levelFile);
    }
}

TEST(RecoveryFile, ACopyCutAlteredOrForeignIsNeverReadWhole)
{
    const std::string text = qel::SceneToJson(qel::MakeDefaultWorld());
    const std::string whole = CopyBytes(SampleRecord("/p/Levels/Main.qel"), text);
    std::string altered = whole;
    // Flips the lowest bit of one byte half way into the scene text, so lengths and layout stay
    // the same and only a check of the content can catch it.
    altered[altered.size() - text.size() / 2] ^= 1;
    const struct
    {
        const char* name;
        std::string bytes;
        RecoveryReadStatus status;
    } cases[] = {
        {"empty", "", RecoveryReadStatus::Damaged},
        {"cut in the record", whole.substr(0, 30), RecoveryReadStatus::Damaged},
        {"cut in half", whole.substr(0, whole.size() / 2), RecoveryReadStatus::Damaged},
        {"one byte short", whole.substr(0, whole.size() - 1), RecoveryReadStatus::Damaged},
        {"one byte more", whole + " ", RecoveryReadStatus::Damaged},
        {"a byte altered", altered, RecoveryReadStatus::Damaged},
        {"a level file", text, RecoveryReadStatus::Damaged},
        {"a newer format", "QelRecovery 2\nwhatever comes next\n", RecoveryReadStatus::Newer},
    };
    for (const auto& c : cases) {
        const qel::RecoveryRead read = qel::ParseRecoveryCopy(c.bytes);
        EXPECT_EQ(read.status, c.status) << c.name;
        // No status other than Ok hands out scene text, not even a partial one.
        EXPECT_TRUE(read.sceneText.empty()) << c.name;
    }
}

// Bytes the writer never writes: each case changes one part of a good copy.
TEST(RecoveryFile, OnlyWhatTheWriterWritesIsRead)
{
    const std::string text = qel::SceneToJson(qel::MakeDefaultWorld());
    const std::string whole = CopyBytes(SampleRecord("/p/Levels/Main.qel"), text);
    // Replaces the first occurrence of one part of the good copy; the EXPECT_NE reports a pattern
    // that no longer appears in the header by name, instead of it surfacing only as an unexpected
    // Ok.
    const auto changed = [&whole](const std::string& from, const std::string& to) {
        std::string bytes = whole;
        const std::size_t at = bytes.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        return at == std::string::npos ? bytes : bytes.replace(at, from.size(), to);
    };
    const std::string nul(1, '\0');
    // The NUL goes through the normal header builder, so only the reader can refuse it.
    qel::RecoveryRecord nulInPath = SampleRecord("/p/Levels/Ma" + nul + "in.qel");
    qel::RecoveryRecord noFileButAStamp = SampleRecord("/p/Levels/Main.qel");
    // A missing file must carry no time or size, so this stamp alone makes the copy damaged.
    noFileButAStamp.levelFile.exists = false;
    // The patterns show the header's order: the format line, the level with the path's byte length
    // before it (18 for /p/Levels/Main.qel, 3 + 7 + 8 bytes), time, pid, file with the exists
    // flag, time and size, then text with the scene's length and a lowercase checksum, followed
    // directly by the scene, which begins with an opening brace.
    const struct
    {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"a NUL and text after the format", changed("QelRecovery 1\n", "QelRecovery 1" + nul + "garbage\n")},
        {"text after the format", changed("QelRecovery 1\n", "QelRecovery 1 x\n")},
        {"the format with a leading zero", changed("QelRecovery 1\n", "QelRecovery 01\n")},
        {"format 0", changed("QelRecovery 1\n", "QelRecovery 0\n")},
        {"a format beyond any integer", changed("QelRecovery 1\n", "QelRecovery 99999999999999999999\n")},
        {"the path's length with a leading zero", changed("level 18 ", "level 018 ")},
        {"a NUL in the path", CopyBytes(nulInPath, text)},
        {"text after the time", changed("time 1765000000\n", "time 1765000000 x\n")},
        {"a NUL after the time", changed("time 1765000000\n", "time 1765000000" + nul + "\n")},
        {"a time with a plus sign", changed("time 1765000000\n", "time +1765000000\n")},
        {"a time with a leading zero", changed("time 1765000000\n", "time 01765000000\n")},
        {"a time before 1970", changed("time 1765000000\n", "time -1\n")},
        {"a time that cannot be shown", changed("time 1765000000\n", "time 9223372036854775807\n")},
        {"the first time past year 9999", changed("time 1765000000\n", "time 253402214400\n")},
        {"a time beyond any integer", changed("time 1765000000\n", "time 9223372036854775808\n")},
        {"pid 0", changed("pid 4242\n", "pid 0\n")},
        {"a negative pid", changed("pid 4242\n", "pid -4242\n")},
        {"a pid beyond any process", changed("pid 4242\n", "pid 2147483648\n")},
        {"text after the pid", changed("pid 4242\n", "pid 4242 7\n")},
        {"a file neither there nor not", changed("file 1 ", "file 2 ")},
        {"a file size beyond 64 bits", changed(" 2048\n", " 18446744073709551616\n")},
        {"a fourth file number", changed(" 2048\n", " 2048 1\n")},
        {"two spaces between file numbers", changed("file 1 ", "file 1  ")},
        {"a missing file with a time and a size", CopyBytes(noFileButAStamp, text)},
        {"the text's length with a leading zero", changed("\ntext ", "\ntext 0")},
        {"text after the checksum", changed("\n{", " x\n{")},
        {"the checksum in capitals", [&] {
             std::string bytes = whole;
             const std::size_t line = bytes.find("\ntext ");
             // line points at the newline before "text ", so line + 6 is the first digit of the
             // length; the space after the length is found, and the byte after it starts the
             // checksum, which is uppercased up to its line end.
             for (std::size_t i = bytes.find(' ', line + 6) + 1; bytes[i] != '\n'; ++i)
                 bytes[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(bytes[i])));
             return bytes;
         }()},
    };
    // The unchanged copy must read as Ok, so every Damaged below is caused by its single change.
    ASSERT_EQ(qel::ParseRecoveryCopy(whole).status, RecoveryReadStatus::Ok);
    for (const auto& c : cases) {
        const qel::RecoveryRead read = qel::ParseRecoveryCopy(c.bytes);
        EXPECT_EQ(read.status, RecoveryReadStatus::Damaged) << c.name;
        EXPECT_TRUE(read.sceneText.empty()) << c.name;
    }
}

// Each test gets its own temp root; copies go into the recovery folder derived for the project
// under it, which WriteCopy creates on demand.
class RecoverySweep : public ::testing::Test
{
protected:
    std::string Project() const { return (dir / "project").string(); }
    fs::path Folder() const { return qel::RecoveryFolder(Project()); }
    fs::path WriteCopy(const std::string& name, const std::string& bytes) const
    {
        fs::create_directories(Folder());
        qel::test::WriteFile(Folder() / name, bytes);
        return Folder() / name;
    }
    qel::test::TempDir dir;
    const std::string text = qel::SceneToJson(qel::MakeDefaultWorld());
};

TEST_F(RecoverySweep, OffersKilledEditorsCopiesNewestFirstAndLeavesRunningOnesAlone)
{
    qel::RecoveryRecord older = SampleRecord("");
    older.time = 100;
    WriteCopy("editor-1.qelrecovery", CopyBytes(older, text));
    qel::RecoveryRecord newer = SampleRecord("");
    newer.time = 200;
    WriteCopy("editor-2.qelrecovery", CopyBytes(newer, text));
    // A running editor's copy: its lock is held.
    const std::unique_ptr<qel::RecoveryClaim> running = qel::ClaimRecoveryCopy(Project());
    ASSERT_NE(running, nullptr);
    qel::test::WriteFile(running->Copy(), CopyBytes(SampleRecord(""), text));

    // Copies whose lock no one holds are offered, newest record time first.
    qel::RecoveryScan scan = qel::FindOrphanedCopies(Project(), std::nullopt);
    ASSERT_EQ(scan.orphaned.size(), 2u);
    EXPECT_TRUE(scan.damaged.empty());
    EXPECT_EQ(scan.orphaned[0].record.time, 200);
    EXPECT_EQ(scan.orphaned[1].record.time, 100);
    EXPECT_EQ(scan.orphaned[0].sceneText, text);
    // objects counts the entities of the copy's scene.
    EXPECT_EQ(scan.orphaned[0].objects, qel::MakeDefaultWorld().entities.size());
    // While this sweep holds them, another sweep (another editor) sees none.
    EXPECT_TRUE(qel::FindOrphanedCopies(Project(), std::nullopt).orphaned.empty());
    // Dropping the offered copies releases their claims without deleting files, so the next sweep
    // offers both again.
    scan.orphaned.clear();
    EXPECT_EQ(qel::FindOrphanedCopies(Project(), std::nullopt).orphaned.size(), 2u);
    // The running editor's copy survives every sweep.
    EXPECT_TRUE(fs::exists(running->Copy()));
}

TEST_F(RecoverySweep, ALevelsSweepTakesOnlyThatLevelsCopyAndSeesTheFileChanged)
{
    const fs::path level = dir / "project" / "Levels" / "Main.qel";
    fs::create_directories(level.parent_path());
    ASSERT_TRUE(qel::SaveSceneFile(qel::MakeDefaultWorld(), level.string()));
    qel::RecoveryRecord record = SampleRecord(level.string());
    // The stamp is taken from the saved file, so the copy matches what is on disk.
    record.levelFile = qel::StampOfLevelFile(level.string());
    WriteCopy("editor-1.qelrecovery", CopyBytes(record, text));
    // A copy for no level is not offered when sweeping for a particular level.
    WriteCopy("editor-2.qelrecovery", CopyBytes(SampleRecord(""), text));

    qel::RecoveryScan scan = qel::FindOrphanedCopies(Project(), level.string());
    ASSERT_EQ(scan.orphaned.size(), 1u);
    EXPECT_EQ(scan.orphaned[0].record.level, level.string());
    // fileObjects counts the entities in the level file on disk, not in the copy.
    EXPECT_EQ(scan.orphaned[0].fileObjects, qel::MakeDefaultWorld().entities.size());
    EXPECT_FALSE(scan.orphaned[0].changedOnDisk);
    scan.orphaned.clear();

    qel::World fewer = qel::MakeDefaultWorld();
    fewer.RemoveEntity(fewer.entities.back().id);
    // Saving a world with one entity fewer changes the file after the copy's stamp was taken, and
    // the sweep reports the change and the new count.
    ASSERT_TRUE(qel::SaveSceneFile(fewer, level.string()));
    scan = qel::FindOrphanedCopies(Project(), level.string());
    ASSERT_EQ(scan.orphaned.size(), 1u);
    EXPECT_TRUE(scan.orphaned[0].changedOnDisk);
    EXPECT_EQ(scan.orphaned[0].fileObjects, fewer.entities.size());
}

TEST_F(RecoverySweep, ADamagedCopyIsKeptAsideAndReportedOnceAndANewerOneLeftAlone)
{
    const std::string whole = CopyBytes(SampleRecord("/p/Levels/Main.qel"), text);
    // A header that reads whole but scene text that is not a level also counts as damaged.
    const std::string bad = CopyBytes(SampleRecord("/p/Levels/Arena.qel"), "{ not a level");
    WriteCopy("editor-1.qelrecovery", whole.substr(0, whole.size() / 2));
    WriteCopy("editor-2.qelrecovery", bad);
    // Format 9 is newer than this reader knows, so it is neither offered nor reported.
    const std::string newer = "QelRecovery 9\n";
    WriteCopy("editor-3.qelrecovery", newer);

    const qel::RecoveryScan scan = qel::FindOrphanedCopies(Project(), std::nullopt);
    EXPECT_TRUE(scan.orphaned.empty());
    ASSERT_EQ(scan.damaged.size(), 2u);
    std::string messages;
    for (const qel::DamagedCopy& d : scan.damaged) {
        messages += d.message + "\n";
        // Each damaged copy is renamed, not deleted: editor-N.qelrecovery is kept as
        // editor-N.damaged, and the message names the level's file name and that path.
        EXPECT_TRUE(fs::exists(d.keptAs)) << d.message;
    }
    EXPECT_NE(messages.find("The recovery copy of Main.qel is damaged and was kept as " +
                            (Folder() / "editor-1.damaged").string() + "."),
              std::string::npos)
        << messages;
    EXPECT_EQ(qel::test::ReadFile(Folder() / "editor-2.damaged"), bad);
    EXPECT_NE(messages.find("The recovery copy of Arena.qel is damaged"), std::string::npos) << messages;
    // The newer editor that wrote it finds it where it left it.
    EXPECT_EQ(messages.find("editor-3"), std::string::npos) << messages;
    // Renamed copies are no longer swept, so each is reported once only, and the newer copy keeps
    // its bytes.
    const qel::RecoveryScan again = qel::FindOrphanedCopies(Project(), std::nullopt);
    EXPECT_TRUE(again.damaged.empty());
    EXPECT_TRUE(again.orphaned.empty());
    EXPECT_EQ(qel::test::ReadFile(Folder() / "editor-3.qelrecovery"), newer);
}

TEST_F(RecoverySweep, DiscardKeepsTheLastDiscardedCopyOfALevel)
{
    // The loop runs twice with the same level, so the second discard replaces the first one's kept
    // file rather than adding another.
    for (const char* first : {"one", "two"}) {
        qel::RecoveryRecord record = SampleRecord("/p/Levels/Main.qel");
        WriteCopy("editor-1.qelrecovery", CopyBytes(record, text));
        qel::RecoveryScan scan = qel::FindOrphanedCopies(Project(), std::nullopt);
        ASSERT_EQ(scan.orphaned.size(), 1u) << first;
        // Discarding deletes the copy and its lock file and keeps the copy's bytes under the
        // level's file name with a .discarded suffix.
        EXPECT_TRUE(qel::DiscardRecoveryCopy(scan.orphaned[0]));
        EXPECT_FALSE(fs::exists(Folder() / "editor-1.qelrecovery"));
        EXPECT_FALSE(fs::exists(Folder() / "editor-1.lock"));
        EXPECT_EQ(qel::test::ReadFile(Folder() / "Main.qel.discarded"), CopyBytes(record, text));
    }
    EXPECT_TRUE(qel::FindOrphanedCopies(Project(), std::nullopt).orphaned.empty());
}

TEST_F(RecoverySweep, DiscardedCopiesOfLevelsWithTheSameFileNameStayApart)
{
    // Each level's later discard replaces its own earlier one only.
    const struct
    {
        const char* level;
        const char* keptAs;
    } discards[] = {
        {"/p/Levels/Main.qel", "Main.qel.discarded"},
        {"/q/Levels/Main.qel", "Main.qel-2.discarded"},
        {"/r/Main.qel", "Main.qel-3.discarded"},
        {"/q/Levels/Main.qel", "Main.qel-2.discarded"},
        {"/p/Levels/Main.qel", "Main.qel.discarded"},
    };
    // A second level with the same file name gets suffix -2 and a third -3; a level seen before
    // reuses its own name, so five discards of three levels leave three files and no -4.
    for (std::size_t i = 0; i < std::size(discards); ++i) {
        qel::RecoveryRecord record = SampleRecord(discards[i].level);
        // Distinct times make each record's bytes differ, so each read proves the newest discard
        // of that level replaced the older one.
        record.time = 1765000000 + static_cast<std::int64_t>(i);
        WriteCopy("editor-1.qelrecovery", CopyBytes(record, text));
        qel::RecoveryScan scan = qel::FindOrphanedCopies(Project(), std::nullopt);
        ASSERT_EQ(scan.orphaned.size(), 1u) << i;
        EXPECT_TRUE(qel::DiscardRecoveryCopy(scan.orphaned[0])) << i;
        EXPECT_EQ(qel::test::ReadFile(Folder() / discards[i].keptAs), CopyBytes(record, text)) << i;
    }
    EXPECT_FALSE(fs::exists(Folder() / "Main.qel-4.discarded"));
}

TEST_F(RecoverySweep, OnlyALevelOfThisProjectIsReadFromItsFile)
{
    // Paths are built from the canonical project path because, as the ".." case shows, only a path
    // already in that exact form counts.
    const fs::path project = qel::CanonicalPath(Project());
    const fs::path outside = dir / "outside" / "Victim.qel";
    fs::create_directories(outside.parent_path());
    fs::create_directories(project / "Levels");
    fs::create_directories(project / "Scripts");
    ASSERT_TRUE(qel::SaveSceneFile(qel::MakeDefaultWorld(), outside.string()));
    ASSERT_TRUE(qel::SaveSceneFile(qel::MakeDefaultWorld(), (project / "Levels" / "Main.qel").string()));
    // A symlink inside Levels that points outside the project must not count.
    fs::create_symlink(outside, project / "Levels" / "Link.qel");
    // Only absolute, already canonical .qel paths directly in the project root or its Levels
    // folder count, whether or not the file exists; relative paths, ".." steps, symlinks, other
    // folders, subfolders, other extensions and the folder itself do not.
    const struct
    {
        std::string level;
        bool ofProject;
    } cases[] = {
        {(project / "Levels" / "Main.qel").string(), true},
        {(project / "Root.qel").string(), true},
        {(project / "Levels" / "New.qel").string(), true},
        {"../../outside/Victim.qel", false},
        {"Levels/Main.qel", false},
        {qel::CanonicalPath(outside).string(), false},
        {(project / "Levels" / ".." / "Levels" / "Main.qel").string(), false},
        {(project / "Levels" / "Link.qel").string(), false},
        {(project / "Scripts" / "Main.qel").string(), false},
        {(project / "Levels" / "Sub" / "Main.qel").string(), false},
        {(project / "Levels" / "Main.lua").string(), false},
        {(project / "Levels").string(), false},
    };
    for (const auto& c : cases) {
        qel::RecoveryRecord record = SampleRecord(c.level);
        WriteCopy("editor-1.qelrecovery", CopyBytes(record, text));
        qel::RecoveryScan scan = qel::FindOrphanedCopies(Project(), std::nullopt);
        ASSERT_EQ(scan.orphaned.size(), 1u) << c.level;
        EXPECT_EQ(scan.orphaned[0].levelOfProject, c.ofProject) << c.level;
        if (!c.ofProject) {
            // A level outside the project is never read, so no entity count or change is reported
            // for it.
            EXPECT_FALSE(scan.orphaned[0].fileObjects) << c.level;
            EXPECT_FALSE(scan.orphaned[0].changedOnDisk) << c.level;
        }
        // Removing this copy and its lock before the next case keeps exactly one copy in the
        // folder.
        scan.orphaned[0].claim->RemoveFiles();
    }
}

TEST_F(RecoverySweep, AClaimNeverTakesANameInUse)
{
    // A killed editor that had this process's id left a copy under its name.
    const std::string own = "editor-" + std::to_string(::getpid());
    WriteCopy(own + ".qelrecovery", "old");
    const std::unique_ptr<qel::RecoveryClaim> first = qel::ClaimRecoveryCopy(Project());
    const std::unique_ptr<qel::RecoveryClaim> second = qel::ClaimRecoveryCopy(Project());
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    // The claim picks another name instead of reusing editor-<pid>, and two claims in one process
    // get different names.
    EXPECT_NE(first->Copy(), Folder() / (own + ".qelrecovery"));
    EXPECT_NE(first->Copy(), second->Copy());
    // RemoveFiles deletes only the claim's own files; the stale copy under the pid name stays.
    first->RemoveFiles();
    EXPECT_FALSE(fs::exists(first->LockFile()));
    EXPECT_EQ(qel::test::ReadFile(Folder() / (own + ".qelrecovery")), "old");
}

} // namespace
