// Kind icons and kind names of objects: the first matching rule wins. Texts
// cut to a width end with "..." and never split a character.
#include "editor/EditorWidgets.h"

#include "TestSupport.h"
#include "world/Entity.h"

#include <gtest/gtest.h>
#include <imgui.h>

#include <string>
#include <vector>

namespace {

using namespace qel;

// One row: the built object, the icon constant it should get and its kind name.
struct KindCase
{
    const char* what;
    Entity entity;
    int icon;
    const char* name;
};

// An object with only a mesh. Shape numbers outside the named kinds, such as 9 or -1, test the
// fallback.
Entity WithMesh(int shape)
{
    Entity e;
    e.mesh = MeshComponent{};
    e.mesh->shape = shape;
    return e;
}

Entity WithLight(int type, bool mesh)
{
    // With mesh true the light sits on top of a cube, so the case checks that the light rule comes
    // before the mesh shape.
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

// A sphere flagged as player start checks that the flag outranks the shape.
Entity PlayerStartWithMesh()
{
    Entity e = WithMesh(kShapeSphere);
    e.playerStart = true;
    return e;
}

// A sphere with a behaviour. With collectible false, the case shows that a behaviour by itself
// does not change the kind.
Entity Collectible(bool collectible)
{
    Entity e = WithMesh(kShapeSphere);
    e.behaviour = BehaviourComponent{};
    e.behaviour->collectible = collectible;
    return e;
}

// Both parts on one object, so the rule order between terrain and grass decides the result.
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

// With mesh true a default MeshComponent is added. The "cube with particles" case then expects
// "Cube", so the mesh rule beats particles and a default shape reads as a cube.
Entity WithParticles(bool mesh)
{
    Entity e;
    e.particles = ParticlesComponent{};
    if (mesh) e.mesh = MeshComponent{};
    return e;
}

TEST(EditorKinds, IconAndNameByTheFirstMatchingRule)
{
    // Order read from the cases: light and player start come before the shape, collectible comes
    // before the shape, the three water kinds share one icon, terrain comes before grass, and mesh
    // comes before particles. Unknown shapes give the empty icon and "?".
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
        {"particles", WithParticles(false), editor::kIconParticles, "Particles"},
        {"cube with particles", WithParticles(true), editor::kIconCube, "Cube"},
        {"gem", Collectible(true), editor::kIconGem, "Collectible"},
        {"spinning sphere", Collectible(false), editor::kIconSphere, "Sphere"},
    };
    for (const KindCase& c : cases) {
        EXPECT_EQ(editor::EntityIconKind(c.entity), c.icon) << c.what;
        // STREQ compares the characters, not the pointers returned.
        EXPECT_STREQ(editor::EntityKindName(c.entity), c.name) << c.what;
    }
}

TEST(FitText, WholeWhenItFitsElseCutWithAnEllipsis)
{
    // CalcTextSize needs a live context and an open frame. The scope gives the context, NewFrame
    // opens the frame, and the EndFrame at the end closes it.
    qel::test::ImGuiContextScope context;
    ImGui::NewFrame();
    const auto width = [](const std::string& text) { return ImGui::CalcTextSize(text.c_str()).x; };
    const std::string name = "A rather long object name";
    const std::string wide = "\xC3\x84\xC3\x96\xC3\x9C\xC3\x84\xC3\x96\xC3\x9C";  // six two-byte letters
    struct Case
    {
        const char* what;
        std::string text;
        float width;
        // Bytes per letter in text, used to check that a cut never lands inside a letter.
        std::size_t letterBytes;
    };
    const Case cases[] = {
        {"fits exactly", name, width(name), 1},
        {"one pixel short", name, width(name) - 1.0f, 1},
        {"half the room", name, 0.5f * width(name), 1},
        {"no room", name, 0.0f, 1},
        {"two-byte letters", wide, 0.5f * width(wide), 2},
        {"empty", "", 0.0f, 1},
    };
    for (const Case& c : cases) {
        const std::string fitted = editor::FitText(c.text, c.width);
        // The test's own measurement decides whether the text fits. Whole text must come back
        // unchanged.
        if (width(c.text) <= c.width) {
            EXPECT_EQ(fitted, c.text) << c.what;
            continue;
        }
        ASSERT_GE(fitted.size(), 3u) << c.what;
        const std::string kept = fitted.substr(0, fitted.size() - 3);
        EXPECT_EQ(fitted.substr(kept.size()), "...") << c.what;
        EXPECT_EQ(c.text.compare(0, kept.size(), kept), 0) << c.what;
        // For the two-byte text, a kept length that is a multiple of 2 means no letter was split.
        EXPECT_EQ(kept.size() % c.letterBytes, 0u) << c.what;
        // When nothing is kept, "..." alone may be wider than the room, so the width check applies
        // only when some text remains.
        EXPECT_TRUE(kept.empty() || width(fitted) <= c.width) << c.what;
        // As much as fits: one letter more would not.
        EXPECT_GE(width(c.text.substr(0, kept.size() + c.letterBytes) + "..."), c.width) << c.what;
    }
    ImGui::EndFrame();
}

TEST(ProgressPopup, KeepsItsWidthAndItsCancelWhileTheBarComesAndGoes)
{
    // Phases with a bar and without, each held for a few frames so the
    // popup's size settles.
    constexpr float kWidth = 420.0f;
    constexpr int kFramesPerPhase = 3;
    qel::test::ImGuiContextScope context;
    std::vector<float> widths;
    std::vector<float> cancelLefts, cancelTops;
    // 0.3 and 0.9 draw a bar. -1 gives a phase without one, and the detail text changes with it.
    for (const float fraction : {0.3f, -1.0f, 0.9f, -1.0f}) {
        for (int frame = 0; frame < kFramesPerPhase; ++frame) {
            ImGui::NewFrame();
            // ASSERT, because the EndPopup below may only follow a popup that opened.
            ASSERT_TRUE(editor::BeginFixedWidthModal("Importing", kWidth));
            editor::ProgressView view;
            view.heading = "Importing Big.obj";
            view.detail = fraction < 0.0f ? "moving into the project" : "reading";
            view.fraction = fraction;
            editor::ProgressPopupBody(view);
            // Measured on the last frame of a phase, once the size has settled. GetItemRectMin
            // reads the last item the body submitted, taken here as the Cancel button.
            if (frame == kFramesPerPhase - 1) {
                widths.push_back(ImGui::GetWindowWidth());
                cancelLefts.push_back(ImGui::GetItemRectMin().x);
                cancelTops.push_back(ImGui::GetItemRectMin().y);
            }
            ImGui::EndPopup();
            ImGui::EndFrame();
        }
    }
    for (std::size_t i = 0; i < widths.size(); ++i) {
        // The width must be exactly 420 in every phase, and the button must stay where the first
        // phase put it.
        EXPECT_EQ(widths[i], kWidth) << "phase " << i;
        EXPECT_EQ(cancelLefts[i], cancelLefts[0]) << "phase " << i;
        EXPECT_EQ(cancelTops[i], cancelTops[0]) << "phase " << i;
    }
}

TEST(SplitNameAndLabel, TheLabelGivesWayFirstAndTheNameKeepsItsRoom)
{
    // A row 200 wide, a 10-pixel gap, a label shown when at least 30 is left.
    struct Case
    {
        const char* what;
        float width;
        float name;
        float label;
        float nameShown;
        float labelShown;
    };
    // Traces: 200-120-10 leaves 70, so a 90-wide label shows at 70. 200-170-10 leaves 20, under
    // 30, so the label is dropped. A 260-wide name is cut to the row's 200 and leaves the label
    // nothing. A negative row width gives zero to both.
    const Case cases[] = {
        {"both whole", 200.0f, 80.0f, 60.0f, 80.0f, 60.0f},
        {"the label shortened", 200.0f, 120.0f, 90.0f, 120.0f, 70.0f},
        {"the label dropped", 200.0f, 170.0f, 60.0f, 170.0f, 0.0f},
        {"a name wider than the row is cut", 200.0f, 260.0f, 60.0f, 200.0f, 0.0f},
        {"a row of no width", -5.0f, 40.0f, 60.0f, 0.0f, 0.0f},
    };
    for (const Case& c : cases) {
        const editor::NameLabelWidths w = editor::SplitNameAndLabel(c.width, c.name, c.label, 10.0f, 30.0f);
        EXPECT_FLOAT_EQ(w.name, c.nameShown) << c.what;
        EXPECT_FLOAT_EQ(w.label, c.labelShown) << c.what;
    }
}

} // namespace
