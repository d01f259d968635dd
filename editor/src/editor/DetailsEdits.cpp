// The level edits behind the Details and World Settings panels and the
// spline editor.
#include "editor/DetailsEdits.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <utility>

namespace qel {

namespace {

// Rivers keep their points this far above the ground they are snapped to or picked on.
constexpr float kRiverOverGround = 0.15f;
// A lake's surface is placed this far above the lowest ground under its points.
constexpr float kLakeOverGround = 0.2f;

// The terrain height at world x and z, or 0 wherever no terrain is found there.
float GroundOrZero(const World& world, float x, float z)
{
    const HeightQuery ground = world.TerrainHeightAt(x, z);
    return ground.found ? ground.height : 0.0f;
}

// The terrains alone, without the beds water digs into them: water measured
// against its own bed would sink a little further at every press.
World DryGround(const World& world)
{
    // Whole copies of the terrain entities only, so every other entity, water included, is left
    // out of the queried world.
    std::vector<Entity> terrains;
    for (const Entity& e : world.entities)
        if (e.terrain) terrains.push_back(e);
    World dry;
    // The copy keeps the source's nextId alongside the terrains.
    dry.ReplaceEntities(std::move(terrains), world.nextId);
    return dry;
}

// All or nothing: if any of the `count` values is NaN or infinite, every one is restored from
// `before` and false is returned; a count of zero keeps everything and returns true.
template <typename T>
bool KeepFiniteValues(T* values, const T* before, int count)
{
    if (std::all_of(values, values + count, [](T v) { return std::isfinite(v); })) return true;
    std::copy(before, before + count, values);
    return false;
}

// A 12 by 8 rectangle centred on the entity at local height 0, shared by new water and by kinds
// reset for lack of points.
const std::vector<glm::vec3>& LakeRectangle()
{
    static const std::vector<glm::vec3> kRectangle = {{-6, 0, -4}, {6, 0, -4}, {6, 0, 4}, {-6, 0, 4}};
    return kRectangle;
}

} // namespace

// ---- Finite values ---------------------------------------------------------

bool KeepFinite(float* values, const float* before, int count)
{
    return KeepFiniteValues(values, before, count);
}

bool KeepFinite(double* values, const double* before, int count)
{
    return KeepFiniteValues(values, before, count);
}

bool IsFinite(const glm::vec3& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// ---- Script properties -----------------------------------------------------

bool SameScriptValue(const ScriptProperty& a, const ScriptProperty& b)
{
    // Values of different types never match; any type other than number, boolean or string is
    // compared by its colour.
    if (a.type != b.type) return false;
    switch (a.type) {
    case kPropNumber: return a.number == b.number;
    case kPropBoolean: return a.boolean == b.boolean;
    case kPropString: return a.text == b.text;
    default: return a.color == b.color;
    }
}

ScriptProperty CurrentScriptValue(const Entity& entity, const std::string& name, const ScriptProperty& defaultValue)
{
    // A stored value whose type differs from the default's is ignored, so a property that changed
    // type in its script reads as its default.
    const auto it = entity.scriptProps.find(name);
    if (it != entity.scriptProps.end() && it->second.type == defaultValue.type) return it->second;
    return defaultValue;
}

void SetScriptValue(Entity& entity, const std::string& name, const ScriptProperty& defaultValue,
                    const ScriptProperty& value)
{
    // A value equal to the default is erased rather than stored, so scriptProps holds only
    // overrides.
    if (SameScriptValue(value, defaultValue))
        entity.scriptProps.erase(name);
    else
        entity.scriptProps[name] = value;
}

void SetEntityScript(Entity& entity, const std::string& path)
{
    // The old script's overrides are dropped with it.
    entity.script = path;
    entity.scriptProps.clear();
}

// ---- World settings presets ------------------------------------------------

void ApplySkyPreset(World& world, SkyPreset preset)
{
    struct Row
    {
        glm::vec3 sky, horizon;
        float ambient, fog;
        glm::vec3 sunRotation, sunColour;
        float sunIntensity;
    };
    // Indexed by the preset's integer value, so the rows must follow SkyPreset's order.
    static const Row kRows[] = {
        {{0.36f, 0.58f, 0.92f}, {0.8f, 0.86f, 0.92f}, 0.55f, 0.006f, {-45, 35, 0}, {1, 0.93f, 0.8f}, 1.15f},
        {{0.3f, 0.35f, 0.62f}, {0.98f, 0.62f, 0.38f}, 0.45f, 0.009f, {-8, 200, 0}, {1, 0.6f, 0.35f}, 1.2f},
        {{0.02f, 0.03f, 0.08f}, {0.08f, 0.1f, 0.18f}, 0.25f, 0.012f, {-50, 120, 0}, {0.5f, 0.6f, 1.0f}, 0.15f},
    };
    const Row& row = kRows[static_cast<int>(preset)];
    world.settings.skyColor = row.sky;
    world.settings.horizonColor = row.horizon;
    world.settings.ambient = row.ambient;
    world.settings.fogDensity = row.fog;
    // Only the first sun light takes the preset's rotation, colour and intensity; with none, only
    // the sky, horizon, ambient and fog change.
    const auto sun = std::find_if(world.entities.begin(), world.entities.end(),
                                  [](const Entity& e) { return e.light && e.light->type == kLightSun; });
    if (sun == world.entities.end()) return;
    // The sun is changed through the world's EditEntityAt at its index.
    Entity& lit = world.EditEntityAt(static_cast<std::size_t>(sun - world.entities.begin()));
    lit.rotation = row.sunRotation;
    lit.light->color = row.sunColour;
    lit.light->intensity = row.sunIntensity;
}

// ---- Components ------------------------------------------------------------

WaterComponent NewWaterComponent()
{
    WaterComponent water;
    water.kind = kWaterLake;
    // New water starts as a lake over the shared rectangle.
    water.points = LakeRectangle();
    return water;
}

void MakePlayerStart(World& world, std::uint32_t id)
{
    for (std::size_t i = 0; i < world.entities.size(); ++i) {
        const Entity& e = world.entities[i];
        // Only entities whose flag is wrong are edited; afterwards the entity with `id` alone is
        // the player start, and none is if no entity has that id.
        if (e.playerStart == (e.id == id)) continue;
        world.EditEntityAt(i).playerStart = e.id == id;
    }
}

float DropToGroundHeight(const World& world, const Entity& entity)
{
    float lift = 0.0f;
    if (entity.mesh) {
        glm::vec3 min, max;
        entity.LocalBounds(min, max);
        // Raises the mesh so the bottom of its local bounds rests on the ground: min.y -0.5 at
        // scale.y 2 gives a lift of 1. Without a mesh the origin itself sits on the ground.
        lift = -min.y * entity.scale.y;
    }
    return GroundOrZero(world, entity.position.x, entity.position.z) + lift;
}

// ---- Particles -------------------------------------------------------------

ParticlesComponent ParticlePreset(ParticleLook look)
{
    // rate, lifetime, speed, spread, gravity, start and end size, start colour
    // and alpha, end colour and alpha, burst, emitting, most at once.
    static const ParticlesComponent kLooks[] = {
        {25, 1.2f, 1, 180, 0, 0.15f, 0, {1, 0.95f, 0.6f}, 1, {0.6f, 0.8f, 1}, 0, 0, true, 1000},
        {12, 4, 0.8f, 15, 0.2f, 0.5f, 2, {0.35f, 0.35f, 0.37f}, 0.6f, {0.6f, 0.6f, 0.62f}, 0, 0, true, 1000},
        {60, 0.9f, 1.8f, 12, 0.5f, 0.6f, 0.1f, {1, 0.75f, 0.2f}, 0.9f, {0.9f, 0.15f, 0.02f}, 0, 0, true, 1000},
        {8, 5, 0.15f, 180, -0.02f, 0.08f, 0.08f, {0.85f, 0.78f, 0.62f}, 0.5f, {0.85f, 0.78f, 0.62f}, 0, 0, true, 1000},
    };
    // Indexed by the look's integer value, so the rows must follow ParticleLook's order.
    return kLooks[static_cast<int>(look)];
}

// ---- Water -----------------------------------------------------------------

void ApplyWaterLook(WaterComponent& water, WaterLook look)
{
    static const WaterParams kLooks[] = {
        {{0.12f, 0.5f, 0.52f}, {0.02f, 0.13f, 0.24f}, 0.82f, 0, 14, 1, 0.35f, 0.6f, 1, 0.6f, 1.2f, 30},
        {{0.25f, 0.55f, 0.5f}, {0.06f, 0.22f, 0.25f}, 0.75f, 0, 14, 1, 0.7f, 0.6f, 2, 0.8f, 1.2f, 30},
        {{0.05f, 0.3f, 0.42f}, {0.01f, 0.1f, 0.22f}, 0.9f, 0.9f, 18, 1, 0.5f, 0.6f, 1, 0.7f, 1.2f, 30},
        {{0.2f, 0.85f, 0.8f}, {0.02f, 0.35f, 0.55f}, 0.7f, 0.25f, 9, 1, 0.5f, 0.6f, 1, 0.6f, 2, 30},
    };
    // Assigns only the WaterParams part, so the water's kind and points are kept.
    static_cast<WaterParams&>(water) = kLooks[static_cast<int>(look)];
}

int MinWaterPoints(int kind)
{
    constexpr int kLakeMinimum = 3;
    constexpr int kRiverMinimum = 2;
    // Lakes need 3 points; rivers and any other kind need 2.
    return kind == kWaterLake ? kLakeMinimum : kRiverMinimum;
}

bool CanRemoveWaterPoint(const WaterComponent& water)
{
    // True only while more points remain than the kind's minimum.
    return static_cast<int>(water.points.size()) > MinWaterPoints(water.kind);
}

void SetWaterKind(WaterComponent& water, int kind)
{
    constexpr std::size_t kFewestKept = 3;
    water.kind = kind;
    // Ocean keeps whatever points it has; any other kind with fewer than 3 points is reset to the
    // rectangle, even a river whose 2 points would meet its minimum.
    if (kind != kWaterOcean && water.points.size() < kFewestKept) water.points = LakeRectangle();
}

int AddWaterPoint(WaterComponent& water)
{
    std::vector<glm::vec3>& p = water.points;
    // The new point continues the last segment: after (0,0,0) and (4,0,2) comes (8,0,4). A single
    // point gets a second 5 units along x; an empty list gets the origin.
    if (p.empty())
        p.push_back(glm::vec3(0.0f));
    else if (p.size() == 1)
        p.push_back(p.back() + glm::vec3(5.0f, 0.0f, 0.0f));
    else
        p.push_back(2.0f * p.back() - p[p.size() - 2]);
    // The index of the added point, which is always the last.
    return static_cast<int>(p.size()) - 1;
}

int InsertWaterPoint(WaterComponent& water, int after, const glm::vec3& point)
{
    std::vector<glm::vec3>& p = water.points;
    // An `after` outside the list, such as -1, appends the point at the end.
    if (after < 0 || after >= static_cast<int>(p.size())) {
        p.push_back(point);
        return static_cast<int>(p.size()) - 1;
    }
    p.insert(p.begin() + after + 1, point);
    return after + 1;
}

bool RemoveWaterPoint(WaterComponent& water, int i)
{
    // Refuses an index outside the list and any removal that would leave fewer than the kind's
    // minimum.
    if (i < 0 || i >= static_cast<int>(water.points.size()) || !CanRemoveWaterPoint(water)) return false;
    water.points.erase(water.points.begin() + i);
    return true;
}

glm::vec3 LocalWaterPoint(const Entity& entity, const glm::vec3& hit)
{
    // Picked points become offsets from the entity: a hit at (10,3,5) on a river at (4,1,2) gives
    // (6,2.15,3); other kinds stay flat at local height 0.
    const bool river = entity.water && entity.water->kind == kWaterRiver;
    return {hit.x - entity.position.x, river ? hit.y - entity.position.y + kRiverOverGround : 0.0f,
            hit.z - entity.position.z};
}

void SnapRiverToGround(const World& world, Entity& entity)
{
    if (!entity.water) return;
    // Measured against terrains alone, so repeated presses don't sink the points into a bed the
    // water dug.
    const World dry = DryGround(world);
    for (glm::vec3& p : entity.water->points)
        p.y = GroundOrZero(dry, entity.position.x + p.x, entity.position.z + p.z) - entity.position.y +
              kRiverOverGround;
}

void LakeToGround(const World& world, Entity& entity)
{
    if (!entity.water || entity.water->points.empty()) return;
    const World dry = DryGround(world);
    // Seeded from the first point's ground, so a lake over ground entirely below zero still finds
    // its true lowest.
    float lowest = 0.0f;
    for (std::size_t i = 0; i < entity.water->points.size(); ++i) {
        const glm::vec3& p = entity.water->points[i];
        const float ground = GroundOrZero(dry, entity.position.x + p.x, entity.position.z + p.z);
        lowest = i == 0 ? ground : std::min(lowest, ground);
    }
    // Only the entity's height moves; the points' own heights are left as they were.
    entity.position.y = lowest + kLakeOverGround;
}

} // namespace qel
