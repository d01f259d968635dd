// Project paths: resolving stored paths, the project of a level, relative
// forms, folder listings and the plain text writer and reader.
#include "world/ProjectFiles.h"

#include "FileSizeLimit.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>

namespace {

namespace fs = std::filesystem;

using qel::test::ReadFile;
using qel::test::ScopedEnv;
using qel::test::TempDir;
using qel::test::WriteFile;

// Relative stored paths are joined to the root and normalised by their names alone:
// "Scripts/../Levels" drops "Scripts", and "./" parts and doubled or trailing slashes vanish. An
// empty path gives an empty result whatever the root, and with an empty root a relative path comes
// back as stored.
TEST(ResolveProjectPath, Table)
{
    struct Case
    {
        const char* root;
        const char* path;
        const char* full;
    };
    // With a relative root, the ".." steps that run past it stay: "relative/Game/../../../x.lua"
    // loses "Game" and "relative" and keeps one "..", giving "../x.lua".
    const Case cases[] = {
        {"/games/MyGame", "", ""},
        {"", "", ""},
        {"/games/MyGame", "Scripts/Door.lua", "/games/MyGame/Scripts/Door.lua"},
        {"/games/MyGame", "Scripts/../Levels/Main.qel", "/games/MyGame/Levels/Main.qel"},
        {"/games/MyGame", "./Prefabs/./Coin.qelprefab", "/games/MyGame/Prefabs/Coin.qelprefab"},
        {"/games/MyGame", "../Shared/tree.png", "/games/Shared/tree.png"},
        {"/games/MyGame/", "Levels//Main.qel", "/games/MyGame/Levels/Main.qel"},
        {"relative/Game", "../../../x.lua", "../x.lua"},
        // An absolute path is used exactly as stored, not normalised.
        {"/games/MyGame", "/art/./tree.png", "/art/./tree.png"},
        {"", "/art/tree.png", "/art/tree.png"},
        {"", "Scripts/Door.lua", "Scripts/Door.lua"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(qel::ResolveProjectPath(c.root, c.path), c.full) << c.root << " + " << c.path;
}

// A scene in a folder named exactly "Levels" belongs to that folder's parent, and any other scene
// belongs to its own folder. The match is case sensitive, so "levels" is itself the project. A
// scene with no folder, or only "Levels" above it, has an empty project.
TEST(ProjectFolderFromScene, Table)
{
    struct Case
    {
        const char* scene;
        const char* project;
    };
    const Case cases[] = {
        {"/games/MyGame/Levels/Main.qel", "/games/MyGame"},
        {"/games/Arena/Main.qel", "/games/Arena"},
        {"/games/MyGame/levels/Main.qel", "/games/MyGame/levels"},
        {"Main.qel", ""},
        {"Levels/Main.qel", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(qel::ProjectFolderFromScene(c.scene), c.project) << c.scene;
}

// The root exists on disk but "Scripts" and "Levels" do not, and the second case must still
// resolve. A path under the root becomes relative to it, and the root itself becomes ".". A path
// outside the root, here in a sibling folder, comes back unchanged.
TEST(ProjectRelativePath, InsideBecomesRelativeOutsideStays)
{
    TempDir dir;
    const fs::path root = dir / "MyGame";
    fs::create_directories(root / "Assets/Textures");
    struct Case
    {
        std::string path;
        std::string expected;
    };
    const std::string other = (dir / "Other/bark.png").string();
    const Case cases[] = {
        {(root / "Assets/Textures/bark.png").string(), "Assets/Textures/bark.png"},
        {(root / "Scripts/../Levels/Main.qel").string(), "Levels/Main.qel"},
        {other, other},
        {root.string(), "."},
    };
    for (const Case& c : cases) EXPECT_EQ(qel::ProjectRelativePath(root.string(), c.path), c.expected) << c.path;
}

// HOME is pointed into the temporary folder and QEL_PROJECT is unset, so both functions fall back
// to Documents/QelProjects/MyGame under that HOME. Once QEL_PROJECT is set, StartupProjectFolder
// returns its value as given.
TEST(DefaultProjectFolder, UnderDocuments)
{
    TempDir dir;
    ScopedEnv env;
    env.Set("HOME", dir.Path().string());
    env.Set("XDG_CONFIG_HOME", (dir / ".config").string());
    env.Unset("QEL_PROJECT");
    const std::string expected = (dir / "Documents/QelProjects/MyGame").string();
    EXPECT_EQ(qel::DefaultProjectFolder(), expected);
    EXPECT_EQ(qel::StartupProjectFolder(), expected);
    env.Set("QEL_PROJECT", "/elsewhere/Game");
    EXPECT_EQ(qel::StartupProjectFolder(), "/elsewhere/Game");
    // Working out the folder must create neither it nor any parent.
    EXPECT_FALSE(fs::exists(dir / "Documents"));
}

// Only names directly in the folder that end in exactly ".lua" are listed. ".LUA", ".lua.bak", the
// bare ".lua" and anything in "Sub" are left out, while "x.b.lua" is kept. Results carry the
// folder prefix and are sorted by bytes, so "A.lua" comes before "a.lua".
TEST(ListProjectFiles, RegularFilesOfOneExtensionSortedByBytes)
{
    TempDir dir;
    for (const char* name : {"b.lua", "A.lua", "a.lua", "notes.txt", ".lua", "Door.LUA", "Door.lua.bak", "x.b.lua"})
        WriteFile(dir / "Scripts" / name, "--");
    WriteFile(dir / "Scripts/Sub/c.lua", "--");
    // A folder, a dangling link and a named pipe all carry the extension but are not regular
    // files, so none of them is listed. The link to a regular file is listed.
    fs::create_directories(dir / "Scripts/Folder.lua");
    fs::create_symlink("a.lua", dir / "Scripts/linked.lua");
    fs::create_symlink("missing.lua", dir / "Scripts/dangling.lua");
    ASSERT_EQ(::mkfifo((dir / "Scripts/pipe.lua").c_str(), 0600), 0);

    const std::vector<std::string> expected = {"Scripts/A.lua", "Scripts/a.lua", "Scripts/b.lua", "Scripts/linked.lua",
                                               "Scripts/x.b.lua"};
    EXPECT_EQ(qel::ListProjectFiles(dir.Path().string(), "Scripts", ".lua"), expected);
}

// A missing folder, a regular file in the folder's place and a missing root all give an empty
// list. Listing creates neither the folder nor the root.
TEST(ListProjectFiles, MissingOrFileFolderListsNothingAndCreatesNothing)
{
    TempDir dir;
    WriteFile(dir / "Levels", "not a folder");
    EXPECT_TRUE(qel::ListProjectFiles(dir.Path().string(), "Scripts", ".lua").empty());
    EXPECT_TRUE(qel::ListProjectFiles(dir.Path().string(), "Levels", ".qel").empty());
    EXPECT_TRUE(qel::ListProjectFiles((dir / "none").string(), "Scripts", ".lua").empty());
    EXPECT_FALSE(fs::exists(dir / "Scripts"));
    EXPECT_FALSE(fs::exists(dir / "none"));
}

// The old content is longer than the new text, so any leftover tail would show. The CRLF pair and
// the NUL byte must come back untouched.
TEST(WriteTextFile, WritesExactBytesAndReplaces)
{
    TempDir dir;
    const fs::path file = dir / "a.txt";
    WriteFile(file, "a much longer previous content");
    // The explicit length of 15 keeps the NUL and "end"; built from the literal alone, the string
    // would stop at the NUL.
    const std::string text("line\r\nnext\n\0end", 15);
    ASSERT_TRUE(qel::WriteTextFile(file, text));
    EXPECT_EQ(ReadFile(file), text);
}

// Neither a missing parent folder nor a folder at the target can be written. The parent is not
// created, and the folder stays a folder.
TEST(WriteTextFile, MissingFolderOrFolderTargetFails)
{
    TempDir dir;
    EXPECT_FALSE(qel::WriteTextFile(dir / "none/a.txt", "x"));
    EXPECT_FALSE(fs::exists(dir / "none"));
    fs::create_directories(dir / "taken");
    EXPECT_FALSE(qel::WriteTextFile(dir / "taken", "x"));
    EXPECT_TRUE(fs::is_directory(dir / "taken"));
}

// While the 100-byte limit holds, writing 1000 bytes must report false. The file must keep "old"
// rather than being emptied or cut short.
TEST(WriteTextFile, FullDiskIsReportedAndKeepsOldFile)
{
    TempDir dir;
    const fs::path file = dir / "a.txt";
    WriteFile(file, "old");
    // Declared outside the block so that the limit object is destroyed, lifting the limit, before
    // the file is read back.
    bool written = true;
    {
        const qel::test::FileSizeLimit limit(100);
        written = qel::WriteTextFile(file, std::string(1000, 'x'));
    }
    EXPECT_FALSE(written);
    EXPECT_EQ(ReadFile(file), "old");
}

// Only a regular file can be read; a missing name, a folder and a named pipe each fail. A failed
// read leaves the caller's string as it was.
TEST(ReadTextFile, RegularFilesOnly)
{
    TempDir dir;
    WriteFile(dir / "a.txt", "hello");
    fs::create_directories(dir / "folder");
    ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
    std::string text = "kept";
    EXPECT_TRUE(qel::ReadTextFile(dir / "a.txt", text));
    EXPECT_EQ(text, "hello");
    text = "kept";
    for (const char* name : {"missing", "folder", "pipe"}) {
        EXPECT_FALSE(qel::ReadTextFile(dir / name, text)) << name;
        EXPECT_EQ(text, "kept") << name;
    }
}

} // namespace
