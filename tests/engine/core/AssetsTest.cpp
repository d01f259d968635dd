// Asset folder search, file reading and the embedded table.
#include "core/Assets.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iterator>

namespace {

using qel::test::TempDir;
using qel::test::WriteFile;

// Changes the working folder for one test.
class CwdGuard
{
public:
    // Saves the current working folder before switching. The destructor puts it back even when an
    // ASSERT leaves the test early, so later tests never run from a deleted temporary folder.
    explicit CwdGuard(const std::filesystem::path& dir) : m_Old(std::filesystem::current_path())
    {
        std::filesystem::current_path(dir);
    }
    ~CwdGuard() { std::filesystem::current_path(m_Old); }

private:
    std::filesystem::path m_Old;
};

// The embedded paths in the exact order of the table. The first test compares by index, and
// ListByPrefix relies on Chaser.lua and Spinner.lua being first and last of the scripts.
const char* const kTableOrder[] = {
    "shaders/grass.frag", "shaders/grass.vert", "shaders/line.frag", "shaders/line.vert",
    "shaders/lit.frag", "shaders/lit.vert", "shaders/particles.frag", "shaders/particles.vert",
    "shaders/post.frag", "shaders/post.vert",
    "shaders/renderer2d.frag", "shaders/renderer2d.vert", "shaders/renderer2d_slots.frag", "shaders/shadow.frag",
    "shaders/shadow.vert",
    "shaders/sky.frag", "shaders/sky.vert", "shaders/water.frag", "shaders/water.vert",
    "starter/Scripts/Chaser.lua", "starter/Scripts/Door.lua", "starter/Scripts/GameInstance.lua",
    "starter/Scripts/GameMode.lua", "starter/Scripts/Hazard.lua", "starter/Scripts/JumpPad.lua",
    "starter/Scripts/LevelExit.lua", "starter/Scripts/NewScript.lua", "starter/Scripts/Spinner.lua",
    "docs/SCRIPTING.md",
};

TEST(EmbeddedAssets, TableOrderAndCount)
{
    ASSERT_EQ(qel::EmbeddedAssetCount(), static_cast<int>(std::size(kTableOrder)));
    for (int i = 0; i < qel::EmbeddedAssetCount(); ++i) EXPECT_STREQ(qel::EmbeddedAssetPath(i), kTableOrder[i]) << i;
}

TEST(EmbeddedAssets, TextsMatchTheSourceFiles)
{
    for (const char* path : kTableOrder) {
        // Each embedded text must equal, byte for byte, the file of the same path under the source
        // tree's assets folder.
        const std::string onDisk = qel::test::ReadFile(std::filesystem::path(QEL_SOURCE_DIR) / "assets" / path);
        ASSERT_NE(qel::FindEmbeddedAsset(path), nullptr) << path;
        EXPECT_EQ(std::string(qel::FindEmbeddedAsset(path)), onDisk) << path;
        // For a path that exists, both lookups return the very same pointer.
        EXPECT_EQ(qel::GetEmbeddedAsset(path), qel::FindEmbeddedAsset(path));
    }
}

TEST(EmbeddedAssets, LookupIsExact)
{
    // Lookup is case-sensitive, does not turn backslashes into slashes, and finds nothing for an
    // empty path.
    EXPECT_EQ(qel::FindEmbeddedAsset("shaders/Lit.frag"), nullptr);
    EXPECT_EQ(qel::FindEmbeddedAsset("shaders\\lit.frag"), nullptr);
    EXPECT_EQ(qel::FindEmbeddedAsset(""), nullptr);
}

TEST(EmbeddedAssets, ListByPrefix)
{
    const auto scripts = qel::ListEmbeddedAssets("starter/Scripts/");
    // Counts the table entries whose first 16 characters are "starter/Scripts/", the length of
    // that prefix.
    ASSERT_EQ(scripts.size(), static_cast<std::size_t>(std::count_if(
                                  std::begin(kTableOrder), std::end(kTableOrder),
                                  [](const char* path) { return std::strncmp(path, "starter/Scripts/", 16) == 0; })));
    EXPECT_EQ(scripts.front(), "starter/Scripts/Chaser.lua");
    EXPECT_EQ(scripts.back(), "starter/Scripts/Spinner.lua");
    // An empty prefix lists everything. A full path matches itself, and a longer string matches
    // nothing.
    EXPECT_EQ(qel::ListEmbeddedAssets("").size(), std::size(kTableOrder));
    EXPECT_EQ(qel::ListEmbeddedAssets("docs/SCRIPTING.md"), std::vector<std::string>{"docs/SCRIPTING.md"});
    EXPECT_TRUE(qel::ListEmbeddedAssets("docs/SCRIPTING.md.bak").empty());
}

TEST(EmbeddedAssets, BinaryBlobs)
{
    const qel::EmbeddedBlob icon = qel::EmbeddedWindowIcon();
    ASSERT_GT(icon.size, 8u);
    // The icon must begin with the PNG file signature; the font need only be larger than 10000
    // bytes.
    EXPECT_EQ(std::memcmp(icon.data, "\x89PNG", 4), 0);
    const qel::EmbeddedBlob font = qel::EmbeddedUiFont();
    EXPECT_GT(font.size, 10000u);
}

TEST(AssetFolder, WorkingFolderComesFirst)
{
    TempDir dir;
    std::filesystem::create_directories(dir / "assets/shaders");
    CwdGuard cwd(dir.Path());
    testing::internal::CaptureStdout();
    // An assets folder holding shaders in the working folder is chosen first, and the choice is
    // printed to stdout.
    EXPECT_EQ(qel::FindEngineAssetFolder(), std::filesystem::current_path() / "assets");
    EXPECT_NE(testing::internal::GetCapturedStdout().find("[Qel] Asset folder: "), std::string::npos);
}

TEST(AssetFolder, ShadersFileAlsoCounts)
{
    TempDir dir;
    // Only the existence of assets/shaders is checked, so a plain file of that name is enough.
    WriteFile(dir / "assets/shaders", "not a folder");
    CwdGuard cwd(dir.Path());
    EXPECT_EQ(qel::FindEngineAssetFolder(), std::filesystem::current_path() / "assets");
}

TEST(AssetFolder, FolderWithoutShadersIsPassedOver)
{
    TempDir dir;
    WriteFile(dir / "assets/docs/SCRIPTING.md", "x");
    CwdGuard cwd(dir.Path());
    testing::internal::CaptureStdout();
    const std::filesystem::path found = qel::FindEngineAssetFolder();
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string buildDir = QEL_BUILD_ASSETS_DIR;
    // The result depends on the QEL_BUILD_ASSETS_DIR build setting: empty means no fall-back
    // folder, otherwise that folder is returned.
    if (buildDir.empty()) {
        // Built without a fall-back folder: everything comes from the table.
        EXPECT_TRUE(found.empty());
        EXPECT_NE(out.find("No assets folder found - using assets embedded in the executable"), std::string::npos);
    } else {
        EXPECT_EQ(found, std::filesystem::path(buildDir));
    }
}

TEST(ReadFileToString, ReadsBytesAndRefusesFolders)
{
    TempDir dir;
    // The length 6 keeps the NUL inside the string, and the CR LF must come back untranslated.
    WriteFile(dir / "a.bin", std::string("x\r\ny\0z", 6));
    EXPECT_EQ(qel::ReadFileToString((dir / "a.bin").string()), std::string("x\r\ny\0z", 6));
    WriteFile(dir / "empty.txt", "");
    testing::internal::CaptureStderr();
    // An empty file and a failed open both return an empty string; they differ only in the error
    // line on stderr.
    EXPECT_EQ(qel::ReadFileToString((dir / "empty.txt").string()), "");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

    for (const std::string& path : {dir.Path().string(), (dir / "missing.txt").string()}) {
        testing::internal::CaptureStderr();
        EXPECT_EQ(qel::ReadFileToString(path), "");
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "[Qel][error] Could not open file: " + path + "\n");
    }
}

