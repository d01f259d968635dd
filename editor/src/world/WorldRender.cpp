// The world draw pass: gathers a frame's lighting from the level, moves the
// audio listener to the camera, renders the sun's shadow map, and draws the
// sky, terrain, meshes, grass, water, particles and the editor's overlays through
// post-processing. Meshes outside the camera's view (casters outside the
// sun's) are skipped and copies of a mesh in one material share a draw
// call. Also the entity's local box.
#include "world/WorldRender.h"

#include "render/Camera.h"
#include "render/DebugLines.h"
#include "render/Frustum.h"
#include "render/GrassField.h"
#include "render/Mesh.h"
#include "render/ParticleBatch.h"
#include "render/Renderer3D.h"
#include "services/Audio.h"
#include "services/WaterSurface.h"
#include "world/AssetCache.h"
#include "world/PrimitiveMeshes.h"
#include "world/SkeletonPose.h"
#include "world/World.h"

#include <glm/gtc/matrix_transform.hpp>
#include <glm/trigonometric.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <unordered_map>
#include <utility>

namespace qel {

namespace {

// Matte surfaces: terrain, the editor's markers and the fallback cube.
constexpr float kMatteRoughness = 0.8f;

// Primitive and model boxes are widened so an outline never hides in a
// face (LocalBounds); the drawn box (ShapeBounds) is not.
constexpr float kBoundsPadding = 0.01f;

// What the editor shows for an entity without a drawable mesh.
constexpr glm::vec3 kMarkerHalfExtent{0.35f, 0.35f, 0.35f};
constexpr glm::vec3 kFallbackCubeColor{1.0f, 0.2f, 0.8f};

Material MatteMaterial(const glm::vec3& color, float emissive)
{
    Material material;
    material.color = glm::vec4(color, 1.0f);
    material.emissive = emissive;
    material.texture = nullptr;
    material.tiling = 1.0f;
    material.doubleSided = false;
    material.roughness = kMatteRoughness;
    material.metallic = 0.0f;
    material.normalMap = nullptr;
    material.normalStrength = 1.0f;
    return material;
}

// Straight-line distance for sorting: a position that is not a number (a
// script may set one) counts as infinitely far, which keeps the ordering
// strict so the sorts stay well defined.
float SortDistance(const glm::vec3& from, const glm::vec3& to)
{
    const float distance = glm::distance(from, to);
    return std::isnan(distance) ? std::numeric_limits<float>::infinity() : distance;
}

glm::mat4 Translation(const glm::vec3& position)
{
    return glm::translate(glm::mat4(1.0f), position);
}

// While a game runs, picked-up collectibles are gone: no mesh, no shadow.
bool HiddenInPlay(const Entity& entity, const WorldRenderOptions& options)
{
    return options.playing && entity.collected;
}

// The fallback cube, markers, grid and outlines belong to editing only.
bool EditorDrawing(const WorldRenderOptions& options)
{
    return options.editor && !options.playing;
}

// The asset cache's answers for one pass. Each distinct path is asked once,
// so a file replaced during the pass cannot free an object that a gathered
// draw still holds, and a level naming one file many times queries it once.
class PassAssets
{
public:
    const Texture* TextureAt(const std::string& path) { return Ask(m_Textures, path, GetTexture); }
    const CachedMesh* ModelAt(const std::string& path) { return Ask(m_Models, path, GetMesh); }

private:
    template <typename T, typename Lookup>
    static T* Ask(std::unordered_map<std::string, T*>& answers, const std::string& path, Lookup lookup)
    {
        if (path.empty()) return nullptr;
        const auto found = answers.find(path);
        if (found != answers.end()) return found->second;
        T* answer = lookup(path);
        answers.emplace(path, answer);
        return answer;
    }

