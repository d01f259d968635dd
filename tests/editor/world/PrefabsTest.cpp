// Prefab files and copies: saving without place or link, loading and its
// errors, the copy rule and inserting copies into a level.
#include "world/Prefabs.h"

#include "render/Mesh.h"
#include "world/World.h"
#include "world/PrefabFile.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

namespace {

namespace fs = std::filesystem;

using qel::Entity;
using qel::World;
using qel::test::ReadFile;
using qel::test::TempDir;
using qel::test::WriteFile;

// Has a place, a link and script properties, all of which saving and copying are expected to treat
// differently.
Entity Coin()
{
    Entity e;
    e.id = 7;
    e.name = "Coin";
    e.position = {12.0f, 0.0f, -3.0f};
    e.rotation = {0.0f, 45.0f, 0.0f};
    e.scale = {0.5f, 0.5f, 0.5f};
    e.prefab = "Prefabs/Coin.qelprefab";
    e.mesh.emplace();
    e.mesh->shape = qel::kShapeSphere;
    e.mesh->color = {1.0f, 0.78f, 0.2f};
    e.behaviour.emplace();
    e.behaviour->collectible = true;
    e.script = "Scripts/Coin.lua";
    e.scriptProps["speed"].number = 3.0;
    return e;
}

TEST(SavePrefabFile, WritesWithoutPlaceIdOrLinkAndKeepsTheObject)
{
    TempDir dir;
    const Entity coin = Coin();
    const std::string path = (dir / "Prefabs/Coin.qelprefab").string();
    ASSERT_TRUE(qel::SavePrefabFile(coin, path));  // "Prefabs" is created

    // The file is expected to hold the entity with its position zeroed and its link cleared.
    // PrefabToJson already leaves out the id.
    Entity expected = coin;
    expected.position = glm::vec3(0.0f);
    expected.prefab.clear();
    EXPECT_EQ(ReadFile(path), qel::PrefabToJson(expected));
    const std::string text = ReadFile(path);
    EXPECT_EQ(text.find("\"prefab\""), std::string::npos);
    EXPECT_EQ(text.find("\"id\""), std::string::npos);
    EXPECT_EQ(coin.position, glm::vec3(12.0f, 0.0f, -3.0f));
    EXPECT_EQ(coin.prefab, "Prefabs/Coin.qelprefab");

    Entity back;
    std::string error;
    // The loaded entity has id 0 and position zero. Its look, script and properties match the
    // source.
    ASSERT_TRUE(qel::LoadPrefabFile(path, back, &error)) << error;
    EXPECT_EQ(back.name, "Coin");
    EXPECT_EQ(back.id, 0u);
    EXPECT_EQ(back.position, glm::vec3(0.0f));
    EXPECT_EQ(back.rotation, coin.rotation);
    EXPECT_EQ(back.scale, coin.scale);
    EXPECT_TRUE(back.prefab.empty());
    ASSERT_TRUE(back.mesh && back.behaviour);
    EXPECT_EQ(back.mesh->color, coin.mesh->color);
    EXPECT_EQ(back.script, "Scripts/Coin.lua");
    EXPECT_EQ(back.scriptProps.at("speed").number, 3.0);
    EXPECT_EQ(qel::PrefabToJson(back), text);
}

TEST(SavePrefabFile, UnwritablePlacesFail)
{
    TempDir dir;
    WriteFile(dir / "file", "x");
    // A folder stands where the prefab file should go.
    fs::create_directories(dir / "Prefabs/Taken.qelprefab");
    EXPECT_FALSE(qel::SavePrefabFile(Coin(), (dir / "file/Coin.qelprefab").string()));
    EXPECT_FALSE(qel::SavePrefabFile(Coin(), (dir / "Prefabs/Taken.qelprefab").string()));
    EXPECT_TRUE(fs::is_directory(dir / "Prefabs/Taken.qelprefab"));
}

TEST(LoadPrefabFile, NotAFileIsNotFoundAndBadTextIsInvalid)
{
    TempDir dir;
    fs::create_directories(dir / "Folder.qelprefab");
    // A named pipe. Together with a folder and a missing path, it must give the same not-found
    // message.
    ASSERT_EQ(::mkfifo((dir / "Pipe.qelprefab").c_str(), 0600), 0);
    WriteFile(dir / "Bad.qelprefab", "this is not json");

    for (const char* name : {"Missing.qelprefab", "Folder.qelprefab", "Pipe.qelprefab"}) {
        const std::string path = (dir / name).string();
        Entity out = Coin();
        std::string error;
        EXPECT_FALSE(qel::LoadPrefabFile(path, out, &error)) << name;
        EXPECT_EQ(error, "Prefab not found: " + path);
        // A failed load leaves out unchanged.
        EXPECT_EQ(out.name, "Coin");
        EXPECT_FALSE(qel::LoadPrefabFile(path, out, nullptr));
    }
    Entity out = Coin();
    std::string error;
    EXPECT_FALSE(qel::LoadPrefabFile("/proc/self/mem", out, &error));  // opens, and every read fails
    // The message is the path followed by the system's error text.
    EXPECT_EQ(error, "Could not read /proc/self/mem: Input/output error");
    EXPECT_FALSE(qel::LoadPrefabFile((dir / "Bad.qelprefab").string(), out, &error));
    EXPECT_EQ(error.rfind("Not a valid prefab: ", 0), 0u) << error;
    EXPECT_EQ(out.name, "Coin");
}

TEST(CopyPrefabComponents, TakesLookKeepsPlaceAndIdentity)
{
    Entity prefab;
    prefab.name = "Lantern";
    prefab.position = {1.0f, 2.0f, 3.0f};
    prefab.rotation = {0.0f, 90.0f, 0.0f};
    prefab.scale = {2.0f, 2.0f, 2.0f};
    prefab.visible = false;
    prefab.playerStart = true;
    prefab.mesh.emplace();
    prefab.mesh->color = {0.1f, 0.2f, 0.3f};
    prefab.water.emplace();
    prefab.water->points = {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}};
    prefab.script = "Scripts/Lantern.lua";
    prefab.scriptProps["glow"].number = 2.0;

