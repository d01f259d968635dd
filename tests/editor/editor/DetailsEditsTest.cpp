// The Details and World Settings edits on a World: overrides, presets,
// Add Component values, Drop to ground, the water spline's points and the
// finite values every field keeps.
#include "editor/DetailsEdits.h"

#include "world/DefaultWorld.h"
#include "world/SceneFile.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <limits>
#include <random>
#include <string>

namespace qel {
namespace {

// Sets only the type and the number; every other field keeps its default.
ScriptProperty Number(double v)
{
    ScriptProperty p;
    p.type = kPropNumber;
    p.number = v;
    return p;
}

// Sets only the type and the text.
ScriptProperty Text(const std::string& t)
{
    ScriptProperty p;
    p.type = kPropString;
    p.text = t;
    return p;
}

// Each case pairs two values with whether they count as the same. Only the field that belongs to
// the type is compared, so stray text on a number is ignored. Values of different types are never
// the same, and two default booleans are.
TEST(ScriptOverrides, SameValueComparesOnlyTheTypesField)
{
    ScriptProperty colourA, colourB;
    // The two colours differ only in the z component.
    colourA.type = colourB.type = kPropColor;
    colourB.color.z = 0.5f;
    ScriptProperty boolean;
    boolean.type = kPropBoolean;
    ScriptProperty numberWithText = Number(0.1);
    numberWithText.text = "ignored";
    const struct
    {
        ScriptProperty a, b;
        bool same;
    } cases[] = {
        {Number(0.1), Number(0.1), true},
        {Number(0.1), numberWithText, true},
        {Number(0.1), Number(0.1000001), false},
        {Number(0.0), Text(""), false},
        {Text("a"), Text("a"), true},
        {Text("a"), Text("b"), false},
        {colourA, colourB, false},
        {colourA, colourA, true},
        {boolean, boolean, true},
    };
    for (const auto& c : cases) EXPECT_EQ(SameScriptValue(c.a, c.b), c.same);
}

TEST(ScriptOverrides, EditingBackToTheDefaultErasesTheOverride)
{
    Entity e;
    const ScriptProperty def = Number(0.1);
    // The override is stored because it differs from the default, and CurrentScriptValue returns
    // it in place of the default.
    SetScriptValue(e, "speed", def, Number(0.35));
    ASSERT_EQ(e.scriptProps.count("speed"), 1u);
    EXPECT_EQ(CurrentScriptValue(e, "speed", def).number, 0.35);
    // A double-precision edit lands exactly on the default again.
    SetScriptValue(e, "speed", def, Number(0.1));
    // Setting the default value removes the stored entry instead of keeping an override equal to
    // it.
    EXPECT_EQ(e.scriptProps.count("speed"), 0u);
    EXPECT_EQ(CurrentScriptValue(e, "speed", def).number, 0.1);
}

TEST(ScriptOverrides, AnOverrideOfAnotherTypeIsIgnoredAndReplaced)
{
    Entity e;
    e.scriptProps["speed"] = Text("fast");
    const ScriptProperty def = Number(2.0);
    // An override whose type differs from the default's is not used; the default is returned.
    EXPECT_EQ(CurrentScriptValue(e, "speed", def).type, kPropNumber);
    EXPECT_EQ(CurrentScriptValue(e, "speed", def).number, 2.0);
    SetScriptValue(e, "speed", def, Number(3.0));
    // Setting a value replaces the wrongly typed override with one of the default's type.
    EXPECT_EQ(e.scriptProps.at("speed").type, kPropNumber);
    EXPECT_EQ(e.scriptProps.at("speed").number, 3.0);
}

TEST(ScriptOverrides, ANewScriptInheritsNoValue)
{
    Entity e;
    e.script = "Scripts/Door.lua";
    e.scriptProps["speed"] = Number(9.0);
    SetEntityScript(e, "Scripts/Spinner.lua");
    EXPECT_EQ(e.script, "Scripts/Spinner.lua");
    // Changing the script drops every override, since they belonged to the old script's
    // properties.
    EXPECT_TRUE(e.scriptProps.empty());
}

// Entity 0 is a point lamp. Suns follow from index 1, and the first of them is hidden.
World WorldWithSuns(int count)
{
    World world;
    world.CreateEntity("Lamp")->light = LightComponent();
    for (int i = 0; i < count; ++i) {
        Entity* sun = world.CreateEntity("Sun");
        sun->light = LightComponent();
        sun->light->type = kLightSun;
        sun->visible = i != 0;  // hidden suns count too
    }
    return world;
}

TEST(SkyPresets, SetTheSkyAndTheFirstSunOnly)
{
    const struct
    {
        SkyPreset preset;
        glm::vec3 sky, horizon;
        float ambient, fog;
        glm::vec3 rotation, colour;
        float intensity;
    } cases[] = {
        {SkyPreset::Day, {0.36f, 0.58f, 0.92f}, {0.8f, 0.86f, 0.92f}, 0.55f, 0.006f, {-45, 35, 0}, {1, 0.93f, 0.8f},
         1.15f},
        {SkyPreset::Sunset, {0.3f, 0.35f, 0.62f}, {0.98f, 0.62f, 0.38f}, 0.45f, 0.009f, {-8, 200, 0},
         {1, 0.6f, 0.35f}, 1.2f},
        {SkyPreset::Night, {0.02f, 0.03f, 0.08f}, {0.08f, 0.1f, 0.18f}, 0.25f, 0.012f, {-50, 120, 0},
         {0.5f, 0.6f, 1.0f}, 0.15f},
    };
    // Each preset writes the sky, horizon, ambient and fog settings and the first sun's rotation,
    // colour and intensity. Ground colour and exposure must stay as they were.
    for (const auto& c : cases) {
        World world = WorldWithSuns(2);
        world.settings.groundColor = {0.1f, 0.2f, 0.3f};
        const WorldSettings before = world.settings;
        ApplySkyPreset(world, c.preset);
        EXPECT_EQ(world.settings.skyColor, c.sky);
        EXPECT_EQ(world.settings.horizonColor, c.horizon);
        EXPECT_EQ(world.settings.ambient, c.ambient);
        EXPECT_EQ(world.settings.fogDensity, c.fog);
        EXPECT_EQ(world.settings.groundColor, before.groundColor);
        EXPECT_EQ(world.settings.exposure, before.exposure);
        // Index 1 is the first sun, the hidden one, so hiding does not stop a preset from reaching
        // it.
        const Entity& first = world.entities[1];
        EXPECT_EQ(first.rotation, c.rotation);
        EXPECT_EQ(first.light->color, c.colour);
        EXPECT_EQ(first.light->intensity, c.intensity);
        // The second sun keeps its zero rotation.
        EXPECT_EQ(world.entities[2].rotation, glm::vec3(0.0f));
        // The point lamp keeps its default intensity of 3.
        EXPECT_EQ(world.entities[0].light->intensity, 3.0f);
    }
    // With no sun the settings still change, and the point lamp is not treated as a sun.
    World noSun = WorldWithSuns(0);
    ApplySkyPreset(noSun, SkyPreset::Night);
    EXPECT_EQ(noSun.settings.ambient, 0.25f);
    EXPECT_EQ(noSun.entities[0].light->color, glm::vec3(1, 0.85f, 0.6f));
}

TEST(AddComponent, StartValues)
{
    // The values Add Component starts each component with.
    const MeshComponent mesh;
    EXPECT_EQ(mesh.shape, kShapeCube);
    EXPECT_EQ(mesh.color, glm::vec3(0.8f));
    EXPECT_EQ(mesh.emissive, 0.0f);
    EXPECT_TRUE(mesh.solid);
    EXPECT_TRUE(mesh.model.empty() && mesh.texture.empty() && mesh.normalMap.empty());
    EXPECT_EQ(mesh.tiling, 1.0f);
    EXPECT_TRUE(mesh.castShadows);
    EXPECT_EQ(mesh.roughness, 0.7f);
    EXPECT_EQ(mesh.metallic, 0.0f);
    EXPECT_EQ(mesh.normalStrength, 1.0f);

    const LightComponent light;
    EXPECT_EQ(light.type, kLightPoint);
    EXPECT_EQ(light.color, glm::vec3(1, 0.85f, 0.6f));
    EXPECT_EQ(light.intensity, 3.0f);
    EXPECT_EQ(light.range, 10.0f);

    const BehaviourComponent behaviour;
    EXPECT_EQ(behaviour.spin, glm::vec3(0.0f));
    EXPECT_EQ(behaviour.bobHeight, 0.0f);
    EXPECT_EQ(behaviour.bobSpeed, 2.0f);
    EXPECT_FALSE(behaviour.collectible);

    const GrassComponent grass;
    EXPECT_EQ(grass.width, 30.0f);
    EXPECT_EQ(grass.depth, 30.0f);
    EXPECT_EQ(grass.density, 20.0f);
    EXPECT_EQ(grass.bladeHeight, 0.8f);
    EXPECT_EQ(grass.bladeWidth, 0.055f);
    EXPECT_EQ(grass.rootColor, glm::vec3(0.07f, 0.20f, 0.04f));
    EXPECT_EQ(grass.tipColor, glm::vec3(0.52f, 0.72f, 0.22f));
    EXPECT_EQ(grass.windStrength, 0.55f);
    EXPECT_EQ(grass.windSpeed, 1.4f);
    EXPECT_EQ(grass.windAngle, 20.0f);
    EXPECT_EQ(grass.seed, 1);

    const TerrainComponent terrain;
    EXPECT_EQ(terrain.size, 80.0f);
    EXPECT_EQ(terrain.resolution, 128);
    EXPECT_EQ(terrain.height, 6.0f);
    EXPECT_EQ(terrain.scale, 0.03f);
    EXPECT_EQ(terrain.seed, 1);
    EXPECT_EQ(terrain.lowColor, glm::vec3(0.16f, 0.30f, 0.08f));
    EXPECT_EQ(terrain.highColor, glm::vec3(0.36f, 0.42f, 0.18f));

    // NewWaterComponent starts a lake as a 12 by 8 rectangle of four points. A plain
    // WaterComponent has no points; the point tests below rely on that.
    const WaterComponent water = NewWaterComponent();
    EXPECT_EQ(water.kind, kWaterLake);
    EXPECT_EQ(water.points, (std::vector<glm::vec3>{{-6, 0, -4}, {6, 0, -4}, {6, 0, 4}, {-6, 0, 4}}));
    EXPECT_EQ(water.riverWidth, 5.0f);
    EXPECT_EQ(water.oceanSize, 300.0f);
    EXPECT_EQ(water.opacity, 0.82f);
    EXPECT_EQ(water.rippleStrength, 0.5f);
    EXPECT_EQ(water.flowSpeed, 1.0f);
    EXPECT_EQ(water.windAngle, 30.0f);
}

TEST(AddComponent, PlayerStartIsTheOnlyOne)
{
    World world;
    world.CreateEntity("A")->playerStart = true;
    const std::uint32_t b = world.CreateEntity("B")->id;
    // B becomes the player start and A's flag is cleared, so only one entity holds it.
    MakePlayerStart(world, b);
    EXPECT_FALSE(world.entities[0].playerStart);
    EXPECT_TRUE(world.entities[1].playerStart);
}

// Terrain height 0 makes the ground a flat plane at y. Its default size of 80 means x = 500 lies
// beyond it.
World FlatGround(float y)
{
    World world;
    Entity* t = world.CreateEntity("Terrain");
    t->position.y = y;
    t->terrain = TerrainComponent();
    t->terrain->height = 0.0f;
    return world;
}

TEST(DropToGround, PutsTheBottomOnTheGround)
{
    Entity cube;
    cube.mesh = MeshComponent();
    cube.scale = {1, 2, 1};
    cube.position = {3, 9, 3};
    EXPECT_FLOAT_EQ(DropToGroundHeight(World(), cube), 1.02f);  // padded unit box, half its height lifted
    // The two results differ by exactly the 2.5 ground height, so the cube's lift above the ground
    // does not depend on where the ground is.
    EXPECT_FLOAT_EQ(DropToGroundHeight(FlatGround(2.5f), cube), 3.52f);
    Entity lamp;
    lamp.light = LightComponent();
    lamp.position = {3, 9, 3};
    // A lamp has no mesh, so there is no lift and no ground gives 0.
    EXPECT_EQ(DropToGroundHeight(World(), lamp), 0.0f);
    lamp.position.x = 500.0f;  // beyond the terrain
    // Off the terrain the ground reads as 0 as well.
    EXPECT_EQ(DropToGroundHeight(FlatGround(2.5f), lamp), 0.0f);
}

TEST(WaterLooks, SetEveryField)
{
    WaterComponent water;
    // Each look writes its own set of fields. Applying looks one after another shows a later look
    // overwriting an earlier one, as foamWidth goes from 2.0 to 1.2.
    ApplyWaterLook(water, WaterLook::Tropical);
    EXPECT_EQ(water.shallowColor, glm::vec3(0.2f, 0.85f, 0.8f));
    EXPECT_EQ(water.waveHeight, 0.25f);
    EXPECT_EQ(water.waveLength, 9.0f);
    EXPECT_EQ(water.foamWidth, 2.0f);
    ApplyWaterLook(water, WaterLook::Stream);
    EXPECT_EQ(water.rippleStrength, 0.7f);
    EXPECT_EQ(water.flowSpeed, 2.0f);
    EXPECT_EQ(water.foam, 0.8f);
    EXPECT_EQ(water.foamWidth, 1.2f);
    ApplyWaterLook(water, WaterLook::Calm);
    EXPECT_EQ(water.rippleStrength, 0.35f);
    ApplyWaterLook(water, WaterLook::Ocean);
    EXPECT_EQ(water.deepColor, glm::vec3(0.01f, 0.1f, 0.22f));
    EXPECT_EQ(water.opacity, 0.9f);
}

TEST(WaterPoints, KindChangeFillsTooFewPoints)
{
    WaterComponent ocean;
    ocean.kind = kWaterOcean;
    // The ocean has no points, so switching it to a lake fills in four.
    SetWaterKind(ocean, kWaterLake);
    EXPECT_EQ(ocean.points.size(), 4u);
    WaterComponent lake;
    lake.points.assign(7, glm::vec3(1.0f));
    SetWaterKind(lake, kWaterRiver);
    // Seven points are more than enough for a river, so all of them are kept.
    EXPECT_EQ(lake.points.size(), 7u);
    EXPECT_EQ(lake.kind, kWaterRiver);
}

TEST(WaterPoints, AddExtendsThePath)
{
    WaterComponent w;
    // With no points the first one goes at the origin.
    EXPECT_EQ(AddWaterPoint(w), 0);
    EXPECT_EQ(w.points[0], glm::vec3(0.0f));
    w.points[0] = {1, 2, 3};
    EXPECT_EQ(AddWaterPoint(w), 1);
    // With one point, the new point is that point plus 5 along x: (1,2,3) becomes (6,2,3).
    EXPECT_EQ(w.points[1], glm::vec3(6, 2, 3));
    w.points[1] = {2, 0, 5};
    EXPECT_EQ(AddWaterPoint(w), 2);
    // With two or more points, the path continues its last step: (2,0,5) + ((2,0,5) - (1,2,3)) =
    // (3,-2,7).
    EXPECT_EQ(w.points[2], glm::vec3(3, -2, 7));
}

TEST(WaterPoints, InsertAfterTheSelectionOrAppend)
{
    WaterComponent w;
    w.points = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}};
    // The new point goes after index 1, and the old point at index 2 moves to 3.
    EXPECT_EQ(InsertWaterPoint(w, 1, {9, 0, 0}), 2);
    EXPECT_EQ(w.points[2], glm::vec3(9, 0, 0));
    EXPECT_EQ(w.points[3], glm::vec3(2, 0, 0));
    // Index -1 appends; the six points make the returned index 5.
    EXPECT_EQ(InsertWaterPoint(w, -1, {7, 0, 0}), 5);
    EXPECT_EQ(w.points.back(), glm::vec3(7, 0, 0));
}