    std::unordered_map<std::string, Texture*> m_Textures;
    std::unordered_map<std::string, CachedMesh*> m_Models;
};

// The model of a Model-shaped component (null when its file is missing or
// invalid, or for other shapes).
const CachedMesh* ComponentModel(const MeshComponent& mesh, PassAssets& assets)
{
    return mesh.shape == kShapeModel ? assets.ModelAt(mesh.model) : nullptr;
}

// The mesh a component draws with: its model's, or the shared primitive.
const Mesh* ComponentMesh(const MeshComponent& mesh, const CachedMesh* model)
{
    if (mesh.shape == kShapeModel) return model ? model->mesh.get() : nullptr;
    return GetPrimitiveMesh(mesh.shape, mesh.rockVariant);
}

void PaddedBounds(const glm::vec3& meshMin, const glm::vec3& meshMax, float padding, glm::vec3& min, glm::vec3& max)
{
    min = meshMin - glm::vec3(padding);
    max = meshMax + glm::vec3(padding);
}

void UnitCubeBounds(glm::vec3& min, glm::vec3& max)
{
    min = glm::vec3(-0.5f);
    max = glm::vec3(0.5f);
}

void WaterBounds(const WaterComponent& water, glm::vec3& min, glm::vec3& max)
{
    constexpr float kWaterHalfThickness = 0.3f;
    constexpr float kEmptyWaterHalfSize = 1.0f;
    if (water.kind == kWaterOcean) {
        const float half = water.oceanSize * 0.5f;
        min = glm::vec3(-half, -kWaterHalfThickness, -half);
        max = glm::vec3(half, kWaterHalfThickness, half);
        return;
    }
    if (water.points.empty()) {
        min = glm::vec3(-kEmptyWaterHalfSize, -kWaterHalfThickness, -kEmptyWaterHalfSize);
        max = glm::vec3(kEmptyWaterHalfSize, kWaterHalfThickness, kEmptyWaterHalfSize);
        return;
    }
    constexpr float kFar = 1e9f;
    const float pad = water.kind == kWaterRiver ? water.riverWidth * 0.5f : 0.0f;
    const glm::vec3 extent(pad, kWaterHalfThickness, pad);
    min = glm::vec3(kFar);
    max = glm::vec3(-kFar);
    for (const glm::vec3& p : water.points) {
        min = glm::min(min, p - extent);
        max = glm::max(max, p + extent);
    }
}

// The entity's local box, its mesh's widened by padding on every side.
void EntityBox(const Entity& e, float padding, glm::vec3& min, glm::vec3& max)
{
    if (e.mesh && e.mesh->shape == kShapeModel) {
        const CachedMesh* model = GetMesh(e.mesh->model);
        if (model && model->mesh) PaddedBounds(model->mesh->BoundsMin(), model->mesh->BoundsMax(), padding, min, max);
        else UnitCubeBounds(min, max);
        return;
    }
    if (e.water) {
        WaterBounds(*e.water, min, max);
        return;
    }
    if (e.mesh) {
        glm::vec3 meshMin, meshMax;
        PrimitiveBounds(e.mesh->shape, e.mesh->rockVariant, meshMin, meshMax);
        PaddedBounds(meshMin, meshMax, padding, min, max);
        return;
    }
    min = -kMarkerHalfExtent;
    max = kMarkerHalfExtent;
}

// The numbers, textures and mesh of a draw, bit for bit: draws with equal
// keys look the same and can share a call.
struct BatchKey
{
    const Mesh* mesh = nullptr;
    const Texture* texture = nullptr;
    const Texture* normalMap = nullptr;
    std::array<std::uint32_t, 10> values{};

