// "Vudivar Ovodid"'s world: terrain height, the path, terrain colours, grass
// density, the rocks and trees, and the grass builds per quality.
#include "MeadowScene.h"

#include "app/Application.h"

#include <glm/gtc/constants.hpp>
#include <glm/gtc/matrix_transform.hpp>

#include <algorithm>
#include <cmath>

namespace qel::showcase {

namespace {

// Handed to Mesh::Grid together with terrainSize and the height and colour callbacks when
// BuildWorld makes the terrain.
constexpr int kTerrainCells = 220;
// One rock mesh is built per seed. The six entries must match the `% 6u` in AddRock, whose shape
// 0..5 becomes meshIndex 2..7.
constexpr std::uint32_t kRockSeeds[] = {100, 117, 134, 151, 168, 185};
constexpr float kRockDisplacement = 0.35f;
constexpr int kRockAttempts = 80;
constexpr int kTreeAttempts = 40;
constexpr float kRockRadius = 80.0f;  // rocks lie within this distance of the centre
constexpr float kTreeRadius = 70.0f;
// Rock attempts landing within 3 m of the path centre line, and tree attempts within 5 m, are
// dropped rather than retried. Fewer than 80 rocks and 40 trees may therefore exist.
constexpr float kRockPathClearance = 3.0f;
constexpr float kTreePathClearance = 5.0f;
constexpr std::uint64_t kPropSeed = 42;
constexpr int kGrassSeed = 1337;
constexpr float kGrassChunkSize = 8.0f;
constexpr float kGrassHeightVariation = 0.45f;
// Blades per square metre for quality Low, Medium and High.
constexpr float kGrassDensityByQuality[] = {9.0f, 20.0f, 34.0f};

const glm::vec3 kRockGrey{0.38f, 0.37f, 0.35f};

// t² (3 - 2t) of t = (x - e0) / (e1 - e0): 0 below, 1 above.
float Ease(float t) { return t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t * t * (3.0f - 2.0f * t)); }

// Plain linear blend with no clamp; the callers only pass t from Fbm or NextFloat, both of which
// lie in [0, 1].
glm::vec3 Mix(const glm::vec3& a, const glm::vec3& b, float t) { return a + (b - a) * t; }

// A point uniform over the disc of the radius: an angle, then sqrt(u) * r.
glm::vec2 DiscPoint(Pcg32& rng, float radius)
{
    // The square root keeps the points uniform over the area: u = 0.25 gives r = 0.5 * radius, so
    // a quarter of the points fall in the inner half radius.
    const float angle = rng.Range(0.0f, glm::two_pi<float>());
    const float r = std::sqrt(rng.NextFloat()) * radius;
    return glm::vec2(std::cos(angle) * r, std::sin(angle) * r);
}

Material PropMaterial(const glm::vec4& color)
{
    Material m;
    m.color = color;
    return m;
}

void AddRock(Pcg32& rng, std::vector<MeadowProp>& props)
{
    const glm::vec2 p = DiscPoint(rng, kRockRadius);
    // A rejected attempt returns before drawing its other numbers, so each later prop depends on
    // which earlier attempts were dropped. Changing PathDistance moves every prop after the first
    // rejection.
    if (MeadowScene::PathDistance(p.x, p.y) < kRockPathClearance) return;
    const float l = rng.Range(0.4f, 2.4f);
    const float turn = rng.Range(0.0f, 6.28f);
    const float stretch = rng.Range(0.8f, 1.4f);
    const float g = rng.Range(0.42f, 0.58f);
    // Shape 0..5 selects one of the six rockMeshes that BuildWorld makes from kRockSeeds, offset
    // by the cube and sphere indices 0 and 1.
    const int shape = static_cast<int>(rng.Next() % 6u);
    // The centre is lifted by a tenth of the rock's size: l = 2 puts it 0.2 m above the terrain
    // height at that point.
    glm::mat4 model = glm::translate(glm::mat4(1.0f), glm::vec3(p.x, MeadowHeight(p.x, p.y) + 0.1f * l, p.y));
    model = glm::rotate(model, turn, glm::vec3(0.0f, 1.0f, 0.0f));
    // Only x is stretched: l = 2 and stretch = 1.2 give a 2.4 × 2 × 2 scale before the turn about
    // y.
    model = glm::scale(model, glm::vec3(stretch * l, l, l));
    props.push_back({model, PropMaterial(glm::vec4(g, 0.97f * g, 0.92f * g, 1.0f)), shape + 2});
}

void AddTree(Pcg32& rng, std::vector<MeadowProp>& props)
{
    const glm::vec2 p = DiscPoint(rng, kTreeRadius);
    if (MeadowScene::PathDistance(p.x, p.y) < kTreePathClearance) return;
    const float ground = MeadowHeight(p.x, p.y);
    const float h = rng.Range(3.0f, 5.0f);
    // The trunk is centred halfway up its height h, less 0.3 m. For example, h = 4 on ground at 10
    // m puts the centre at 11.7 m.
    glm::mat4 trunk = glm::translate(glm::mat4(1.0f), glm::vec3(p.x, ground + h / 2.0f - 0.3f, p.y));
    trunk = glm::scale(trunk, glm::vec3(0.35f, h, 0.35f));
    props.push_back({trunk, PropMaterial(glm::vec4(0.3f, 0.21f, 0.14f, 1.0f)), 0});

    // The colour is drawn once per tree, so all three of its crowns share one green between the
    // two shades.
    const float t = rng.NextFloat();
    const glm::vec4 crownColor(Mix(glm::vec3(0.12f, 0.3f, 0.08f), glm::vec3(0.22f, 0.4f, 0.1f), t), 1.0f);
    // Three sphere crowns are scattered around the trunk top. The draw order dz, dy, dx fixes the
    // layout for the seed, and reordering these lines changes every tree after this one.
    for (int i = 0; i < 3; ++i) {
        const float s = rng.Range(2.2f, 3.4f);
        const float dz = rng.Range(-0.9f, 0.9f);
        const float dy = rng.Range(-0.4f, 1.2f);
        const float dx = rng.Range(-0.9f, 0.9f);
        glm::mat4 crown = glm::translate(glm::mat4(1.0f), glm::vec3(p.x + dx, ground + h + dy, p.y + dz));
        crown = glm::scale(crown, glm::vec3(s, 0.85f * s, s));
        props.push_back({crown, PropMaterial(crownColor), 1});
    }
}

} // namespace