    Entity copy = Coin();
    // The copy also carries a light, an extra property and runtime state. These show what the copy
    // rule drops, replaces and keeps.
    copy.light.emplace();
    copy.scriptProps["other"].number = 1.0;
    copy.collected = true;
    copy.basePosition = {5.0f, 6.0f, 7.0f};
    auto owner = std::make_shared<int>(0);  // stands for a built mesh, never drawn
    copy.terrainMesh = std::shared_ptr<qel::Mesh>(owner, reinterpret_cast<qel::Mesh*>(owner.get()));
    // Starting the signatures at 99 makes the reset to zero visible.
    copy.terrainSignature = copy.grassSignature = copy.waterSignature = 99;
    const Entity before = copy;

    qel::CopyPrefabComponents(prefab, copy);
    EXPECT_EQ(copy.scale, prefab.scale);
    EXPECT_FALSE(copy.visible);
    ASSERT_TRUE(copy.mesh);
    EXPECT_EQ(copy.mesh->color, prefab.mesh->color);
    // The mesh is replaced whole, so the copy gets the prefab mesh's shape, not its own sphere.
    EXPECT_EQ(copy.mesh->shape, qel::kShapeCube);
    // Components the prefab lacks are removed from the copy.
    EXPECT_FALSE(copy.light);
    EXPECT_FALSE(copy.behaviour);
    ASSERT_TRUE(copy.water);
    EXPECT_EQ(copy.water->points, prefab.water->points);
    EXPECT_EQ(copy.script, prefab.script);
    // Script properties are replaced, not merged: "other" is gone.
    ASSERT_EQ(copy.scriptProps.size(), 1u);
    EXPECT_EQ(copy.scriptProps.at("glow").number, 2.0);
    // Zeroed signatures make the next update rebuild the terrain, grass and water.
    EXPECT_EQ(copy.terrainSignature, 0u);
    EXPECT_EQ(copy.grassSignature, 0u);
    EXPECT_EQ(copy.waterSignature, 0u);

    // Id, name, place, playerStart, link, the built mesh and the play state all stay with the
    // copy.
    EXPECT_EQ(copy.id, before.id);
    EXPECT_EQ(copy.name, "Coin");
    EXPECT_EQ(copy.position, before.position);
    EXPECT_EQ(copy.rotation, before.rotation);
    EXPECT_FALSE(copy.playerStart);
    EXPECT_EQ(copy.prefab, before.prefab);
    EXPECT_EQ(copy.terrainMesh, before.terrainMesh);
    EXPECT_TRUE(copy.collected);
    EXPECT_EQ(copy.basePosition, before.basePosition);
}

TEST(InsertEntityCopy, NextIdsUniqueNamesPlaceAndLink)
{
    World world;
    // The list stays empty and the next id is set to 5, as the ids below confirm.
    world.ReplaceEntities(world.entities, 5);
    Entity coin = Coin();
    const Entity* first = qel::InsertEntityCopy(world, coin, "Prefabs/Coin.qelprefab", {1.0f, 2.0f, 3.0f});
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->id, 5u);
    EXPECT_EQ(first->name, "Coin");
    EXPECT_EQ(first->position, glm::vec3(1.0f, 2.0f, 3.0f));
    EXPECT_EQ(first->prefab, "Prefabs/Coin.qelprefab");
    EXPECT_EQ(coin.id, 5u);

    const Entity* second = qel::InsertEntityCopy(world, coin, "", {4.0f, 5.0f, 6.0f});
    EXPECT_EQ(second, &world.entities.back());
    EXPECT_EQ(second->id, 6u);
    // The name is already taken, so the copy becomes "Coin 2".
    EXPECT_EQ(second->name, "Coin 2");
    // An empty link leaves the copy unlinked.
    EXPECT_TRUE(second->prefab.empty());
    EXPECT_EQ(coin.name, "Coin 2");
    EXPECT_EQ(world.nextId, 7u);
    ASSERT_EQ(world.entities.size(), 2u);
    EXPECT_EQ(world.entities[0].name, "Coin");
}

