// World::UpdateRuntime: the five rebuild passes with their signatures, the
// terrain height and colour functions, and the grass water mask.
#include "world/WorldRuntime.h"

#include "render/GrassField.h"
#include "render/Mesh.h"
#include "render/ParticleBatch.h"
#include "services/WaterPath.h"
#include "services/WaterSurface.h"
#include "world/EntityJson.h"
#include "world/TerrainNoise.h"
#include "world/World.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <utility>
#include <vector>

namespace qel {

namespace {

// Both the grass mask and the water areas pass this sample count to SmoothPath, so they smooth
// each lake or river outline the same way.
constexpr int kPathSamples = 8;
// The terrain grid resolution is clamped to this range. A resolution of 4 builds an 8-cell grid,
// and 1000 builds 512.
constexpr int kMinTerrainResolution = 8;
constexpr int kMaxTerrainResolution = 512;
// A grass density from GrassBuildDensity never leaves this range, whatever the component or
// quality asks for.
constexpr float kMinGrassDensity = 0.5f;
constexpr float kMaxGrassDensity = 120.0f;
constexpr float kGrassChunkSize = 8.0f;
constexpr float kGrassHeightVariation = 0.45f;
// A lake's bounds grow by this fixed amount. A river's bounds grow by its half width times the
// factor: a river 4 wide has half width 2 and a margin of 3.4.
constexpr float kLakeAreaMargin = 3.0f;
constexpr float kRiverAreaMarginFactor = 1.7f;
// A river keeps grass this far beyond its water; a lake a little further.
constexpr float kRiverGrassMargin = 0.3f;
constexpr float kLakeGrassMargin = 0.5f;

// Signatures are built from std::hash of JSON text. They are only compared with other signatures
// made in the same run.
uint64_t Hash(const std::string& text)
{
    return std::hash<std::string>{}(text);
}

// The mix depends on order: Combine(a, b) and Combine(b, a) usually differ. Reordering the
// entities therefore changes a signature even when no setting changed.
uint64_t Combine(uint64_t seed, uint64_t value)
{
    return seed ^ (value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2));
}

// The position as JSON text, so it can be hashed or joined to other text.
std::string PositionText(const Entity& e)
{
    return Vec3ToJson(e.position).dump();
}

bool IsLake(const WaterComponent& water)
{
    return water.kind == kWaterLake;
}

// The kind, width, position and control points of a water entity; the
// surface also takes the ocean size.
Json WaterShapeJson(const Entity& e, bool withOceanSize)
{
    // The array holds kind, river width, the optional ocean size, position, then each control
    // point. Any change to one of them changes the hash of its dump.
    const WaterComponent& w = *e.water;
    Json shape = Json::array({w.kind, w.riverWidth});
    if (withOceanSize) shape.push_back(w.oceanSize);
    shape.push_back(Vec3ToJson(e.position));
    for (const glm::vec3& p : w.points) shape.push_back(Vec3ToJson(p));
    return shape;
}

// Lakes and rivers that shape the ground and the grass.
bool IsWaterArea(const Entity& e)
{
    // Hidden water and oceans are left out. They neither shape the water areas nor clear grass.
    return e.water && e.visible && e.water->kind != kWaterOcean;
}

// Needs e0 != e1. For example, Smoothstep(0.7, 0.86, 0.78) gives u = 0.5 and returns 0.5.
float Smoothstep(float e0, float e1, float v)
{
    const float u = std::clamp((v - e0) / (e1 - e0), 0.0f, 1.0f);
    return u * u * (3.0f - 2.0f * u);
}

// One lake or river as the grass mask sees it.
struct WaterMaskArea
{
    // kind picks the test: lakes use the polygon, and other kinds use distance to the path's
    // segments.
    int kind = kWaterLake;
    std::vector<glm::vec3> points;
    // Half the river width plus kRiverGrassMargin. Lakes get a value too, but their test never
    // reads it.
    float halfWidth = 0.0f;
    glm::vec3 boundsMin{0.0f};
    glm::vec3 boundsMax{0.0f};
};

// Bounds of the points widened by margin on every side.
std::pair<glm::vec3, glm::vec3> WidenedBounds(const std::vector<glm::vec3>& points, float margin)
{
    // points must not be empty, because the first point seeds both corners. The margin is also
    // added to y, which the callers ignore.
    glm::vec3 lo = points.front();
    glm::vec3 hi = points.front();
    for (const glm::vec3& p : points) {
        lo = glm::min(lo, p);
        hi = glm::max(hi, p);
    }
    return {lo - glm::vec3(margin), hi + glm::vec3(margin)};
}

// 0 where a lake or river lies, else 1.
struct GrassWaterMask
{
    std::vector<WaterMaskArea> areas;

