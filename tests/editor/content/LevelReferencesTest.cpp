// What a level leaves behind when it moves to another project folder: its
// scripts, models and textures found from the old project and not from the
// new one, and the summary the editor shows.
#include "content/LevelReferences.h"

#include "TestSupport.h"
#include "world/SceneFile.h"
#include "world/World.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

using qel::LevelFiles;
using qel::test::TempDir;
using qel::test::WriteFile;

class LevelReferences : public ::testing::Test
{
protected:
    void SetUp() override
    {
        for (const char* file : {"Scripts/Door.lua", "Scripts/Rules.lua", "Assets/Models/Tree.qelmesh",
                                 "Assets/Textures/Bark.png", "Assets/Textures/Bark_Normal.png"})
            WriteFile(From() / file, "x");
        WriteFile(To() / "Scripts/Rules.lua", "x");  // the new folder has one of them
    }

    fs::path From() const { return dir / "Game"; }
    fs::path To() const { return dir / "Desktop"; }

    // A level naming every kind of file, some twice, one missing everywhere.
    static std::string Level()
    {
        qel::World world;
        world.settings.gameModeScript = "Scripts/Rules.lua";
        world.settings.gameInstanceScript = "Scripts/Door.lua";
        for (int i = 0; i < 2; ++i) {
            qel::Entity* tree = world.CreateEntity("Tree");
            tree->script = "Scripts/Door.lua";
            tree->mesh.emplace();
            tree->mesh->shape = qel::kShapeModel;
            tree->mesh->model = "Assets/Models/Tree.qelmesh";
            tree->mesh->texture = "Assets/Textures/Bark.png";
            tree->mesh->normalMap = "Assets/Textures/Bark_Normal.png";
        }
        qel::Entity* cube = world.CreateEntity("Cube");
        cube->mesh.emplace();
        cube->mesh->model = "Assets/Models/Tree.qelmesh";  // not a model: not counted twice or at all
        cube->script = "Scripts/Gone.lua";                  // found nowhere: nothing lost
        return qel::SceneToJson(world);
    }

    TempDir dir;
};

TEST_F(LevelReferences, CountsTheFilesTheNewFolderDoesNotHoldEachOnce)
{
    const LevelFiles lost = qel::FilesLeftBehind(Level(), From().string(), To().string());
    EXPECT_EQ(lost.scripts, std::vector<std::string>{"Scripts/Door.lua"});
    EXPECT_EQ(lost.models, std::vector<std::string>{"Assets/Models/Tree.qelmesh"});
    EXPECT_EQ(lost.textures, (std::vector<std::string>{"Assets/Textures/Bark.png", "Assets/Textures/Bark_Normal.png"}));
    EXPECT_EQ(qel::LevelFilesSummary(lost), "1 script, 1 model and 2 textures");
}

TEST_F(LevelReferences, TheSameProjectOrAnAbsolutePathLosesNothing)
{
    EXPECT_TRUE(qel::FilesLeftBehind(Level(), From().string(), From().string()).Empty());
    qel::World world;
    world.CreateEntity("Door")->script = (From() / "Scripts/Door.lua").string();
    EXPECT_TRUE(qel::FilesLeftBehind(qel::SceneToJson(world), From().string(), To().string()).Empty());
    EXPECT_TRUE(qel::FilesLeftBehind("not a level", From().string(), To().string()).Empty());
}

TEST(LevelFilesSummary, NamesTheKindsThatHaveAny)
{
    struct Case
    {
        std::size_t scripts, models, textures;
        const char* text;
    };
    const Case cases[] = {
        {0, 0, 0, ""},
        {10, 0, 0, "10 scripts"},
        {0, 1, 1, "1 model and 1 texture"},
        {2, 0, 3, "2 scripts and 3 textures"},
        {1, 2, 1, "1 script, 2 models and 1 texture"},
    };
    for (const Case& c : cases) {
        LevelFiles files;
        files.scripts.resize(c.scripts);
        files.models.resize(c.models);
        files.textures.resize(c.textures);
        EXPECT_EQ(qel::LevelFilesSummary(files), c.text);
    }
}

} // namespace
