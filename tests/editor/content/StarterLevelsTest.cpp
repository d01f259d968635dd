// The starter prefabs and levels: the exact objects, their places on the
// terrain, the prefab links and overrides, and saving them whole.
#include "content/StarterLevels.h"
#include "content/StarterPrefabs.h"

#include "world/PrefabFile.h"
#include "world/SceneFile.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using qel::Entity;
using qel::World;

// Returns the terrain height under (x, z), or 0 when the query finds no terrain. Callers can add
// an offset either way; in a world without terrain, the offset simply becomes the absolute height.
float Ground(const World& world, float x, float z)
{
    const qel::HeightQuery q = world.TerrainHeightAt(x, z);
    return q.found ? q.height : 0.0f;
}

// Returns the names in storage order, so comparing against an expected vector checks both which
// objects exist and the order they were added in.
std::vector<std::string> Names(const World& world)
{
    std::vector<std::string> names;
    for (const Entity& e : world.entities) names.push_back(e.name);
    return names;
}

// Returns the first entity with this name, so later duplicates are never reached; the levels
// therefore number their repeats ("Coin 2"). A miss is recorded as a failure tagged with the
// searched name.
const Entity& Named(const World& world, const std::string& name)
{
    const auto it = std::find_if(world.entities.begin(), world.entities.end(),
                                 [&](const Entity& e) { return e.name == name; });
    EXPECT_NE(it, world.entities.end()) << name;
    return *it;
}

// Expects the entity at (x, ground + d, z), with the ground sampled at that same x and z. For
// example, Coin with d 2.4 at (-4, 2) must sit 2.4 above the terrain there. The comparison is
// exact, so the level must use the same height query.
void ExpectPlaced(const World& world, const std::string& name, float x, float d, float z)
{
    const Entity& e = Named(world, name);
    EXPECT_EQ(e.position, glm::vec3(x, Ground(world, x, z) + d, z)) << name;
}

