// Kind icons and kind names of objects: the first matching rule wins.
#include "editor/EditorWidgets.h"

#include "world/Entity.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace qel;

struct KindCase
{
    const char* what;
    Entity entity;
    int icon;
    const char* name;
};

Entity WithMesh(int shape)
{
    Entity e;
    e.mesh = MeshComponent{};
    e.mesh->shape = shape;
    return e;
}

Entity WithLight(int type, bool mesh)
{
    Entity e = mesh ? WithMesh(kShapeCube) : Entity{};
    e.light = LightComponent{};
    e.light->type = type;
    return e;
}

Entity WithWater(int kind)
{
    Entity e;
    e.water = WaterComponent{};
    e.water->kind = kind;
    return e;
}

Entity PlayerStartWithMesh()
{
    Entity e = WithMesh(kShapeSphere);
    e.playerStart = true;
    return e;
}

Entity Collectible(bool collectible)
{
    Entity e = WithMesh(kShapeSphere);
    e.behaviour = BehaviourComponent{};
    e.behaviour->collectible = collectible;
    return e;
}

Entity TerrainAndGrass()
{
    Entity e;
    e.terrain = TerrainComponent{};
    e.grass = GrassComponent{};
    return e;
}

Entity GrassOnly()
{
    Entity e;
    e.grass = GrassComponent{};
    return e;
}

TEST(EditorKinds, IconAndNameByTheFirstMatchingRule)
{
    const KindCase cases[] = {
        {"empty", Entity{}, editor::kIconEmpty, "Empty"},
        {"cube", WithMesh(kShapeCube), editor::kIconCube, "Cube"},
        {"sphere", WithMesh(kShapeSphere), editor::kIconSphere, "Sphere"},
        {"cylinder", WithMesh(kShapeCylinder), editor::kIconCylinder, "Cylinder"},
        {"plane", WithMesh(kShapePlane), editor::kIconPlane, "Plane"},
        {"rock", WithMesh(kShapeRock), editor::kIconRock, "Rock"},
        {"model", WithMesh(kShapeModel), editor::kIconModel, "Model"},
        {"unknown shape", WithMesh(9), editor::kIconEmpty, "?"},
        {"negative shape", WithMesh(-1), editor::kIconEmpty, "?"},
        {"point light with mesh", WithLight(kLightPoint, true), editor::kIconPointLight, "Point Light"},
        {"sun", WithLight(kLightSun, false), editor::kIconSun, "Sun Light"},
        {"player start with mesh", PlayerStartWithMesh(), editor::kIconPlayer, "Player Start"},
        {"lake", WithWater(kWaterLake), editor::kIconWater, "Lake"},
        {"river", WithWater(kWaterRiver), editor::kIconWater, "River"},
        {"ocean", WithWater(kWaterOcean), editor::kIconWater, "Ocean"},
        {"terrain before grass", TerrainAndGrass(), editor::kIconTerrain, "Terrain"},
        {"grass", GrassOnly(), editor::kIconGrass, "Grass"},
        {"gem", Collectible(true), editor::kIconGem, "Collectible"},
        {"spinning sphere", Collectible(false), editor::kIconSphere, "Sphere"},
    };
    for (const KindCase& c : cases) {
        EXPECT_EQ(editor::EntityIconKind(c.entity), c.icon) << c.what;
        EXPECT_STREQ(editor::EntityKindName(c.entity), c.name) << c.what;
    }
}

} // namespace