// ---- World functions -----------------------------------------------------------

float MeadowHeight(float x, float z)
{
    // Coarse 5-octave hills span ±11 m around zero, and a finer 3-octave layer adds ±1 m.
    const float a = Fbm(0.01f * x, 0.01f * z, 5, 0);
    const float b = Fbm(0.045f * x + 30.0f, 0.045f * z, 3, 0);
    // Square distance (the larger of |x| and |z|), so the rim follows a square. At (80, 0), m = 80
    // gives t ≈ 0.545 and Ease ≈ 0.568, a rim of about 12.5 m.
    const float m = std::max(std::abs(x), std::abs(z));
    const float rim = 22.0f * Ease((m - 68.0f) / 22.0f);
    return (a - 0.5f) * 22.0f + (b - 0.5f) * 2.0f + rim;
}

float MeadowScene::PathDistance(float x, float z)
{
    // The centre line is x as a function of z, built from two sines. Only the x offset is
    // measured, not the perpendicular distance. At z = 0 the centre lies at x ≈ 8.41.
    return std::abs(x - (14.0f * std::sin(0.045f * z) + 10.0f * std::sin(0.013f * z + 1.0f)));
}

float MeadowScene::GrassDensity(float x, float z)
{
    // No grass within 1.2 m of the centre line, full density from 2.8 m. At 2.0 m, t = 0.5 gives f
    // = 0.5.
    float f = Ease((PathDistance(x, z) - 1.2f) / 1.6f);
    const float c = Fbm(0.025f * x + 50.0f, 0.025f * z, 3, 0);
    const float t = (c - 0.6f) / 0.1f;
    // Clearing noise above 0.6 eases the density down, reaching 15 % at 0.7 and above.
    if (t > 1.0f) f *= 0.15f;
    else if (t >= 0.0f) f *= 1.0f - 0.85f * t * t * (3.0f - 2.0f * t);
    // Fine noise keeps 55 % to 100 % of the remaining density, so no spot outside the path and
    // clearings is fully bare.
    const float v = Fbm(0.08f * x, 0.08f * z + 9.0f, 2, 0);
    return (v * 0.45f + 0.55f) * f;
}