// Each row holds only the values that differ between the six prefab builders. The loop body checks
// the fields every prefab shares.
TEST(StarterPrefabs, Table)
{
    struct Case
    {
        Entity (*build)();
        const char* name;
        glm::vec3 scale;
        int shape;
        glm::vec3 color;
        float emissive;
        bool solid;
        const char* script;
        int rockVariant;
    };
    const Case cases[] = {
        {qel::MakeCoinPrefab, "Coin", {0.5f, 0.5f, 0.5f}, qel::kShapeSphere, {1.0f, 0.78f, 0.2f}, 0.8f, false, "", 0},
        {qel::MakeJumpPadPrefab, "JumpPad", {2, 0.25f, 2}, qel::kShapeCylinder, {0.2f, 0.75f, 0.95f}, 0.6f, true,
         "Scripts/JumpPad.lua", 0},
        {qel::MakeSpikeTrapPrefab, "SpikeTrap", {1.2f, 0.6f, 1.2f}, qel::kShapeRock, {0.85f, 0.15f, 0.12f}, 0.5f, false,
         "Scripts/Hazard.lua", 3},
        {qel::MakeChaserPrefab, "Chaser", {1.2f, 1.2f, 1.2f}, qel::kShapeSphere, {0.75f, 0.12f, 0.35f}, 0.4f, false,
         "Scripts/Chaser.lua", 0},
        {qel::MakeDoorPrefab, "Door", {4, 4, 0.5f}, qel::kShapeCube, {0.55f, 0.32f, 0.22f}, 0.0f, true,
         "Scripts/Door.lua", 0},
        {qel::MakeLevelExitPrefab, "LevelExit", {1.4f, 2.4f, 1.4f}, qel::kShapeCylinder, {0.3f, 1.0f, 0.5f}, 1.2f, false,
         "Scripts/LevelExit.lua", 0},
    };
    for (const Case& c : cases) {
        const Entity e = c.build();
        // Building twice and comparing the JSON shows that each call gives an identical prefab.
        EXPECT_EQ(qel::PrefabToJson(e), qel::PrefabToJson(c.build())) << c.name;
        // Every prefab comes out with id 0 and zero position and rotation; only scale varies from
        // row to row.
        EXPECT_EQ(e.id, 0u);
        EXPECT_EQ(e.name, c.name);
        EXPECT_EQ(e.position, glm::vec3(0.0f)) << c.name;
        EXPECT_EQ(e.rotation, glm::vec3(0.0f)) << c.name;
        EXPECT_EQ(e.scale, c.scale) << c.name;
        EXPECT_TRUE(e.visible);
        EXPECT_FALSE(e.playerStart);
        EXPECT_FALSE(e.light || e.terrain || e.grass || e.water) << c.name;
        // Only the Coin carries a behaviour component; its values are checked after the loop.
        EXPECT_EQ(e.behaviour.has_value(), std::string(c.name) == "Coin") << c.name;
        EXPECT_TRUE(e.scriptProps.empty());
        EXPECT_TRUE(e.prefab.empty());
        EXPECT_EQ(e.script, c.script);
        // ASSERT leaves the whole test here, because every following line reads through the mesh.
        ASSERT_TRUE(e.mesh) << c.name;
        const qel::MeshComponent& m = *e.mesh;
        EXPECT_EQ(m.shape, c.shape) << c.name;
        EXPECT_EQ(m.color, c.color) << c.name;
        EXPECT_EQ(m.emissive, c.emissive) << c.name;
        EXPECT_EQ(m.solid, c.solid) << c.name;
        EXPECT_EQ(m.rockVariant, c.rockVariant) << c.name;
        // No prefab uses a model or texture file, and all six share the material defaults below.
        EXPECT_TRUE(m.model.empty() && m.texture.empty() && m.normalMap.empty());
        EXPECT_EQ(m.tiling, 1.0f);
        EXPECT_TRUE(m.castShadows);
        EXPECT_EQ(m.roughness, 0.7f);
        EXPECT_EQ(m.metallic, 0.0f);
        EXPECT_EQ(m.normalStrength, 1.0f);
    }
    // The loop expects the coin to have a behaviour. Here it must spin at 120 about y, bob 0.25 at
    // speed 2, and be collectible.
    const Entity coin = qel::MakeCoinPrefab();
    EXPECT_EQ(coin.behaviour->spin, glm::vec3(0.0f, 120.0f, 0.0f));
    EXPECT_EQ(coin.behaviour->bobHeight, 0.25f);
    EXPECT_EQ(coin.behaviour->bobSpeed, 2.0f);
    EXPECT_TRUE(coin.behaviour->collectible);
}

