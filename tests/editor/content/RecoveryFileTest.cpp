// Recovery copies on disk: the record reads back as written, a copy cut,
// altered or of a newer format is never read as whole, and the sweep
// offers only the copies whose writers no longer run, reporting and keeping
// the damaged ones.
#include "content/RecoveryFile.h"

#include "TestSupport.h"
#include "world/DefaultWorld.h"
#include "world/SceneFile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using qel::RecoveryReadStatus;

qel::RecoveryRecord SampleRecord(const std::string& level)
{
    qel::RecoveryRecord record;
    record.level = level;
    record.time = 1765000000;
    record.pid = 4242;
    record.levelFile = {true, 1765000000123456789, 2048};
    return record;
}

std::string CopyBytes(const qel::RecoveryRecord& record, const std::string& text)
{
    return qel::RecoveryHeader(record, text) + text;
}

TEST(RecoveryFile, ARecordReadsBackAsWritten)
{
    const std::string text = qel::SceneToJson(qel::MakeDefaultWorld());
    // A path may hold spaces and even a line end.
    for (const std::string& level : {std::string(), std::string("/p/Levels/My Level.qel"), std::string("/p/a\nb.qel")}) {
        const qel::RecoveryRead read = qel::ParseRecoveryCopy(CopyBytes(SampleRecord(level), text));
        ASSERT_EQ(read.status, RecoveryReadStatus::Ok) << level;
        EXPECT_EQ(read.record.level, level);
        EXPECT_EQ(read.record.time, 1765000000);
        EXPECT_EQ(read.record.pid, 4242);
        EXPECT_EQ(read.record.levelFile, (qel::LevelFileStamp{true, 1765000000123456789, 2048}));
        EXPECT_EQ(read.sceneText, text);
    }
}

TEST(RecoveryFile, ACopyCutAlteredOrForeignIsNeverReadWhole)
{
    const std::string text = qel::SceneToJson(qel::MakeDefaultWorld());
    const std::string whole = CopyBytes(SampleRecord("/p/Levels/Main.qel"), text);
    std::string altered = whole;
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
        EXPECT_TRUE(read.sceneText.empty()) << c.name;
    }
}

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

    qel::RecoveryScan scan = qel::FindOrphanedCopies(Project(), std::nullopt);
    ASSERT_EQ(scan.orphaned.size(), 2u);
    EXPECT_TRUE(scan.damaged.empty());
    EXPECT_EQ(scan.orphaned[0].record.time, 200);
    EXPECT_EQ(scan.orphaned[1].record.time, 100);
    EXPECT_EQ(scan.orphaned[0].sceneText, text);
    EXPECT_EQ(scan.orphaned[0].objects, qel::MakeDefaultWorld().entities.size());
    // While this sweep holds them, another sweep (another editor) sees none.
    EXPECT_TRUE(qel::FindOrphanedCopies(Project(), std::nullopt).orphaned.empty());
    scan.orphaned.clear();
    EXPECT_EQ(qel::FindOrphanedCopies(Project(), std::nullopt).orphaned.size(), 2u);
    EXPECT_TRUE(fs::exists(running->Copy()));
}

TEST_F(RecoverySweep, ALevelsSweepTakesOnlyThatLevelsCopyAndSeesTheFileChanged)
{
    const fs::path level = dir / "project" / "Levels" / "Main.qel";
    fs::create_directories(level.parent_path());
    ASSERT_TRUE(qel::SaveSceneFile(qel::MakeDefaultWorld(), level.string()));
    qel::RecoveryRecord record = SampleRecord(level.string());
    record.levelFile = qel::StampOfLevelFile(level.string());
    WriteCopy("editor-1.qelrecovery", CopyBytes(record, text));
    WriteCopy("editor-2.qelrecovery", CopyBytes(SampleRecord(""), text));

    qel::RecoveryScan scan = qel::FindOrphanedCopies(Project(), level.string());
    ASSERT_EQ(scan.orphaned.size(), 1u);
    EXPECT_EQ(scan.orphaned[0].record.level, level.string());
    EXPECT_EQ(scan.orphaned[0].fileObjects, qel::MakeDefaultWorld().entities.size());
    EXPECT_FALSE(scan.orphaned[0].changedOnDisk);
    scan.orphaned.clear();

    qel::World fewer = qel::MakeDefaultWorld();
    fewer.entities.pop_back();
    ASSERT_TRUE(qel::SaveSceneFile(fewer, level.string()));
    scan = qel::FindOrphanedCopies(Project(), level.string());
    ASSERT_EQ(scan.orphaned.size(), 1u);
    EXPECT_TRUE(scan.orphaned[0].changedOnDisk);
    EXPECT_EQ(scan.orphaned[0].fileObjects, fewer.entities.size());
}

