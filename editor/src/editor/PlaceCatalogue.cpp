// The catalogue of ready-made pieces and their starting values.
#include "editor/PlaceCatalogue.h"

#include "editor/DetailsEdits.h"
#include "world/ProjectFiles.h"
#include "world/World.h"

#include <glm/gtc/constants.hpp>

#include <cmath>
#include <cstdint>

namespace qel {

// Each row's kind equals its index in this array. SpawnPlaceItem and BaseName index by that kind,
// and the unnamed enum below lists the kinds in the same order. The third field is the icon: the
// three water rows share icon 12 and the four effects rows share icon 14.
const PlaceItem kPlaceItems[kPlaceItemCount] = {
    {0, "Cube", 0, "A box. Scale it to make walls, floors, platforms."},
    {1, "Sphere", 1, "A ball."},
    {2, "Cylinder", 2, "Pillars, tree trunks, posts."},
    {3, "Plane", 3, "A flat floor (10 x 10 m)."},
    {4, "Rock", 4, "A random low-poly rock."},
    {5, "Terrain", 5, "Rolling hills you can walk on."},
    {6, "Grass", 6, "An area of swaying grass. It sits on terrain automatically."},
    {7, "Lake", 12, "Calm water inside a closed spline. Drag its points to shape the shore."},
    {8, "River", 12, "Flowing water along a spline. Ctrl+click in the viewport adds points."},
    {9, "Ocean", 12, "A big sea with rolling waves and foam."},
    {10, "Light", 7, "A lamp that lights things around it."},
    {11, "Sun", 8, "Sunlight for the whole scene. Rotate it to change time of day."},
    {12, "Player", 9, "Where the player starts when you press Play."},
    {13, "Gem", 10, "A spinning collectible. Collect all of them to win!"},
    {14, "Empty", 11, "An empty object (add components yourself)."},
    {15, "Sparkle", 14, "Twinkling sparks floating all around."},
    {16, "Smoke", 14, "A slow plume of grey smoke."},
    {17, "Fire", 14, "Flickering flames rising up."},
    {18, "Dust", 14, "Motes of dust drifting in the air."},
};

// Each group is {heading, first row, row count}. The runs follow one another and cover every row
// once: 0+5=5, 5+2=7, 7+3=10, 10+2=12, 12+3=15, 15+4=19, which is kPlaceItemCount. Rock (row 4) is
// under Shapes.
const PlaceGroup kPlaceGroups[kPlaceGroupCount] = {
    {"Shapes", 0, 5}, {"World", 5, 2}, {"Water", 7, 3}, {"Lights", 10, 2}, {"Gameplay", 12, 3},
    {"Effects", 15, 4},
};

namespace {

// The kinds by name, in catalogue order (kPlaceCube is 0, kPlaceDust is 18). Reordering these or
// the catalogue's rows makes the switch in SpawnPlaceItem build the wrong pieces.
enum : PlaceKind {
    kPlaceCube, kPlaceSphere, kPlaceCylinder, kPlacePlane, kPlaceRock, kPlaceTerrain, kPlaceGrass,
    kPlaceLake, kPlaceRiver, kPlaceOcean, kPlaceLight, kPlaceSun, kPlacePlayer, kPlaceGem, kPlaceEmpty,
    kPlaceSparkle, kPlaceSmoke, kPlaceFire, kPlaceDust,
};

const char* BaseName(PlaceKind kind)
{
    // The new object's name. It differs from the catalogue label only for Light ("Point Light")
    // and Player ("Player Start").
    static const char* const kNames[kPlaceItemCount] = {
        "Cube", "Sphere", "Cylinder", "Plane", "Rock", "Terrain", "Grass", "Lake", "River", "Ocean",
        "Point Light", "Sun", "Player Start", "Gem", "Empty", "Sparkle", "Smoke", "Fire", "Dust",
    };
    // Any kind outside 0..18, negative ones included, is named "Empty".
    return kind >= 0 && kind < kPlaceItemCount ? kNames[kind] : kNames[kPlaceEmpty];
}

// SpawnPlaceItem passes the kind itself as the shape code for Cube, Sphere and Cylinder, so kinds
// 0..2 must keep those shapes' codes.
MeshComponent Shape(int shape, const glm::vec3& colour)
{
    MeshComponent mesh;
    mesh.shape = shape;
    mesh.color = colour;
    return mesh;
}

// The Sun passes a range of 0.
LightComponent Light(int type, const glm::vec3& colour, float intensity, float range)
{
    LightComponent light;
    light.type = type;
    light.color = colour;
    light.intensity = intensity;
    light.range = range;
    return light;
}

// The component's defaults, of the kind.
WaterComponent Water(int kind)
{
    WaterComponent water;
    water.kind = kind;
    return water;
}

// Seven points on a circle, 2π/7 apart, with the radius varied by sin(2.3·i). For i=0 the radius
// is 7·0.8 = 5.6 m. The radius always stays between 7·0.55 = 3.85 m and 7·1.05 = 7.35 m. The
// points sit at local height 0, and the entity itself is raised by 0.15 m.
WaterComponent Lake()
{
    constexpr int kPoints = 7;
    constexpr float kRadius = 7.0f;
    WaterComponent water = Water(kWaterLake);
    for (int i = 0; i < kPoints; ++i) {
        const float a = glm::two_pi<float>() * static_cast<float>(i) / kPoints;
        const float r = kRadius * (0.8f + 0.25f * std::sin(2.3f * static_cast<float>(i)));
        water.points.push_back({r * std::cos(a), 0.0f, r * std::sin(a)});
    }
    return water;
}

// A river's points lie 0.15 m over the ground under each of them.
WaterComponent River(const World& world, const glm::vec3& point)
{
    constexpr int kPoints = 5;
    constexpr float kAboveGround = 0.15f;
    WaterComponent water = Water(kWaterRiver);
    water.flowSpeed = 1.5f;
    water.foam = 0.7f;
    for (int j = 0; j < kPoints; ++j) {
        // j = 0..4 gives x = -16, -8, 0, 8, 16, so the river spans 32 m along x and wanders up to
        // 4 m in z.
        const float x = 8.0f * static_cast<float>(j) - 16.0f;
        const float z = 4.0f * std::sin(1.3f * static_cast<float>(j));
        const HeightQuery ground = world.TerrainHeightAt(point.x + x, point.z + z);
        // Heights are local to the entity, which sits at `point`. For example, point.y = 2 with
        // ground at 3 gives a local y of 1.15, which is world 3.15. Where no terrain is found, the
        // ground is taken as world height 0.
        water.points.push_back({x, (ground.found ? ground.height : 0.0f) - point.y + kAboveGround, z});
    }
    return water;
}

WaterComponent Ocean()
{
    // Only these values differ from the ocean's component defaults.
    WaterComponent water = Water(kWaterOcean);
    water.shallowColor = {0.05f, 0.3f, 0.42f};
    water.deepColor = {0.01f, 0.10f, 0.22f};
    water.opacity = 0.9f;
    water.waveHeight = 0.9f;
    water.waveLength = 18.0f;
    return water;
}

} // namespace

Entity* SpawnPlaceItem(World& world, PlaceKind kind, const glm::vec3& point)
{
    if (kind == kPlacePlayer) MakePlayerStart(world, 0);
    Entity* e = world.CreateEntity(BaseName(kind));
    // Read after CreateEntity, so the counter already counts the new object. Each piece seeded or
    // varied from it differs from the last one placed.
    const std::uint32_t nextId = world.nextId;
    e->position = point;
    switch (kind) {
    case kPlaceCube:
    case kPlaceSphere:
    case kPlaceCylinder:
        // Cube, Sphere and Cylinder are lifted 0.5 m.
        e->mesh = Shape(kind, {0.8f, 0.8f, 0.8f});
        e->position = point + glm::vec3(0.0f, 0.5f, 0.0f);
        break;
    case kPlacePlane:
        e->mesh = Shape(kShapePlane, {0.7f, 0.7f, 0.72f});
        e->scale = {10.0f, 1.0f, 10.0f};
        e->position = point + glm::vec3(0.0f, 0.02f, 0.0f);
        break;
    case kPlaceRock:
        e->mesh = Shape(kShapeRock, {0.5f, 0.49f, 0.46f});
        // The low three bits give variants 0..7. The yaw is (nextId·47) mod 360: for nextId 5,
        // that is 235 degrees.
        e->mesh->rockVariant = static_cast<int>(nextId & 7u);
        e->scale = glm::vec3(1.5f);
        e->rotation.y = static_cast<float>((nextId * 47u) % 360u);
        e->position = point + glm::vec3(0.0f, 0.2f, 0.0f);
        break;
    case kPlaceTerrain: {
        TerrainComponent terrain;
        terrain.seed = static_cast<int>(nextId);
        e->terrain = terrain;
        // A terrain always starts at height 0, whatever the height of the point.
        e->position = {point.x, 0.0f, point.z};
        break;
    }
    case kPlaceGrass: {
        GrassComponent grass;
        grass.width = 16.0f;
        grass.depth = 16.0f;
        grass.seed = static_cast<int>(nextId);
        e->grass = grass;
        break;
    }
    case kPlaceLake:
        e->water = Lake();
        e->position = point + glm::vec3(0.0f, 0.15f, 0.0f);
        break;
    case kPlaceRiver:
        e->water = River(world, point);
        break;
    case kPlaceOcean:
        e->water = Ocean();
        // The ocean's surface starts 0.5 m below the point.
        e->position = point - glm::vec3(0.0f, 0.5f, 0.0f);
        break;
    case kPlaceLight:
        e->light = LightComponent();
        e->position = point + glm::vec3(0.0f, 2.5f, 0.0f);
        break;
    case kPlaceSun:
        e->light = Light(kLightSun, {1.0f, 0.93f, 0.8f}, 1.15f, 0.0f);
        e->rotation = {-40.0f, 35.0f, 0.0f};
        e->position = point + glm::vec3(0.0f, 6.0f, 0.0f);
        break;
    // The player start stays exactly on the point, with no lift. Grass, the river and the effects
    // also stay on the point.
    case kPlacePlayer:
        e->playerStart = true;
        break;
    case kPlaceGem: {
        e->mesh = Shape(kShapeSphere, {1.0f, 0.78f, 0.2f});
        e->mesh->emissive = 0.8f;
        e->mesh->solid = false;
        e->scale = glm::vec3(0.5f);
        BehaviourComponent behaviour;
        behaviour.spin = {0.0f, 90.0f, 0.0f};
        behaviour.bobHeight = 0.25f;
        behaviour.collectible = true;
        e->behaviour = behaviour;
        e->position = point + glm::vec3(0.0f, 1.0f, 0.0f);
        break;
    }
    case kPlaceSparkle:
    case kPlaceSmoke:
    case kPlaceFire:
    case kPlaceDust:
        // The four effects map in order onto looks 0..3 (Sparkle 0, Smoke 1, Fire 2, Dust 3), so
        // they must match ParticleLook's order.
        e->particles = ParticlePreset(static_cast<ParticleLook>(kind - kPlaceSparkle));
        break;
    // Reached by Empty and by any kind outside the catalogue. Such an object is lifted 1 m.
    default:
        e->position = point + glm::vec3(0.0f, 1.0f, 0.0f);
        break;
    }
    return e;
}

Entity* SpawnModelEntity(World& world, const std::string& modelPath, const glm::vec3& point)
{
    Entity* e = world.CreateEntity(FileStemOf(modelPath));
    e->mesh = MeshComponent();
    e->mesh->shape = kShapeModel;
    e->mesh->color = glm::vec3(1.0f);
    e->mesh->model = modelPath;
    glm::vec3 min, max;
    // The bounds are read after the model path is set, so they are the model's bounds.
    e->LocalBounds(min, max);
    // Subtracting min.y stands the model's lowest point on `point`. For min.y = -0.8 and point.y =
    // 2, the object goes to height 2.8. Scale is left at its default, so no scale factor enters.
    e->position = glm::vec3(point.x, point.y - min.y, point.z);
    return e;
}

} // namespace qel
