// The project's file lists keep their own rule: each is exactly its
// folder's files of its kinds in byte order; a walk replaces only the lists
// whose folder changed; unwatched, the timer walks them all; nothing is
// walked while a job writes into the project.
#include "TestSupport.h"
#include "editor/ContentLists.h"
#include "editor/ProjectWatcher.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using qel::ContentLists;
using qel::test::WriteFile;

// What no walk gives: a list keeps it until its folder is walked.
const std::vector<std::string> kStale = {"Stale/never.walked"};

class ContentListsTest : public ::testing::Test
{
protected:
    std::string Project() const { return dir.Path().string(); }
    void MakeAllStale()
    {
        for (std::size_t kind = 0; kind < ContentLists::kKindCount; ++kind)
            lists.SetStale(static_cast<ContentLists::Kind>(kind), kStale);
    }
    // Which lists still hold what no walk gives, in the order of Kind.
    std::vector<bool> StaleLists() const
    {
        std::vector<bool> stale;
        for (std::size_t kind = 0; kind < ContentLists::kKindCount; ++kind)
            stale.push_back(lists.Files(static_cast<ContentLists::Kind>(kind)) == kStale);
        return stale;
    }

    qel::test::TempDir dir;
    ContentLists lists;
};

TEST_F(ContentListsTest, EachListIsItsFoldersFilesOfItsKindsInByteOrder)
{
    const struct
    {
        ContentLists::Kind kind;
        const char* folder;
        std::vector<std::string> written;
        std::vector<std::string> listed;
    } cases[] = {
        {ContentLists::kScripts, "Scripts", {"b.lua", "A.lua", "C.LUA", "notes.txt", "lua"}, {"Scripts/A.lua", "Scripts/b.lua"}},
        {ContentLists::kPrefabs, "Prefabs", {"Crate.qelprefab", "x.QelPrefab"}, {"Prefabs/Crate.qelprefab"}},
        {ContentLists::kLevels, "Levels", {"Main.qel", "a.qel", "b.qel.bak"}, {"Levels/Main.qel", "Levels/a.qel"}},
        {ContentLists::kModels, "Assets/Models", {"m.qelmesh", "M.QELMESH", "rock.obj"}, {"Assets/Models/m.qelmesh"}},
        // Textures take every image format import takes, in any letter case.
        {ContentLists::kTextures,
         "Assets/Textures",
         {"Rock.PNG", "b.jpg", "A.Jpeg", "e.tga", "F.BMP", "g.gif"},
         {"Assets/Textures/A.Jpeg", "Assets/Textures/F.BMP", "Assets/Textures/Rock.PNG", "Assets/Textures/b.jpg",
          "Assets/Textures/e.tga"}},
    };
    for (const auto& c : cases)
        for (const std::string& name : c.written) WriteFile(dir / (std::string(c.folder) + "/" + name), "x");
    // A file in a folder below a list's is not the list's.
    WriteFile(dir / "Scripts/lib/deep.lua", "x");
    lists.RescanAll(Project());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder);
        EXPECT_EQ(lists.Files(c.kind), c.listed);
    }
    EXPECT_EQ(lists.Scripts(), lists.Files(ContentLists::kScripts));
    EXPECT_EQ(lists.Textures(), lists.Files(ContentLists::kTextures));
}

