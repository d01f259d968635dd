// Builds the built-in level, placing objects on the procedural ground.
#include "world/DefaultWorld.h"

namespace qel {

namespace {

// Replaces any mesh the entity had with a fresh MeshComponent, so every field but shape, color and
// solid keeps its default.
void MakeSolidMesh(Entity& e, int shape, const glm::vec3& color)
{
    e.mesh.emplace();
    e.mesh->shape = shape;
    e.mesh->color = color;
    e.mesh->solid = true;
}

// A gem is a half-size glowing sphere that is not solid; the behaviour block makes it spin about
// Y, bob by 0.25 and count as collectible.
void MakeGem(Entity& e)
{
    e.scale = {0.5f, 0.5f, 0.5f};
    e.mesh.emplace();
    e.mesh->shape = kShapeSphere;
    e.mesh->color = {1.0f, 0.78f, 0.2f};
    e.mesh->emissive = 0.8f;
    e.mesh->solid = false;
    e.behaviour.emplace();
    e.behaviour->spin = {0.0f, 90.0f, 0.0f};
    e.behaviour->bobHeight = 0.25f;
    e.behaviour->bobSpeed = 2.0f;
    e.behaviour->collectible = true;
}

} // namespace

World MakeDefaultWorld()
{
    constexpr std::size_t kReservedEntities = 64;
    World world;
    // Eleven entities are made below, well under this room; the crate pointer is read again for
    // the first gem after later creations.
    world.ReserveEntities(kReservedEntities);
    // Ground height at (x, z) as the level stands so far (no water yet).
    auto h = [&world](float x, float z) { return world.TerrainHeightAt(x, z).height; };

    // The sun sits above the origin and is tilted down by -40 degrees about X and turned 35
    // degrees about Y.
    Entity* sun = world.CreateEntity("Sun");
    sun->position = {0.0f, 9.0f, 0.0f};
    sun->rotation = {-40.0f, 35.0f, 0.0f};
    sun->light.emplace();
    sun->light->type = kLightSun;
    sun->light->color = {1.0f, 0.93f, 0.8f};
    sun->light->intensity = 1.15f;
    sun->light->range = 0.0f;

    // The ground must exist before any call to h, since each height below is read from this
    // terrain.
    Entity* ground = world.CreateEntity("Ground");
    ground->terrain.emplace();
    ground->terrain->size = 90.0f;
    // 128 lies inside the 8 to 512 range that TerrainFromJson clamps a loaded resolution to, so a
    // saved and reloaded level keeps it.
    ground->terrain->resolution = 128;
    ground->terrain->height = 2.5f;
    ground->terrain->scale = 0.035f;
    ground->terrain->seed = 1;
    ground->terrain->lowColor = {0.16f, 0.3f, 0.08f};
    ground->terrain->highColor = {0.36f, 0.42f, 0.18f};

    Entity* grass = world.CreateEntity("Grass");
    grass->grass.emplace();
    grass->grass->width = 50.0f;
    grass->grass->depth = 50.0f;
    grass->grass->density = 20.0f;
    grass->grass->bladeHeight = 0.8f;
    grass->grass->bladeWidth = 0.055f;
    grass->grass->rootColor = {0.07f, 0.2f, 0.04f};
    grass->grass->tipColor = {0.52f, 0.72f, 0.22f};
    grass->grass->windStrength = 0.55f;
    grass->grass->windSpeed = 1.4f;
    grass->grass->windAngle = 20.0f;
    grass->grass->seed = 1;

    Entity* start = world.CreateEntity("Player Start");
    start->playerStart = true;
    // The player start stands on the ground itself, with no offset above h.
    start->position = {0.0f, h(0.0f, 10.0f), 10.0f};

    Entity* crate = world.CreateEntity("Crate");
    // Each object's y is its own lift plus the ground height at its x and z; for example, the
    // crate's y is 0.6 + h(-4, 2).
    crate->position = {-4.0f, 0.6f + h(-4.0f, 2.0f), 2.0f};
    crate->rotation = {0.0f, 25.0f, 0.0f};
    crate->scale = {1.4f, 1.4f, 1.4f};
    MakeSolidMesh(*crate, kShapeCube, {0.62f, 0.44f, 0.28f});

    Entity* pillar = world.CreateEntity("Pillar");
    // The pillar is stretched to 3 along Y and lifted 1.5 above the ground at (5, -3).
    pillar->position = {5.0f, 1.5f + h(5.0f, -3.0f), -3.0f};
    pillar->scale = {0.8f, 3.0f, 0.8f};
    MakeSolidMesh(*pillar, kShapeCylinder, {0.75f, 0.74f, 0.7f});

    Entity* rock = world.CreateEntity("Rock");
    rock->position = {-8.0f, 0.3f + h(-8.0f, -6.0f), -6.0f};
    rock->scale = {2.2f, 2.2f, 2.2f};
    MakeSolidMesh(*rock, kShapeRock, {0.5f, 0.49f, 0.46f});
    rock->mesh->rockVariant = 0;

    Entity* lamp = world.CreateEntity("Lamp");
    // The lamp shares the pillar's x and z and sits 3.6 above the same ground point, so it hangs
    // above the pillar's centre at 1.5.
    lamp->position = {5.0f, 3.6f + h(5.0f, -3.0f), -3.0f};
    lamp->light.emplace();
    lamp->light->type = kLightPoint;
    lamp->light->color = {1.0f, 0.7f, 0.35f};
    lamp->light->intensity = 4.0f;
    lamp->light->range = 9.0f;

    // The first gem rests on the crate (its pointer is still valid: room was reserved).
    Entity* gem = world.CreateEntity("Gem");
    // The crate's y already includes the ground height, so no h call is needed; the gem lands at
    // 2.0 + h(-4, 2).
    gem->position = {-4.0f, crate->position.y + 1.4f, 2.0f};
    MakeGem(*gem);

    gem = world.CreateEntity("Gem");
    gem->position = {6.0f, 1.0f + h(6.0f, 4.0f), 4.0f};
    MakeGem(*gem);

    gem = world.CreateEntity("Gem");
    gem->position = {-2.0f, 1.0f + h(-2.0f, -10.0f), -10.0f};
    MakeGem(*gem);
    return world;
}

} // namespace qel