glm::vec3 MeadowScene::TerrainColor(float x, float z, const glm::vec3& normal)
{
    // A single noise value drives both shades, so the dirt and the meadow brighten together at the
    // same spot.
    const float n = Fbm(0.15f * x, 0.15f * z, 3, 0);
    const glm::vec3 dirt = Mix(glm::vec3(0.42f, 0.33f, 0.22f), glm::vec3(0.52f, 0.42f, 0.28f), n);
    const glm::vec3 meadow = Mix(glm::vec3(0.11f, 0.22f, 0.05f), glm::vec3(0.2f, 0.3f, 0.08f), n);
    // Pure dirt within 1 m of the centre line, pure meadow beyond 2.4 m.
    const float s = Ease((PathDistance(x, z) - 1.0f) / 1.4f);
    const glm::vec3 color = dirt * (1.0f - s) + meadow * s;
    // A normal with y below 0.72 is fully rock grey, above 0.88 it keeps the full colour; steeper
    // slopes have a smaller y.
    const float slope = Ease((normal.y - 0.72f) / 0.16f);
    return color * slope + kRockGrey * (1.0f - slope);
}

std::vector<MeadowProp> MeadowScene::PlaceProps()
{
    // A fixed seed makes each call return the same props. All rock attempts draw before any tree,
    // so tree positions depend on every rock draw.
    Pcg32 rng(kPropSeed);
    std::vector<MeadowProp> placed;
    for (int i = 0; i < kRockAttempts; ++i) AddRock(rng, placed);
    for (int i = 0; i < kTreeAttempts; ++i) AddTree(rng, placed);
    return placed;
}

void MeadowScene::BuildWorld()
{
    terrainMesh = Mesh::Grid(
        terrainSize, kTerrainCells, [](float x, float z) { return MeadowHeight(x, z); },
        [](float x, float z, float, const glm::vec3& normal) { return TerrainColor(x, z, normal); });
    cubeMesh = Mesh::Cube();
    sphereMesh = Mesh::Sphere(20, 14);
    // Cleared so that a repeated BuildWorld leaves exactly six rock meshes instead of appending
    // more.
    rockMeshes.clear();
    for (std::uint32_t seed : kRockSeeds) rockMeshes.push_back(Mesh::Rock(seed, kRockDisplacement));
    props = PlaceProps();
}

void MeadowScene::BuildGrass()
{
    // Runs first so that grassHalfSize and grassDensity lie in their slider ranges before they
    // reach the build parameters.
    ClampTweaks();
    GrassBuildParams params;
    // The grass covers a square centred on the origin, 150 m across at the default half size of 75
    // m.
    params.minX = -grassHalfSize;
    params.minZ = -grassHalfSize;
    params.maxX = grassHalfSize;
    params.maxZ = grassHalfSize;
    params.density = grassDensity;
    params.chunkSize = kGrassChunkSize;
    params.heightVariation = kGrassHeightVariation;
    params.seed = kGrassSeed;
    params.heightAt = [](float x, float z) { return MeadowHeight(x, z); };
    params.densityAt = [](float x, float z) { return GrassDensity(x, z); };
    grass.Build(params);
}

// With no application attached, Medium quality (20 blades per square metre) is used.
void MeadowScene::OnQualityChanged() { ApplyQuality(app ? app->settings.quality : 1); }

void MeadowScene::ApplyQuality(int quality)
{
    // grassQuality starts at -1, so the first call always builds; after that, only a change of
    // quality rebuilds.
    if (quality == grassQuality) return;
    grassQuality = quality;
    grassDensity = kGrassDensityByQuality[std::clamp(quality, 0, 2)];
    BuildGrass();
}

} // namespace qel::showcase