TEST(BuildStarterLevel, ObjectsInOrderWithLinksAndHeights)
{
    const World world = qel::BuildStarterLevel();
    const std::vector<std::string> expected = {
        "Sun",    "Ground", "Grass",  "Player Start", "Crate",  "Pillar",    "Rock",      "Lamp",
        "Coin",   "Coin 2", "Coin 3", "Coin 4",       "JumpPad", "Coin 5",   "SpikeTrap", "Chaser",
        "Door",   "Wall",   "Wall 2", "Wall 3",       "Wall 4", "Wall 5",    "LevelExit", "Pond"};
    EXPECT_EQ(Names(world), expected);
    // The vector reserves at least 64 slots although the level holds 24 entities.
    EXPECT_GE(world.entities.capacity(), 64u);

    // Ids continue after the removed gems; every id is unique.
    EXPECT_EQ(world.entities[8].id, 12u);
    EXPECT_EQ(world.nextId, world.entities.back().id + 1);

    // Heights are offsets above the local ground, not absolute values. Coin 5 shares the JumpPad's
    // x and z and sits 6.0 up, against the pad's 0.1.
    ExpectPlaced(world, "Coin", -4.0f, 2.4f, 2.0f);
    ExpectPlaced(world, "Coin 2", 6.0f, 1.0f, 5.0f);
    ExpectPlaced(world, "Coin 3", -2.0f, 1.0f, -10.0f);
    ExpectPlaced(world, "Coin 4", 10.0f, 1.0f, -6.0f);
    ExpectPlaced(world, "JumpPad", 9.0f, 0.1f, -2.0f);
    ExpectPlaced(world, "Coin 5", 9.0f, 6.0f, -2.0f);
    ExpectPlaced(world, "SpikeTrap", 2.0f, 0.2f, -4.0f);
    ExpectPlaced(world, "Chaser", -13.0f, 0.6f, -9.0f);
    ExpectPlaced(world, "Door", 0.0f, 2.0f, -16.0f);
    ExpectPlaced(world, "LevelExit", 0.0f, 1.2f, -20.0f);

    // Pairs each prefab file with the number of entities linked to it. All five coins link to
    // Coin.qelprefab; walls, lights and terrain link to none.
    const struct
    {
        const char* prefab;
        int copies;
    } links[] = {{"Prefabs/Coin.qelprefab", 5},     {"Prefabs/JumpPad.qelprefab", 1}, {"Prefabs/SpikeTrap.qelprefab", 1},
                 {"Prefabs/Chaser.qelprefab", 1},   {"Prefabs/Door.qelprefab", 1},    {"Prefabs/LevelExit.qelprefab", 1}};
    for (const auto& link : links) {
        // Counts exact path matches, so a path that differs only in case or folder would not be
        // counted.
        const auto n = std::count_if(world.entities.begin(), world.entities.end(),
                                     [&](const Entity& e) { return e.prefab == link.prefab; });
        EXPECT_EQ(n, link.copies) << link.prefab;
    }

    // The LevelExit is the one entity checked for a property override: a single "level" entry of
    // string type.
    const Entity& exit = Named(world, "LevelExit");
    ASSERT_EQ(exit.scriptProps.size(), 1u);
    EXPECT_EQ(exit.scriptProps.at("level").type, qel::kPropString);
    EXPECT_EQ(exit.scriptProps.at("level").text, "Levels/Level2.qel");

    const qel::WorldSettings& s = world.settings;
    EXPECT_EQ(s.goalText, "Collect the coins to open the door");
    EXPECT_FALSE(s.autoWin);
    EXPECT_EQ(s.gameModeScript, "Scripts/GameMode.lua");
    EXPECT_EQ(s.gameInstanceScript, "Scripts/GameInstance.lua");
    // The win text is left at the WorldSettings default.
    EXPECT_EQ(s.winText, qel::WorldSettings().winText);
}

TEST(BuildStarterLevel, WallsCloseTheYard)
{
    const World world = qel::BuildStarterLevel();
    // Wall and Wall 2 are 1.8 wide at x ±2.9, so their inner faces are at ±2.0, matching the
    // 4-wide Door at x 0, z -16. Walls 3 and 4 run 8.6 deep along z at x ±3.8. Wall 5 closes the
    // back at z -24. Together they enclose the LevelExit at (0, -20).
    const struct
    {
        const char* name;
        float x, z;
        glm::vec3 size;
    } walls[] = {{"Wall", -2.9f, -16.0f, {1.8f, 4.6f, 0.6f}},
                 {"Wall 2", 2.9f, -16.0f, {1.8f, 4.6f, 0.6f}},
                 {"Wall 3", -3.8f, -20.0f, {0.6f, 4.6f, 8.6f}},
                 {"Wall 4", 3.8f, -20.0f, {0.6f, 4.6f, 8.6f}},
                 {"Wall 5", 0.0f, -24.0f, {8.2f, 4.6f, 0.6f}}};
    for (const auto& w : walls) {
        const Entity& e = Named(world, w.name);
        const qel::HeightQuery ground = world.TerrainHeightAt(w.x, w.z);
        ASSERT_TRUE(ground.found);
        // The expected y is ground + 2.3 - 0.3, i.e. a 4.6-tall wall whose centre is 2.3 up, then
        // sunk 0.3. The sum keeps this grouping because EXPECT_EQ compares floats exactly, and
        // writing ground + 2.0 could round differently.
        EXPECT_EQ(e.position, glm::vec3(w.x, (2.3f + ground.height) - 0.3f, w.z)) << w.name;
        EXPECT_EQ(e.scale, w.size) << w.name;
        ASSERT_TRUE(e.mesh);
        EXPECT_EQ(e.mesh->shape, qel::kShapeCube);
        EXPECT_EQ(e.mesh->color, glm::vec3(0.62f, 0.6f, 0.56f));
        EXPECT_TRUE(e.mesh->solid);
        EXPECT_TRUE(e.script.empty() && e.prefab.empty());
    }
}

