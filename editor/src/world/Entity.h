// One object of a level: its id, name, transform and flags, the optional
// component blocks that say what it is, its script with per-object property
// values, its prefab link, and the runtime objects built from it.
#pragma once

#include "render/Mesh.h"
#include "render/ParticleSystem.h"
#include "services/WaterPath.h"
#include "services/WaterSurface.h"
#include "world/AnimationPlayer.h"
#include "world/Geometry.h"

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qel {

class Mesh;
class GrassField;
class ParticleBatch;
class WaterSurface;

// Values of MeshComponent::shape; any other value is drawn as the cube.
enum MeshShape : int {
    kShapeCube = 0,
    kShapeSphere = 1,
    kShapeCylinder = 2,
    kShapePlane = 3,
    kShapeRock = 4,
    kShapeModel = 5,
};

// Values of LightComponent::type.
enum LightType : int { kLightPoint = 0, kLightSun = 1 };

struct MeshComponent
{
    int shape = kShapeCube;
    glm::vec3 color{0.8f, 0.8f, 0.8f};
    float emissive = 0.0f;
    int rockVariant = 0;
    bool solid = true;
    std::string model;
    std::string texture;
    float tiling = 1.0f;
    bool castShadows = true;
    float roughness = 0.7f;
    float metallic = 0.0f;
    std::string normalMap;
    float normalStrength = 1.0f;
};

struct LightComponent
{
    int type = kLightPoint;
    glm::vec3 color{1.0f, 0.85f, 0.6f};
    float intensity = 3.0f;
    float range = 10.0f;
};

struct TerrainComponent
{
    float size = 80.0f;
    int resolution = 128;
    float height = 6.0f;
    float scale = 0.03f;
    int seed = 1;
    glm::vec3 lowColor{0.16f, 0.3f, 0.08f};
    glm::vec3 highColor{0.36f, 0.42f, 0.18f};

    // Height at a point relative to the entity, before water carving.
    float HeightAt(float localX, float localZ) const;
};

struct GrassComponent
{
    float width = 30.0f;
    float depth = 30.0f;
    float density = 20.0f;
    float bladeHeight = 0.8f;
    float bladeWidth = 0.055f;
    glm::vec3 rootColor{0.07f, 0.2f, 0.04f};
    glm::vec3 tipColor{0.52f, 0.72f, 0.22f};
    float windStrength = 0.55f;
    float windSpeed = 1.4f;
    float windAngle = 20.0f;
    int seed = 1;
};

struct BehaviourComponent
{
    glm::vec3 spin{0.0f, 0.0f, 0.0f};
    float bobHeight = 0.0f;
    float bobSpeed = 2.0f;
    bool collectible = false;
};

// The appearance (shallowColor to windAngle, with their defaults) is the
// water surface's WaterParams, handed to its draw call as one block.
struct WaterComponent : WaterParams
{
    int kind = kWaterLake;  // WaterKind
    std::vector<glm::vec3> points;
    float riverWidth = 5.0f;
    float oceanSize = 300.0f;
};

// The emitter's settings are the simulation's ParticleParams, read by its
// step and draw as one block.
using ParticlesComponent = ParticleParams;

// Values of ScriptProperty::type.
enum ScriptPropertyType : int { kPropNumber = 0, kPropBoolean = 1, kPropString = 2, kPropColor = 3 };

struct ScriptProperty
{
    int type = kPropNumber;
    double number = 0.0;
    bool boolean = false;
    std::string text;
    glm::vec3 color{0.0f, 0.0f, 0.0f};
};

// Where an entity's mesh stands: its model and normal matrices and the world
// box of the mesh's own box under them, with the pose they were made from,
// so that an unchanged entity is not placed again every frame.
struct MeshPlacement
{
    BoxPose pose;
    MeshInstance copy;
    Bounds box;
    bool made = false;
};

struct Entity
{
    std::uint32_t id = 0;
    std::string name = "Entity";
    glm::vec3 position{0.0f, 0.0f, 0.0f};
    glm::vec3 rotation{0.0f, 0.0f, 0.0f};  // degrees about X, Y, Z
    glm::vec3 scale{1.0f, 1.0f, 1.0f};
    bool visible = true;
    bool playerStart = false;
    std::optional<MeshComponent> mesh;
    std::optional<LightComponent> light;
    std::optional<TerrainComponent> terrain;
    std::optional<GrassComponent> grass;
    std::optional<BehaviourComponent> behaviour;
    std::optional<WaterComponent> water;
    std::optional<ParticlesComponent> particles;
    std::string script;
    std::map<std::string, ScriptProperty> scriptProps;
    std::string prefab;

    // Runtime only: built from the data above, never saved.
    std::shared_ptr<Mesh> terrainMesh;
    std::shared_ptr<GrassField> grassField;
    std::shared_ptr<WaterSurface> waterSurface;
    // The live particles and their draw, made by the runtime rebuild (a
    // script's Emit may make the particles first).
    std::shared_ptr<ParticleSystem> particleSystem;
    std::shared_ptr<ParticleBatch> particleBatch;
    std::uint64_t terrainSignature = 0;
    std::uint64_t grassSignature = 0;
    std::uint64_t waterSignature = 0;
    // The draw pass's record, checked against its inputs on every use and
    // renewed when they differ (MeshPlacementOf).
    mutable MeshPlacement placement;
    bool collected = false;
    glm::vec3 basePosition{0.0f, 0.0f, 0.0f};
    AnimationPlayer animation;  // the clip a skinned model plays

    // T * Rz * Ry * Rx * S; a scale near zero becomes 0.001.
    glm::mat4 ModelMatrix() const;
    // The local -Z axis turned by the rotation.
    glm::vec3 Forward() const;
    // The entity's box in its own space, before its transform, a mesh's
    // widened by 0.01 on every side (WorldRender.cpp).
    void LocalBounds(glm::vec3& min, glm::vec3& max) const;
    // The same box without the widening: the drawn shape's.
    void ShapeBounds(glm::vec3& min, glm::vec3& max) const;
    // The axis-aligned world box around the transformed local box of kind;
    // needs no GL context for primitives.
    static Bounds WorldBounds(const Entity& e, BoxKind kind = BoxKind::kWidened);
};

// The entity's pose now, with its own local box of kind; inline, as every
// look takes the pose of every solid object.
inline BoxPose PoseOf(const Entity& e, BoxKind kind = BoxKind::kWidened)
{
    BoxPose pose{e.position, e.rotation, e.scale, {}, {}};
    if (kind == BoxKind::kDrawn) e.ShapeBounds(pose.localMin, pose.localMax);
    else e.LocalBounds(pose.localMin, pose.localMax);
    return pose;
}

// The placement of the entity's mesh with the local box from min to max:
// the entity's record when made from the same transform and box, else a
// new one, which becomes the record.
const MeshPlacement& MeshPlacementOf(const Entity& e, const glm::vec3& min, const glm::vec3& max);

} // namespace qel