    bool operator==(const BatchKey& other) const
    {
        return mesh == other.mesh && texture == other.texture && normalMap == other.normalMap &&
               values == other.values;
    }
};

BatchKey KeyOf(const Mesh& mesh, const Material& material)
{
    BatchKey key;
    key.mesh = &mesh;
    key.texture = material.texture;
    key.normalMap = material.normalMap;
    const float numbers[] = {material.color.r, material.color.g, material.color.b,  material.color.a,
                             material.emissive, material.tiling,  material.roughness, material.metallic,
                             material.normalStrength};
    static_assert(sizeof(numbers) + sizeof(std::uint32_t) == sizeof(key.values), "one slot per number and a flag");
    std::memcpy(key.values.data(), numbers, sizeof(numbers));
    key.values.back() = material.doubleSided ? 1u : 0u;
    return key;
}

struct BatchKeyHash
{
    std::size_t operator()(const BatchKey& key) const
    {
        constexpr std::size_t kMultiplier = 1000003u;
        std::size_t hash = std::hash<const void*>{}(key.mesh);
        hash = hash * kMultiplier ^ std::hash<const void*>{}(key.texture);
        hash = hash * kMultiplier ^ std::hash<const void*>{}(key.normalMap);
        for (const std::uint32_t value : key.values) hash = hash * kMultiplier ^ value;
        return hash;
    }
};

// Draws gathered in list order and sent grouped: all copies of a mesh in one
// material go out together, at the place of the first of them. The depth
// test makes opaque surfaces independent of their order (but for surfaces at
// exactly the same depth), and the shadow map keeps depth only.
class MeshBatches
{
public:
    // A skinned model goes alone, bent by its joints (none: the Add above).
    void Add(const Mesh& mesh, const MeshInstance& copy, const Material& material, std::vector<glm::mat4> joints)
    {
        if (joints.empty()) return Add(mesh, copy, material);
        m_Skinned.push_back(SkinnedDraw{&mesh, copy.model, material, std::move(joints)});
    }

    void Add(const Mesh& mesh, const MeshInstance& copy, const Material& material)
    {
        const auto [found, added] = m_Index.try_emplace(KeyOf(mesh, material), m_Batches.size());
        if (added) m_Batches.push_back(Batch{&mesh, material, {}});
        m_Batches[found->second].copies.push_back(copy);
    }

    void DrawLit() const
    {
        for (const Batch& batch : m_Batches) Renderer3D::DrawMeshInstances(*batch.mesh, batch.copies, batch.material);
        for (const SkinnedDraw& draw : m_Skinned)
            Renderer3D::DrawSkinnedMesh(*draw.mesh, draw.model, draw.material, draw.joints);
    }

    // Depth only: the material plays no part.
    void DrawShadowCasters() const
    {
        for (const Batch& batch : m_Batches) Renderer3D::DrawShadowCasterInstances(*batch.mesh, batch.copies);
        for (const SkinnedDraw& draw : m_Skinned) Renderer3D::DrawSkinnedShadowCaster(*draw.mesh, draw.model, draw.joints);
    }

private:
    struct Batch
    {
        const Mesh* mesh;
        Material material;
        std::vector<MeshInstance> copies;
    };

    struct SkinnedDraw
    {
        const Mesh* mesh;
        glm::mat4 model;
        Material material;
        std::vector<glm::mat4> joints;
    };

