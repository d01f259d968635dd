// Scene text and files: golden texts, round trips, error messages, the
// next id, the hand-over of runtime objects and safe saving.
#include "world/DefaultWorld.h"
#include "world/SceneFile.h"
#include "world/LevelJson.h"

#include "FileSizeLimit.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <limits>

namespace {

using qel::Entity;
using qel::World;
using qel::test::FileSizeLimit;
using qel::test::ReadFile;
using qel::test::TempDir;
using qel::test::WriteFile;

namespace fs = std::filesystem;

std::string Golden(const std::string& name)
{
    return ReadFile(fs::path(QEL_SOURCE_DIR) / "tests/editor/world/golden" / name);
}

// A shared pointer that stands for a runtime object (never dereferenced).
template <typename T>
std::shared_ptr<T> FakeRuntime()
{
    auto owner = std::make_shared<int>(0);
    return std::shared_ptr<T>(owner, reinterpret_cast<T*>(owner.get()));
}

World RichWorld()
{
    World w = qel::MakeDefaultWorld();
    Entity* lake = w.CreateEntity("Lake");
    lake->water.emplace();
    lake->water->points = {{0, 0, 0}, {5, 0, 1}, {3, 0, 6}};
    lake->water->waveHeight = 0.3f;
    Entity* door = w.CreateEntity("Door \xe2\x80\x94 north");
    door->mesh.emplace();
    door->mesh->texture = "Assets/Textures/wood.png";
    door->mesh->tiling = 3.0f;
    door->mesh->normalMap = "Assets/Textures/wood_n.png";
    door->script = "Scripts/Door.lua";
    door->scriptProps["openHeight"].number = 2.75;
    door->scriptProps["tint"] = {qel::kPropColor, 0, false, "", {0.3f, 0.6f, 0.9f}};
    door->prefab = "Prefabs/Door.qelprefab";
    door->rotation = {12.5f, -170.25f, 0.001f};
    w.settings.goalText = "Reach the tower";
    w.settings.gameModeScript = "Scripts/GameMode.lua";
    w.settings.bloom = false;
    w.settings.exposure = 1.35f;
    return w;
}

TEST(SceneToJson, GoldenTexts)
{
    EXPECT_EQ(qel::SceneToJson(World()), Golden("empty_world.qel"));
    EXPECT_EQ(qel::SceneToJson(qel::MakeDefaultWorld()), Golden("default_world.qel"));
}

TEST(SceneToJson, SameTextAsTheLibraryPrinter)
{
    World w = RichWorld();
    w.entities[0].name = "bad \xff utf8";
    w.entities[1].position.x = std::numeric_limits<float>::infinity();
    const std::string text = qel::SceneToJson(w);
    EXPECT_EQ(qel::PrintLevelJson(nlohmann::json::parse(text)), text);
    EXPECT_NE(text.find("bad \xef\xbf\xbd utf8"), std::string::npos);
}

TEST(SceneFile, SaveLoadSaveIsByteIdentical)
{
    TempDir dir;
    const World w = RichWorld();
    const std::string path = (dir / "level.qel").string();
    ASSERT_TRUE(qel::SaveSceneFile(w, path));
    EXPECT_EQ(ReadFile(path), qel::SceneToJson(w));

    World back;
    std::string error = "untouched";
    ASSERT_TRUE(qel::LoadSceneFile(back, path, &error));
    EXPECT_EQ(error, "untouched");
    EXPECT_EQ(qel::SceneToJson(back), qel::SceneToJson(w));
    ASSERT_EQ(back.entities.size(), w.entities.size());
    for (std::size_t i = 0; i < w.entities.size(); ++i) {
        EXPECT_EQ(back.entities[i].position, w.entities[i].position);
        EXPECT_EQ(back.entities[i].rotation, w.entities[i].rotation);
        EXPECT_EQ(back.entities[i].scale, w.entities[i].scale);
    }
    EXPECT_EQ(back.nextId, w.nextId);
    EXPECT_EQ(back.settings.exposure, 1.35f);
    EXPECT_EQ(back.settings.goalText, "Reach the tower");
    EXPECT_FALSE(back.settings.bloom);
    const Entity& door = back.entities.back();
    EXPECT_EQ(door.name, "Door \xe2\x80\x94 north");
    EXPECT_EQ(door.scriptProps.at("openHeight").number, 2.75);
    EXPECT_EQ(door.mesh->tiling, 3.0f);
}

TEST(SceneFile, NonFiniteValuesSaveAndLoad)
{
    World w;
    Entity* e = w.CreateEntity("Odd");
    e->position = {1, std::numeric_limits<float>::quiet_NaN(), 3};
    e->mesh.emplace();
    e->mesh->emissive = std::numeric_limits<float>::infinity();
    w.settings.ambient = -std::numeric_limits<float>::infinity();
    World back;
    ASSERT_TRUE(qel::SceneFromJson(back, qel::SceneToJson(w), nullptr));
    EXPECT_EQ(back.entities[0].position, glm::vec3(1, 0, 3));
    EXPECT_EQ(back.entities[0].mesh->emissive, 0.0f);
    EXPECT_EQ(back.settings.ambient, 0.55f);
}

TEST(SceneFromJson, NextIdTable)
{
    struct Case
    {
        const char* text;
        std::uint32_t nextId;
    };
    const Case cases[] = {
        {R"({"nextId": 3, "entities": [{"id": 7}, {"id": 2}]})", 8},
        {R"({"nextId": 100, "entities": [{"id": 5}]})", 100},
        {R"({"entities": []})", 1},
        {R"({"nextId": 0, "entities": []})", 1},
        {R"({"nextId": 5, "entities": [{"id": 4294967295}]})", 5},
        {R"({"nextId": "9", "entities": null})", 1},
    };
    for (const Case& c : cases) {
        World w;
        ASSERT_TRUE(qel::SceneFromJson(w, c.text, nullptr)) << c.text;
        EXPECT_EQ(w.nextId, c.nextId) << c.text;
    }
}

TEST(SceneFromJson, EntitiesAsSequence)
{
    World w;
    ASSERT_TRUE(qel::SceneFromJson(w, R"({"entities": {"b": {"name": "B"}, "a": {"name": "A"}}})", nullptr));
    ASSERT_EQ(w.entities.size(), 2u);
    EXPECT_EQ(w.entities[0].name, "A");
    ASSERT_TRUE(qel::SceneFromJson(w, R"({"entities": 5})", nullptr));
    ASSERT_EQ(w.entities.size(), 1u);
    EXPECT_EQ(w.entities[0].name, "Entity");
    ASSERT_TRUE(qel::SceneFromJson(w, R"({"entities": null, "version": 2, "format": "other"})", nullptr));
    EXPECT_TRUE(w.entities.empty());
}

TEST(SceneFromJson, MissingSettingsResetToDefaults)
{
    World w = RichWorld();
    ASSERT_TRUE(qel::SceneFromJson(w, "\xef\xbb\xbf{\"entities\": []}", nullptr));
    EXPECT_EQ(w.settings.goalText, "Collect all the gems!");
    EXPECT_TRUE(w.settings.bloom);
    ASSERT_TRUE(qel::SceneFromJson(w, R"({"entities": [], "settings": {"walkSpeed": "fast", "vignette": 0.5}})", nullptr));
    EXPECT_EQ(w.settings.walkSpeed, 5.0f);
    EXPECT_EQ(w.settings.vignette, 0.5f);
}

TEST(SceneFromJson, FailuresLeaveWorldUntouched)
{
    struct Case
    {
        std::string text;
        std::string messageStart;
    };
    const std::string deep = std::string(100000, '[') + std::string(100000, ']');
    const Case cases[] = {
        {"", "Not a valid scene file: [json.exception.parse_error.101]"},
        {R"({"entities": []} x)", "Not a valid scene file: [json.exception.parse_error.101]"},
        {R"({"entities": []} // note)", "Not a valid scene file: [json.exception.parse_error.101]"},
        {R"({"format": "qel-scene", "version": 1})", "Not a Qel scene file."},
        {"[1, 2]", "Not a Qel scene file."},
        {"42", "Not a Qel scene file."},
        {R"({"entities": [{"name": "ok"}, {"position": [1, "2", 3]}]})",
         "Not a valid scene file: [json.exception.type_error.302] type must be number, but is string"},
        {R"({"entities": [], "settings": {"skyColor": [0.1, [], 0.3]}})",
         "Not a valid scene file: [json.exception.type_error.302] type must be number, but is array"},
        {R"({"entities": [], "x": )" + deep + "}", "Not a valid scene file: nesting deeper than 512 levels"},
    };
    World w = RichWorld();
    const std::string before = qel::SceneToJson(w);
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(qel::SceneFromJson(w, c.text, &error)) << c.text.substr(0, 60);
        EXPECT_EQ(error.rfind(c.messageStart, 0), 0u) << error;
        EXPECT_FALSE(qel::SceneFromJson(w, c.text, nullptr));
        EXPECT_EQ(qel::SceneToJson(w), before);
    }
}