TEST_F(RecoverySweep, ADamagedCopyIsKeptAsideAndReportedOnce)
{
    const std::string whole = CopyBytes(SampleRecord("/p/Levels/Main.qel"), text);
    const std::string bad = CopyBytes(SampleRecord("/p/Levels/Arena.qel"), "{ not a level");
    WriteCopy("editor-1.qelrecovery", whole.substr(0, whole.size() / 2));
    WriteCopy("editor-2.qelrecovery", bad);
    WriteCopy("editor-3.qelrecovery", "QelRecovery 9\n");

    const qel::RecoveryScan scan = qel::FindOrphanedCopies(Project(), std::nullopt);
    EXPECT_TRUE(scan.orphaned.empty());
    ASSERT_EQ(scan.damaged.size(), 3u);
    std::string messages;
    for (const qel::DamagedCopy& d : scan.damaged) {
        messages += d.message + "\n";
        EXPECT_TRUE(fs::exists(d.keptAs)) << d.message;
    }
    EXPECT_NE(messages.find("The recovery copy of Main.qel is damaged and was kept as " +
                            (Folder() / "editor-1.damaged").string() + "."),
              std::string::npos)
        << messages;
    EXPECT_EQ(qel::test::ReadFile(Folder() / "editor-2.damaged"), bad);
    EXPECT_NE(messages.find("The recovery copy of Arena.qel is damaged"), std::string::npos) << messages;
    EXPECT_NE(messages.find("written by a newer version of the editor"), std::string::npos) << messages;
    const qel::RecoveryScan again = qel::FindOrphanedCopies(Project(), std::nullopt);
    EXPECT_TRUE(again.damaged.empty());
    EXPECT_TRUE(again.orphaned.empty());
}

TEST_F(RecoverySweep, DiscardKeepsTheLastDiscardedCopyOfALevel)
{
    for (const char* first : {"one", "two"}) {
        qel::RecoveryRecord record = SampleRecord("/p/Levels/Main.qel");
        WriteCopy("editor-1.qelrecovery", CopyBytes(record, text));
        qel::RecoveryScan scan = qel::FindOrphanedCopies(Project(), std::nullopt);
        ASSERT_EQ(scan.orphaned.size(), 1u) << first;
        EXPECT_TRUE(qel::DiscardRecoveryCopy(scan.orphaned[0]));
        EXPECT_FALSE(fs::exists(Folder() / "editor-1.qelrecovery"));
        EXPECT_FALSE(fs::exists(Folder() / "editor-1.lock"));
        EXPECT_EQ(qel::test::ReadFile(Folder() / "Main.qel.discarded"), CopyBytes(record, text));
    }
    EXPECT_TRUE(qel::FindOrphanedCopies(Project(), std::nullopt).orphaned.empty());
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
    EXPECT_NE(first->Copy(), Folder() / (own + ".qelrecovery"));
    EXPECT_NE(first->Copy(), second->Copy());
    first->RemoveFiles();
    EXPECT_FALSE(fs::exists(first->LockFile()));
    EXPECT_EQ(qel::test::ReadFile(Folder() / (own + ".qelrecovery")), "old");
}

} // namespace
