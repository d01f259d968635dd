// The project scaffold and new scripts: what a new and an existing project
// receive, that user files are never overwritten, and script names.
#include "content/NewScript.h"
#include "content/ProjectScaffold.h"
#include "content/StarterLevels.h"
#include "content/StarterPrefabs.h"

#include "core/Assets.h"
#include "world/PrefabFile.h"
#include "world/SceneFile.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <set>

namespace {

namespace fs = std::filesystem;

using qel::test::ReadFile;
using qel::test::TempDir;
using qel::test::WriteFile;

// The eight scripts every new project receives in its Scripts folder; the scaffold tests compare
// folder listings against this exact set, so adding a starter script means adding its name here.
const char* const kStarterScripts[] = {"Chaser.lua", "Door.lua",     "GameInstance.lua", "GameMode.lua",
                                       "Hazard.lua", "JumpPad.lua", "LevelExit.lua",    "Spinner.lua"};

// Lists the names directly inside a folder; the error_code overload makes a missing or unreadable
// folder yield an empty set instead of throwing, which the tests rely on when a folder must stay
// unfilled.
std::set<std::string> Entries(const fs::path& folder)
{
    std::set<std::string> names;
    std::error_code ec;
    for (const fs::directory_entry& e : fs::directory_iterator(folder, ec)) names.insert(e.path().filename().string());
    return names;
}

std::string Embedded(const std::string& path)
{
    // A null result is turned into an empty string, so a comparison against it fails rather than
    // crashing.
    const char* text = qel::GetEmbeddedAsset(path.c_str());
    return text != nullptr ? text : "";
}

// A new root gets everything: the three folders and the guide, the eight starter scripts, six
// starter prefabs and two starter levels, each compared byte for byte with its embedded or
// generated source.
TEST(EnsureProjectScaffold, NewProjectGetsEverything)
{
    TempDir dir;
    const fs::path root = dir / "Games/MyGame";  // created with its parents
    qel::EnsureProjectScaffold(root.string());

    EXPECT_EQ(Entries(root), (std::set<std::string>{"Levels", "Prefabs", "SCRIPTING.md", "Scripts"}));
    EXPECT_EQ(Entries(root / "Scripts"), std::set<std::string>(std::begin(kStarterScripts), std::end(kStarterScripts)));
    for (const char* name : kStarterScripts)
        EXPECT_EQ(ReadFile(root / "Scripts" / name), Embedded(std::string("starter/Scripts/") + name)) << name;
    EXPECT_EQ(ReadFile(root / "SCRIPTING.md"), Embedded("docs/SCRIPTING.md"));

    // Pairs each starter prefab's file stem with the builder whose JSON the file must match byte
    // for byte.
    const struct
    {
        const char* name;
        qel::Entity (*build)();
    } prefabs[] = {{"Coin", qel::MakeCoinPrefab},     {"JumpPad", qel::MakeJumpPadPrefab},
                   {"SpikeTrap", qel::MakeSpikeTrapPrefab}, {"Chaser", qel::MakeChaserPrefab},
                   {"Door", qel::MakeDoorPrefab},     {"LevelExit", qel::MakeLevelExitPrefab}};
    // Six entries, one per table row, so the scaffold writes no extra prefab.
    EXPECT_EQ(Entries(root / "Prefabs").size(), 6u);
    for (const auto& p : prefabs)
        EXPECT_EQ(ReadFile(root / "Prefabs" / (std::string(p.name) + ".qelprefab")), qel::PrefabToJson(p.build()))
            << p.name;
    // The coin prefab stores its logic under a behaviour key, and neither a script key nor a
    // prefab key appears in its JSON.
    const std::string coin = ReadFile(root / "Prefabs/Coin.qelprefab");
    EXPECT_NE(coin.find("\"behaviour\""), std::string::npos);
    EXPECT_EQ(coin.find("\"script\""), std::string::npos);
    EXPECT_EQ(coin.find("\"prefab\""), std::string::npos);

    EXPECT_EQ(Entries(root / "Levels"), (std::set<std::string>{"Level2.qel", "Main.qel"}));
    EXPECT_EQ(ReadFile(root / "Levels/Main.qel"), qel::SceneToJson(qel::BuildStarterLevel()));
    EXPECT_EQ(ReadFile(root / "Levels/Level2.qel"), qel::SceneToJson(qel::BuildSecondStarterLevel()));
}

// Because Levels already exists, the project counts as existing: no levels or prefabs are written,
// but the Prefabs folder, missing scripts and the guide are.
TEST(EnsureProjectScaffold, ExistingProjectOnlyGetsMissingScriptsAndGuide)
{
    TempDir dir;
    const fs::path root = dir.Path();
    fs::create_directories(root / "Levels");
    WriteFile(root / "Scripts/Door.lua", "-- my door");
    qel::EnsureProjectScaffold(root.string());

    EXPECT_TRUE(Entries(root / "Levels").empty());
    EXPECT_TRUE(fs::is_directory(root / "Prefabs"));
    EXPECT_TRUE(Entries(root / "Prefabs").empty());
    EXPECT_EQ(ReadFile(root / "Scripts/Door.lua"), "-- my door");
    // Eight entries: the user's Door.lua plus the seven other starter scripts, so the existing
    // file fills its place in the set and is not replaced.
    EXPECT_EQ(Entries(root / "Scripts").size(), 8u);
    EXPECT_EQ(ReadFile(root / "SCRIPTING.md"), Embedded("docs/SCRIPTING.md"));
}

TEST(EnsureProjectScaffold, SecondRunRestoresOnlyDeletedFiles)
{
    TempDir dir;
    const fs::path root = dir.Path();
    // The first run on an empty root scaffolds everything; the second run then sees an existing
    // project.
    qel::EnsureProjectScaffold(root.string());
    WriteFile(root / "Scripts/Hazard.lua", "-- edited");
    WriteFile(root / "SCRIPTING.md", "my notes");
    WriteFile(root / "Levels/Main.qel", "my level");
    fs::remove(root / "Scripts/Spinner.lua");
    fs::remove(root / "Prefabs/Door.qelprefab");

    // The second run restores the deleted script but not the deleted prefab, since an existing
    // Levels folder stops prefab writing, and it leaves every edited file as the user left it.
    qel::EnsureProjectScaffold(root.string());
    EXPECT_EQ(ReadFile(root / "Scripts/Hazard.lua"), "-- edited");
    EXPECT_EQ(ReadFile(root / "SCRIPTING.md"), "my notes");
    EXPECT_EQ(ReadFile(root / "Levels/Main.qel"), "my level");
    EXPECT_EQ(ReadFile(root / "Scripts/Spinner.lua"), Embedded("starter/Scripts/Spinner.lua"));
    EXPECT_FALSE(fs::exists(root / "Prefabs/Door.qelprefab"));
}

// With no Levels folder the project is treated as new: a prefab with a starter name is rewritten
// over its old content, while a prefab with any other name stays.
TEST(EnsureProjectScaffold, MissingLevelsFolderReplacesStarterPrefabs)
{
    TempDir dir;
    const fs::path root = dir.Path();
    WriteFile(root / "Prefabs/Coin.qelprefab", "old coin");
    WriteFile(root / "Prefabs/Mine.qelprefab", "mine");
    qel::EnsureProjectScaffold(root.string());
    EXPECT_EQ(ReadFile(root / "Prefabs/Coin.qelprefab"), qel::PrefabToJson(qel::MakeCoinPrefab()));
    EXPECT_EQ(ReadFile(root / "Prefabs/Mine.qelprefab"), "mine");
    EXPECT_TRUE(fs::exists(root / "Levels/Main.qel"));
}

TEST(EnsureProjectScaffold, UnusableFolderIsSkippedQuietly)
{
    TempDir dir;
    // The root would lie beneath a regular file, so no folder can be created there; the call must
    // return without throwing and leave the file alone.
    WriteFile(dir / "file", "x");
    qel::EnsureProjectScaffold((dir / "file/Project").string());
    EXPECT_EQ(ReadFile(dir / "file"), "x");
}

// ---- New scripts ----------------------------------------------------------------

TEST(CreateScriptFile, NamesAreFilteredOrRefused)
{
    // Each typed name and the project-relative path it must produce, or an empty path when
    // refused.
    struct Case
    {
        const char* typed;
        const char* path;  // empty when refused
    };
    // Characters other than letters, digits and underscore are dropped before the check, so "My
    // Door!" becomes MyDoor and the slashes and dots of "a/../../b" vanish, keeping the file
    // inside Scripts; the escaped non-ASCII bytes are dropped the same way. A name that then
    // starts with a digit, as "3D" or " 9lives" after losing its space, or that is left empty, is
    // refused.
    const Case cases[] = {
        {"My Door!", "Scripts/MyDoor.lua"},
        {"_helper", "Scripts/_helper.lua"},
        {"Caf\xc3\xa9", "Scripts/Caf.lua"},
        {"a/../../b", "Scripts/ab.lua"},
        {"3D", ""},
        {"", ""},
        {"!!!", ""},
        {"\xc3\xa9\xc3\xa9", ""},
        {" 9lives", ""},
    };
    TempDir dir;
    for (const Case& c : cases) {
        // The sentinel shows that a successful call leaves the error string untouched.
        std::string error = "unset";
        const std::string path = qel::CreateScriptFile(dir.Path().string(), c.typed, &error);
        EXPECT_EQ(path, c.path) << c.typed;
        if (path.empty()) {
            EXPECT_EQ(error, "Use letters, numbers and _ only, starting with a letter (e.g. MyDoor).") << c.typed;
        } else {
            EXPECT_EQ(error, "unset") << c.typed;
            EXPECT_TRUE(fs::is_regular_file(dir / path)) << c.typed;
        }
    }
    // Only the four accepted names produced files; refused names wrote nothing.
    EXPECT_EQ(Entries(dir / "Scripts"),
              (std::set<std::string>{"MyDoor.lua", "_helper.lua", "Caf.lua", "ab.lua"}));
}

TEST(CreateScriptFile, TemplateFilledAndNameUnique)
{
    TempDir dir;
    EXPECT_EQ(qel::CreateScriptFile(dir.Path().string(), "MyDoor", nullptr), "Scripts/MyDoor.lua");
    const std::string text = ReadFile(dir / "Scripts/MyDoor.lua");
    // Every $NAME placeholder of the template is replaced by the script name.
    EXPECT_EQ(text.find("$NAME"), std::string::npos);
    EXPECT_EQ(text.rfind("-- MyDoor.lua\n", 0), 0u);
    EXPECT_NE(text.find("\nlocal MyDoor = {}\n"), std::string::npos);
    EXPECT_NE(text.find("\nfunction MyDoor:Update(dt)\n"), std::string::npos);
    EXPECT_NE(text.find("\nreturn MyDoor"), std::string::npos);

    WriteFile(dir / "Scripts/MyDoor.lua", "-- mine");
    std::string error;
    // "My Door" filters to MyDoor, which now exists, so creation is refused naming the filtered
    // file and the user's file keeps its content.
    EXPECT_EQ(qel::CreateScriptFile(dir.Path().string(), "My Door", &error), "");
    EXPECT_EQ(error, "A script called MyDoor.lua already exists.");
    EXPECT_EQ(ReadFile(dir / "Scripts/MyDoor.lua"), "-- mine");
}

TEST(CreateScriptFile, UnwritableFolderReportsTheFullPath)
{
    TempDir dir;
    // A regular file named Scripts blocks creating the folder; the error names the full path the
    // script would have had, and the file is left unchanged.
    WriteFile(dir / "Scripts", "a file where the folder should be");
    std::string error;
    EXPECT_EQ(qel::CreateScriptFile(dir.Path().string(), "Locked", &error), "");
    EXPECT_EQ(error, "Could not write " + (dir / "Scripts/Locked.lua").string());
    EXPECT_EQ(ReadFile(dir / "Scripts"), "a file where the folder should be");
}

TEST(CreateScriptFile, ReadOnlyFolderReportsTheFullPath)
{
    // Root ignores the permission bits, so the write would succeed and the failure could not be
    // observed.
    if (::geteuid() == 0) GTEST_SKIP() << "root writes into read-only folders";
    TempDir dir;
    fs::create_directories(dir / "Scripts");
    // Read and execute but no write: the folder can be listed but no file created in it.
    fs::permissions(dir / "Scripts", fs::perms::owner_read | fs::perms::owner_exec);
    std::string error;
    EXPECT_EQ(qel::CreateScriptFile(dir.Path().string(), "Locked", &error), "");
    EXPECT_EQ(error, "Could not write " + (dir / "Scripts/Locked.lua").string());
    // Write permission is restored before the check, since removing anything from the folder
    // afterwards needs it.
    fs::permissions(dir / "Scripts", fs::perms::owner_all);
    EXPECT_TRUE(Entries(dir / "Scripts").empty());
}

} // namespace
