// World runtime rebuild: what each change rebuilds, water carving and the
// grass mask, quality, the terrain colours and the primitive mesh table.
#include "world/WorldRuntime.h"

#include "render/GrassField.h"
#include "render/Mesh.h"
#include "services/WaterSurface.h"
#include "world/PrimitiveMeshes.h"
#include "world/World.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <set>

namespace qel {
namespace {

// ---- pure pieces -------------------------------------------------------------------

TEST(TerrainColor, DefaultGroundSamples)
{
    // Pins the generated height at one sample point before the colour cases, so a change in the
    // height noise fails here rather than showing up as a wrong colour below.
    TerrainComponent ground;
    ground.size = 90.0f;
    ground.resolution = 128;
    ground.height = 2.5f;
    ground.scale = 0.035f;
    ground.seed = 1;
    const float h = ground.HeightAt(0.0f, 10.0f);
    ASSERT_NEAR(h, 0.7925f, 5e-5f);

    // Every case samples the same point (0, 10), so only the given height and normal vary. "Carved
    // bed" is the flat case with the height lowered by 1, so its colour differs from "flat" by
    // height alone. The steep normal has y 0.5, which tilts it 60 degrees from straight up.
    struct Case
    {
        const char* name;
        float height;
        glm::vec3 normal;
        glm::vec3 color;
    };
    const Case cases[] = {
        {"flat", h, {0, 1, 0}, {0.2781f, 0.3613f, 0.1390f}},
        {"steep", h, {0.8660254f, 0.5f, 0}, {0.4f, 0.38f, 0.35f}},
        {"carved bed", h - 1.0f, {0, 1, 0}, {0.4290f, 0.3813f, 0.2860f}},
    };
    // Each colour channel is checked separately and tagged with the case name and channel index,
    // so a failure names exactly what drifted.
    for (const Case& c : cases) {
        const glm::vec3 color = TerrainVertexColor(ground, 0.0f, 10.0f, c.height, c.normal);
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(color[i], c.color[i], 5e-5f) << c.name << " " << i;
    }
}

// The expected values trace a scale, a cap and a floor on the density. At density 20, quality 0
// gives 9 (0.45 times), quality 1 gives 20 and quality 2 gives 32 (1.6 times). At quality 2,
// density 80 would give 128 but is capped at 120. At quality 0, density 1 gives 0.45, which the
// floor raises to 0.5.
TEST(GrassDensity, QualityScalesAndClamps)
{
    struct Case
    {
        float density;
        int quality;
        float built;
    };
    // Quality 5 builds the same 32 as quality 2, and quality -1 the same 9 as quality 0, so
    // quality is clamped to the range 0 to 2 first. Density 0 is also raised to the 0.5 floor.
    const Case cases[] = {{20, 1, 20}, {20, 0, 9},   {20, 2, 32},  {80, 2, 120}, {100, 2, 120},
                          {1, 0, 0.5f}, {20, 5, 32}, {20, -1, 9}, {0, 1, 0.5f}};
    for (const Case& c : cases) EXPECT_FLOAT_EQ(GrassBuildDensity(c.density, c.quality), c.built) << c.density;
    // A NaN density is expected to come out as NaN rather than being caught by the cap or the
    // floor.
    EXPECT_TRUE(std::isnan(GrassBuildDensity(std::numeric_limits<float>::quiet_NaN(), 1)));
}

// ---- GL ----------------------------------------------------------------------------

class WorldRuntimeGl : public testing::Test
{
protected:
    // Every test in this fixture builds meshes and buffers, so all of them stop at once when no GL
    // context could be made.
    void SetUp() override { ASSERT_TRUE(m_Gl.Ok()); }