TEST(WaterPoints, RemoveKeepsTheMinimum)
{
    // A lake must keep at least three points and a river two. Removing from exactly the minimum is
    // refused and leaves the points unchanged.
    const struct
    {
        int kind;
        std::size_t points;
        bool removed;
    } cases[] = {
        {kWaterLake, 3, false}, {kWaterLake, 4, true}, {kWaterRiver, 2, false}, {kWaterRiver, 3, true},
    };
    for (const auto& c : cases) {
        WaterComponent w;
        w.kind = c.kind;
        w.points.assign(c.points, glm::vec3(0.0f));
        EXPECT_EQ(CanRemoveWaterPoint(w), c.removed);
        EXPECT_EQ(RemoveWaterPoint(w, 0), c.removed);
        EXPECT_EQ(w.points.size(), c.removed ? c.points - 1 : c.points);
    }
    WaterComponent w;
    w.points.assign(5, glm::vec3(0.0f));
    // Index 5 equals the point count and -1 is negative; both are refused.
    EXPECT_FALSE(RemoveWaterPoint(w, 5));
    EXPECT_FALSE(RemoveWaterPoint(w, -1));
}

TEST(WaterPoints, ClickedPointsAreLocal)
{
    Entity river;
    river.position = {10, 2, -5};
    river.water = WaterComponent();
    river.water->kind = kWaterRiver;
    // The point is the click minus the entity position: (12,3,-4) - (10,2,-5) = (2,1,1). A river
    // then adds 0.15 to y.
    EXPECT_EQ(LocalWaterPoint(river, {12, 3, -4}), glm::vec3(2, 1.15f, 1));
    river.water->kind = kWaterLake;
    // A lake's point gets y 0, keeping it on the lake's own level.
    EXPECT_EQ(LocalWaterPoint(river, {12, 3, -4}), glm::vec3(2, 0, 1));
}