TEST_F(ContentListsTest, OnlyTheListsInAChangedFolderAreWalked)
{
    WriteFile(dir / "Scripts/a.lua", "x");
    WriteFile(dir / "Assets/Models/m.qelmesh", "x");
    WriteFile(dir / "Assets/Textures/t.png", "x");
    fs::create_directories(dir / "Other");
    const fs::path root = dir.Path();
    const struct
    {
        const char* what;
        std::vector<fs::path> changed;
        std::vector<bool> stale;  // scripts, prefabs, levels, models, textures
    } cases[] = {
        {"nothing changed", {}, {true, true, true, true, true}},
        {"a list's folder", {root / "Scripts"}, {false, true, true, true, true}},
        {"a folder above two lists'", {root / "Assets"}, {true, true, true, false, false}},
        {"a folder below a list's", {root / "Scripts" / "lib"}, {true, true, true, true, true}},
        {"a folder beside the lists'", {root / "Other"}, {true, true, true, true, true}},
        {"the project's own folder", {root}, {false, false, false, false, false}},
        {"two lists' folders", {root / "Levels", root / "Assets" / "Textures"}, {true, true, false, true, false}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        MakeAllStale();
        lists.RescanWithin(Project(), c.changed);
        EXPECT_EQ(StaleLists(), c.stale);
    }
    lists.RescanWithin(Project(), {root / "Scripts"});
    EXPECT_EQ(lists.Scripts(), std::vector<std::string>{"Scripts/a.lua"});
}

// Unwatched, the frames' time runs the timer out; a walk, forced or not,
// starts it again.
TEST_F(ContentListsTest, UnwatchedTheTimerWalksEveryListOnceItRunsOut)
{
    qel::ProjectWatcher unwatched;
    ASSERT_FALSE(unwatched.Watching());
    EXPECT_EQ(lists.RescanTimer(), 0.0f);
    lists.RescanAll(Project());
    EXPECT_EQ(lists.RescanTimer(), ContentLists::kRescanSeconds);
    MakeAllStale();
    const float frame = 0.4f * ContentLists::kRescanSeconds;
    lists.Refresh(Project(), false, frame, unwatched);
    lists.Refresh(Project(), false, frame, unwatched);
    EXPECT_EQ(StaleLists(), std::vector<bool>(ContentLists::kKindCount, true));
    EXPECT_NEAR(lists.RescanTimer(), ContentLists::kRescanSeconds - 2.0f * frame, 1e-6f);
    lists.Refresh(Project(), false, frame, unwatched);
    EXPECT_EQ(StaleLists(), std::vector<bool>(ContentLists::kKindCount, false));
    EXPECT_EQ(lists.RescanTimer(), ContentLists::kRescanSeconds);
}

// While an import or export writes into the project nothing is walked and
// the timer stands; the forced walk after it lists what it wrote.
TEST_F(ContentListsTest, NothingIsWalkedWhileAJobRuns)
{
    qel::ProjectWatcher unwatched;
    MakeAllStale();
    lists.Refresh(Project(), true, 100.0f, unwatched);
    EXPECT_EQ(StaleLists(), std::vector<bool>(ContentLists::kKindCount, true));
    EXPECT_EQ(lists.RescanTimer(), 0.0f);
    WriteFile(dir / "Assets/Models/imported.qelmesh", "x");
    lists.RescanAll(Project());
    EXPECT_EQ(lists.Models(), std::vector<std::string>{"Assets/Models/imported.qelmesh"});
}

// Watched, time walks nothing; a file written walks its list alone.
TEST_F(ContentListsTest, WatchedAWrittenFileWalksItsListAlone)
{
    fs::create_directories(dir / "Scripts");
    fs::create_directories(dir / "Levels");
    qel::ProjectWatcher watcher;
    watcher.Watch(Project());
    ASSERT_TRUE(watcher.Watching());
    MakeAllStale();
    lists.Refresh(Project(), false, 100.0f, watcher);
    EXPECT_EQ(StaleLists(), std::vector<bool>(ContentLists::kKindCount, true));
    // The watcher finds the folders on its thread: files keep coming until
    // one is reported.
    constexpr int kMaxTries = 2000;
    for (int i = 0; i < kMaxTries && lists.Scripts() == kStale; ++i) {
        WriteFile(dir / ("Scripts/w" + std::to_string(i) + ".lua"), "x");
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        lists.Refresh(Project(), false, 100.0f, watcher);
    }
    ASSERT_NE(lists.Scripts(), kStale);
    EXPECT_FALSE(lists.Scripts().empty());
    EXPECT_EQ(lists.Levels(), kStale);
    EXPECT_EQ(lists.Textures(), kStale);
}

} // namespace
