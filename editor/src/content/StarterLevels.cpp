// The starter level builders.
#include "content/StarterLevels.h"

#include "content/StarterPrefabs.h"
#include "world/DefaultWorld.h"
#include "world/Prefabs.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace qel {

namespace {

using PrefabBuilder = Entity (*)();

// These are the project-relative paths of the scripts both starter levels use; UseStarterScripts
// writes them into the settings.
const char* const kGameModeScript = "Scripts/GameMode.lua";
const char* const kGameInstanceScript = "Scripts/GameInstance.lua";

// The ground under (x, z) as the level stands so far; 0 off the terrain.
float Ground(const World& world, float x, float z)
{
    // Reads whatever terrain the world has at the moment of the call, so terrain must exist before
    // anything placed on it.
    const HeightQuery q = world.TerrainHeightAt(x, z);
    return q.found ? q.height : 0.0f;
}

// A linked copy of a starter prefab, d metres above the ground at (x, z).
Entity* PlaceCopy(World& world, PrefabBuilder build, const char* prefabPath, float x, float d, float z)
{
    Entity e = build();
    // The ground is read before the copy is inserted, so the copy never affects its own height. x
    // and z set the spot, and d sets only the height above the ground.
    return InsertEntityCopy(world, e, prefabPath, {x, Ground(world, x, z) + d, z});
}

Entity* PlaceCoin(World& world, float x, float d, float z)
{
    return PlaceCopy(world, MakeCoinPrefab, "Prefabs/Coin.qelprefab", x, d, z);
}

// Both levels share this: each gets its own goal text but the same two scripts.
void UseStarterScripts(WorldSettings& settings, const char* goal)
{
    settings.goalText = goal;
    settings.autoWin = false;
    settings.gameModeScript = kGameModeScript;
    settings.gameInstanceScript = kGameInstanceScript;
}

// A lake of eight wobbly shore points around (x, z), lying just below the
// lowest ground of its shore.
void AddPond(World& world, float x, float z)
{
    constexpr int kShorePoints = 8;
    constexpr float kTwoPi = 6.2831855f;
    std::vector<glm::vec3> points;
    float lowest = std::numeric_limits<float>::max();
    for (int j = 0; j < kShorePoints; ++j) {
        // Steps of 0.125 of a turn space the eight points 45 degrees apart.
        const float a = (static_cast<float>(j) * 0.125f) * kTwoPi;
        // The sine keeps r between 3.25 and 5.25 m. For j = 0, r is 4.25, which gives the point
        // (5.525, 0, 0) after the 1.3 stretch along x.
        const float r = 5.0f * (0.85f + 0.2f * std::sin(2.1f * static_cast<float>(j)));
        const glm::vec3 p(1.3f * r * std::cos(a), 0.0f, r * std::sin(a));
        points.push_back(p);
        // Ground is sampled at each shore point in world space, while the stored points stay
        // relative to the pond's position.
        lowest = std::min(lowest, Ground(world, x + p.x, z + p.z));
    }
    Entity* pond = world.CreateEntity("Pond");
    // With eight samples, lowest always holds a real height rather than the float maximum it
    // starts at.
    pond->position = {x, lowest - 0.1f, z};
    pond->water.emplace();
    WaterComponent& w = *pond->water;
    w.kind = kWaterLake;
    w.points = std::move(points);
    w.shallowColor = {0.15f, 0.55f, 0.52f};  // the rest as any new water
}

Entity* AddLight(World& world, const char* name, const glm::vec3& position, int type, const glm::vec3& color,
                 float intensity, float range)
{
    Entity* e = world.CreateEntity(name);
    e->position = position;
    e->light.emplace();
    e->light->type = type;
    e->light->color = color;
    e->light->intensity = intensity;
    e->light->range = range;
    return e;
}

} // namespace

World BuildStarterLevel()
{
    constexpr std::size_t kReservedEntities = 64;
    // Starts from the built-in level, so whatever terrain that level has is in place before
    // anything below reads the ground.
    World world = MakeDefaultWorld();
    world.ReserveEntities(kReservedEntities);
    // The default level's ids ascend in list order, as RemoveEntities needs.
    std::vector<std::uint32_t> gems;
    for (const Entity& e : world.entities)
        if (e.name.compare(0, 3, "Gem") == 0) gems.push_back(e.id);
    world.RemoveEntities(gems);

    PlaceCoin(world, -4.0f, 2.4f, 2.0f);  // on the crate
    PlaceCoin(world, 6.0f, 1.0f, 5.0f);
    PlaceCoin(world, -2.0f, 1.0f, -10.0f);
    PlaceCoin(world, 10.0f, 1.0f, -6.0f);
    PlaceCopy(world, MakeJumpPadPrefab, "Prefabs/JumpPad.qelprefab", 9.0f, 0.1f, -2.0f);
    // This coin sits straight above the jump pad at (9, -2), 6 m up.
    PlaceCoin(world, 9.0f, 6.0f, -2.0f);  // reached with the jump pad
    PlaceCopy(world, MakeSpikeTrapPrefab, "Prefabs/SpikeTrap.qelprefab", 2.0f, 0.2f, -4.0f);
    PlaceCopy(world, MakeChaserPrefab, "Prefabs/Chaser.qelprefab", -13.0f, 0.6f, -9.0f);
    // The Game Mode script finds the door by this name.
    PlaceCopy(world, MakeDoorPrefab, "Prefabs/Door.qelprefab", 0.0f, 2.0f, -16.0f);

    // Two short walls beside the door, two sides and a back close the yard.
    AddStarterWall(world, -2.9f, -16.0f, {1.8f, 4.6f, 0.6f});
    // Each 1.8 m wall centred 2.9 m out spans 2.0 to 3.8 m, meeting the 4 m wide door's edge at 2
    // m. The side walls at x = ±3.8 run 8.6 m, from z -15.7 to -24.3, and the 8.2 m back wall at z
    // -24 reaches x = ±4.1.
    AddStarterWall(world, 2.9f, -16.0f, {1.8f, 4.6f, 0.6f});
    AddStarterWall(world, -3.8f, -20.0f, {0.6f, 4.6f, 8.6f});
    AddStarterWall(world, 3.8f, -20.0f, {0.6f, 4.6f, 8.6f});
    AddStarterWall(world, 0.0f, -24.0f, {8.2f, 4.6f, 0.6f});

    // The exit stands at z -20, inside the walled yard behind the door.
    Entity* exit = PlaceCopy(world, MakeLevelExitPrefab, "Prefabs/LevelExit.qelprefab", 0.0f, 1.2f, -20.0f);
    ScriptProperty level;
    level.type = kPropString;
    level.text = "Levels/Level2.qel";
    // The exit's "level" property is a string naming the second starter level's file.
    exit->scriptProps["level"] = level;

    AddPond(world, 16.0f, 12.0f);
    UseStarterScripts(world.settings, "Collect the coins to open the door");
    return world;
}