TEST(WaterPoints, SnapRiverToGround)
{
    Entity river;
    river.position = {0, 1, 0};
    river.water = WaterComponent();
    river.water->kind = kWaterRiver;
    // The first point sits on the terrain at ground 3. The second, at x = 500, lies beyond the
    // terrain where the ground reads 0.
    river.water->points = {{0, 5, 0}, {500, 5, 0}};
    SnapRiverToGround(FlatGround(3.0f), river);
    // Each y is the ground, minus the entity's y of 1, plus 0.15.
    EXPECT_FLOAT_EQ(river.water->points[0].y, 3.0f - 1.0f + 0.15f);
    EXPECT_FLOAT_EQ(river.water->points[1].y, 0.0f - 1.0f + 0.15f);
}

TEST(WaterPoints, LakeToGroundDoesNotSinkIntoItsOwnBed)
{
    World world = FlatGround(1.0f);
    Entity* lake = world.CreateEntity("Lake");
    lake->water = NewWaterComponent();
    lake->position = {0, 5, 0};
    LakeToGround(world, *lake);
    // The level is set 0.2 above the flat ground at 1.
    EXPECT_FLOAT_EQ(lake->position.y, 1.2f);
    // The lake's bed now digs into the ground; pressing again keeps the level.
    WaterArea bed;
    bed.kind = kWaterLake;
    bed.points = WaterWorldPoints(*lake);
    bed.level = lake->position.y;
    bed.minX = -20;
    bed.minZ = -20;
    bed.maxX = 20;
    bed.maxZ = 20;
    world.waterAreas.push_back(bed);
    // (6,4) is one of the lake's corners, and the terrain there now reads below the original
    // ground.
    ASSERT_LT(world.TerrainHeightAt(6, 4).height, 1.0f);
    LakeToGround(world, *lake);
    // The level must not sink, so LakeToGround does not use the ground lowered by this lake's own
    // bed.
    EXPECT_FLOAT_EQ(lake->position.y, 1.2f);

    Entity empty;
    empty.water = WaterComponent();
    empty.position.y = 7.0f;
    // A water component with no points leaves the position unchanged.
    LakeToGround(world, empty);
    EXPECT_EQ(empty.position.y, 7.0f);
}


