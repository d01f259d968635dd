// Rays, picking, ground hits, placement, Duplicate and Focus on a World
// without GL.
#include "editor/ViewportPicking.h"

#include "render/Camera.h"
#include "world/World.h"

#include <gtest/gtest.h>

#include <glm/geometric.hpp>

#include <cmath>

namespace qel {
namespace {

// This is the shared tolerance for distances in these tests.
constexpr float kEps = 1e-4f;

// Each case is a ray against the box -1..1. From z = 5 it meets the face z = 1 at 4. From inside,
// the exit at z = -1 gives 1.5. A ray lying in the face plane y = 1 still counts as a hit. The
// diagonal from (3, 3, 0) meets the corner (1, 1, 0) at sqrt(8).
TEST(RayHitsBox, SlabCases)
{
    const glm::vec3 lo(-1.0f), hi(1.0f);
    const struct
    {
        const char* name;
        glm::vec3 origin, direction;
        std::optional<float> distance;
    } cases[] = {
        {"from outside", {0, 0, 5}, {0, 0, -1}, 4.0f},
        {"from inside exits", {0, 0, 0.5f}, {0, 0, -1}, 1.5f},
        {"behind", {0, 0, 5}, {0, 0, 1}, std::nullopt},
        {"parallel outside", {0, 2, 5}, {0, 0, -1}, std::nullopt},
        {"parallel inside the slab", {0, 1, 5}, {0, 0, -1}, 4.0f},
        {"diagonal", {3, 3, 0}, glm::normalize(glm::vec3(-1, -1, 0)), std::sqrt(8.0f)},
        {"diagonal miss", {3, 0, 0}, glm::normalize(glm::vec3(-1, 3, 0)), std::nullopt},
    };
    for (const auto& c : cases) {
        const std::optional<float> d = RayHitsBox(c.origin, c.direction, lo, hi);
        ASSERT_EQ(d.has_value(), c.distance.has_value()) << c.name;
        if (d) {
            EXPECT_NEAR(*d, *c.distance, kEps) << c.name;
        }
    }
}

// The camera stands at z = 10 with yaw -90, so it looks along -Z with no pitch.
Camera FrontCamera()
{
    Camera c;
    c.position = {0.0f, 0.0f, 10.0f};
    c.yaw = -90.0f;
    c.pitch = 0.0f;
    return c;
}

// The rect starts at (200, 100) and is 800 × 400, so its centre is (600, 300).
const ViewportRect kImage{{200.0f, 100.0f}, {800.0f, 400.0f}};

glm::vec2 Centre(const ViewportRect& r)
{
    return r.pos + r.size * 0.5f;
}

TEST(ViewportRay, CentreLooksAlongTheCameraAndProjectsBack)
{
    const Camera camera = FrontCamera();
    const std::optional<Ray> ray = ViewportRay(camera, kImage, Centre(kImage));
    ASSERT_TRUE(ray);
    EXPECT_NEAR(glm::distance(ray->direction, camera.Forward()), 0.0f, kEps);
    // The ray starts on the near plane, not at the camera position.
    EXPECT_NEAR(ray->origin.z, 10.0f - camera.nearPlane, 1e-3f);
    // A point off centre projects back to the pixel its ray came from.
    const glm::vec2 pixel(350.0f, 420.0f);
    const std::optional<Ray> side = ViewportRay(camera, kImage, pixel);
    ASSERT_TRUE(side);
    const std::optional<glm::vec2> back = ProjectToViewport(camera, kImage, side->origin + side->direction * 20.0f);
    ASSERT_TRUE(back);
    EXPECT_NEAR(glm::distance(*back, pixel), 0.0f, 1e-2f);
}

// Both rects have a side too small for a ray, and both give none.
TEST(ViewportRay, TinyImageGivesNoRay)
{
    EXPECT_FALSE(ViewportRay(FrontCamera(), {{0, 0}, {1, 1}}, {0, 0}));
    EXPECT_FALSE(ViewportRay(FrontCamera(), {{0, 0}, {500, 1.5f}}, {0, 0}));
}

// z = 12 is behind a camera at z = 10 looking along -Z, and z = 8 is in front.
TEST(ViewportRay, PointsBehindTheCameraAreNotProjected)
{
    EXPECT_FALSE(ProjectToViewport(FrontCamera(), kImage, {0, 0, 12}));
    EXPECT_TRUE(ProjectToViewport(FrontCamera(), kImage, {0, 0, 8}));
}

// With height 0 the terrain is flat, so its ground is exactly the entity's y across its 40 m size.
World FlatTerrainWorld(float y)
{
    World world;
    Entity* t = world.CreateEntity("Terrain");
    t->position = {0.0f, y, 0.0f};
    t->terrain = TerrainComponent();
    t->terrain->height = 0.0f;
    t->terrain->size = 40.0f;
    return world;
}

// Without a terrain the ground is the plane y = 0, met exactly at (3, 0, 0). A level ray at y = 1
// never reaches it, so it gives none.
TEST(RaycastTerrain, GroundIsTerrainOrThePlaneYZero)
{
    const Ray down{{3.0f, 10.0f, 0.0f}, {0.0f, -1.0f, 0.0f}};
    const std::optional<glm::vec3> plane = RaycastTerrain(World(), down);
    ASSERT_TRUE(plane);
    EXPECT_EQ(*plane, glm::vec3(3.0f, 0.0f, 0.0f));
    const std::optional<glm::vec3> raised = RaycastTerrain(FlatTerrainWorld(2.0f), down);
    ASSERT_TRUE(raised);
    EXPECT_EQ(raised->y, 2.0f);
    EXPECT_FALSE(RaycastTerrain(World(), {{0, 1, 0}, {0, 0, -1}}));
}

// The ground point is the first quarter-metre sample, from half a metre
// on, at or under the ground, lifted onto it: a ray from under the ground
// meets it there at once.
TEST(RaycastTerrain, FromUnderTheGroundMeetsItHalfAMetreOn)
{
    const Ray level{{0.0f, -1.0f, 0.0f}, {0.0f, 0.0f, -1.0f}};
    const Ray up{{0.0f, -1.0f, 0.0f}, glm::normalize(glm::vec3(0.0f, 1.0f, -1.0f))};
    const struct
    {
        const char* name;
        World world;
        Ray ray;
        glm::vec3 point;
    } cases[] = {
        {"under the plane", World(), level, {0.0f, 0.0f, -0.5f}},
        {"under a terrain", FlatTerrainWorld(0.0f), level, {0.0f, 0.0f, -0.5f}},
        {"looking up from under a terrain", FlatTerrainWorld(0.0f), up, up.origin + 0.5f * up.direction},
    };
    // In all three cases the ground point is half a metre along the ray with y set to 0. For the
    // upward ray that is origin + 0.5 * direction.
    for (const auto& c : cases) {
        const std::optional<glm::vec3> hit = RaycastTerrain(c.world, c.ray);
        ASSERT_TRUE(hit) << c.name;
        EXPECT_NEAR(hit->x, c.point.x, kEps) << c.name;
        EXPECT_EQ(hit->y, 0.0f) << c.name;
        EXPECT_NEAR(hit->z, c.point.z, kEps) << c.name;
    }
}

// Looking down 20° from 5 m up, the ground is met about 5 / tan 20° ≈ 13.7 m ahead, so z ≈ -3.7.
// The 0.3 tolerance allows for stepping along the ray.
TEST(PlacementPoint, LandsOnGroundOrEightMetresAhead)
{
    World world;
    Camera looking = FrontCamera();
    looking.position = {0.0f, 5.0f, 10.0f};
    looking.pitch = -20.0f;
    const glm::vec3 ground = PlacementPoint(world, looking, kImage, Centre(kImage));
    EXPECT_EQ(ground.y, 0.0f);
    EXPECT_NEAR(ground.z, 10.0f - 5.0f / std::tan(glm::radians(20.0f)), 0.3f);

    Camera up = looking;
    up.pitch = 10.0f;
    // Pitched up 10°, the ray never meets the ground, so the point falls back to 8 m along the
    // view.
    const glm::vec3 ahead = PlacementPoint(world, up, kImage, Centre(kImage));
    const glm::vec3 expected = up.position + 8.0f * up.Forward();
    EXPECT_NEAR(glm::distance(ahead, expected), 0.0f, kEps);

    // No ray from a 1 x 1 image: 8 m ahead, lifted onto the ground.
    Camera low = looking;
    low.position.y = 1.0f;
    // From 1 m up at -20°, the point 8 m ahead is at y ≈ 1 - 8 sin 20° ≈ -1.74. That is below the
    // ground, so it is lifted to 0.
    const glm::vec3 lifted = PlacementPoint(world, low, {{0, 0}, {1, 1}}, {0, 0});
    EXPECT_EQ(lifted.y, 0.0f);
    EXPECT_NEAR(lifted.z, low.position.z + 8.0f * low.Forward().z, kEps);
}

Entity* Add(World& world, const char* name, const glm::vec3& position)
{
    Entity* e = world.CreateEntity(name);
    e->position = position;
    return e;
}

const Ray kTowardsMinusZ{{0.0f, 0.0f, 10.0f}, {0.0f, 0.0f, -1.0f}};

// A visible entity of each kind must be hit by one slightly downward ray through its spot. The
// same entity hidden must give 0, meaning nothing picked.
TEST(PickEntity, EachKindIsHit)
{
    const struct
    {
        const char* name;
        void (*make)(Entity&);
    } cases[] = {
        {"cube", [](Entity& e) { e.mesh = MeshComponent(); }},
        {"point light", [](Entity& e) { e.light = LightComponent(); }},
        {"player start", [](Entity& e) { e.playerStart = true; }},
        {"empty", [](Entity&) {}},
        {"lake", [](Entity& e) {
             e.water = WaterComponent();
             e.water->points = {{-3, 0, -3}, {3, 0, -3}, {0, 0, 3}};
         }},
        {"grass", [](Entity& e) { e.grass = GrassComponent(); }},
        {"terrain", [](Entity& e) {
             e.terrain = TerrainComponent();
             e.terrain->height = 0.0f;
             e.position.y = -0.5f;
         }},
    };
    for (const auto& c : cases) {
        World world;
        Entity* e = Add(world, c.name, {0, 0, 0});
        c.make(*e);
        // The ray dips 0.05 per metre from y = 0.5, so it reaches y = 0 about 10 m on, near the
        // origin. That crosses flat kinds like lake and grass as well as solid ones.
        const Ray ray = {{0.0f, 0.5f, 10.0f}, glm::normalize(glm::vec3(0.0f, -0.05f, -1.0f))};
        EXPECT_EQ(PickEntity(world, ray), e->id) << c.name;
        e->visible = false;
        EXPECT_EQ(PickEntity(world, ray), 0u) << c.name << " hidden";
    }
}

// A terrain is met at its first 0.4 m sample under it, from the camera
// on: from under the ground it wins at once, and a cube standing in the
// ground wins while its face comes before that sample.
TEST(PickEntity, TerrainIsMetAtItsFirstSampleUnderIt)
{
    const Ray level{{0.0f, -1.0f, 10.0f}, {0.0f, 0.0f, -1.0f}};
    const Ray down{{0.0f, 1.0f, 0.0f}, glm::normalize(glm::vec3(0.0f, -0.1f, -1.0f))};
    const struct
    {
        const char* name;
        Ray ray;
        glm::vec3 cube;  // a unit cube's centre
        bool cubeWins;
    } cases[] = {
        {"from under the ground", level, {0.0f, -1.0f, 0.0f}, false},
        // The ray goes under at 10.05 m; the cube's face is 10.19 m away,
        // the first sample under the ground 10.4 m.
        {"a cube before the sample under the ground", down, {0.0f, 0.0f, -10.65f}, true},
        {"a cube past it", down, {0.0f, 0.0f, -11.0f}, false},
    };
    for (const auto& c : cases) {
        // Each case runs in both list orders, so the order cannot decide the winner.
        for (const bool cubeFirst : {false, true}) {
            World world;
            const auto addCube = [&] { Add(world, "Cube", c.cube)->mesh = MeshComponent(); };
            if (cubeFirst) addCube();
            Entity* terrain = Add(world, "Terrain", {0.0f, 0.0f, 0.0f});
            terrain->terrain = TerrainComponent();
            terrain->terrain->height = 0.0f;
            terrain->terrain->size = 40.0f;
            if (!cubeFirst) addCube();
            // The ids are read by list position after both entities are added.
            const std::uint32_t cubeId = world.entities[cubeFirst ? 0 : 1].id;
            const std::uint32_t terrainId = world.entities[cubeFirst ? 1 : 0].id;
            EXPECT_EQ(PickEntity(world, c.ray), c.cubeWins ? cubeId : terrainId)
                << c.name << (cubeFirst ? ", cube first" : ", terrain first");
        }
    }
}

TEST(PickEntity, LightBeforeACubeWinsOnlyHalfAMetreNearer)
{
    const struct
    {
        float lightZ;
        bool lightFirst;
        bool lightWins;
    } cases[] = {
        // The cube is met at 9.5; the light's sphere at 10 - z - 0.8.
        {0.5f, false, true},    // 8.7 < 9.5 - 0.5
        {0.1f, false, false},   // 9.1 is not half a metre nearer
        {0.1f, true, true},     // listed first: taken at 9.1, and the cube is not nearer
        {-0.5f, true, false},   // listed first but farther than the cube
    };
    for (const auto& c : cases) {
        World world;
        const auto addLight = [&] { return Add(world, "Lamp", {0, 0, c.lightZ})->id; };
        // The id stays 0 until the light is added, before or after the cube as the case asks.
        std::uint32_t light = c.lightFirst ? addLight() : 0;
        Add(world, "Cube", {0, 0, 0})->mesh = MeshComponent();
        if (!c.lightFirst) light = addLight();
        // The light component is attached through an id lookup once both entities exist.
        world.EditEntity(light)->light = LightComponent();
        EXPECT_EQ(PickEntity(world, kTowardsMinusZ) == light, c.lightWins) << c.lightZ << " first " << c.lightFirst;
    }
}

TEST(PickEntity, RayInsideAMeshHitsAtTheExit)
{
    World world;
    Entity* cube = Add(world, "Cube", {0, 0, 0});
    cube->mesh = MeshComponent();
    cube->scale = glm::vec3(4.0f);
    const std::uint32_t cubeId = cube->id;
    Entity* behind = Add(world, "Far", {0, 0, -6});
    behind->mesh = MeshComponent();
    // From the centre the big cube is left at 2 m, before the far one at 5.5 m.
    EXPECT_EQ(PickEntity(world, {{0, 0, 0}, {0, 0, -1}}), cubeId);
}

// Terrain must win whether the water is listed before or after it.
TEST(PickEntity, TerrainUnderWaterWinsInEitherOrder)
{
    for (bool waterFirst : {true, false}) {
        World world;
        const auto addWater = [&] {
            Entity* w = Add(world, "Lake", {0, 1, 0});
            w->water = WaterComponent();
            w->water->points = {{-8, 0, -8}, {8, 0, -8}, {8, 0, 8}, {-8, 0, 8}};
        };
        if (waterFirst) addWater();
        Entity* t = Add(world, "Terrain", {0, 0, 0});
        t->terrain = TerrainComponent();
        t->terrain->height = 0.0f;
        const std::uint32_t terrainId = t->id;
        if (!waterFirst) addWater();
        // Straight down beside the lake's marker sphere: water at 8.7 (+1.5), ground at 10.
        EXPECT_EQ(PickEntity(world, {{3, 10, 0}, {0, -1, 0}}), terrainId) << "water first " << waterFirst;
    }
}

// The lake is pushed straight into world.waterAreas, with level 0.2 and bounds ±11. The platform's
// top is at -0.5 + 0.2 = -0.3, below the uncarved ground at 0.
TEST(PickEntity, ObjectInALakeBedIsPickedNotTheTerrainAboveIt)
{
    // Flat ground at y = 0 with a lake dug into it: a platform lying in
    // the bed, below the uncarved ground, is drawn and must be what a click
    // meets, whether the terrain is listed before it or after.
    const struct
    {
        const char* what;
        Ray ray;
    } rays[] = {
        {"straight down", {{0.5f, 10, 0.3f}, {0, -1, 0}}},
        {"slanting", {{-6, 6, 6}, glm::normalize(glm::vec3(6.5f, -6.2f, -5.6f))}},
    };
    for (bool terrainFirst : {true, false}) {
        World world;
        std::uint32_t terrainId = 0;
        const auto addTerrain = [&] {
            Entity* t = Add(world, "Terrain", {0, 0, 0});
            t->terrain = TerrainComponent();
            t->terrain->height = 0.0f;
            terrainId = t->id;
        };
        if (terrainFirst) addTerrain();
        Entity* platform = Add(world, "Platform", {0, -0.5f, 0});
        platform->mesh = MeshComponent();
        platform->scale = {4, 0.4f, 4};
        const std::uint32_t platformId = platform->id;
        if (!terrainFirst) addTerrain();
        WaterArea lake;
        lake.kind = kWaterLake;
        lake.points = {{-8, 0, -8}, {8, 0, -8}, {8, 0, 8}, {-8, 0, 8}};
        lake.level = 0.2f;
        lake.minX = lake.minZ = -11;
        lake.maxX = lake.maxZ = 11;
        world.waterAreas.push_back(lake);
        for (const auto& r : rays)
            EXPECT_EQ(PickEntity(world, r.ray), platformId) << r.what << ", terrain first " << terrainFirst;
        // Beside the platform the lake's bed is the terrain's.
        EXPECT_EQ(PickEntity(world, {{0.5f, 10, -7.5f}, {0, -1, 0}}), terrainId) << "terrain first " << terrainFirst;
    }
}

// The grass is only flat ground cover here. A horizontal ray at the gem's height meets the gem 3 m
// in front of the grass origin.
TEST(PickEntity, ObjectInGrassWinsOverTheGrass)
{
    World world;
    Add(world, "Grass", {0, 0, 0})->grass = GrassComponent();
    Entity* gem = Add(world, "Gem", {0, 0.25f, 3});
    gem->mesh = MeshComponent();
    gem->scale = glm::vec3(0.5f);
    EXPECT_EQ(PickEntity(world, {{0, 0.25f, 10}, {0, 0, -1}}), gem->id);
    // A ray going up from 10 m meets neither the grass nor the gem.
    EXPECT_EQ(PickEntity(world, {{0, 10, 10}, {0, 1, 0}}), 0u);
}

// The copy takes the next id and is placed one metre along x and z. It gets a numbered name. It
// keeps the script, the properties, the prefab and the components. The player-start flag stays on
// the source alone.
TEST(DuplicateEntity, CopiesAsideWithANewIdAndNoSharedRuntime)
{
    World world;
    Entity* source = Add(world, "Start", {1, 2, 3});
    source->playerStart = true;
    source->mesh = MeshComponent();
    source->water = WaterComponent();
    source->script = "Scripts/Door.lua";
    source->scriptProps["speed"].number = 4.0;
    source->prefab = "Prefabs/Door.prefab";
    source->terrainSignature = 7;
    source->grassSignature = 8;
    source->waterSignature = 9;
    const std::uint32_t sourceId = source->id;
    const std::uint32_t next = world.nextId;

    const std::uint32_t id = DuplicateEntity(world, sourceId);
    ASSERT_EQ(id, next);
    EXPECT_EQ(world.nextId, next + 1);
    const Entity& copy = world.entities.back();
    EXPECT_EQ(copy.id, id);
    EXPECT_EQ(copy.name, "Start 2");
    EXPECT_FALSE(copy.playerStart);
    EXPECT_TRUE(world.FindEntity(sourceId)->playerStart);
    EXPECT_EQ(copy.position, glm::vec3(2, 2, 4));
    EXPECT_EQ(copy.script, "Scripts/Door.lua");
    EXPECT_EQ(copy.scriptProps.at("speed").number, 4.0);
    EXPECT_EQ(copy.prefab, "Prefabs/Door.prefab");
    EXPECT_TRUE(copy.mesh && copy.water);
    // The signatures are reset to 0 and the water surface is left null, so the copy shares no
    // cached runtime data with the source.
    EXPECT_EQ(copy.terrainSignature, 0u);
    EXPECT_EQ(copy.grassSignature, 0u);
    EXPECT_EQ(copy.waterSignature, 0u);
    EXPECT_EQ(copy.waterSurface, nullptr);

    // An unknown id returns 0 and adds nothing.
    EXPECT_EQ(DuplicateEntity(world, 999), 0u);
    EXPECT_EQ(world.entities.size(), 2u);
}

// The camera backs off 2.2 times the object's size, keeping its angles. The mesh size is its
// largest scale 3 * 1.2 + 1 = 4.6, giving 10.12. Terrain is 0.6 * 80 = 48, giving 105.6. Grass
// here follows its depth: 0.6 * 50 = 30, giving 66.
TEST(FocusCamera, BacksOffByTheObjectsSize)
{
    const struct
    {
        const char* name;
        void (*make)(Entity&);
        float size;
    } cases[] = {
        {"empty", [](Entity&) {}, 2.0f},
        {"mesh", [](Entity& e) {
             e.mesh = MeshComponent();
             e.scale = {1, 3, 2};
         }, 3.0f * 1.2f + 1.0f},
        {"terrain", [](Entity& e) { e.terrain = TerrainComponent(); }, 0.6f * 80.0f},
        {"grass", [](Entity& e) {
             e.grass = GrassComponent();
             e.grass->depth = 50.0f;
         }, 0.6f * 50.0f},
    };
    for (const auto& c : cases) {
        Entity e;
        e.position = {5, 1, -2};
        c.make(e);
        Camera camera = FrontCamera();
        camera.pitch = -30.0f;
        camera.yaw = -60.0f;
        FocusCamera(camera, e);
        EXPECT_NEAR(glm::distance(camera.position, e.position), 2.2f * c.size, 1e-3f) << c.name;
        // The camera sits straight behind the object along its own forward, so the object lands in
        // the middle of the view.
        EXPECT_NEAR(glm::distance(e.position - camera.position, camera.Forward() * 2.2f * c.size), 0.0f, 1e-3f);
        EXPECT_EQ(camera.yaw, -60.0f);
    }
}

} // namespace
} // namespace qel