TEST(SceneFromJson, RuntimeObjectsFollowTheirIds)
{
    World w;
    w.CreateEntity("A");
    w.CreateEntity("B");
    w.entities[0].grassField = FakeRuntime<qel::GrassField>();
    w.entities[0].grassSignature = 77;
    w.entities[1].waterSurface = FakeRuntime<qel::WaterSurface>();
    w.entities[0].collected = true;
    const auto grass = w.entities[0].grassField;
    const std::weak_ptr<qel::WaterSurface> water = w.entities[1].waterSurface;

    // Entity 2 is gone; entity 1 appears twice: only the first takes over.
    const std::string text = R"({"entities": [{"id": 1, "name": "A"}, {"id": 1, "name": "copy"}, {"id": 3}]})";
    ASSERT_TRUE(qel::SceneFromJson(w, text, nullptr));
    ASSERT_EQ(w.entities.size(), 3u);
    EXPECT_EQ(w.entities[0].grassField, grass);
    EXPECT_EQ(w.entities[0].grassSignature, 77u);
    EXPECT_FALSE(w.entities[0].collected);
    EXPECT_EQ(w.entities[1].grassField, nullptr);
    EXPECT_EQ(w.entities[1].grassSignature, 0u);
    EXPECT_EQ(w.entities[2].waterSurface, nullptr);
    EXPECT_TRUE(water.expired());
}