// ---- Finite values -----------------------------------------------------------

TEST(FiniteValues, ATypedValueThatIsNoFiniteNumberPutsTheOldOnesBack)
{
    // KeepFinite checks count values. If any is infinite or NaN, it copies all of them back from
    // the old values and returns false. FLT_MAX, the smallest denormal and negative zero are all
    // finite and kept.
    constexpr float kInf = std::numeric_limits<float>::infinity();
    const struct
    {
        glm::vec3 typed;
        bool kept;
    } cases[] = {
        {{1.0f, 2.0f, 3.0f}, true},
        {{FLT_MAX, -FLT_MAX, std::numeric_limits<float>::denorm_min()}, true},
        {{-0.0f, 0.0f, 1e-30f}, true},
        {{kInf, 2.0f, 3.0f}, false},
        {{1.0f, -kInf, 3.0f}, false},
        {{1.0f, 2.0f, std::numeric_limits<float>::quiet_NaN()}, false},
    };
    const glm::vec3 before(4.0f, 5.0f, 6.0f);
    for (const auto& c : cases) {
        glm::vec3 v = c.typed;
        EXPECT_EQ(KeepFinite(&v.x, &before.x, 3), c.kept);
        EXPECT_EQ(v, c.kept ? c.typed : before);
        EXPECT_EQ(IsFinite(c.typed), c.kept);
    }
    double number = std::numeric_limits<double>::infinity();
    const double old = 2.5;
    // The double overload behaves the same: infinity gives back the old 2.5.
    EXPECT_FALSE(KeepFinite(&number, &old, 1));
    EXPECT_EQ(number, 2.5);
    number = 1e300;  // a script number is a double: far beyond a float, and saved exactly
    EXPECT_TRUE(KeepFinite(&number, &old, 1));
    EXPECT_EQ(number, 1e300);
}

