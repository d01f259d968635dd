// The catalogue of ready-made pieces and each new piece's starting values.
#include "editor/PlaceCatalogue.h"

#include "world/World.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace qel {
namespace {

const glm::vec3 kPoint{4.0f, 2.0f, -3.0f};

// Each row's kind must equal its index, so a kind can index kPlaceItems directly. The groups must
// lie back to back from row 0 and end exactly at kPlaceItemCount, which puts every row in one
// group with no gap or overlap.
TEST(PlaceCatalogue, NineteenRowsInGroups)
{
    int covered = 0;
    for (int i = 0; i < kPlaceItemCount; ++i) EXPECT_EQ(kPlaceItems[i].kind, i);
    for (const PlaceGroup& g : kPlaceGroups) {
        // covered is the sum of the counts of the groups before this one. If the first group has a
        // count of 5, the second must start at row 5.
        EXPECT_EQ(g.first, covered) << g.name;
        covered += g.count;
    }
    EXPECT_EQ(covered, kPlaceItemCount);
    // These spot checks tie the row text and icon index to a known row, so reordering the table
    // fails here.
    EXPECT_STREQ(kPlaceItems[7].label, "Lake");
    EXPECT_EQ(kPlaceItems[7].icon, 12);
    EXPECT_STREQ(kPlaceItems[12].tooltip, "Where the player starts when you press Play.");
}

TEST(SpawnPlaceItem, NamesPositionsAndComponents)
{
    // Kinds 19 and -1 fall outside the kinds listed here. They are expected to spawn exactly like
    // kind 14: an "Empty" one metre up with no components.
    const struct
    {
        PlaceKind kind;
        const char* name;
        glm::vec3 offset;
        const char* components;  // m mesh, l light, t terrain, g grass, b behaviour, w water, p particles
    } cases[] = {
        {0, "Cube", {0, 0.5f, 0}, "m"},      {1, "Sphere", {0, 0.5f, 0}, "m"},
        {2, "Cylinder", {0, 0.5f, 0}, "m"},  {3, "Plane", {0, 0.02f, 0}, "m"},
        {4, "Rock", {0, 0.2f, 0}, "m"},      {5, "Terrain", {0, -2, 0}, "t"},
        {6, "Grass", {0, 0, 0}, "g"},        {7, "Lake", {0, 0.15f, 0}, "w"},
        {8, "River", {0, 0, 0}, "w"},        {9, "Ocean", {0, -0.5f, 0}, "w"},
        {10, "Point Light", {0, 2.5f, 0}, "l"}, {11, "Sun", {0, 6, 0}, "l"},
        {12, "Player Start", {0, 0, 0}, ""}, {13, "Gem", {0, 1, 0}, "mb"},
        {14, "Empty", {0, 1, 0}, ""},        {15, "Sparkle", {0, 0, 0}, "p"},
        {16, "Smoke", {0, 0, 0}, "p"},       {17, "Fire", {0, 0, 0}, "p"},
        {18, "Dust", {0, 0, 0}, "p"},        {19, "Empty", {0, 1, 0}, ""},
        {-1, "Empty", {0, 1, 0}, ""},
    };
    for (const auto& c : cases) {
        // A fresh World for each case is why the spawned entity is the only one and gets id 1.
        World world;
        const Entity* e = SpawnPlaceItem(world, c.kind, kPoint);
        ASSERT_EQ(world.entities.size(), 1u);
        // The returned pointer must address the entity just appended to world.entities.
        EXPECT_EQ(e, &world.entities.back());
        EXPECT_EQ(e->id, 1u);
        EXPECT_EQ(e->name, c.name);
        // This is exact float equality against kPoint plus the case's offset. For example, Terrain
        // must land at (4, 0, -3).
        EXPECT_EQ(e->position, kPoint + c.offset) << c.name;
        EXPECT_TRUE(e->visible);
        // Each component is tested both ways. A letter in the string requires the component, and a
        // missing letter requires its absence.
        const std::string has = c.components;
        EXPECT_EQ(e->mesh.has_value(), has.find('m') != std::string::npos) << c.name;
        EXPECT_EQ(e->light.has_value(), has.find('l') != std::string::npos) << c.name;
        EXPECT_EQ(e->terrain.has_value(), has.find('t') != std::string::npos) << c.name;
        EXPECT_EQ(e->grass.has_value(), has.find('g') != std::string::npos) << c.name;
        EXPECT_EQ(e->behaviour.has_value(), has.find('b') != std::string::npos) << c.name;
        EXPECT_EQ(e->water.has_value(), has.find('w') != std::string::npos) << c.name;
        EXPECT_EQ(e->particles.has_value(), has.find('p') != std::string::npos) << c.name;
        EXPECT_EQ(e->playerStart, c.kind == 12) << c.name;
    }
}

TEST(SpawnPlaceItem, StartValues)
{
    World world;
    // This keeps the (empty) entity list but moves the id counter, so the spawns below do not
    // start from id 1.
    world.ReplaceEntities(world.entities, 10);
    // Each result is copied out before the next spawn adds to the same world.
    const Entity plane = *SpawnPlaceItem(world, 3, kPoint);
    EXPECT_EQ(plane.scale, glm::vec3(10, 1, 10));
    EXPECT_EQ(plane.mesh->color, glm::vec3(0.7f, 0.7f, 0.72f));
    EXPECT_EQ(plane.mesh->shape, kShapePlane);

    const Entity terrain = *SpawnPlaceItem(world, 5, kPoint);
    EXPECT_EQ(terrain.terrain->seed, 12);
    EXPECT_EQ(terrain.terrain->size, 80.0f);
    EXPECT_EQ(terrain.terrain->resolution, 128);

    const Entity grass = *SpawnPlaceItem(world, 6, kPoint);
    EXPECT_EQ(grass.grass->width, 16.0f);
    EXPECT_EQ(grass.grass->depth, 16.0f);
    EXPECT_EQ(grass.grass->seed, 13);

    // The lake outline has 7 points in entity-local space on a wavy ring. For i = 0: a = 0, r = 7
    // * 0.8 = 5.6, giving the point (5.6, 0, 0).
    const Entity lake = *SpawnPlaceItem(world, 7, kPoint);
    ASSERT_EQ(lake.water->points.size(), 7u);
    EXPECT_EQ(lake.water->kind, kWaterLake);
    for (int i = 0; i < 7; ++i) {
        const float a = 2.0f * 3.14159265f * i / 7.0f;
        const float r = 7.0f * (0.8f + 0.25f * std::sin(2.3f * i));
        EXPECT_NEAR(lake.water->points[i].x, r * std::cos(a), 1e-4f);
        EXPECT_EQ(lake.water->points[i].y, 0.0f);
        EXPECT_NEAR(lake.water->points[i].z, r * std::sin(a), 1e-4f);
    }
    EXPECT_EQ(lake.water->flowSpeed, 1.0f);
    EXPECT_EQ(lake.water->opacity, 0.82f);

    const Entity ocean = *SpawnPlaceItem(world, 9, kPoint);
    // An ocean has no outline, unlike lake and river.
    EXPECT_TRUE(ocean.water->points.empty());
    EXPECT_EQ(ocean.water->waveHeight, 0.9f);
    EXPECT_EQ(ocean.water->waveLength, 18.0f);
    EXPECT_EQ(ocean.water->opacity, 0.9f);
    EXPECT_EQ(ocean.water->shallowColor, glm::vec3(0.05f, 0.3f, 0.42f));

    const Entity sun = *SpawnPlaceItem(world, 11, kPoint);
    EXPECT_EQ(sun.light->type, kLightSun);
    EXPECT_EQ(sun.light->intensity, 1.15f);
    EXPECT_EQ(sun.light->range, 0.0f);
    EXPECT_EQ(sun.rotation, glm::vec3(-40, 35, 0));

    const Entity light = *SpawnPlaceItem(world, 10, kPoint);
    EXPECT_EQ(light.light->type, kLightPoint);
    EXPECT_EQ(light.light->color, glm::vec3(1, 0.85f, 0.6f));
    EXPECT_EQ(light.light->range, 10.0f);

    const Entity gem = *SpawnPlaceItem(world, 13, kPoint);
    EXPECT_EQ(gem.scale, glm::vec3(0.5f));
    EXPECT_EQ(gem.mesh->emissive, 0.8f);
    EXPECT_FALSE(gem.mesh->solid);
    EXPECT_EQ(gem.behaviour->spin, glm::vec3(0, 90, 0));
    EXPECT_EQ(gem.behaviour->bobHeight, 0.25f);
    EXPECT_TRUE(gem.behaviour->collectible);
}

// Rock variant, yaw and name all depend on the id counter, so two identical calls still give
// different rocks.
TEST(SpawnPlaceItem, ConsecutiveRocksFollowTheIdCounter)
{
    World world;
    // Per the notes below, with the counter at 7 the next two ids are 8 and 9.
    world.ReplaceEntities(world.entities, 7);
    const Entity first = *SpawnPlaceItem(world, 4, kPoint);
    const Entity second = *SpawnPlaceItem(world, 4, kPoint);
    EXPECT_EQ(first.mesh->rockVariant, 0);   // next id 8
    EXPECT_EQ(second.mesh->rockVariant, 1);  // next id 9
    EXPECT_EQ(first.rotation.y, 16.0f);      // 8 * 47 mod 360
    // 9 * 47 = 423, and 423 - 360 = 63.
    EXPECT_EQ(second.rotation.y, 63.0f);
    EXPECT_EQ(first.scale, glm::vec3(1.5f));
    // The second rock gets a numbered name because "Rock" is already taken.
    EXPECT_EQ(second.name, "Rock 2");
}

// Spawning a player start clears the flag on any earlier one, so the scene keeps exactly one.
TEST(SpawnPlaceItem, OnlyTheNewestPlayerStartRemains)
{
    World world;
    const std::uint32_t first = SpawnPlaceItem(world, 12, kPoint)->id;
    // A cube in between keeps the first start from being the last entity.
    SpawnPlaceItem(world, 0, kPoint);
    const std::uint32_t second = SpawnPlaceItem(world, 12, kPoint)->id;
    int starts = 0;
    for (const Entity& e : world.entities) starts += e.playerStart ? 1 : 0;
    EXPECT_EQ(starts, 1);
    EXPECT_TRUE(world.FindEntity(second)->playerStart);
    EXPECT_FALSE(world.FindEntity(first)->playerStart);
}

// With no terrain the ground is y = 0. River points run along x from -16 to 16 in steps of 8, with
// z = 4 sin(1.3 j). At j = 4 that is x = 16, z ≈ -3.53.
TEST(SpawnPlaceItem, RiverPointsFollowTheGround)
{
    World flat;
    const Entity river = *SpawnPlaceItem(flat, 8, kPoint);
    ASSERT_EQ(river.water->points.size(), 5u);
    EXPECT_EQ(river.water->flowSpeed, 1.5f);
    EXPECT_EQ(river.water->foam, 0.7f);
    for (int j = 0; j < 5; ++j) {
        const glm::vec3 p = river.water->points[j];
        EXPECT_EQ(p.x, 8.0f * j - 16.0f);
        EXPECT_NEAR(p.z, 4.0f * std::sin(1.3f * j), 1e-5f);
        // The river's offset is zero, so position.y is kPoint.y = 2. Each point's local y is
        // therefore 0.15 - 2 = -1.85.
        EXPECT_NEAR(p.y + river.position.y, 0.15f, 1e-5f);
    }

    World hilly;
    // A catalogue terrain at the origin supplies uneven ground under the river.
    SpawnPlaceItem(hilly, 5, {0, 0, 0});
    const Entity onHills = *SpawnPlaceItem(hilly, 8, kPoint);
    for (const glm::vec3& p : onHills.water->points) {
        // The ground is sampled at world x, z: the entity position plus the local point.
        const HeightQuery ground = hilly.TerrainHeightAt(kPoint.x + p.x, kPoint.z + p.z);
        ASSERT_TRUE(ground.found);
        // Each point sits 0.15 above the ground at its own x, z, so the points' heights differ on
        // hills.
        EXPECT_NEAR(onHills.position.y + p.y, ground.height + 0.15f, 1e-4f);
    }
}

} // namespace
} // namespace qel