World BuildSecondStarterLevel()
{
    constexpr std::size_t kReservedEntities = 32;
    // Unlike the main level, this starts from an empty world, so the light, terrain and settings
    // below are all set here.
    World world;
    world.ReserveEntities(kReservedEntities);

    // The moon is a sun-type light at 0.35 intensity, tilted by the rotation set on the next line.
    Entity* moon = AddLight(world, "Moon", {0.0f, 10.0f, 0.0f}, kLightSun, {0.55f, 0.65f, 1.0f}, 0.35f, 0.0f);
    moon->rotation = {-50.0f, 120.0f, 0.0f};

    WorldSettings& s = world.settings;
    s.skyColor = {0.02f, 0.03f, 0.08f};
    s.horizonColor = {0.1f, 0.12f, 0.22f};
    s.ambient = 0.35f;
    s.fogDensity = 0.012f;

    // The terrain is created before the player start, lamps and coins, whose heights call Ground
    // and so depend on it.
    Entity* ground = world.CreateEntity("Ground");
    ground->terrain.emplace();
    TerrainComponent& t = *ground->terrain;
    t.size = 70.0f;
    t.resolution = 128;
    t.height = 4.0f;
    t.scale = 0.03f;
    t.seed = 7;
    t.lowColor = {0.1f, 0.18f, 0.1f};
    t.highColor = {0.25f, 0.3f, 0.2f};

    Entity* grass = world.CreateEntity("Grass");
    grass->grass.emplace();
    GrassComponent& g = *grass->grass;
    g.width = 40.0f;
    g.depth = 40.0f;
    g.density = 20.0f;
    g.bladeHeight = 0.8f;
    g.bladeWidth = 0.055f;
    g.rootColor = {0.07f, 0.2f, 0.04f};
    g.tipColor = {0.3f, 0.55f, 0.35f};
    g.windStrength = 0.55f;
    g.windSpeed = 1.4f;
    g.windAngle = 20.0f;
    g.seed = 1;

    Entity* start = world.CreateEntity("Player Start");
    start->playerStart = true;
    start->position = {0.0f, Ground(world, 0.0f, 12.0f), 12.0f};

    struct LitCoin
    {
        float x;
        float z;
        glm::vec3 color;
    };
    const LitCoin coins[] = {{-6.0f, 0.0f, {1.0f, 0.5f, 0.2f}},
                             {6.0f, -4.0f, {0.3f, 0.6f, 1.0f}},
                             {0.0f, -10.0f, {0.6f, 1.0f, 0.4f}}};
    // Each coin gets a point lamp of its own colour 2.5 m above the ground, which is 1.5 m above
    // the coin, since the coin floats 1 m up.
    for (const LitCoin& c : coins) {
        AddLight(world, "Lamp", {c.x, Ground(world, c.x, c.z) + 2.5f, c.z}, kLightPoint, c.color, 6.0f, 10.0f);
        PlaceCoin(world, c.x, 1.0f, c.z);
    }
    PlaceCopy(world, MakeChaserPrefab, "Prefabs/Chaser.qelprefab", 8.0f, 0.6f, 4.0f);
    PlaceCopy(world, MakeSpikeTrapPrefab, "Prefabs/SpikeTrap.qelprefab", -3.0f, 0.2f, -5.0f);

    UseStarterScripts(world.settings, "Night level - grab the last coins");
    return world;
}

void AddStarterWall(World& world, float x, float z, const glm::vec3& size)
{
    const HeightQuery ground = world.TerrainHeightAt(x, z);
    Entity* wall = world.CreateEntity("Wall");
    // The centre is at ground + 2.0 (2.3, half the 4.6 m height, less the 0.3 m sunk). Off the
    // terrain it is 2.0, as if the ground were at 0.
    wall->position = {x, ground.found ? (2.3f + ground.height) - 0.3f : 2.0f, z};
    wall->scale = size;
    wall->mesh.emplace();
    MeshComponent& m = *wall->mesh;
    m.shape = kShapeCube;
    m.color = {0.62f, 0.6f, 0.56f};
    m.emissive = 0.0f;
    m.rockVariant = 0;
    m.solid = true;
}

} // namespace qel