    std::vector<Batch> m_Batches;
    std::vector<SkinnedDraw> m_Skinned;
    std::unordered_map<BatchKey, std::size_t, BatchKeyHash> m_Index;
};

// The joint matrices of the entity's model in its pose now; none for a
// static model or another shape.
std::vector<glm::mat4> EntityJoints(const Entity& entity, const CachedMesh* model)
{
    if (!model || !model->skin.Skinned()) return {};
    return JointMatrices(model->skin, AnimationPose(model->skin, entity.animation));
}

// Culling is on and the box lies wholly outside the volume.
bool Culled(const Frustum& volume, const Bounds& box, const WorldRenderOptions& options)
{
    // Rounding in the planes and boxes must never cut away a box that
    // touches the volume (world units).
    constexpr float kCullMargin = 1e-3f;
    return options.culling && BoxOutsideFrustum(volume, box.min, box.max, kCullMargin);
}

// The placed copy of a mesh component when its box reaches into the volume.
const MeshInstance* PlaceInVolume(const Entity& entity, const Mesh& mesh, const Frustum& volume,
                               const WorldRenderOptions& options)
{
    const MeshPlacement& placement = MeshPlacementOf(entity, mesh.BoundsMin(), mesh.BoundsMax());
    return Culled(volume, placement.box, options) ? nullptr : &placement.copy;
}

// Where a caster's shadow can fall on screen: its box swept along the
// sunlight down to the lowest surface drawn. A caster whose swept box misses
// the camera's view darkens nothing that is seen, whatever it marks in the map.
struct ShadowReach
{
    Frustum view;
    glm::vec3 sunDirection;  // the way the light travels, downwards
    float floor = 0.0f;      // the lowest point any lit surface has
};

bool ShadowOutOfView(const ShadowReach& reach, const Bounds& box, const WorldRenderOptions& options)
{
    // Covers the receivers' normal offset and the filter's texels around
    // the point they look up, at the coarsest shadow map.
    constexpr float kShadowFilterReach = 0.5f;  // world units
    const float drop = std::max(box.max.y - reach.floor, 0.0f) / -reach.sunDirection.y;
    const glm::vec3 far = reach.sunDirection * drop;
    const glm::vec3 min = glm::min(box.min, box.min + far);
    const glm::vec3 max = glm::max(box.max, box.max + far);
    return options.culling && BoxOutsideFrustum(reach.view, min, max, kShadowFilterReach);
}

void GatherShadowCasters(const World& world, const Frustum& sunVolume, ShadowReach reach,
                         const WorldRenderOptions& options, MeshBatches& casters)
{
    struct Caster
    {
        const Mesh* mesh;
        const MeshPlacement* placement;
        const Entity* entity;
        const CachedMesh* model;
    };
    // The editor's lit markers (lights, the player start) reach no further
    // below their entity than this (metres).
    constexpr float kMarkerReach = 2.0f;
    std::vector<Caster> inVolume;
    PassAssets assets;
    reach.floor = std::numeric_limits<float>::infinity();
    for (const Entity& entity : world.entities) {
        if (!entity.visible) continue;
        reach.floor = std::min(reach.floor, entity.position.y - kMarkerReach);
        if (entity.terrain && entity.terrainMesh) {
            casters.Add(*entity.terrainMesh, MeshInstance(Translation(entity.position)), {});
            reach.floor = std::min(reach.floor, entity.position.y + entity.terrainMesh->BoundsMin().y);
        }
        if (!entity.mesh || HiddenInPlay(entity, options)) continue;
        const CachedMesh* model = ComponentModel(*entity.mesh, assets);
        const Mesh* mesh = ComponentMesh(*entity.mesh, model);
        // The editor shows a missing model as a lit cube of the entity's size.
        const Mesh* shown = mesh || !EditorDrawing(options) ? mesh : GetPrimitiveMesh(kShapeCube, 0);
        if (!shown) continue;
        const MeshPlacement& placement = MeshPlacementOf(entity, shown->BoundsMin(), shown->BoundsMax());
        reach.floor = std::min(reach.floor, placement.box.min.y);
        if (mesh && entity.mesh->castShadows && !Culled(sunVolume, placement.box, options))
            inVolume.push_back({mesh, &placement, &entity, model});
    }
    for (const Caster& caster : inVolume)
        if (!ShadowOutOfView(reach, caster.placement->box, options))
            casters.Add(*caster.mesh, caster.placement->copy, {}, EntityJoints(*caster.entity, caster.model));
}

void ShadowPass(const World& world, const Camera& camera, const Environment& environment,
                const WorldRenderOptions& options)
{
    // The sun must shine and point downwards for its shadows to matter.
    constexpr float kMinSunIntensity = 0.01f;
    constexpr float kMaxSunDirectionY = -0.05f;
    // The shadowed square lies mostly ahead of the camera.
    constexpr float kShadowCentreAhead = 0.6f;
    // Asked positively, so a sun whose values are not numbers casts nothing.
    const bool sunCastsShadows =
        environment.sunIntensity > kMinSunIntensity && environment.sunDirection.y < kMaxSunDirectionY;
    if (!options.shadows || !sunCastsShadows) return;
    const glm::vec3 centre = camera.position + camera.Forward() * (kShadowCentreAhead * options.shadowDistance);
    if (!Renderer3D::BeginShadowPass(environment.sunDirection, centre, options.shadowDistance)) return;
    // The sun's volume reaches from well above the shadowed square (towards
    // the sun) to well below it: a caster outside it could not mark the map.
    ShadowReach reach;
    reach.view = ExtractFrustum(camera.Projection() * camera.View());
    reach.sunDirection = glm::normalize(environment.sunDirection);
    MeshBatches casters;
    GatherShadowCasters(world, ExtractFrustum(Renderer3D::GetShadowViewProjection()), reach, options, casters);
    casters.DrawShadowCasters();
    Renderer3D::EndShadowPass();
}

// One mesh component, when in view. Each distinct asset path is looked up
// once per pass (PassAssets), so a texture and a normal map naming the same
// file share one lookup.
void GatherMeshComponent(const Entity& entity, const Frustum& view, const WorldRenderOptions& options,
                         PassAssets& assets, MeshBatches& batches)
{
    const MeshComponent& component = *entity.mesh;
    const CachedMesh* model = ComponentModel(component, assets);
    const Mesh* mesh = ComponentMesh(component, model);
    if (!mesh) {
        if (!EditorDrawing(options)) return;
        const Mesh* cube = GetPrimitiveMesh(kShapeCube, 0);
        if (!cube) return;
        if (const MeshInstance* transform = PlaceInVolume(entity, *cube, view, options))
            batches.Add(*cube, *transform, MatteMaterial(kFallbackCubeColor, 0.0f));
        return;
    }
    const MeshInstance* transform = PlaceInVolume(entity, *mesh, view, options);
    if (!transform) return;
    // A model without a texture of its own on the component uses the file's.
    const std::string& texturePath =
        component.shape == kShapeModel && component.texture.empty() && model ? model->texture : component.texture;

    Material material;
    material.color = glm::vec4(component.color, 1.0f);
    material.emissive = component.emissive;
    material.texture = assets.TextureAt(texturePath);
    material.tiling = component.tiling;
    material.doubleSided = component.shape == kShapeModel;
    material.roughness = component.roughness;
    material.metallic = component.metallic;
    material.normalMap = assets.TextureAt(component.normalMap);
    material.normalStrength = component.normalStrength;
    batches.Add(*mesh, *transform, material, EntityJoints(entity, model));
}

void GatherMarkers(const Entity& entity, MeshBatches& batches)
{
    constexpr float kLightMarkerScale = 0.3f;
    constexpr float kLightMarkerEmissive = 2.0f;
    constexpr glm::vec3 kPlayerStartSize{0.6f, 1.8f, 0.6f};
    constexpr glm::vec3 kPlayerStartColor{0.25f, 0.55f, 1.0f};
    constexpr float kPlayerStartEmissive = 0.4f;
    if (entity.light && entity.light->type == kLightPoint) {
        if (const Mesh* sphere = GetPrimitiveMesh(kShapeSphere, 0)) {
            const glm::mat4 model = glm::scale(Translation(entity.position), glm::vec3(kLightMarkerScale));
            batches.Add(*sphere, MeshInstance(model), MatteMaterial(entity.light->color, kLightMarkerEmissive));
        }
    }
    if (entity.playerStart) {
        if (const Mesh* cylinder = GetPrimitiveMesh(kShapeCylinder, 0)) {
            // Stands on the position, as tall as the player.
            const glm::vec3 centre = entity.position + glm::vec3(0.0f, kPlayerStartSize.y * 0.5f, 0.0f);
            const glm::mat4 model = glm::scale(Translation(centre), kPlayerStartSize);
            batches.Add(*cylinder, MeshInstance(model), MatteMaterial(kPlayerStartColor, kPlayerStartEmissive));
        }
    }
}

// A cylinder between two half-buried spheres.
void GatherPlayerBody(const PlayerBody& body, MeshBatches& batches)
{
    constexpr glm::vec3 kPlayerBodyColor{0.9f, 0.55f, 0.2f};
    // A little glow keeps the body's colour when the sun is behind him.
    constexpr float kPlayerBodyEmissive = 0.3f;
    const Mesh* cylinder = GetPrimitiveMesh(kShapeCylinder, 0);
    const Mesh* sphere = GetPrimitiveMesh(kShapeSphere, 0);
    if (!cylinder || !sphere) return;
    const Material material = MatteMaterial(kPlayerBodyColor, kPlayerBodyEmissive);
    const float diameter = body.radius * 2.0f;
    const float trunk = std::max(body.height - diameter, 0.0f);
    const glm::vec3 centre = body.feet + glm::vec3(0.0f, body.height * 0.5f, 0.0f);
    batches.Add(*cylinder, MeshInstance(glm::scale(Translation(centre), glm::vec3(diameter, trunk, diameter))),
                material);
    for (const float end : {-0.5f, 0.5f}) {
        const glm::vec3 at = centre + glm::vec3(0.0f, trunk * end, 0.0f);
        batches.Add(*sphere, MeshInstance(glm::scale(Translation(at), glm::vec3(diameter))), material);
    }
}

void OpaquePass(const World& world, const Camera& camera, const WorldRenderOptions& options)
{
    const Frustum view = ExtractFrustum(camera.Projection() * camera.View());
    PassAssets assets;
    MeshBatches batches;
    for (const Entity& entity : world.entities) {
        if (!entity.visible) continue;
        // The terrain's colours are in its vertices.
        if (entity.terrain && entity.terrainMesh)
            batches.Add(*entity.terrainMesh, MeshInstance(Translation(entity.position)), MatteMaterial(glm::vec3(1.0f), 0.0f));
        if (entity.mesh) {
            if (HiddenInPlay(entity, options)) continue;
            GatherMeshComponent(entity, view, options, assets, batches);
        }
        if (EditorDrawing(options)) GatherMarkers(entity, batches);
    }
    if (options.playerBody) GatherPlayerBody(*options.playerBody, batches);
    batches.DrawLit();
}

void GrassPass(const World& world, const WorldRenderOptions& options)
{
    for (const Entity& entity : world.entities) {
        if (!entity.visible || !entity.grass || !entity.grassField) continue;
        const GrassComponent& grass = *entity.grass;
        GrassField& field = *entity.grassField;
        field.bladeHeight = grass.bladeHeight;
        field.bladeWidth = grass.bladeWidth;
        field.baseColor = grass.rootColor;
        field.tipColor = grass.tipColor;
        const float wind = glm::radians(grass.windAngle);
        field.windDir = glm::vec2(std::cos(wind), std::sin(wind));
        field.windStrength = grass.windStrength;
        field.windSpeed = grass.windSpeed;
        field.SetInteractors(options.grassInteractors);
        field.Draw();
    }
}

// Blended surfaces go back to front.
void WaterPass(const World& world, const Camera& camera)
{
    std::vector<std::pair<float, const Entity*>> surfaces;
    for (const Entity& entity : world.entities) {
        if (!entity.visible || !entity.water || !entity.waterSurface || entity.waterSurface->indexCount == 0)
            continue;
        surfaces.emplace_back(SortDistance(camera.position, entity.position), &entity);
    }
    std::sort(surfaces.begin(), surfaces.end(),
              [](const auto& a, const auto& b) { return a.first > b.first; });
    for (const auto& [distance, entity] : surfaces)
        entity->waterSurface->Draw(entity->water->kind, *entity->water);
}

// Each emitter's particles in one draw, the emitters back to front as their
// particles are.
void ParticlePass(const World& world, const Camera& camera, const WorldRenderOptions& options)
{
    std::vector<std::pair<float, const Entity*>> emitters;
    for (const Entity& entity : world.entities) {
        if (!entity.visible || !entity.particles || !entity.particleSystem || !entity.particleBatch ||
            entity.particleSystem->Particles().empty() || HiddenInPlay(entity, options))
            continue;
        emitters.emplace_back(SortDistance(camera.position, entity.position), &entity);
    }
    std::sort(emitters.begin(), emitters.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    std::vector<ParticleInstance> instances;
    for (const auto& [distance, entity] : emitters) {
        entity->particleSystem->Instances(*entity->particles, camera.position, instances);
        entity->particleBatch->Upload(instances);
        entity->particleBatch->Draw();
    }
}

void DrawGrid()
{
    constexpr float kGridHalfSize = 50.0f;
    constexpr float kGridSpacing = 1.0f;
    constexpr int kGridMajorEvery = 10;
    constexpr glm::vec4 kGridColor{1.0f, 1.0f, 1.0f, 0.07f};
    constexpr glm::vec4 kGridMajorColor{1.0f, 1.0f, 1.0f, 0.22f};
    // Lifted a little so the axes win over the major grid lines.
    constexpr float kAxisLift = 0.002f;
    constexpr glm::vec4 kXAxisColor{0.9f, 0.3f, 0.3f, 0.6f};
    constexpr glm::vec4 kZAxisColor{0.3f, 0.5f, 0.95f, 0.6f};
    DebugLines::Grid(kGridHalfSize, kGridSpacing, kGridColor, kGridMajorColor, kGridMajorEvery);
    DebugLines::Line({-kGridHalfSize, kAxisLift, 0.0f}, {kGridHalfSize, kAxisLift, 0.0f}, kXAxisColor);
    DebugLines::Line({0.0f, kAxisLift, -kGridHalfSize}, {0.0f, kAxisLift, kGridHalfSize}, kZAxisColor);
}

void Polyline(const std::vector<glm::vec3>& points, const glm::vec4& color)
{
    for (size_t i = 1; i < points.size(); ++i) DebugLines::Line(points[i - 1], points[i], color);
}

void WaterOutline(const Entity& entity)
{
    constexpr int kSmoothSamples = 8;
    constexpr glm::vec4 kWaterColor{0.3f, 0.85f, 1.0f, 1.0f};
    constexpr glm::vec4 kControlPolygonColor{0.3f, 0.85f, 1.0f, 0.35f};
    const WaterComponent& water = *entity.water;
    const glm::vec3& p = entity.position;
    if (water.kind == kWaterOcean) {
        const float half = water.oceanSize * 0.5f;
        DebugLines::Box({p.x - half, p.y, p.z - half}, {p.x + half, p.y, p.z + half}, kWaterColor);
        return;
    }
    const bool lake = water.kind == kWaterLake;
    const std::vector<glm::vec3> points = WaterWorldPoints(entity);
    const std::vector<glm::vec3> smooth = SmoothPath(points, lake, kSmoothSamples);
    Polyline(smooth, kWaterColor);
    if (lake && smooth.size() > 2) DebugLines::Line(smooth.back(), smooth.front(), kWaterColor);
    Polyline(points, kControlPolygonColor);
}

void SelectionOutline(const Entity& entity)
{
    constexpr glm::vec4 kSelectionColor{1.0f, 0.62f, 0.15f, 1.0f};
    constexpr glm::vec4 kGrassColor{0.6f, 1.0f, 0.4f, 1.0f};
    constexpr float kGrassOutlineHeight = 1.5f;  // times the blade height
    constexpr glm::vec4 kPointLightColor{1.0f, 0.85f, 0.4f, 0.8f};
    constexpr int kPointLightSegments = 48;
    constexpr glm::vec4 kSunColor{1.0f, 0.9f, 0.3f, 1.0f};
    constexpr float kSunArrowLength = 4.0f;
    constexpr float kSunCircleRadius = 0.6f;
    constexpr int kSunCircleSegments = 32;

    const glm::vec3& p = entity.position;
    if (entity.mesh) {
        glm::vec3 min, max;
        entity.LocalBounds(min, max);
        DebugLines::TransformedBox(entity.ModelMatrix(), min, max, kSelectionColor);
    }
    if (entity.terrain) {
        const float half = entity.terrain->size * 0.5f;
        const float height = entity.terrain->height;
        DebugLines::Box({p.x - half, p.y - height, p.z - half}, {p.x + half, p.y + height, p.z + half},
                        kSelectionColor);
    }
    if (entity.grass) {
        const GrassComponent& grass = *entity.grass;
        DebugLines::Box({p.x - grass.width * 0.5f, p.y, p.z - grass.depth * 0.5f},
                        {p.x + grass.width * 0.5f, p.y + kGrassOutlineHeight * grass.bladeHeight,
                         p.z + grass.depth * 0.5f},
                        kGrassColor);
    }
    if (entity.light && entity.light->type == kLightPoint)
        DebugLines::Circle(p, entity.light->range, kPointLightColor, kPointLightSegments);
    if (entity.light && entity.light->type == kLightSun) {
        DebugLines::Line(p, p + kSunArrowLength * entity.Forward(), kSunColor);
        DebugLines::Circle(p, kSunCircleRadius, kSunColor, kSunCircleSegments);
    }
    if (entity.water) WaterOutline(entity);
    if (!entity.mesh && !entity.terrain && !entity.grass && !entity.water)
        DebugLines::Box(p - kMarkerHalfExtent, p + kMarkerHalfExtent, kSelectionColor);
}

void EditorOverlays(const World& world, const Camera& camera, const WorldRenderOptions& options)
{
    const glm::mat4 viewProjection = camera.Projection() * camera.View();
    if (options.showGrid) {
        DrawGrid();
        DebugLines::Flush(viewProjection, true);
    }
    if (options.selectedId == 0) return;
    // The outlines show through everything.
    if (const Entity* selected = world.FindEntity(options.selectedId)) {
        SelectionOutline(*selected);
        DebugLines::Flush(viewProjection, false);
    }
}

} // namespace

int ShadowMapSizeForQuality(int quality)
{
    constexpr int kShadowMapSizes[] = {1024, 2048, 4096};
    return kShadowMapSizes[std::clamp(quality, 0, 2)];
}

PostFXSettings WorldPostFXSettings(const WorldSettings& settings, const WorldRenderOptions& options)
{
    constexpr int kMultisampleCount = 4;
    PostFXSettings post;
    static_cast<PostFXLook&>(post) = settings;
    // The editor's view keeps its corners clear; the game's are darkened.
    if (EditorDrawing(options)) post.vignette = 0.0f;
    post.samples = options.quality <= 0 ? 0 : kMultisampleCount;
    return post;
}

void World::FillEnvironment(const glm::vec3& viewer, float time, Environment& environment) const
{
    environment.skyColor = settings.skyColor;
    environment.horizonColor = settings.horizonColor;
    environment.groundColor = settings.groundColor;
    environment.ambient = settings.ambient;
    environment.fogDensity = settings.fogDensity;
    environment.time = time;
    environment.sunIntensity = 0.0f;

    // The first visible sun in list order is the sun; later ones are ignored.
    for (const Entity& entity : entities) {
        if (!entity.visible || !entity.light || entity.light->type != kLightSun) continue;
        environment.sunDirection = entity.Forward();
        environment.sunColor = entity.light->color;
        environment.sunIntensity = entity.light->intensity;
        break;
    }

    std::vector<const Entity*> lights;
    for (const Entity& entity : entities)
        if (entity.visible && entity.light && entity.light->type == kLightPoint) lights.push_back(&entity);
    const int count = std::min(static_cast<int>(lights.size()), Environment::kMaxPointLights);
    const auto nearer = [&viewer](const Entity* a, const Entity* b) {
        return SortDistance(viewer, a->position) < SortDistance(viewer, b->position);
    };
    std::partial_sort(lights.begin(), lights.begin() + count, lights.end(), nearer);
    for (int i = 0; i < count; ++i) {
        PointLight& light = environment.pointLights[i];
        light.position = lights[i]->position;
        light.range = lights[i]->light->range;
        light.color = lights[i]->light->color;
        light.intensity = lights[i]->light->intensity;
    }
    environment.pointLightCount = count;
}

void World::Render(const Camera& camera, const WorldRenderOptions& options, float time) const
{
    Environment environment;
    FillEnvironment(camera.position, time, environment);
    Audio::SetListener(camera.position, camera.Forward());
    Renderer3D::SetShadowMapSize(ShadowMapSizeForQuality(options.quality));
    ShadowPass(*this, camera, environment, options);

    const bool postFX = options.postFX && PostFX::Begin(WorldPostFXSettings(settings, options));
    Renderer3D::BeginScene(camera, environment);
    Renderer3D::DrawSky();
    OpaquePass(*this, camera, options);
    GrassPass(*this, options);
    WaterPass(*this, camera);
    ParticlePass(*this, camera, options);
    Renderer3D::EndScene();
    if (EditorDrawing(options)) EditorOverlays(*this, camera, options);
    if (postFX) PostFX::End();
}

void Entity::LocalBounds(glm::vec3& min, glm::vec3& max) const { EntityBox(*this, kBoundsPadding, min, max); }

void Entity::ShapeBounds(glm::vec3& min, glm::vec3& max) const { EntityBox(*this, 0.0f, min, max); }

} // namespace qel