    // Runs UpdateRuntime and returns how many grass fields it built.
    int Update(World& world, int quality = 1)
    {
        // The build count comes from the log, one "[Qel] Grass built:" line per field, so it
        // follows that message text. Any other output carrying the same text would change the
        // count.
        testing::internal::CaptureStdout();
        world.UpdateRuntime(quality);
        return qel::test::CountLines(testing::internal::GetCapturedStdout(), "[Qel] Grass built:");
    }

    // A small offscreen context is enough, because the tests only create buffers and read them
    // back.
    qel::test::GlContext m_Gl{64, 64};
};

// The y of every vertex of a mesh, read back from its vertex buffer.
std::vector<MeshVertex> ReadVertices(const Mesh& mesh)
{
    // The buffer bound to vertex attribute 0 inside the mesh's VAO is taken as the whole vertex
    // buffer. The read below therefore assumes the vertices are stored as tightly packed
    // MeshVertex records.
    GLint vbo = 0;
    glBindVertexArray(mesh.Vao());
    glGetVertexAttribiv(0, GL_VERTEX_ATTRIB_ARRAY_BUFFER_BINDING, &vbo);
    glBindVertexArray(0);
    GLint bytes = 0;
    glBindBuffer(GL_ARRAY_BUFFER, static_cast<GLuint>(vbo));
    glGetBufferParameteriv(GL_ARRAY_BUFFER, GL_BUFFER_SIZE, &bytes);
    // The vertex count is the buffer size divided by the record size, so trailing bytes smaller
    // than one record are dropped.
    std::vector<MeshVertex> vertices(static_cast<size_t>(bytes) / sizeof(MeshVertex));
    glGetBufferSubData(GL_ARRAY_BUFFER, 0, bytes, vertices.data());
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    return vertices;
}

// Reads exactly totalBlades instance records from the start of the field's instance buffer.
std::vector<GrassInstance> ReadBlades(const GrassField& field)
{
    std::vector<GrassInstance> blades(field.totalBlades);
    glBindBuffer(GL_ARRAY_BUFFER, field.instanceVbo);
    glGetBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(blades.size() * sizeof(GrassInstance)),
                       blades.data());
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    return blades;
}

// Resolution 16 gives a grid of 16 by 16 cells with 17 vertices per row, which
// HidingALakeUncarvesTheTerrain relies on when it indexes the centre vertex.
Entity& AddTerrain(World& world, glm::vec3 at, float size)
{
    Entity& e = *world.CreateEntity("Terrain");
    e.position = at;
    e.terrain.emplace();
    e.terrain->size = size;
    e.terrain->resolution = 16;
    e.terrain->height = 2.0f;
    return e;
}

Entity& AddGrass(World& world, glm::vec3 at, float side, float density)
{
    Entity& e = *world.CreateEntity("Grass");
    e.position = at;
    e.grass.emplace();
    e.grass->width = side;
    e.grass->depth = side;
    e.grass->density = density;
    return e;
}

// A river width of 3 means a half width of 1.5, which GrassGrowsOnTheGroundAndNotInWater uses as
// its clearance from the river's centre line.
Entity& AddWater(World& world, int kind, glm::vec3 at, std::vector<glm::vec3> points)
{
    Entity& e = *world.CreateEntity("Water");
    e.position = at;
    e.water.emplace();
    e.water->kind = kind;
    e.water->points = std::move(points);
    e.water->riverWidth = 3.0f;
    e.water->oceanSize = 60.0f;
    return e;
}

// An 8 by 8 square centred on the water entity's position, given as four corners in XZ.
const std::vector<glm::vec3> kSquareLake = {{-4, 0, -4}, {4, 0, -4}, {4, 0, 4}, {-4, 0, 4}};

// Terrains 0 and 1, grass 2 and 3, a lake 4, a river 5, an ocean 6 and an
// invisible lake 7.
World MakeMixedWorld()
{
    // The entity order fixes the indices that the rebuild cases refer to. Entity 7 is a copy of
    // lake 4 placed at terrain 1.
    World world;
    world.ReserveEntities(16);
    AddTerrain(world, {0, 0, 0}, 60);
    AddTerrain(world, {100, 0, 0}, 30);
    AddGrass(world, {0, 0, 0}, 24, 4);
    AddGrass(world, {100, 0, 0}, 10, 4);
    AddWater(world, kWaterLake, {5, 0, 5}, kSquareLake);
    AddWater(world, kWaterRiver, {-10, 0.5f, 0}, {{0, 0, -20}, {0, 0, 0}, {3, 0, 20}});
    AddWater(world, kWaterOcean, {0, -2, 0}, {});
    AddWater(world, kWaterLake, {100, 0, 5}, kSquareLake).visible = false;
    return world;
}

// Terrains are tracked by mesh pointer, because a changed terrain gets a new mesh. Water and grass
// are tracked by signature, because their objects are rebuilt in place, and objects checks that
// they stay at the same address.
struct Snapshot
{
    std::vector<const Mesh*> terrain;
    std::vector<uint64_t> water;
    std::vector<uint64_t> grass;
    std::vector<const void*> objects;  // water surfaces and grass fields, kept in place
};

Snapshot Take(const World& world)
{
    Snapshot s;
    for (const Entity& e : world.entities) {
        s.terrain.push_back(e.terrainMesh.get());
        s.water.push_back(e.waterSignature);
        s.grass.push_back(e.grassSignature);
        // Takes the water surface if there is one, otherwise the grass field; an entity with
        // neither records a null pointer.
        s.objects.push_back(e.waterSurface ? static_cast<const void*>(e.waterSurface.get())
                                           : static_cast<const void*>(e.grassField.get()));
    }
    return s;
}

TEST_F(WorldRuntimeGl, FirstCallBuildsEverythingSecondBuildsNothing)
{
    World world = MakeMixedWorld();
    // Two grass fields are built on the first call. The hidden lake still gets a surface, but only
    // the visible lake and the river become water areas; the ocean never does.
    EXPECT_EQ(Update(world), 2);
    for (const Entity& e : world.entities) {
        EXPECT_EQ(e.terrain.has_value(), e.terrainMesh != nullptr) << e.id;
        EXPECT_EQ(e.water.has_value(), e.waterSurface != nullptr) << e.id;
        EXPECT_EQ(e.grass.has_value(), e.grassField != nullptr) << e.id;
        if (e.terrain) {
            EXPECT_NE(e.terrainSignature, 0u);
        }
    }
    EXPECT_EQ(world.waterAreas.size(), 2u);  // the visible lake and river
    EXPECT_GT(world.entities[4].waterSurface->indexCount, 0u);
    EXPECT_GT(world.entities[7].waterSurface->indexCount, 0u);  // built while hidden

    const Snapshot before = Take(world);
    // With nothing changed, a second update builds no grass and keeps every mesh pointer,
    // signature and object address.
    EXPECT_EQ(Update(world), 0);
    const Snapshot after = Take(world);
    EXPECT_EQ(before.terrain, after.terrain);
    EXPECT_EQ(before.water, after.water);
    EXPECT_EQ(before.grass, after.grass);
    EXPECT_EQ(before.objects, after.objects);
}

struct RebuildCase
{
    const char* name;
    std::function<void(World&, int& quality)> change;
    std::set<size_t> terrains;  // entity indices whose terrain mesh is replaced
    std::set<size_t> waters;    // entity indices whose surface is rebuilt
    std::set<size_t> grass;     // entity indices whose field is rebuilt
};

// The table records which runtime objects depend on what. Any terrain change regrows all grass,
// since blades sit on terrain heights. Moving or reshaping a visible lake or river recarves both
// terrains. The ocean and a lake's oceanSize change only their own surface plus the grass. Changes
// to looks (colour, waves, blade height) rebuild nothing.
TEST_F(WorldRuntimeGl, EachChangeRebuildsExactlyWhatDependsOnIt)
{
    const std::set<size_t> allTerrains = {0, 1};
    const std::set<size_t> allGrass = {2, 3};
    const RebuildCase cases[] = {
        {"terrain size", [](World& w, int&) { w.EditEntityAt(1).terrain->size = 32; }, {1}, {}, allGrass},
        {"terrain colour", [](World& w, int&) { w.EditEntityAt(0).terrain->lowColor.r = 0.5f; }, {0}, {}, allGrass},
        {"terrain moved", [](World& w, int&) { w.EditEntityAt(1).position.x = 101; }, {1}, {}, allGrass},
        {"terrain hidden", [](World& w, int&) { w.EditEntityAt(0).visible = false; }, {}, {}, allGrass},
        {"lake moved", [](World& w, int&) { w.EditEntityAt(4).position.z = 6; }, allTerrains, {4}, allGrass},
        {"river point", [](World& w, int&) { w.EditEntityAt(5).water->points[1].x = 1; }, allTerrains, {5}, allGrass},
        {"river width", [](World& w, int&) { w.EditEntityAt(5).water->riverWidth = 4; }, allTerrains, {5}, allGrass},
        {"ocean size", [](World& w, int&) { w.EditEntityAt(6).water->oceanSize = 80; }, {}, {6}, allGrass},
        {"lake ocean size", [](World& w, int&) { w.EditEntityAt(4).water->oceanSize = 80; }, {}, {4}, allGrass},
        {"hidden lake moved", [](World& w, int&) { w.EditEntityAt(7).position.x = 90; }, {}, {7}, {}},
        {"lake hidden", [](World& w, int&) { w.EditEntityAt(4).visible = false; }, allTerrains, {}, allGrass},
        {"lake shown", [](World& w, int&) { w.EditEntityAt(7).visible = true; }, allTerrains, {}, allGrass},
        {"water look", [](World& w, int&) { w.EditEntityAt(4).water->shallowColor = {1, 0, 0}; }, {}, {}, {}},
        {"waves", [](World& w, int&) { w.EditEntityAt(6).water->waveHeight = 1; }, {}, {}, {}},
        {"grass density", [](World& w, int&) { w.EditEntityAt(3).grass->density = 6; }, {}, {}, {3}},
        {"grass seed", [](World& w, int&) { w.EditEntityAt(2).grass->seed = 9; }, {}, {}, {2}},
        {"grass moved", [](World& w, int&) { w.EditEntityAt(2).position.y = 1; }, {}, {}, {2}},
        {"blade height", [](World& w, int&) { w.EditEntityAt(2).grass->bladeHeight = 2; }, {}, {}, {}},
        {"grass hidden", [](World& w, int&) { w.EditEntityAt(3).visible = false; }, {}, {}, {}},
        {"quality", [](World&, int& q) { q = 2; }, {}, {}, allGrass},
    };
    // Each case starts from a fresh, fully built world, so the only difference between the before
    // and after snapshots is the one change under test.
    for (const RebuildCase& c : cases) {
        World world = MakeMixedWorld();
        Update(world);
        const Snapshot before = Take(world);
        int quality = 1;
        c.change(world, quality);
        const int grassBuilt = Update(world, quality);
        const Snapshot after = Take(world);
        // Whatever the change, water surfaces and grass fields stay at the same addresses.
        EXPECT_EQ(before.objects, after.objects) << c.name;
        for (size_t i = 0; i < world.entities.size(); ++i) {
            // An entity counts as rebuilt exactly when it appears in the case's set: a new mesh
            // pointer for terrain, a new signature for water and grass.
            EXPECT_EQ(before.terrain[i] != after.terrain[i], c.terrains.count(i) == 1) << c.name << " terrain " << i;
            EXPECT_EQ(before.water[i] != after.water[i], c.waters.count(i) == 1) << c.name << " water " << i;
            EXPECT_EQ(before.grass[i] != after.grass[i], c.grass.count(i) == 1) << c.name << " grass " << i;
        }
        // The number of "Grass built" lines must equal the size of the expected grass set, so a
        // field rebuilt twice or rebuilt without its signature changing also fails.
        EXPECT_EQ(grassBuilt, static_cast<int>(c.grass.size())) << c.name;
    }
}

TEST_F(WorldRuntimeGl, HidingALakeUncarvesTheTerrain)
{
    World world;
    world.ReserveEntities(4);
    AddTerrain(world, {0, 0, 0}, 32);
    Entity& lake = AddWater(world, kWaterLake, {0, 0.5f, 0}, {{-6, 0, -6}, {6, 0, -6}, {6, 0, 6}, {-6, 0, 6}});
    (void)lake;
    Update(world);
    const TerrainComponent& terrain = *world.entities[0].terrain;
    // natural is the uncarved height from the terrain's own height function; TerrainHeightAt on
    // the world is expected to include the carving.
    const float natural = terrain.HeightAt(0.0f, 0.0f);
    ASSERT_EQ(world.waterAreas.size(), 1u);
    EXPECT_LT(world.TerrainHeightAt(0.0f, 0.0f).height, natural - 0.5f);

    // The vertex at the centre of the 16 x 16 grid lies in the lake bed.
    const std::shared_ptr<Mesh> carved = world.entities[0].terrainMesh;
    const WaterSurface* surface = world.entities[1].waterSurface.get();
    // Row 8, column 8 in rows of 17 vertices gives 8 × 17 + 8 = 144, the vertex at the terrain
    // centre (0, 0).
    const size_t centre = 8 * 17 + 8;
    EXPECT_LT(ReadVertices(*carved)[centre].position.y, natural - 0.5f);

    // Hiding the lake removes its water area but keeps the same surface object. The terrain gets a
    // new mesh whose centre vertex is back at exactly the natural height.
    world.EditEntityAt(1).visible = false;
    Update(world);
    EXPECT_TRUE(world.waterAreas.empty());
    EXPECT_EQ(world.entities[1].waterSurface.get(), surface);
    ASSERT_NE(world.entities[0].terrainMesh, carved);
    EXPECT_FLOAT_EQ(ReadVertices(*world.entities[0].terrainMesh)[centre].position.y, natural);
    EXPECT_FLOAT_EQ(world.TerrainHeightAt(0.0f, 0.0f).height, natural);
}

TEST_F(WorldRuntimeGl, GrassGrowsOnTheGroundAndNotInWater)
{
    World world;
    world.ReserveEntities(4);
    AddTerrain(world, {0, 0, 0}, 40);
    AddGrass(world, {0, 0, 0}, 30, 10);
    AddWater(world, kWaterLake, {6, 0, 6}, kSquareLake);
    AddWater(world, kWaterRiver, {-8, 0, 0}, {{0, 0, -15}, {0, 0, 15}});
    Update(world);

    const GrassField& field = *world.entities[1].grassField;
    const std::vector<GrassInstance> blades = ReadBlades(field);
    ASSERT_GT(blades.size(), 1000u);
    // Blades are width × depth × density, so the full square would hold 30 × 30 × 10 = 9000; the
    // lake and the river remove some.
    EXPECT_LT(blades.size(), 9000u);  // 30 x 30 at 10, less the water
    const WaterArea& lakeArea = world.waterAreas[0];
    for (const GrassInstance& b : blades) {
        const float x = b.posRot.x;
        const float z = b.posRot.z;
        // Each blade is checked against the lake polygon, against the river's clearance and for a
        // height that matches the world ground to the bit.
        ASSERT_FALSE(PointInPolygonXZ(lakeArea.points, x, z)) << x << " " << z;
        // The river runs along x = -8, so each blade must be at least 1.8 away in x: the 1.5 half
        // width plus a 0.3 margin.
        ASSERT_GE(std::fabs(x + 8.0f), 1.5f + 0.3f) << x;  // river half width plus the margin
        ASSERT_FLOAT_EQ(b.posRot.y, world.TerrainHeightAt(x, z).height);
    }
}

// Two overlapping terrains, a lake and a river under a grass field, with
// `boxes` plain objects before, between and after them.
World MakeGroundAmongBoxes(int boxes)
{
    World world;
    // Room for every box plus the seven ground and water entities.
    world.ReserveEntities(static_cast<std::size_t>(boxes) + 8);
    const auto addBoxes = [&world](int count) {
        for (int i = 0; i < count; ++i) {
            Entity& box = *world.CreateEntity("Box");
            // Boxes lie in rows of 100 at height 1. With 20000 boxes the three groups hold 10000,
            // 5000 and 5000.
            box.position = {static_cast<float>(i % 100), 1.0f, static_cast<float>(i / 100)};
            box.mesh.emplace();
        }
    };
    addBoxes(boxes / 2);
    AddTerrain(world, {0, 0, 0}, 40);
    addBoxes(boxes / 4);
    AddTerrain(world, {12, 0.5f, 6}, 20);
    AddWater(world, kWaterLake, {6, 0, 6}, kSquareLake);
    AddWater(world, kWaterRiver, {-8, 0.2f, 0}, {{0, 0, -15}, {0, 0, 15}});
    addBoxes(boxes - boxes / 2 - boxes / 4);
    AddGrass(world, {0, 0, 0}, 36, 6);
    return world;
}

// Inserting thousands of unrelated entities around the ground entities, which also shifts their
// indices, must not change a single byte of the grass instances or the terrain vertices.
TEST_F(WorldRuntimeGl, GroundUnderGrassAndTerrainIsTheSameBesideTwentyThousandObjects)
{
    World plain = MakeGroundAmongBoxes(0);
    World crowded = MakeGroundAmongBoxes(20000);
    Update(plain);
    Update(crowded);
    // Returns the first entity with grass or terrain, as asked. If there is none it falls back to
    // entity 0, which the later reads do not check.
    const auto find = [](World& world, bool grass) -> Entity& {
        for (Entity& e : world.EditEntities())
            if (grass ? e.grass.has_value() : e.terrain.has_value()) return e;
        return world.EditEntityAt(0);
    };
    const std::vector<GrassInstance> blades = ReadBlades(*find(plain, true).grassField);
    const std::vector<GrassInstance> crowdedBlades = ReadBlades(*find(crowded, true).grassField);
    ASSERT_GT(blades.size(), 1000u);
    ASSERT_EQ(crowdedBlades.size(), blades.size());
    EXPECT_EQ(std::memcmp(blades.data(), crowdedBlades.data(), blades.size() * sizeof(GrassInstance)), 0);
    // Every blade stands on the highest ground the whole level gives there,
    // to the bit, or at the field's own height off the terrains.
    constexpr std::size_t kSampleStep = 7;
    for (World* world : {&plain, &crowded}) {
        const std::vector<GrassInstance>& shown = world == &plain ? blades : crowdedBlades;
        for (std::size_t i = 0; i < shown.size(); i += kSampleStep) {
            const GrassInstance& b = shown[i];
            const HeightQuery ground = world->TerrainHeightAt(b.posRot.x, b.posRot.z);
            // Where no terrain is found, the blade must stand at 0, the y of the grass entity.
            ASSERT_EQ(b.posRot.y, ground.found ? ground.height : 0.0f) << b.posRot.x << " " << b.posRot.z;
        }
    }
    const std::vector<MeshVertex> vertices = ReadVertices(*find(plain, false).terrainMesh);
    const std::vector<MeshVertex> crowdedVertices = ReadVertices(*find(crowded, false).terrainMesh);
    ASSERT_EQ(crowdedVertices.size(), vertices.size());
    EXPECT_EQ(std::memcmp(vertices.data(), crowdedVertices.data(), vertices.size() * sizeof(MeshVertex)), 0);
}

TEST_F(WorldRuntimeGl, GrassOffTheTerrainStandsAtItsEntityHeight)
{
    World world;
    // With no terrain in the world, every blade takes the entity's own y of 2.5.
    AddGrass(world, {0, 2.5f, 0}, 6, 5);
    Update(world);
    for (const GrassInstance& b : ReadBlades(*world.entities[0].grassField)) ASSERT_EQ(b.posRot.y, 2.5f);
}

TEST_F(WorldRuntimeGl, QualityChangesTheGrassDensity)
{
    World world;
    AddGrass(world, {0, 0, 0}, 20, 20);
    const struct
    {
        int quality;
        uint32_t blades;
    } steps[] = {{1, 8000}, {0, 3600}, {2, 12800}, {5, 12800}, {1, 8000}};
    const GrassField* field = nullptr;
    for (const auto& step : steps) {
        // Each quality change rebuilds the one field, and the field keeps its address.
        EXPECT_EQ(Update(world, step.quality), 1) << step.quality;
        if (field == nullptr) field = world.entities[0].grassField.get();
        EXPECT_EQ(world.entities[0].grassField.get(), field);  // rebuilt in place
        EXPECT_EQ(field->totalBlades, step.blades) << step.quality;
    }
}

TEST_F(WorldRuntimeGl, UnusableGrassAreasBuildNoBlades)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The three values are width, depth and density: zero width, negative depth, NaN width, NaN
    // density, and negative density.
    for (const glm::vec3 wdd : {glm::vec3(0, 10, 20), glm::vec3(10, -1, 20), glm::vec3(nan, 10, 20),
                                glm::vec3(10, 10, nan), glm::vec3(10, 10, -4)}) {
        World world;
        Entity& e = AddGrass(world, {0, 0, 0}, 10, 20);
        e.grass->width = wdd.x;
        e.grass->depth = wdd.y;
        e.grass->density = wdd.z;
        Update(world);
        // A grass field object exists even when it holds no blades.
        ASSERT_NE(world.entities[0].grassField, nullptr);
        // A negative density is raised to the 0.5 floor; the others give nothing.
        const uint32_t expected = wdd.z < 0 ? 50u : 0u;
        EXPECT_EQ(world.entities[0].grassField->totalBlades, expected) << wdd.x << " " << wdd.y << " " << wdd.z;
    }
}