    // Returns a density factor for the grass. The cheap box test rejects most points before the
    // polygon or segment test runs.
    float operator()(float x, float z) const
    {
        for (const WaterMaskArea& a : areas) {
            if (x < a.boundsMin.x || x > a.boundsMax.x || z < a.boundsMin.z || z > a.boundsMax.z) continue;
            if (a.kind == kWaterLake) {
                if (PointInPolygonXZ(a.points, x, z)) return 0.0f;
                continue;
            }
            // A river path of one point has no segment and never clears grass. For a river 2 wide,
            // halfWidth is 1.3: a point 1.2 from the centreline gives 0, and one 1.4 away does
            // not.
            for (size_t i = 0; i + 1 < a.points.size(); ++i)
                if (DistanceToSegmentXZ(x, z, a.points[i], a.points[i + 1]).distance < a.halfWidth) return 0.0f;
        }
        return 1.0f;
    }
};

GrassWaterMask MakeGrassWaterMask(const World& world)
{
    // Rebuilt for each grass field that is rebuilt. Unlike pass 1, it keeps any water whose
    // smoothed path is not empty, whatever its point count.
    GrassWaterMask mask;
    for (const Entity& e : world.entities) {
        if (!IsWaterArea(e)) continue;
        const bool lake = IsLake(*e.water);
        std::vector<glm::vec3> points = SmoothPath(WaterWorldPoints(e), lake, kPathSamples);
        if (points.empty()) continue;
        WaterMaskArea area;
        area.kind = e.water->kind;
        // For example, a river 2 wide gives 1 + 0.3 = 1.3.
        area.halfWidth = e.water->riverWidth / 2.0f + kRiverGrassMargin;
        // Lakes widen their box by a fixed margin. Rivers widen it by their half width, so the box
        // holds every point within reach of the centreline.
        std::tie(area.boundsMin, area.boundsMax) = WidenedBounds(points, lake ? kLakeGrassMargin : area.halfWidth);
        area.points = std::move(points);
        mask.areas.push_back(std::move(area));
    }
    return mask;
}

// Pass 1: the water areas and the signature W of every lake and river.
uint64_t RebuildWaterAreas(World& world)
{
    // Cleared first, so water that was removed or hidden leaves no stale area behind.
    world.waterAreas.clear();
    uint64_t signature = 0;
    for (const Entity& e : world.entities) {
        if (!IsWaterArea(e)) continue;
        const WaterComponent& w = *e.water;
        // Every visible lake and river is hashed, even those still short of points. Adding the
        // point that reaches the minimum still changes W.
        signature = Combine(signature, Hash(WaterShapeJson(e, false).dump()));
        const bool lake = IsLake(w);
        // A lake needs 3 points to enclose an area and a river needs 2 to make a segment. Water
        // with fewer points adds nothing to waterAreas.
        if (w.points.size() < (lake ? 3u : 2u)) continue;
        WaterArea area;
        area.kind = w.kind;
        area.points = SmoothPath(WaterWorldPoints(e), lake, kPathSamples);
        // The water level is the entity's height.
        area.level = e.position.y;
        area.halfWidth = w.riverWidth / 2.0f;
        const auto [lo, hi] =
            WidenedBounds(area.points, lake ? kLakeAreaMargin : kRiverAreaMarginFactor * area.halfWidth);
        area.minX = lo.x;
        area.minZ = lo.z;
        area.maxX = hi.x;
        area.maxZ = hi.z;
        world.waterAreas.push_back(std::move(area));
    }
    return signature;
}

// The mesh is built in the terrain's local space. The height function shifts each point into world
// space for CarveWaterBeds, then back. For example, with position.y 2 and h 1, the world height 3
// might be carved to 2.5, giving local 0.5.
std::shared_ptr<Mesh> BuildTerrainMesh(const World& world, const glm::vec3& position, const TerrainComponent& terrain)
{
    // A size that cannot make a grid gives an empty mesh.
    if (!std::isfinite(terrain.size) || terrain.size <= 0.0f)
        return std::make_shared<Mesh>(std::vector<MeshVertex>{}, std::vector<uint32_t>{});
    const int resolution = std::clamp(terrain.resolution, kMinTerrainResolution, kMaxTerrainResolution);
    const auto height = [&world, &position, &terrain](float x, float z) {
        const float h = terrain.HeightAt(x, z);
        return world.CarveWaterBeds(x + position.x, z + position.z, position.y + h) - position.y;
    };
    const auto color = [&terrain](float x, float z, float h, const glm::vec3& normal) {
        return TerrainVertexColor(terrain, x, z, h, normal);
    };
    return std::shared_ptr<Mesh>(Mesh::Grid(terrain.size, resolution, height, color));
}

// Pass 2: the terrain meshes; returns the running terrain signature T.
uint64_t RebuildTerrains(const World& world, std::vector<Entity>& entities, uint64_t waterSignature)
{
    // T starts from W, so any change to the water changes T as well.
    uint64_t running = waterSignature;
    for (Entity& e : entities) {
        if (!e.terrain) {
            e.terrainMesh.reset();
            e.terrainSignature = 0;
            continue;
        }
        const std::string position = PositionText(e);
        // A terrain's own signature holds its settings, W and its position, but not its
        // visibility. Showing or hiding a terrain therefore never rebuilds its mesh.
        const uint64_t signature =
            Combine(Combine(Hash(TerrainToJson(*e.terrain).dump()), waterSignature), Hash(position));
        // Visibility goes into T only. Toggling a terrain still rebuilds the grass that stands on
        // it.
        running = Combine(Combine(running, signature), Hash(position + (e.visible ? "1" : "0")));
        // The mesh is kept when nothing it depends on changed. It is also rebuilt when the mesh is
        // missing.
        if (signature == e.terrainSignature && e.terrainMesh) continue;
        // Copies, so the height functions see fixed inputs during the build.
        const glm::vec3 at = e.position;
        const TerrainComponent terrain = *e.terrain;
        e.terrainMesh = BuildTerrainMesh(world, at, terrain);
        e.terrainSignature = signature;
    }
    return running;
}

// Pass 3: the water surfaces, rebuilt in place.
void RebuildWaterSurfaces(std::vector<Entity>& entities)
{
    for (Entity& e : entities) {
        if (!e.water) {
            e.waterSurface.reset();
            e.waterSignature = 0;
            continue;
        }
        // Unlike W, this includes the ocean size, because the ocean surface depends on it.
        // Visibility is left out, so hidden water keeps an up-to-date surface.
        const uint64_t signature = Hash(WaterShapeJson(e, true).dump());
        if (signature == e.waterSignature && e.waterSurface) continue;
        // The existing WaterSurface object is rebuilt in place, so every holder of the shared
        // pointer sees the new shape.
        if (!e.waterSurface) e.waterSurface = std::make_shared<WaterSurface>();
        const WaterComponent& w = *e.water;
        // Any kind other than lake or river is built as an ocean.
        if (w.kind == kWaterLake)
            e.waterSurface->BuildLake(WaterWorldPoints(e), e.position.y);
        else if (w.kind == kWaterRiver)
            e.waterSurface->BuildRiver(WaterWorldPoints(e), w.riverWidth);
        else
            e.waterSurface->BuildOcean(e.position, w.oceanSize);
        e.waterSignature = signature;
    }
}

// Where the terrains stand in the entity list, in list order.
std::vector<std::size_t> TerrainPositions(const World& world)
{
    // Indices into world.entities, which TerrainHeightAt uses to look up only the terrains.
    std::vector<std::size_t> positions;
    for (std::size_t i = 0; i < world.entities.size(); ++i)
        if (world.entities[i].terrain) positions.push_back(i);
    return positions;
}

// Pass 4: the grass fields, rebuilt in place. The blades ask the terrains
// alone for the ground, so the other objects cost them nothing.
void RebuildGrass(const World& world, std::vector<Entity>& entities, uint64_t terrainSignature, int quality)
{
    const std::vector<std::size_t> terrains = TerrainPositions(world);
    for (Entity& e : entities) {
        if (!e.grass) {
            e.grassField.reset();
            e.grassSignature = 0;
            continue;
        }
        const GrassComponent& g = *e.grass;
        const Json area = Json::array({g.width, g.depth, g.density, g.seed});
        // The grass signature mixes its area, density, seed, position and T. It then adds each
        // visible water's waterSignature, so pass 3 must already have run. Quality comes last.
        uint64_t signature = Combine(Hash(area.dump() + PositionText(e)), terrainSignature);
        for (const Entity& w : world.entities)
            if (w.water && w.visible) signature = Combine(signature, w.waterSignature);
        // Cast through int64_t, so a negative quality still hashes to a well-defined value.
        signature = Combine(signature, static_cast<uint64_t>(static_cast<int64_t>(quality)));
        if (signature == e.grassSignature && e.grassField) continue;
        if (!e.grassField) e.grassField = std::make_shared<GrassField>();

        GrassBuildParams params;
        params.minX = e.position.x - g.width / 2.0f;
        params.minZ = e.position.z - g.depth / 2.0f;
        params.maxX = e.position.x + g.width / 2.0f;
        params.maxZ = e.position.z + g.depth / 2.0f;
        // For example, density 10 becomes 4.5 at quality 0 and 16 at quality 2.
        params.density = GrassBuildDensity(g.density, quality);
        params.chunkSize = kGrassChunkSize;
        params.heightVariation = kGrassHeightVariation;
        params.seed = g.seed;
        const float groundY = e.position.y;
        // Captures the local terrain index list by reference, so this function is valid only while
        // this pass runs.
        params.heightAt = [&world, &terrains, groundY](float x, float z) {
            const HeightQuery ground = world.TerrainHeightAt(x, z, terrains);
            // Where no terrain lies under the point, blades stand at the grass entity's own
            // height.
            return ground.found ? ground.height : groundY;
        };
        params.densityAt = MakeGrassWaterMask(world);
        e.grassField->Build(params);
        e.grassSignature = signature;
    }
}

// Pass 5: each emitter's particles and draw, made once and kept while the
// entity has its block; the particles carry on through any settings change.
void RebuildParticles(std::vector<Entity>& entities)
{
    for (Entity& e : entities) {
        if (!e.particles) {
            e.particleSystem.reset();
            e.particleBatch.reset();
            continue;
        }
        // Created only when missing. A change to the emitter's settings keeps the same system and
        // its live particles.
        if (!e.particleSystem) e.particleSystem = std::make_shared<ParticleSystem>(e.id);
        if (!e.particleBatch) e.particleBatch = std::make_shared<ParticleBatch>();
    }
}

} // namespace