TEST(BuildStarterLevel, PondLiesBelowItsShore)
{
    const World world = qel::BuildStarterLevel();
    const Entity& pond = Named(world, "Pond");
    ASSERT_TRUE(pond.water);
    // The shore points are offsets from the pond's position. Their x and z are compared within
    // 5e-4 because they are written to three decimals, while y must be exactly 0.
    const std::vector<glm::vec3> shore = {{5.525f, 0, 0},     {4.7f, 0, 3.616f},   {0, 0, 3.378f},
                                          {-3.922f, 0, 3.017f}, {-6.636f, 0, 0},   {-3.098f, 0, -2.383f},
                                          {0, 0, -4.284f},    {4.684f, 0, -3.603f}};
    ASSERT_EQ(pond.water->points.size(), shore.size());
    // Starts far above any terrain, so the first sample always replaces it.
    float lowest = 1e9f;
    for (std::size_t i = 0; i < shore.size(); ++i) {
        const glm::vec3 p = pond.water->points[i];
        EXPECT_NEAR(p.x, shore[i].x, 5e-4f) << i;
        EXPECT_EQ(p.y, 0.0f);
        EXPECT_NEAR(p.z, shore[i].z, 5e-4f) << i;
        // Samples the ground under each shore point in world space: the pond origin (16, 12) plus
        // the point's x and z.
        lowest = std::min(lowest, Ground(world, 16.0f + p.x, 12.0f + p.z));
    }
    // The water surface sits 0.1 below the lowest ground found along the shore.
    EXPECT_EQ(pond.position, glm::vec3(16.0f, lowest - 0.1f, 12.0f));
    EXPECT_EQ(pond.water->kind, qel::kWaterLake);
    EXPECT_EQ(pond.water->shallowColor, glm::vec3(0.15f, 0.55f, 0.52f));
    EXPECT_EQ(pond.water->foamWidth, 1.2f);
    EXPECT_EQ(pond.water->windAngle, 30.0f);
}

TEST(AddStarterWall, WithoutTerrainStandsAtTwoMetres)
{
    World world;
    qel::AddStarterWall(world, 3.0f, -1.0f, {1.0f, 4.6f, 2.0f});
    ASSERT_EQ(world.entities.size(), 1u);
    EXPECT_EQ(world.entities[0].name, "Wall");
    EXPECT_EQ(world.entities[0].position, glm::vec3(3.0f, 2.0f, -1.0f));
}