TEST_F(WorldRuntimeGl, TerrainGridsAreClampedAndUnusableSizesEmpty)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const struct
    {
        float size;
        int resolution;
        uint32_t indices;
    } cases[] = {{20, 16, 6 * 16 * 16}, {20, 2, 6 * 8 * 8},   {20, -5, 6 * 8 * 8}, {20, 600, 6 * 512 * 512},
                 {0, 16, 0},            {-10, 16, 0},         {nan, 16, 0},        {inf, 16, 0}};
    for (const auto& c : cases) {
        World world;
        Entity& e = AddTerrain(world, {0, 0, 0}, c.size);
        e.terrain->resolution = c.resolution;
        Update(world);
        ASSERT_NE(world.entities[0].terrainMesh, nullptr);
        EXPECT_EQ(world.entities[0].terrainMesh->IndexCount(), c.indices) << c.size << " " << c.resolution;
    }
}

TEST_F(WorldRuntimeGl, ComponentsAddedAndRemoved)
{
    World world = MakeMixedWorld();
    Update(world);
    // This reference is held across later updates, and the checks read the entity through it.
    Entity& terrain = world.EditEntityAt(1);
    terrain.terrain.reset();
    world.EditEntityAt(2).grass.reset();
    world.EditEntityAt(6).water.reset();
    Update(world);
    // Removing a component drops its runtime object and resets its signature to 0.
    EXPECT_EQ(terrain.terrainMesh, nullptr);
    EXPECT_EQ(terrain.terrainSignature, 0u);
    EXPECT_EQ(world.entities[2].grassField, nullptr);
    EXPECT_EQ(world.entities[2].grassSignature, 0u);
    EXPECT_EQ(world.entities[6].waterSurface, nullptr);
    EXPECT_EQ(world.entities[6].waterSignature, 0u);

    // Putting the terrain component back makes the next update build a new mesh and a nonzero
    // signature.
    terrain.terrain.emplace();
    terrain.terrain->resolution = 16;
    Update(world);
    EXPECT_NE(terrain.terrainMesh, nullptr);
    EXPECT_NE(terrain.terrainSignature, 0u);
}

