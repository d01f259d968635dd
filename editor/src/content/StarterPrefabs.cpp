// The starter prefab builders.
#include "content/StarterPrefabs.h"

#include <string>

namespace qel {

namespace {

// A default entity with a name, a scale, a mesh and a script; the mesh takes
// MeshComponent's defaults for everything but the values given.
Entity MakeStarterObject(const char* name, const glm::vec3& scale, int shape, const glm::vec3& color, float emissive,
                         bool solid, const char* script)
{
    Entity e;
    e.name = name;
    e.scale = scale;
    e.mesh.emplace();
    e.mesh->shape = shape;
    e.mesh->color = color;
    e.mesh->emissive = emissive;
    e.mesh->solid = solid;
    e.script = script;
    return e;
}

} // namespace

Entity MakeCoinPrefab()
{
    // The coin passes an empty script and uses a behaviour component instead: it spins about y,
    // bobs 0.25 at speed 2 and is marked collectible.
    Entity e = MakeStarterObject("Coin", {0.5f, 0.5f, 0.5f}, kShapeSphere, {1.0f, 0.78f, 0.2f}, 0.8f, false, "");
    e.behaviour.emplace();
    e.behaviour->spin = {0.0f, 120.0f, 0.0f};
    e.behaviour->bobHeight = 0.25f;
    e.behaviour->bobSpeed = 2.0f;
    e.behaviour->collectible = true;
    return e;
}

Entity MakeJumpPadPrefab()
{
    // Of the six prefabs, only the jump pad and the door are built solid.
    return MakeStarterObject("JumpPad", {2.0f, 0.25f, 2.0f}, kShapeCylinder, {0.2f, 0.75f, 0.95f}, 0.6f, true,
                             "Scripts/JumpPad.lua");
}

Entity MakeSpikeTrapPrefab()
{
    Entity e = MakeStarterObject("SpikeTrap", {1.2f, 0.6f, 1.2f}, kShapeRock, {0.85f, 0.15f, 0.12f}, 0.5f, false,
                                 "Scripts/Hazard.lua");
    // This replaces the default variant after the shared builder has run; none of the other
    // prefabs sets it.
    e.mesh->rockVariant = 3;
    return e;
}

Entity MakeChaserPrefab()
{
    return MakeStarterObject("Chaser", {1.2f, 1.2f, 1.2f}, kShapeSphere, {0.75f, 0.12f, 0.35f}, 0.4f, false,
                             "Scripts/Chaser.lua");
}

Entity MakeDoorPrefab()
{
    // The door is the only prefab with emissive 0; the level exit has the highest, 1.2.
    return MakeStarterObject("Door", {4.0f, 4.0f, 0.5f}, kShapeCube, {0.55f, 0.32f, 0.22f}, 0.0f, true,
                             "Scripts/Door.lua");
}

Entity MakeLevelExitPrefab()
{
    // The exit is tall and thin, 1.4 by 2.4 by 1.4. BuildStarterLevel gives its placed copy the
    // level property.
    return MakeStarterObject("LevelExit", {1.4f, 2.4f, 1.4f}, kShapeCylinder, {0.3f, 1.0f, 0.5f}, 1.2f, false,
                             "Scripts/LevelExit.lua");
}

} // namespace qel