// The per-run folder decision: this process decides once, from the test's
// working folder, which holds an assets folder with one overridden shader,
// a folder where a file should be, and nothing else.
TEST(ReadAssetText, FolderFirstThenTablePerAsset)
{
    TempDir dir;
    WriteFile(dir / "assets/shaders/lit.vert", "from folder");
    // A folder where lit.frag should be: the read fails with an error rather than falling back to
    // the embedded copy.
    std::filesystem::create_directories(dir / "assets/shaders/lit.frag");
    CwdGuard cwd(dir.Path());
    testing::internal::CaptureStderr();
    EXPECT_EQ(qel::ReadAssetText("shaders/lit.vert"), "from folder");
    // A path missing from the folder falls back to the table, per asset.
    EXPECT_EQ(qel::ReadAssetText("shaders/sky.vert"), qel::FindEmbeddedAsset("shaders/sky.vert"));
    EXPECT_EQ(qel::ReadAssetText("shaders/lit.frag"), "");
    EXPECT_EQ(qel::ReadAssetText("shaders/none.frag"), "");
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("Could not open file: "), std::string::npos);
    EXPECT_NE(err.find("[Qel][error] Asset not found: shaders/none.frag\n"), std::string::npos);
    // Decided once: a later change of working folder does not search again.
    TempDir other;
    // Declared after other so it is undone first: the working folder goes back to dir before other
    // is deleted.
    CwdGuard cwd2(other.Path());
    EXPECT_EQ(qel::ReadAssetText("shaders/lit.vert"), "from folder");
}

} // namespace