glm::vec3 TerrainVertexColor(const TerrainComponent& terrain, float x, float z, float height,
                             const glm::vec3& normal)
{
    constexpr uint32_t kOctave1 = 0u - kNoiseOctaveOffset;
    constexpr uint32_t kOctave2 = 0u - 2u * kNoiseOctaveOffset;
    const glm::vec3 rock(0.4f, 0.38f, 0.35f);
    const glm::vec3 wetSand(0.45f, 0.4f, 0.3f);

    // The noise is sampled at 0.15 per unit of distance. Each octave doubles the frequency and
    // halves the weight.
    const float u = 0.15f * x + 3.0f;
    const float v = 0.15f * z;
    // Dividing by the weight sum 0.875 keeps n in the range of a single noise sample.
    const float n = (0.5f * ValueNoise(u, v, 0u) + 0.25f * ValueNoise(2.0f * u, 2.0f * v, kOctave1) +
                     0.125f * ValueNoise(4.0f * u, 4.0f * v, kOctave2)) /
                    0.875f;
    // brightness is 1.0 when n is 0.5.
    const float brightness = 0.85f + 0.3f * n;

    // Maps heights from -height to +height onto 0..1. For example, height 4 with a vertex at 2
    // gives t = 0.75. The 0.01 floor avoids dividing by zero.
    const float t = std::clamp(height / std::max(terrain.height, 0.01f) * 0.5f + 0.5f, 0.0f, 1.0f);
    const glm::vec3 base = terrain.lowColor * (1.0f - t) + terrain.highColor * t;

    // Full ground colour where normal.y is at least 0.86, bare rock at 0.7 or below, and a blend
    // in between.
    const float flat = Smoothstep(0.7f, 0.86f, normal.y);
    glm::vec3 color = rock * (1.0f - flat) + base * brightness * flat;

    // How far water carving lowered this vertex. Carving by 0.3 gives wet = Smoothstep(0.05, 0.5,
    // 0.3), which is about 0.58.
    const float depth = terrain.HeightAt(x, z) - height;
    const float wet = Smoothstep(0.05f, 0.5f, depth);
    return color * (1.0f - wet) + brightness * wetSand * wet;
}

float GrassBuildDensity(float density, int quality)
{
    constexpr float kQualityScale[] = {0.45f, 1.0f, 1.6f};
    // The quality index is clamped before indexing the table. For example, density 200 at quality
    // 1 is capped at 120.
    return std::clamp(density * kQualityScale[std::clamp(quality, 0, 2)], kMinGrassDensity, kMaxGrassDensity);
}

void World::UpdateRuntime(int quality)
{
    // Pass 1 fills world.waterAreas before the terrains are carved, and its W seeds T. Grass comes
    // after passes 2 and 3 because it reads T and each water's waterSignature.
    const uint64_t water = RebuildWaterAreas(*this);
    // The runtime part is never saved: its rebuild marks nothing.
    const uint64_t terrain = RebuildTerrains(*this, List(), water);
    RebuildWaterSurfaces(List());
    RebuildGrass(*this, List(), terrain, quality);
    RebuildParticles(List());
}

} // namespace qel