TEST(BuildSecondStarterLevel, NightLevelWithLitCoins)
{
    const World world = qel::BuildSecondStarterLevel();
    const std::vector<std::string> expected = {"Moon",   "Ground", "Grass",  "Player Start", "Lamp",   "Coin",
                                               "Lamp 2", "Coin 2", "Lamp 3", "Coin 3",       "Chaser", "SpikeTrap"};
    EXPECT_EQ(Names(world), expected);
    // Ids restart at 1 in each newly built world.
    EXPECT_EQ(world.entities.front().id, 1u);
    EXPECT_GE(world.entities.capacity(), 32u);

    const Entity& moon = Named(world, "Moon");
    EXPECT_EQ(moon.position, glm::vec3(0.0f, 10.0f, 0.0f));
    EXPECT_EQ(moon.rotation, glm::vec3(-50.0f, 120.0f, 0.0f));
    ASSERT_TRUE(moon.light);
    EXPECT_EQ(moon.light->type, qel::kLightSun);
    EXPECT_EQ(moon.light->intensity, 0.35f);
    EXPECT_EQ(moon.light->range, 0.0f);

    const Entity& ground = Named(world, "Ground");
    ASSERT_TRUE(ground.terrain);
    EXPECT_EQ(ground.terrain->size, 70.0f);
    EXPECT_EQ(ground.terrain->height, 4.0f);
    EXPECT_EQ(ground.terrain->seed, 7);
    ASSERT_TRUE(Named(world, "Grass").grass);
    EXPECT_EQ(Named(world, "Grass").grass->tipColor, glm::vec3(0.3f, 0.55f, 0.35f));

    const Entity& start = Named(world, "Player Start");
    EXPECT_TRUE(start.playerStart);
    // An offset of 0 puts the start exactly on the ground at (0, 12).
    ExpectPlaced(world, "Player Start", 0.0f, 0.0f, 12.0f);

    // Each lamp shares x and z with its coin, 2.5 above the ground against the coin's 1.0, so
    // every coin sits under its own coloured point light.
    const struct
    {
        const char* lamp;
        const char* coin;
        float x, z;
        glm::vec3 color;
    } lit[] = {{"Lamp", "Coin", -6, 0, {1.0f, 0.5f, 0.2f}},
               {"Lamp 2", "Coin 2", 6, -4, {0.3f, 0.6f, 1.0f}},
               {"Lamp 3", "Coin 3", 0, -10, {0.6f, 1.0f, 0.4f}}};
    for (const auto& l : lit) {
        ExpectPlaced(world, l.lamp, l.x, 2.5f, l.z);
        ExpectPlaced(world, l.coin, l.x, 1.0f, l.z);
        const Entity& lamp = Named(world, l.lamp);
        ASSERT_TRUE(lamp.light);
        EXPECT_EQ(lamp.light->type, qel::kLightPoint);
        EXPECT_EQ(lamp.light->color, l.color);
        EXPECT_EQ(lamp.light->intensity, 6.0f);
        EXPECT_EQ(lamp.light->range, 10.0f);
        EXPECT_EQ(Named(world, l.coin).prefab, "Prefabs/Coin.qelprefab");
    }
    ExpectPlaced(world, "Chaser", 8.0f, 0.6f, 4.0f);
    ExpectPlaced(world, "SpikeTrap", -3.0f, 0.2f, -5.0f);

    const qel::WorldSettings& s = world.settings;
    EXPECT_EQ(s.skyColor, glm::vec3(0.02f, 0.03f, 0.08f));
    EXPECT_EQ(s.horizonColor, glm::vec3(0.1f, 0.12f, 0.22f));
    EXPECT_EQ(s.ambient, 0.35f);
    EXPECT_EQ(s.fogDensity, 0.012f);
    EXPECT_EQ(s.goalText, "Night level - grab the last coins");
    EXPECT_FALSE(s.autoWin);
    EXPECT_EQ(s.gameModeScript, "Scripts/GameMode.lua");
    EXPECT_EQ(s.gameInstanceScript, "Scripts/GameInstance.lua");
}

TEST(StarterLevels, SaveAndLoadWhole)
{
    qel::test::TempDir dir;
    // Both levels are saved to the same path, so the second save overwrites the first. Each is
    // loaded into a fresh World before comparing.
    for (World (*build)() : {qel::BuildStarterLevel, qel::BuildSecondStarterLevel}) {
        const World built = build();
        const std::string path = (dir / "level.qel").string();
        ASSERT_TRUE(qel::SaveSceneFile(built, path));
        World loaded;
        std::string error;
        ASSERT_TRUE(qel::LoadSceneFile(loaded, path, error)) << error;
        EXPECT_EQ(Names(loaded), Names(built));
        // Equal JSON on both sides shows that the file round trip loses nothing SceneToJson writes
        // out.
        EXPECT_EQ(qel::SceneToJson(loaded), qel::SceneToJson(built));
    }
}

} // namespace