// Random edits of the kinds the editor's fields make, typed values beyond
// the range among them, each taken as the field takes it: every level they
// make prints, reads and prints the same, and a step back reads as it was.
TEST(FiniteValues, EveryLevelRandomFieldEditsMakePrintsReadsAndPrintsTheSame)
{
    // The fixed seed makes the 600 edits the same on every run, so a failing edit index
    // reproduces.
    constexpr int kEdits = 600;
    constexpr std::uint32_t kSeed = 20261215;
    constexpr float kInf = std::numeric_limits<float>::infinity();
    const float typedFloats[] = {0.0f, -0.0f, 1.5f, -2.25f, 0.1f, 123456.79f, 1e-30f, FLT_MIN,
                                 std::numeric_limits<float>::denorm_min(), FLT_MAX, -FLT_MAX, kInf, -kInf,
                                 std::numeric_limits<float>::quiet_NaN()};
    // Among the typed numbers, 1e39 and 5e-324 are finite as doubles even though one is past float
    // range and the other is below float's smallest denormal.
    const double typedNumbers[] = {0.0, -0.0, 0.1, 1e300, -1e300, 5e-324, 1e39,
                                   std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN()};

    World w = MakeDefaultWorld();
    Entity* lake = w.CreateEntity("Lake");
    lake->water = NewWaterComponent();
    Entity* scripted = w.CreateEntity("Scripted");
    scripted->script = "Scripts/Mover.lua";
    scripted->scriptProps["speed"] = Number(2.0);
    std::mt19937 rng(kSeed);
    // pick(n) gives an index from 0 to n-1.
    const auto pick = [&rng](std::size_t n) { return static_cast<std::size_t>(rng() % n); };

    // The float an edit changes: a transform, a material, a light, a water
    // point or a setting.
    const auto slot = [&](Entity& e) -> float* {
        const int axis = static_cast<int>(pick(3));
        switch (pick(7)) {
        case 0: return &e.position[axis];
        case 1: return &e.rotation[axis];
        case 2: return &e.scale[axis];
        // Where the entity lacks the component, the edit falls back to a transform float, so the
        // slot always points at a float that exists.
        case 3: return e.mesh ? &e.mesh->emissive : &e.position[axis];
        case 4: return e.light ? &e.light->intensity : &e.rotation[axis];
        case 5: return e.water && !e.water->points.empty() ? &e.water->points[pick(e.water->points.size())][axis]
                                                          : &e.scale[axis];
        // pick(7) reaches this branch only for 6, which edits one of two world settings.
        default: return pick(2) == 0 ? &w.settings.ambient : &w.settings.fogDensity;
        }
    };
    std::string before = SceneToJson(w);
    for (int i = 0; i < kEdits; ++i) {
        Entity& e = w.EditEntityAt(pick(w.entities.size()));
        // About one edit in five changes the script number; the rest change a float.
        if (pick(5) == 0) {
            ScriptProperty typed = CurrentScriptValue(*scripted, "speed", Number(2.0));
            const double old = typed.number;
            typed.number = typedNumbers[pick(std::size(typedNumbers))];
            // As in the field, only a finite typed number is stored.
            if (KeepFinite(&typed.number, &old, 1)) SetScriptValue(*scripted, "speed", Number(2.0), typed);
        } else {
            float* value = slot(e);
            const float old = *value;
            *value = typedFloats[pick(std::size(typedFloats))];
            // The result is not needed: a non-finite value has already been put back in place.
            KeepFinite(value, &old, 1);
        }
        const std::string printed = SceneToJson(w);
        // Each edited level's text must hold no null, read back, and print the same text again.
        ASSERT_EQ(printed.find("null"), std::string::npos) << "edit " << i;
        World read;
        ASSERT_TRUE(SceneFromJson(read, printed, nullptr)) << "edit " << i;
        ASSERT_EQ(SceneToJson(read), printed) << "edit " << i;
        // Undo rebuilds the level from the text before.
        World undone;
        // The text before this edit must still rebuild the same level, since undo works from it.
        ASSERT_TRUE(SceneFromJson(undone, before, nullptr));
        ASSERT_EQ(SceneToJson(undone), before) << "edit " << i;
        // This edit's text becomes the undo text for the next edit.
        before = printed;
    }
}

} // namespace
} // namespace qel