TEST_F(WorldRuntimeGl, TwoPointLakeHasASurfaceButNoArea)
{
    World world;
    world.ReserveEntities(4);
    AddTerrain(world, {0, 0, 0}, 30);
    Update(world);
    const Mesh* before = world.entities[0].terrainMesh.get();
    // Two points cannot enclose a lake, so the next update makes a surface with no triangles and
    // adds no water area.
    AddWater(world, kWaterLake, {0, 0, 0}, {{-3, 0, 0}, {3, 0, 0}});
    Update(world);
    EXPECT_TRUE(world.waterAreas.empty());
    ASSERT_NE(world.entities[1].waterSurface, nullptr);
    EXPECT_EQ(world.entities[1].waterSurface->indexCount, 0u);
    EXPECT_NE(world.entities[0].terrainMesh.get(), before);  // it counts in the water signature
}

TEST_F(WorldRuntimeGl, PrimitiveMeshTable)
{
    // Before CreatePrimitiveMeshes runs, the table returns null.
    EXPECT_EQ(GetPrimitiveMesh(0, 0), nullptr);
    CreatePrimitiveMeshes();
    const Mesh* cube = GetPrimitiveMesh(0, 0);
    ASSERT_NE(cube, nullptr);
    CreatePrimitiveMeshes();  // a second call keeps the table
    EXPECT_EQ(GetPrimitiveMesh(0, 0), cube);

    struct Case
    {
        int shape, variant;
        uint32_t indices;
    };
    // The cube, shape 5, shape 7 and shape -1 with variant 3 all have 36 indices; the other shapes
    // each have their own count.
    const Case cases[] = {{0, 0, 36}, {1, 0, 3024}, {2, 0, 336}, {3, 0, 6}, {4, 0, 270}, {5, 0, 36}, {7, 0, 36}, {-1, 3, 36}};
    for (const Case& c : cases) EXPECT_EQ(GetPrimitiveMesh(c.shape, c.variant)->IndexCount(), c.indices) << c.shape;
    // Shape 5 returns the cube mesh itself, not just a mesh of the same size.
    EXPECT_EQ(GetPrimitiveMesh(5, 0), cube);
    // Rock variants are clamped to the range 0 to 7: 9 gives the same mesh as 7, and -3 the same
    // as 0.
    EXPECT_EQ(GetPrimitiveMesh(4, 9), GetPrimitiveMesh(4, 7));
    EXPECT_EQ(GetPrimitiveMesh(4, -3), GetPrimitiveMesh(4, 0));
    std::set<const Mesh*> rocks;
    // Each of the eight rock variants is its own mesh, and none of them is the cube.
    for (int v = 0; v < 8; ++v) rocks.insert(GetPrimitiveMesh(4, v));
    EXPECT_EQ(rocks.size(), 8u);
    EXPECT_EQ(rocks.count(cube), 0u);

    // After destroy, lookups return null again, and a second destroy leaves the table still empty.
    DestroyPrimitiveMeshes();
    EXPECT_EQ(GetPrimitiveMesh(0, 0), nullptr);
    DestroyPrimitiveMeshes();
    EXPECT_EQ(GetPrimitiveMesh(0, 0), nullptr);
}

} // namespace
} // namespace qel
