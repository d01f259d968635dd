// Entity management, the default level, terrain heights and water queries.
#include "world/DefaultWorld.h"
#include "world/TerrainNoise.h"
#include "world/World.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <unordered_set>

namespace {

using qel::Entity;
using qel::World;

constexpr float kFourDecimals = 0.00005f;

// Builds an entity with only its name set, so AddEntity can put that exact name into a world
// without CreateEntity's numbering.
Entity Named(const std::string& name)
{
    Entity e;
    e.name = name;
    return e;
}

// An empty world and an unknown id give nullptr from FindEntity and -1 from IndexOfEntity; the
// first created entity gets id 1 and sits at index 0.
TEST(World, FindOnEmptyAndMissing)
{
    World w;
    EXPECT_EQ(w.FindEntity(1), nullptr);
    EXPECT_EQ(w.IndexOfEntity(1), -1);
    w.CreateEntity("A");
    EXPECT_EQ(w.FindEntity(7), nullptr);
    EXPECT_EQ(w.IndexOfEntity(7), -1);
    EXPECT_EQ(w.IndexOfEntity(1), 0);
    EXPECT_EQ(w.FindEntity(1)->name, "A");
}

// Ids count up from 1, and nextId holds the id the next create will take, here 3 after two
// creates. A second create with a taken base name gets the " 2" suffix, and a new entity's scale
// defaults to 1.
TEST(World, CreateNamesAndIds)
{
    World w;
    Entity* a = w.CreateEntity("Entity");
    EXPECT_EQ(a->id, 1u);
    Entity* b = w.CreateEntity("Entity");
    EXPECT_EQ(b->id, 2u);
    EXPECT_EQ(b->name, "Entity 2");
    EXPECT_EQ(w.nextId, 3u);
    EXPECT_EQ(b->scale, glm::vec3(1.0f));
}

// 4294967295 is the largest std::uint32_t, so B takes the last id and the next id could only wrap
// to 0.
TEST(World, IdsNeverRepeatOrBecomeZeroAtTheEndOfTheIdSpace)
{
    World w;
    w.CreateEntity("A");
    w.ReplaceEntities(w.entities, 4294967295u);
    EXPECT_EQ(w.CreateEntity("B")->id, 4294967295u);
    // The id space is used up: renumbered, then the new one after the others.
    const Entity* c = w.CreateEntity("C");
    EXPECT_EQ(c->id, 3u);
    // The set's insert returns false on a repeat, which catches two entities sharing an id.
    std::unordered_set<std::uint32_t> ids;
    for (const Entity& e : w.entities) {
        EXPECT_NE(e.id, 0u);
        EXPECT_TRUE(ids.insert(e.id).second) << e.id;
    }
    // Renumbering keeps list order: A at index 0 becomes 1 and B becomes 2.
    EXPECT_EQ(w.FindEntity(1)->name, "A");
    EXPECT_EQ(w.FindEntity(2)->name, "B");
    EXPECT_EQ(w.nextId, 4u);
}

// Reads leave the change log as it was; every way to change an entity
// marks it, or all of them where it may change all.
TEST(World, EditsMarkTheChangeLogAndReadsDoNot)
{
    // touch runs one action on a fresh A, B, C world; all says whether the log should report that
    // every entity may have changed, and ids lists the single ids it should hold, in order.
    struct Case
    {
        const char* name;
        std::function<void(World&)> touch;
        bool all;
        std::vector<std::uint32_t> ids;
    };
    // For example "edit by position" touches index 2, which holds C with id 3, so {3} is expected.
    // "index and name" only reads, because IndexOfEntity(3) is 2 and UniqueName("C") is "C 2"
    // since C is taken. The whole-list actions expect All() true and an empty id list.
    const Case cases[] = {
        {"find", [](World& w) { EXPECT_EQ(w.FindEntity(2)->name, "B"); }, false, {}},
        {"walk", [](World& w) { for (const Entity& e : w.entities) EXPECT_NE(e.id, 0u); }, false, {}},
        {"index and name", [](World& w) { EXPECT_EQ(w.UniqueName(w.entities[w.IndexOfEntity(3)].name), "C 2"); },
         false, {}},
        {"edit a missing id", [](World& w) { EXPECT_EQ(w.EditEntity(9), nullptr); }, false, {}},
        {"edit by id", [](World& w) { w.EditEntity(2)->visible = false; }, false, {2}},
        {"edit by position", [](World& w) { w.EditEntityAt(2).position.x = 1.0f; }, false, {3}},
        {"rename", [](World& w) { w.RenameEntity(w.entities[0], "Renamed"); }, false, {1}},
        {"create", [](World& w) { w.CreateEntity("D"); }, false, {4}},
        {"edit every one", [](World& w) { for (Entity& e : w.EditEntities()) e.collected = true; }, true, {}},
        {"replace the list", [](World& w) { w.ReplaceEntities(w.entities, w.nextId); }, true, {}},
        {"renumber", [](World& w) { w.RenumberEntities(); }, true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        World w;
        for (const char* n : {"A", "B", "C"}) w.CreateEntity(n);
        // Clears the marks the three creates left, so only the touched action's marks are
        // compared.
        w.ForgetChanges();
        c.touch(w);
        EXPECT_EQ(w.Changes().All(), c.all);
        EXPECT_EQ(w.Changes().Ids(), c.ids);
    }
}

// Removing id 2 does not lower nextId, so C gets 3 and id 2 stays unused.
TEST(World, RemovedIdsAreNotReused)
{
    World w;
    w.CreateEntity("A");
    w.CreateEntity("B");
    w.RemoveEntity(2);
    EXPECT_EQ(w.CreateEntity("C")->id, 3u);
}

// Removing an unknown id keeps the size, and the first element keeps its address, so the vector
// was not shifted or reallocated.
TEST(World, RemoveMissingIdChangesNothing)
{
    World w;
    w.CreateEntity("A");
    w.CreateEntity("B");
    const Entity* first = &w.entities[0];
    w.RemoveEntity(99);
    ASSERT_EQ(w.entities.size(), 2u);
    EXPECT_EQ(&w.entities[0], first);
}

TEST(World, RemoveKeepsOrderAndDropsDuplicates)
{
    World w;
    for (const char* n : {"A", "B", "C", "D"}) w.CreateEntity(n);
    // Gives D the id 2 as well, to check that one remove drops every entity with that id.
    w.EditEntityAt(3).id = 2;
    w.RemoveEntity(2);
    ASSERT_EQ(w.entities.size(), 2u);
    EXPECT_EQ(w.entities[0].name, "A");
    EXPECT_EQ(w.entities[1].name, "C");
}

TEST(World, UniqueNameTable)
{
    struct Case
    {
        std::vector<std::string> names;
        std::string base;
        std::string expected;
    };
    // The base itself comes back when it is free, even if "Gem 2" is taken. Otherwise the lowest
    // free n from 2 is used, so a gap at 2 wins over "Gem 3". Matching is case sensitive, an empty
    // base gives " 2", a suffix too big for an int does not count, and a base that already ends in
    // a number gets a further suffix.
    const Case cases[] = {
        {{}, "Gem", "Gem"},
        {{"Gem", "Gem 3"}, "Gem", "Gem 2"},
        {{"Gem 2"}, "Gem", "Gem"},
        {{"Gem", "Gem 2", "Gem 3"}, "Gem", "Gem 4"},
        {{"gem"}, "Gem", "Gem"},
        {{""}, "", " 2"},
        // Only suffixes this could have given out count.
        {{"Gem", "Gem 02", "Gem 2x", "Gem  2", "Gem 1", "Gem 3"}, "Gem", "Gem 2"},
        {{"Gem", "Gem 99999999999999999999"}, "Gem", "Gem 2"},
        {{"Gem 2"}, "Gem 2", "Gem 2 2"},
    };
    for (const Case& c : cases) {
        World w;
        // A fresh world per case, filled through AddEntity so the names stay exactly as listed.
        for (const std::string& n : c.names) w.AddEntity(Named(n));
        EXPECT_EQ(w.UniqueName(c.base), c.expected) << c.base;
    }
}

TEST(World, UniqueNameAfterEveryNumberIsTaken)
{
    constexpr int kCount = 1000;
    World w;
    // The first create keeps "Crate" and the rest take 2 to 1000, so the last is "Crate 1000" and
    // the next free name is "Crate 1001".
    for (int i = 0; i < kCount; ++i) w.CreateEntity("Crate");
    EXPECT_EQ(w.entities.back().name, "Crate " + std::to_string(kCount));
    EXPECT_EQ(w.UniqueName("Crate"), "Crate " + std::to_string(kCount + 1));
}

// The unique name as a look at every name gives it: the reference the
// index must match exactly.
std::string ScannedUniqueName(const World& w, const std::string& base)
{
    // Compares names exactly against every entity, with no index.
    const auto taken = [&](const std::string& name) {
        for (const Entity& e : w.entities)
            if (e.name == name) return true;
        return false;
    };
    if (!taken(base)) return base;
    // Tries 2, 3, ... in turn; the loop ends because a world holds finitely many names.
    for (int n = 2;; ++n)
        if (!taken(base + " " + std::to_string(n))) return base + " " + std::to_string(n);
}

// A step of a sequence: create (with the name as base), rename the entity
// at index to name, remove the entity at index, or add one named exactly
// name.
struct NameStep
{
    // Which action a step applies; the switch in the test below handles each kind.
    enum Kind { kCreate, kRename, kRemove, kAddExactly } kind;
    std::string name;
    // Only rename and remove read index; it is a position in the entity list, not an id.
    int index = 0;
};

TEST(World, UniqueNameFollowsCreatesRenamesAndRemovesAsTheScanDid)
{
    using S = NameStep;
    // The cases cover taken numbers, numbers freed by removal, renames into and out of a base's
    // numbers (including the uncounted "Coin 02"), duplicate exact names, and bases that are empty
    // or already end in a number.
    const struct
    {
        const char* what;
        std::vector<NameStep> steps;
    } cases[] = {
        {"one base", {{S::kCreate, "Coin"}, {S::kCreate, "Coin"}, {S::kCreate, "Coin"}, {S::kCreate, "Coin"}}},
        {"numbers already taken",
         {{S::kAddExactly, "Coin 3"}, {S::kAddExactly, "Coin 5"}, {S::kCreate, "Coin"}, {S::kCreate, "Coin"},
          {S::kCreate, "Coin"}, {S::kCreate, "Coin"}, {S::kCreate, "Coin"}}},
        {"freed by removal",
         {{S::kCreate, "Coin"}, {S::kCreate, "Coin"}, {S::kCreate, "Coin"}, {S::kCreate, "Coin"}, {S::kRemove, "", 1},
          {S::kRemove, "", 0}, {S::kCreate, "Coin"}, {S::kCreate, "Coin"}, {S::kCreate, "Coin"}}},
        {"renames",
         {{S::kCreate, "Coin"}, {S::kCreate, "Coin"}, {S::kCreate, "Coin"}, {S::kRename, "Gem", 1},
          {S::kCreate, "Coin"}, {S::kRename, "Coin 7", 0}, {S::kCreate, "Coin"}, {S::kCreate, "Coin"},
          {S::kRename, "Coin 02", 2}, {S::kCreate, "Coin"}, {S::kCreate, "Gem"}}},
        {"duplicate names", {{S::kAddExactly, "Coin"}, {S::kAddExactly, "Coin"}, {S::kCreate, "Coin"},
                              {S::kRemove, "", 0}, {S::kCreate, "Coin"}, {S::kRemove, "", 0}, {S::kRemove, "", 0},
                              {S::kCreate, "Coin"}}},
        {"numbered bases", {{S::kCreate, "Coin 2"}, {S::kCreate, "Coin 2"}, {S::kCreate, "Coin"},
                             {S::kCreate, "Coin"}, {S::kCreate, ""}, {S::kCreate, ""}, {S::kCreate, " 2"}}},
    };
    for (const auto& c : cases) {
        World w;
        World scanned;  // the same steps, named by the scan
        for (const NameStep& step : c.steps) {
            switch (step.kind) {
            case NameStep::kCreate:
                // The name is computed before AddEntity, so the new entity is not counted against
                // itself.
                scanned.AddEntity(Named(ScannedUniqueName(scanned, step.name)));
                w.CreateEntity(step.name);
                break;
            case NameStep::kRename:
                scanned.EditEntityAt(static_cast<std::size_t>(step.index)).name = step.name;
                w.RenameEntity(w.entities[static_cast<std::size_t>(step.index)], step.name);
                break;
            case NameStep::kRemove:
                scanned.RemoveEntity(scanned.entities[static_cast<std::size_t>(step.index)].id);
                w.RemoveEntity(w.entities[static_cast<std::size_t>(step.index)].id);
                break;
            case NameStep::kAddExactly:
                scanned.AddEntity(Named(step.name));
                w.AddEntity(Named(step.name));
                break;
            }
            // A size mismatch stops the case before the loop indexes past either list.
            ASSERT_EQ(w.entities.size(), scanned.entities.size());
            for (std::size_t i = 0; i < w.entities.size(); ++i) {
                EXPECT_EQ(w.entities[i].name, scanned.entities[i].name) << c.what << " at " << i;
                // Comparing ids as well means AddEntity and CreateEntity must hand out ids in the
                // same sequence.
                EXPECT_EQ(w.entities[i].id, scanned.entities[i].id) << c.what << " at " << i;
            }
        }
    }
}

TEST(World, UniqueNameMatchesTheScanOverManyRandomChanges)
{
    // Few bases and small numbers, so names collide, get freed and come back.
    const char* const bases[] = {"Coin", "Coin 2", "Gem", ""};
    World w;
    // A fixed seed makes every run take the same 3000 steps, so a failing step number can be
    // replayed.
    std::uint32_t state = 12345;
    const auto next = [&](std::uint32_t range) {
        // A linear congruential step; the multiply and add wrap modulo 2^32 through std::uint32_t.
        state = state * 1664525u + 1013904223u;
        // The low 8 bits are dropped because an LCG's low bits repeat with short periods; the rest
        // is reduced to 0..range-1.
        return (state >> 8) % range;
    };
    for (int step = 0; step < 3000; ++step) {
        // The base is drawn before the action, so every step uses up two draws even when only
        // create and rename use the base.
        const std::string base = bases[next(4)];
        // Draws 0 to 2 create, so about half the steps create; 3 removes one entity, 4 renames one
        // to a base plus a number from 0 to 11, and 5 removes a random subset.
        switch (next(6)) {
        case 0:
        case 1:
        case 2:
            // Checked before the create, so the name the create is about to pick is the one
            // compared.
            ASSERT_EQ(w.UniqueName(base), ScannedUniqueName(w, base)) << step;
            w.CreateEntity(base);
            break;
        case 3:
            if (!w.entities.empty()) w.RemoveEntity(w.entities[next(static_cast<std::uint32_t>(w.entities.size()))].id);
            break;
        case 4:
            if (!w.entities.empty())
                w.RenameEntity(w.entities[next(static_cast<std::uint32_t>(w.entities.size()))],
                               base + " " + std::to_string(next(12)));
            break;
        default: {
            // Several at once, as the script host's end of frame does.
            std::vector<std::uint32_t> ids;
            for (const Entity& e : w.entities)
                if (next(8) == 0) ids.push_back(e.id);
            w.RemoveEntities(ids);
            break;
        }
        }
        // After every step each base is checked, including bases the step did not touch.
        for (const char* b : bases) ASSERT_EQ(w.UniqueName(b), ScannedUniqueName(w, b)) << step << " " << b;
    }
}

TEST(World, UniqueNameSeesListsReplacedWhole)
{
    World w;
    w.CreateEntity("Gem");
    EXPECT_EQ(w.UniqueName("Gem"), "Gem 2");
    // The copied list gains an exact "Gem 2", so after the replace both Gem and Gem 2 are taken
    // and Gem 3 is next.
    std::vector<Entity> list = w.entities;
    list.push_back(Named("Gem 2"));
    w.ReplaceEntities(std::move(list), w.nextId);
    EXPECT_EQ(w.UniqueName("Gem"), "Gem 3");
    w.ReplaceEntities({}, w.nextId);
    EXPECT_EQ(w.UniqueName("Gem"), "Gem");
    World other;
    other.CreateEntity("Rock");
    // Copy assignment replaces the whole list, so Gem is free again and Rock is taken.
    w = other;
    EXPECT_EQ(w.UniqueName("Rock"), "Rock 2");
    EXPECT_EQ(w.UniqueName("Gem"), "Gem");
}

TEST(DefaultWorld, NamesIdsAndHeights)
{
    // The default level holds eleven entities with ids 1 to 11 in list order, so nextId is 12.
    const World w = qel::MakeDefaultWorld();
    struct Expected
    {
        const char* name;
        float y;
    };
    // Player Start's 0.7925 is the same number the Terrain test below gets at (0, 10) on a ground
    // with size 90, height 2.5 and scale 0.035.
    const Expected expected[] = {{"Sun", 9.0f},       {"Ground", 0.0f},     {"Grass", 0.0f},  {"Player Start", 0.7925f},
                                 {"Crate", 1.1151f},  {"Pillar", 1.1367f},  {"Rock", 0.9541f}, {"Lamp", 3.2367f},
                                 {"Gem", 2.5151f},    {"Gem 2", 1.0878f},   {"Gem 3", 1.5033f}};
    ASSERT_EQ(w.entities.size(), std::size(expected));
    for (std::size_t i = 0; i < w.entities.size(); ++i) {
        EXPECT_EQ(w.entities[i].name, expected[i].name);
        EXPECT_EQ(w.entities[i].id, i + 1);
        EXPECT_NEAR(w.entities[i].position.y, expected[i].y, kFourDecimals) << expected[i].name;
    }
    EXPECT_EQ(w.nextId, 12u);
    // Index 8 is Gem and index 4 is Crate; the gem sits exactly 1.4 above the crate.
    EXPECT_FLOAT_EQ(w.entities[8].position.y, w.entities[4].position.y + 1.4f);
    EXPECT_TRUE(w.waterAreas.empty());
    EXPECT_EQ(w.settings.goalText, "Collect all the gems!");
    for (const char* gem : {"Gem", "Gem 2", "Gem 3"}) {
        const Entity& e = *std::find_if(w.entities.begin(), w.entities.end(), [&](const Entity& x) { return x.name == gem; });
        ASSERT_TRUE(e.mesh && e.behaviour);
        EXPECT_TRUE(e.behaviour->collectible);
        EXPECT_FALSE(e.mesh->solid);
        EXPECT_EQ(e.mesh->shape, qel::kShapeSphere);
    }
    // Index 3 is Player Start, 1 is Ground and 7 is Lamp, which has no mesh.
    EXPECT_TRUE(w.entities[3].playerStart);
    EXPECT_EQ(w.entities[1].terrain->size, 90.0f);
    EXPECT_FALSE(w.entities[7].mesh);
}

TEST(Terrain, HeightSamples)
{
    qel::TerrainComponent ground;
    ground.size = 90;
    ground.height = 2.5f;
    ground.scale = 0.035f;
    // Expected values are written to four decimals, hence the kFourDecimals tolerance.
    EXPECT_NEAR(ground.HeightAt(0, 10), 0.7925f, kFourDecimals);
    EXPECT_NEAR(ground.HeightAt(5, -3), -0.3633f, kFourDecimals);
    // A default-built terrain also gives a fixed height at the origin, 1.2537.
    EXPECT_NEAR(qel::TerrainComponent().HeightAt(0, 0), 1.2537f, kFourDecimals);
}

TEST(Terrain, EdgeFalloff)
{
    qel::TerrainComponent flat;
    flat.size = 100;
    // Beyond the square the factor is exactly 0.39999998 of the raw height.
    qel::TerrainComponent unbounded = flat;
    // A size this large puts (60, 3) well inside the square, so raw is the height with no falloff;
    // with size 100 the same point lies outside.
    unbounded.size = 1e9f;
    const float raw = unbounded.HeightAt(60, 3);
    EXPECT_EQ(flat.HeightAt(60, 3), raw * 0.39999998f);
    // At x 10, inside the size-100 square, the two terrains give equal heights.
    EXPECT_EQ(flat.HeightAt(10, 3), unbounded.HeightAt(10, 3));
}

TEST(Terrain, HugeAndNaNCoordinatesAreSafe)
{
    qel::TerrainComponent t;
    t.size = 1e10f;
    // Coordinates far beyond int range must still give a finite height, and NaN must come back as
    // NaN rather than as a number.
    EXPECT_TRUE(std::isfinite(t.HeightAt(3e9f, -3e9f)));
    EXPECT_TRUE(std::isfinite(qel::ValueNoise(1e30f, -1e30f, 0)));
    EXPECT_TRUE(std::isnan(qel::ValueNoise(std::nanf(""), 0.0f, 0)));
    // -2^31 is an int and is used as it is.
    EXPECT_EQ(qel::ValueNoise(-2147483648.0f, 0.0f, 0), qel::LatticeValue(0x80000000u, 0, 0));
}

// A world with one visible terrain entity, "Ground", with id 1 at index 0; the terrain is default
// except for its size.
World GroundWorld(float size = 90)
{
    World w;
    Entity* g = w.CreateEntity("Ground");
    g->terrain.emplace();
    g->terrain->size = size;
    return w;
}

TEST(TerrainHeightAt, CoverageAndVisibility)
{
    World w = GroundWorld();
    // With size 90, x 45 lies on the edge and still counts, while 45.01 does not.
    EXPECT_TRUE(w.TerrainHeightAt(45, 0).found);
    EXPECT_FALSE(w.TerrainHeightAt(45.01f, 0).found);
    EXPECT_EQ(w.TerrainHeightAt(3, 4).height, w.entities[0].terrain->HeightAt(3, 4));
    w.EditEntityAt(0).visible = false;
    const qel::HeightQuery hidden = w.TerrainHeightAt(0, 0);
    EXPECT_FALSE(hidden.found);
    // A hidden terrain is skipped, and a miss reports height 0.
    EXPECT_EQ(hidden.height, 0.0f);
    EXPECT_FALSE(World().TerrainHeightAt(0, 0).found);
}

TEST(TerrainHeightAt, HigherTerrainWinsAndNaNFindsNothing)
{
    World w = GroundWorld();
    Entity* high = w.CreateEntity("High");
    high->terrain.emplace();
    high->position = {0, 10, 0};
    // High sits at x 0 and z 0 with a y of 10, so its surface here is 10 plus its own HeightAt
    // sample.
    const float expected = 10 + high->terrain->HeightAt(1, 1);
    EXPECT_EQ(w.TerrainHeightAt(1, 1).height, expected);
    // Swapping the two entities gives the same answer, so the higher surface wins whatever the
    // list order.
    std::swap(w.EditEntityAt(0), w.EditEntityAt(1));
    EXPECT_EQ(w.TerrainHeightAt(1, 1).height, expected);
    EXPECT_FALSE(w.TerrainHeightAt(std::nanf(""), 0).found);
    EXPECT_FALSE(w.TerrainHeightAt(0, std::nanf("")).found);
}

// A 20 x 20 lake with its surface at 0, centred on the origin.
qel::WaterArea SquareLake()
{
    qel::WaterArea lake;
    lake.kind = qel::kWaterLake;
    lake.points = {{-10, 0, -10}, {10, 0, -10}, {10, 0, 10}, {-10, 0, 10}};
    // The bounding rectangle reaches 3 beyond the outline on every side, so points just outside
    // the outline are still inside it.
    lake.minX = lake.minZ = -13;
    lake.maxX = lake.maxZ = 13;
    return lake;
}

// A straight river along x at height 0, half-width 2.5.
qel::WaterArea StraightRiver()
{
    qel::WaterArea river;
    river.kind = qel::kWaterRiver;
    river.points = {{-20, 0, 0}, {0, 0, 0}, {20, 0, 0}};
    river.halfWidth = 2.5f;
    // The rectangle reaches 4.25 past the path on every side, which is 1.75 beyond each bank.
    river.minX = -24.25f;
    river.maxX = 24.25f;
    river.minZ = -4.25f;
    river.maxZ = 4.25f;
    return river;
}

TEST(CarveWaterBeds, LakeAndRiverProfiles)
{
    struct Case
    {
        const char* name;
        qel::WaterArea area;
        float x, z;
        float expected;
    };
    // Inside the lake, the 1 m and 5 m values lie on a line from -0.4 at the outline dropping 0.35
    // per metre, and the depth is capped at -3. Outside, the depth rises to 0 by 2.6 m. Across the
    // river, the centre is at -0.95, the bank at -0.2 and 0.75 m past the bank at -0.1. At z 5 the
    // point lies outside the rectangle and is left alone.
    const Case cases[] = {
        {"1 m inside", SquareLake(), 0, 9, -0.75f},
        {"5 m inside", SquareLake(), 0, 5, -2.15f},
        {"deep middle capped", SquareLake(), 0, 0, -3.0f},
        {"on the outline", SquareLake(), 0, 10, -0.4f},
        {"1.25 m outside", SquareLake(), 0, 11.25f, -0.2f},
        {"2.6 m outside", SquareLake(), 0, 12.6f, 0.0f},
        {"river centre", StraightRiver(), 5, 0, -0.95f},
        {"river bank", StraightRiver(), 5, 2.5f, -0.2f},
        {"river blend", StraightRiver(), 5, -3.25f, -0.1f},
        {"river 4 m", StraightRiver(), 5, 4, 0.0f},
        {"outside rectangle", StraightRiver(), 5, 5, 0.0f},
    };
    for (const Case& c : cases) {
        World w;
        w.waterAreas.push_back(c.area);
        // With ground at 0 the result is the carved depth itself.
        EXPECT_NEAR(w.CarveWaterBeds(c.x, c.z, 0.0f), c.expected, 1e-5f) << c.name;
        // Never raises the ground.
        EXPECT_LE(w.CarveWaterBeds(c.x, c.z, -5.0f), -5.0f) << c.name;
    }
}

TEST(CarveWaterBeds, ZeroWidthRiverOnItsPathLeavesGround)
{
    World w;
    qel::WaterArea river = StraightRiver();
    river.halfWidth = 0;
    w.waterAreas.push_back(river);
    // A river of zero width carves nothing, even right on its path.
    EXPECT_EQ(w.CarveWaterBeds(5, 0, 1.5f), 1.5f);
}

TEST(CarveWaterBeds, TerrainHeightIsCarved)
{
    World w = GroundWorld();
    w.waterAreas.push_back(SquareLake());
    const float raw = w.entities[0].terrain->HeightAt(0, 0);
    // TerrainHeightAt applies the carving: at the lake centre it gives the lower of the raw height
    // and the -3 bed.
    EXPECT_EQ(w.TerrainHeightAt(0, 0).height, std::min(raw, -3.0f));
}

TEST(WaterLevelAt, RiversLakesOceans)
{
    World w;
    w.waterAreas.push_back(StraightRiver());
    EXPECT_TRUE(w.WaterLevelAt(5, 2.4f).found);
    // A river counts strictly inside its half-width, so 2.4 from the centre is water and 2.5 is
    // not.
    EXPECT_FALSE(w.WaterLevelAt(5, 2.5f).found);

    World ocean;
    Entity* sea = ocean.CreateEntity("Sea");
    sea->water.emplace();
    sea->water->kind = qel::kWaterOcean;
    sea->water->oceanSize = 100;
    sea->position = {0, -1, 0};
    // The ocean's level is its entity's y, here -1.
    EXPECT_EQ(ocean.WaterLevelAt(10, 10).level, -1.0f);
    // With oceanSize 100, x 50 lies on the edge and is not water; terrain at its edge still
    // counts.
    EXPECT_FALSE(ocean.WaterLevelAt(50, 0).found);
    qel::WaterArea lake = SquareLake();
    lake.level = 2;
    ocean.waterAreas.push_back(lake);
    const qel::WaterLevelQuery inLake = ocean.WaterLevelAt(1, 1);
    EXPECT_TRUE(inLake.found);
    // Inside the lake, the lake's level 2 is reported instead of the ocean's -1.
    EXPECT_EQ(inLake.level, 2.0f);
    EXPECT_EQ(ocean.WaterLevelAt(30, 30).level, -1.0f);
    ocean.EditEntityAt(0).visible = false;
    // Hiding the ocean entity removes its water.
    EXPECT_FALSE(ocean.WaterLevelAt(30, 30).found);
    EXPECT_FALSE(ocean.WaterLevelAt(std::nanf(""), 1).found);
}

TEST(WaterLevelAt, RiverFollowsPathHeight)
{
    World w;
    qel::WaterArea river = StraightRiver();
    river.points = {{0, 0, 0}, {10, 4, 0}};
    w.waterAreas.push_back(river);
    // With the path rising from 0 at x 0 to 4 at x 10, x 5 is halfway along, so the level is 2.
    EXPECT_FLOAT_EQ(w.WaterLevelAt(5, 1).level, 2.0f);
}

TEST(WaterWorldPoints, OffsetsByPosition)
{
    Entity e;
    // An entity with no water component gives no points.
    EXPECT_TRUE(qel::WaterWorldPoints(e).empty());
    e.position = {10, 2, 0};
    e.rotation = {0, 90, 0};
    e.scale = {3, 3, 3};
    e.water.emplace();
    e.water->points = {{1, 0, 1}};
    const std::vector<glm::vec3> p = qel::WaterWorldPoints(e);
    ASSERT_EQ(p.size(), 1u);
    // Despite a 90 degree yaw and a scale of 3, the point only moves by the position: (1, 0, 1)
    // plus (10, 2, 0) is (11, 2, 1).
    EXPECT_EQ(p[0], glm::vec3(11, 2, 1));
}

} // namespace