TEST(PrefabRoundTrip, SaveLoadAndRevertAnEditedCopy)
{
    TempDir dir;
    const std::string path = (dir / "Prefabs/Coin.qelprefab").string();
    World world;
    Entity source = Coin();
    // The placed copy is saved as the prefab and then edited. Loading the prefab and copying it
    // back undoes the edits but keeps the copy's place and link.
    Entity* placed = qel::InsertEntityCopy(world, source, "Prefabs/Coin.qelprefab", {3.0f, 1.0f, 3.0f});
    ASSERT_TRUE(qel::SavePrefabFile(*placed, path));

    placed->mesh->color = {0.0f, 0.0f, 1.0f};
    placed->scale = {9.0f, 9.0f, 9.0f};
    Entity prefab;
    ASSERT_TRUE(qel::LoadPrefabFile(path, prefab, nullptr));
    qel::CopyPrefabComponents(prefab, *placed);
    EXPECT_EQ(placed->mesh->color, glm::vec3(1.0f, 0.78f, 0.2f));
    EXPECT_EQ(placed->scale, glm::vec3(0.5f));
    EXPECT_EQ(placed->position, glm::vec3(3.0f, 1.0f, 3.0f));
    EXPECT_EQ(placed->prefab, "Prefabs/Coin.qelprefab");
}

TEST(CopyPrefabComponents, NextWorldUpdateRebuildsTheTerrain)
{
    // UpdateRuntime builds the terrain mesh, which needs a GL context.
    qel::test::GlContext gl(64, 64);
    ASSERT_TRUE(gl.Ok());
    World world;
    Entity* ground = world.CreateEntity("Ground");
    ground->terrain.emplace();
    ground->terrain->resolution = 16;
    testing::internal::CaptureStdout();
    world.UpdateRuntime(1);
    const std::shared_ptr<qel::Mesh> built = world.entities[0].terrainMesh;
    ASSERT_NE(built, nullptr);
    world.UpdateRuntime(1);
    // An update with nothing changed keeps the mesh it already built.
    EXPECT_EQ(world.entities[0].terrainMesh, built);

    // The settings are the same, so only the reset signature can force a rebuild.
    const Entity prefab = world.entities[0];  // same settings
    qel::CopyPrefabComponents(prefab, world.EditEntityAt(0));
    // The copy itself does not touch the built mesh. Only the next update replaces it.
    EXPECT_EQ(world.entities[0].terrainMesh, built);
    world.UpdateRuntime(1);
    testing::internal::GetCapturedStdout();
    ASSERT_NE(world.entities[0].terrainMesh, nullptr);
    EXPECT_NE(world.entities[0].terrainMesh, built);
}

} // namespace

TEST(NewPrefabPath, FilteredNamesNumberedWithoutSeparator)
{
    const struct
    {
        const char* name;
        const char* first;
        const char* second;
        const char* third;
    } cases[] = {
        {"Crate 2", "Prefabs/Crate2.qelprefab", "Prefabs/Crate22.qelprefab", "Prefabs/Crate23.qelprefab"},
        {"!!!", "Prefabs/Prefab.qelprefab", "Prefabs/Prefab2.qelprefab", "Prefabs/Prefab3.qelprefab"},
        {"", "Prefabs/Prefab.qelprefab", "Prefabs/Prefab2.qelprefab", "Prefabs/Prefab3.qelprefab"},
        {"T\xc3\xa4r_a-b.c", "Prefabs/Tr_a-bc.qelprefab", "Prefabs/Tr_a-bc2.qelprefab", "Prefabs/Tr_a-bc3.qelprefab"},
    };
    for (const auto& c : cases) {
        TempDir project;
        std::error_code ec;
        for (const char* expected : {c.first, c.second, c.third}) {
            const std::string path = qel::NewPrefabPath(project.Path().string(), c.name, ec);
            EXPECT_FALSE(ec) << c.name;
            EXPECT_EQ(path, expected) << c.name;
            // Any entry takes the name: the next call must go on.
            fs::create_directories(project.Path() / path);
        }
    }
}

TEST(NewPrefabPath, AFolderThatCannotBeSearchedGivesAnError)
{
    // Permission bits do not stop root, so the error cannot happen when running as root.
    if (geteuid() == 0) GTEST_SKIP() << "root reads every folder";
    TempDir project;
    fs::create_directories(project.Path() / "Prefabs");
    // Mode 0 stops the folder from being listed. The search fails, giving an empty path and a set
    // error code.
    chmod((project.Path() / "Prefabs").c_str(), 0);
    std::error_code ec;
    EXPECT_EQ(qel::NewPrefabPath(project.Path().string(), "Crate", ec), "");
    EXPECT_TRUE(ec);
    // Permissions are restored so the folder can be cleared away after the test.
    chmod((project.Path() / "Prefabs").c_str(), 0755);
}