TEST(LoadSceneFile, MissingFileOrFolder)
{
    TempDir dir;
    World w = RichWorld();
    const std::string before = qel::SceneToJson(w);
    for (const std::string& path : {(dir / "none.qel").string(), dir.Path().string()}) {
        std::string error;
        EXPECT_FALSE(qel::LoadSceneFile(w, path, &error));
        EXPECT_EQ(error, "Could not open " + path);
        std::string message;
        EXPECT_FALSE(qel::LoadSceneFile(w, path, message));
        EXPECT_EQ(message, error);
    }
    EXPECT_EQ(qel::SceneToJson(w), before);
}

std::vector<std::string> FolderEntries(const fs::path& dir)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(SaveSceneFile, ReplacesKeepingPermissionsAndNoLeftovers)
{
    TempDir dir;
    const std::string path = (dir / "level.qel").string();
    WriteFile(path, "old");
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
    ASSERT_TRUE(qel::SaveSceneFile(World(), path));
    EXPECT_EQ(ReadFile(path), Golden("empty_world.qel"));
    EXPECT_EQ(fs::status(path).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_EQ(FolderEntries(dir.Path()), std::vector<std::string>{"level.qel"});
}

TEST(SaveSceneFile, RefusesFoldersAndMissingFolders)
{
    TempDir dir;
    EXPECT_FALSE(qel::SaveSceneFile(World(), (dir / "missing/level.qel").string()));
    fs::create_directory(dir / "taken.qel");
    EXPECT_FALSE(qel::SaveSceneFile(World(), (dir / "taken.qel").string()));
    EXPECT_TRUE(fs::is_directory(dir / "taken.qel"));
    EXPECT_EQ(FolderEntries(dir.Path()), std::vector<std::string>{"taken.qel"});
}

TEST(SaveSceneFile, ThroughSymbolicLinkRewritesTarget)
{
    TempDir dir;
    WriteFile(dir / "real.qel", "old");
    fs::create_symlink("real.qel", dir / "link.qel");
    ASSERT_TRUE(qel::SaveSceneFile(World(), (dir / "link.qel").string()));
    EXPECT_TRUE(fs::is_symlink(dir / "link.qel"));
    EXPECT_EQ(ReadFile(dir / "real.qel"), Golden("empty_world.qel"));
}

TEST(SaveSceneFile, FailedWriteKeepsOldFile)
{
    TempDir dir;
    const std::string path = (dir / "level.qel").string();
    WriteFile(path, "previous level");
    bool saved = true;
    {
        const FileSizeLimit limit(100);
        saved = qel::SaveSceneFile(qel::MakeDefaultWorld(), path);
    }
    EXPECT_FALSE(saved);
    EXPECT_EQ(ReadFile(path), "previous level");
    EXPECT_EQ(FolderEntries(dir.Path()), std::vector<std::string>{"level.qel"});
}

} // namespace
