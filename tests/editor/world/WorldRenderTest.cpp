// The world draw pass: the frame's lighting, entity boxes, the picture of
// the default level, the fallback cube, collected gems, outlines, the draw
// statistics, and culling that never changes the picture.
#include "world/WorldRender.h"

#include "render/Camera.h"
#include "render/GrassField.h"
#include "render/Mesh.h"
#include "render/Renderer3D.h"
#include "services/Audio.h"
#include "world/AssetCache.h"
#include "world/DefaultWorld.h"
#include "world/MeshFile.h"
#include "world/PrimitiveMeshes.h"
#include "world/World.h"

#include "AudioTestSupport.h"
#include "TestSupport.h"
#include "WorldRenderServices.h"

#include <AL/al.h>
#include <gtest/gtest.h>
#include <stb_image_write.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

namespace qel {
namespace {

using test::Image;

// Expected directions and colours are written to four decimals, so comparisons allow that much.
constexpr float kTolerance = 1e-4f;

// Compares component by component, so a failure names the axis that is off.
void ExpectVec3(const glm::vec3& actual, const glm::vec3& expected, const std::string& what)
{
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(actual[i], expected[i], kTolerance) << what << " [" << i << "]";
}

// Creates an entity named "Light" with a light component of the given type. Colour, intensity and
// the rest keep their defaults, and the returned reference lets callers change them.
Entity& AddLight(World& world, int type, const glm::vec3& position)
{
    Entity& entity = *world.CreateEntity("Light");
    entity.position = position;
    entity.light.emplace();
    entity.light->type = type;
    return entity;
}

// ---- lighting of a frame -----------------------------------------------------------

TEST(FillEnvironment, DefaultLevelFromTheOrigin)
{
    const World world = MakeDefaultWorld();
    Environment environment;
    // The arguments are the viewer's position, used to rank point lights by distance, and the
    // frame time, which is copied through unchanged.
    world.FillEnvironment(glm::vec3(0.0f), 2.5f, environment);

    // The Sun's rotation (-40, 35, 0) turns -Z down by 40 degrees, then 35 about Y.
    ExpectVec3(environment.sunDirection, {-0.4394f, -0.6428f, -0.6275f}, "sun direction");
    ExpectVec3(environment.sunColor, {1.0f, 0.93f, 0.8f}, "sun colour");
    EXPECT_FLOAT_EQ(environment.sunIntensity, 1.15f);
    // The default level holds exactly one point light, the lamp entity with id 8.
    ASSERT_EQ(environment.pointLightCount, 1);
    const PointLight& lamp = environment.pointLights[0];
    ExpectVec3(lamp.position, world.FindEntity(8)->position, "lamp position");
    EXPECT_NEAR(lamp.position.y, 3.2367f, kTolerance);
    EXPECT_FLOAT_EQ(lamp.range, 9.0f);
    ExpectVec3(lamp.color, {1.0f, 0.7f, 0.35f}, "lamp colour");
    EXPECT_FLOAT_EQ(lamp.intensity, 4.0f);

    ExpectVec3(environment.skyColor, world.settings.skyColor, "sky");
    ExpectVec3(environment.horizonColor, world.settings.horizonColor, "horizon");
    ExpectVec3(environment.groundColor, world.settings.groundColor, "ground");
    EXPECT_FLOAT_EQ(environment.ambient, 0.55f);
    EXPECT_FLOAT_EQ(environment.fogDensity, 0.006f);
    EXPECT_FLOAT_EQ(environment.time, 2.5f);
}

TEST(FillEnvironment, TenLightsGiveTheEightNearestAndInvisibleOnesNeverCount)
{
    World world;
    // List order differs from distance order; the nearest light is hidden.
    const float distances[] = {7, 3, 10, 1, 9, 5, 2, 8, 4, 6};
    // Every light sits on -Z, so its distance from the origin equals d.
    for (float d : distances) AddLight(world, kLightPoint, {0.0f, 0.0f, -d});
    // This is the nearest light of all at 0.5 m, but it is hidden, so it must not take a slot.
    AddLight(world, kLightPoint, {0.0f, 0.0f, -0.5f}).visible = false;
    AddLight(world, kLightSun, {0.0f, 0.0f, -0.1f});  // a sun is never a point light

    Environment environment;
    environment.pointLights[Environment::kMaxPointLights - 1].range = 123.0f;
    world.FillEnvironment(glm::vec3(0.0f), 0.0f, environment);
    // Eight of the ten are kept and sorted nearest first: slot i holds the light at z = -(i + 1),
    // so the lights at 9 and 10 m are dropped.
    ASSERT_EQ(environment.pointLightCount, 8);
    for (int i = 0; i < 8; ++i)
        EXPECT_FLOAT_EQ(environment.pointLights[i].position.z, -static_cast<float>(i + 1)) << "light " << i;

    // A light at a position that is not a number counts as farthest.
    AddLight(world, kLightPoint, {std::nanf(""), 0.0f, 0.0f});
    // The NaN light is swapped to the front of the list so it is met first. It still ranks behind
    // every real distance and falls out of the eight.
    std::swap(world.EditEntityAt(0), world.EditEntityAt(world.entities.size() - 1));
    Environment withNaN;
    world.FillEnvironment(glm::vec3(0.0f), 0.0f, withNaN);
    ASSERT_EQ(withNaN.pointLightCount, 8);
    for (int i = 0; i < 8; ++i) EXPECT_FLOAT_EQ(withNaN.pointLights[i].position.z, -static_cast<float>(i + 1));

    // With every light hidden nothing is passed and old entries stay as they were.
    for (Entity& entity : world.EditEntities()) entity.visible = false;
    Environment none;
    none.pointLights[0].range = 77.0f;
    // With no visible light, the count drops to 0 but slot 0 keeps its 77: unused slots are not
    // cleared.
    world.FillEnvironment(glm::vec3(0.0f), 0.0f, none);
    EXPECT_EQ(none.pointLightCount, 0);
    EXPECT_FLOAT_EQ(none.pointLights[0].range, 77.0f);
}

TEST(FillEnvironment, SunCases)
{
    // A default Environment supplies the values expected when no sun is visible.
    const Environment fresh;
    struct Case
    {
        const char* name;
        bool firstVisible;
        bool secondSun;
        float expectedIntensity;
        float expectedColorRed;
    };
    // The first sun has red 0.1 and intensity 2; the second red 0.2 and intensity 3.
    const Case cases[] = {
        {"first visible sun wins", true, true, 2.0f, 0.1f},
        {"hidden first sun is skipped", false, true, 3.0f, 0.2f},
        {"no visible sun", false, false, 0.0f, fresh.sunColor.r},
    };
    for (const Case& c : cases) {
        World world;
        Entity& first = AddLight(world, kLightSun, {0, 5, 0});
        // A pitch of -90 points the first sun straight down. The second sun keeps the default
        // rotation.
        first.rotation = {-90.0f, 0.0f, 0.0f};
        first.light->color = {0.1f, 1.0f, 1.0f};
        first.light->intensity = 2.0f;
        first.visible = c.firstVisible;
        if (c.secondSun) {
            Entity& second = AddLight(world, kLightSun, {0, 5, 0});
            second.light->color = {0.2f, 1.0f, 1.0f};
            second.light->intensity = 3.0f;
        }
        Environment environment;
        // Only the first visible sun is used; a hidden one is passed over. With no visible sun,
        // the intensity is 0 and the colour stays at its default.
        world.FillEnvironment(glm::vec3(0.0f), 0.0f, environment);
        EXPECT_FLOAT_EQ(environment.sunIntensity, c.expectedIntensity) << c.name;
        EXPECT_FLOAT_EQ(environment.sunColor.r, c.expectedColorRed) << c.name;
    }

    // A collected light still lights.
    World world;
    AddLight(world, kLightPoint, {1, 2, 3}).collected = true;
    Environment environment;
    world.FillEnvironment(glm::vec3(0.0f), 0.0f, environment);
    EXPECT_EQ(environment.pointLightCount, 1);
    // With no sun in this world, the sun direction stays at the default.
    ExpectVec3(environment.sunDirection, fresh.sunDirection, "sun direction kept");
}

TEST(WorldRenderSettings, ShadowMapSizeAndPostProcessing)
{
    // Map sizes are clamped at both ends: quality 0 or less gives 1024, 1 gives 2048, and 2 or
    // more gives 4096.
    const int sizes[][2] = {{-1, 1024}, {0, 1024}, {1, 2048}, {2, 4096}, {5, 4096}};
    for (const auto& s : sizes) EXPECT_EQ(ShadowMapSizeForQuality(s[0]), s[1]) << "quality " << s[0];

    WorldSettings settings;
    settings.exposure = 1.3f;
    settings.bloom = false;
    settings.bloomStrength = 0.4f;
    settings.bloomThreshold = 0.9f;
    settings.vignette = 0.3f;
    struct Case
    {
        bool editor;
        bool playing;
        int quality;
        float vignette;
        int samples;
    };
    // Vignette is zeroed only in the editor while not playing. Samples are 0 at quality 0 or less
    // and 4 at quality 1 or more. Exposure and bloom are always copied from the settings.
    const Case cases[] = {{true, false, 1, 0.0f, 4}, {true, true, 0, 0.3f, 0}, {false, true, 2, 0.3f, 4},
                          {false, false, -1, 0.3f, 0}, {false, true, 5, 0.3f, 4}};
    for (const Case& c : cases) {
        WorldRenderOptions options;
        options.editor = c.editor;
        options.playing = c.playing;
        options.quality = c.quality;
        const PostFXSettings post = WorldPostFXSettings(settings, options);
        EXPECT_FLOAT_EQ(post.vignette, c.vignette) << c.editor << c.playing;
        EXPECT_EQ(post.samples, c.samples) << c.quality;
        EXPECT_FLOAT_EQ(post.exposure, 1.3f);
        EXPECT_FALSE(post.bloom);
        EXPECT_FLOAT_EQ(post.bloomStrength, 0.4f);
        EXPECT_FLOAT_EQ(post.bloomThreshold, 0.9f);
    }
}

// ---- entity boxes without GL ------------------------------------------------------

void ExpectBounds(const Entity& entity, const glm::vec3& min, const glm::vec3& max, const std::string& what)
{
    // LocalBounds writes the box in the entity's own space, before position and scale.
    glm::vec3 a, b;
    entity.LocalBounds(a, b);
    ExpectVec3(a, min, what + " min");
    ExpectVec3(b, max, what + " max");
}

TEST(LocalBounds, WaterEmptyAndMissingModel)
{
    Entity empty;
    // An entity with no mesh or water gets a 0.7 m box.
    ExpectBounds(empty, glm::vec3(-0.35f), glm::vec3(0.35f), "empty");

    Entity river;
    river.position = {100, 5, 100};  // local boxes ignore the position
    river.water.emplace();
    river.water->kind = kWaterRiver;
    river.water->riverWidth = 4.0f;
    river.water->points = {{0, 0, 0}, {10, 0, 0}};
    // River box: the points span x 0 to 10, and half the width of 4 is added on x and z, giving x
    // -2 to 12 and z -2 to 2. y gets 0.3 above and below.
    ExpectBounds(river, {-2, -0.3f, -2}, {12, 0.3f, 2}, "river");

    Entity lake = river;
    lake.water->kind = kWaterLake;
    lake.water->points = {{-3, 1, 0}, {4, 0, -2}, {0, 2, 5}};
    // A lake pads only y by 0.3: the points span y 0 to 2, so y runs -0.3 to 2.3, while x and z
    // keep the points' extent exactly.
    ExpectBounds(lake, {-3, -0.3f, -2}, {4, 2.3f, 5}, "lake");

    Entity ocean = river;
    ocean.water->kind = kWaterOcean;
    ocean.water->oceanSize = 300.0f;
    // An ocean is centred: half of oceanSize 300 on each side.
    ExpectBounds(ocean, {-150, -0.3f, -150}, {150, 0.3f, 150}, "ocean");

    Entity pointless = river;
    pointless.water->points.clear();
    ExpectBounds(pointless, {-1, -0.3f, -1}, {1, 0.3f, 1}, "water without points");

    // A primitive with water reports the water's box.
    Entity both = river;
    both.mesh.emplace();
    both.mesh->shape = kShapeSphere;
    // Water takes precedence over a primitive's shape for the box.
    ExpectBounds(both, {-2, -0.3f, -2}, {12, 0.3f, 2}, "mesh and water");

    test::TempDir dir;
    // The asset root is pointed at an empty directory, so the model cannot be found. It is reset
    // to "" at the end so later tests are unaffected.
    SetAssetRoot(dir.Path().string());
    Entity missing;
    missing.mesh.emplace();
    missing.mesh->shape = kShapeModel;
    missing.mesh->model = "Models/gone.qelmesh";
    // A model that cannot be loaded gets a unit box, and water does not change that.
    ExpectBounds(missing, glm::vec3(-0.5f), glm::vec3(0.5f), "missing model");
    missing.water = river.water;  // a Model keeps its model box even with water
    ExpectBounds(missing, glm::vec3(-0.5f), glm::vec3(0.5f), "missing model with water");
    SetAssetRoot("");
}

// ---- GL ----------------------------------------------------------------------------

// A lit cube of a model file for the model tests.
void WriteCubeModel(const std::filesystem::path& path, const std::string& texture)
{
    // Written without a skin, so the file is a static model.
    const MeshData cube = Mesh::CubeData();
    ASSERT_TRUE(WriteMeshFile(path.string(), cube.vertices, cube.indices, texture));
}

void WriteSolidPng(const std::filesystem::path& path, unsigned char r, unsigned char g, unsigned char b)
{
    // A 2×2 RGB image with a row stride of 6 bytes, 2 pixels × 3 channels. stbi_write_png returns
    // 0 on failure.
    const unsigned char pixels[2 * 2 * 3] = {r, g, b, r, g, b, r, g, b, r, g, b};
    ASSERT_NE(stbi_write_png(path.string().c_str(), 2, 2, 3, pixels, 6), 0);
}

class WorldRenderGl : public testing::Test
{
protected:
    static constexpr int kWidth = 480;
    static constexpr int kHeight = 320;

    void SetUp() override
    {
        // Every test here needs an OpenGL 4.1 context. The services are created only after that
        // check passes.
        ASSERT_TRUE(m_Gl.Ok()) << "no OpenGL 4.1 context (run under Xvfb)";
        m_Services = std::make_unique<test::WorldRenderServices>();
        // Models and textures the tests write into the temporary directory are found through this
        // root.
        SetAssetRoot(m_Assets.Path().string());
        // The fixed view of the default level: sky above, every prop in sight.
        m_Camera.position = {0.0f, 7.0f, 15.0f};
        m_Camera.LookAt({0.0f, 1.0f, -2.0f});
        m_Camera.SetViewportSize(kWidth, kHeight);
    }

    void TearDown() override
    {
        // The world is cleared first, while the services still exist. Then the asset root is reset
        // and the services are released.
        m_World = World();
        SetAssetRoot("");
        m_Services.reset();
    }

    Image Render(const WorldRenderOptions& options)
    {
        // The render's console output is captured and discarded so it does not clutter test
        // output.
        testing::internal::CaptureStdout();
        // Quality is clamped to 0..2 for UpdateRuntime. Quality 5, for example, becomes 2, the
        // same ceiling ShadowMapSizeForQuality applies.
        m_World.UpdateRuntime(std::clamp(options.quality, 0, 2));
        Image image = test::RenderWorld(m_Gl, m_World, m_Camera, options, kWidth, kHeight);
        testing::internal::GetCapturedStdout();
        return image;
    }

    // Mean colour of a small square around where a world point lands.
    std::vector<double> At(const Image& image, const glm::vec3& point, int half = 1) const
    {
        const glm::vec4 clip = m_Camera.Projection() * m_Camera.View() * glm::vec4(point, 1.0f);
        // Clip coordinates are divided by w to reach -1..1 and then mapped to pixels. A point at
        // the view centre lands on (240, 160). y is flipped because image rows run top down.
        const int x = static_cast<int>((clip.x / clip.w * 0.5f + 0.5f) * kWidth);
        const int y = static_cast<int>((0.5f - clip.y / clip.w * 0.5f) * kHeight);
        // With half = 1 this averages a 3×3 square; with half = 0, the single pixel.
        return image.Mean(x - half, y - half, 2 * half + 1, 2 * half + 1);
    }

    // The editor's viewport while editing, or a running game.
    static WorldRenderOptions Options(bool editor, int quality)
    {
        WorldRenderOptions options;
        options.editor = editor;
        // Editor and game are exclusive here: exactly one of editor and playing is set. The grid
        // is requested in both.
        options.playing = !editor;
        options.showGrid = true;
        options.quality = quality;
        return options;
    }
    static WorldRenderOptions Game(int quality = 1) { return Options(false, quality); }
    static WorldRenderOptions Editor(int quality = 1) { return Options(true, quality); }

    test::GlContext m_Gl;
    std::unique_ptr<test::WorldRenderServices> m_Services;
    test::TempDir m_Assets;
    World m_World;
    Camera m_Camera;
};

std::string Describe(const std::vector<double>& c)
{
    return "(" + std::to_string(c[0]) + ", " + std::to_string(c[1]) + ", " + std::to_string(c[2]) + ")";
}

bool IsGem(const std::vector<double>& c)
{
    // Channels are 0–255 averages. A gem is bright in red and green, with blue at least 50 below
    // green.
    return c[0] > 170 && c[1] > 130 && c[2] < c[1] - 50;
}

bool IsCrate(const std::vector<double>& c)
{
    // Crate colour: red above green and green above blue, each by more than 15, with red under
    // 220.
    return c[0] > c[1] + 15 && c[1] > c[2] + 15 && c[0] < 220;
}

bool IsGrey(const std::vector<double>& c)
{
    const double hi = std::max({c[0], c[1], c[2]});
    const double lo = std::min({c[0], c[1], c[2]});
    // Grey means all channels lie within 30 of each other and all are above 100.
    return hi - lo < 30 && lo > 100;
}

bool IsSky(const std::vector<double>& c)
{
    // Sky means blue leads red by more than 10 and is above 150.
    return c[2] > c[0] + 10 && c[2] > 150;
}

bool IsGreen(const std::vector<double>& c)
{
    return c[1] > c[0] && c[1] > c[2];
}

bool IsPink(const std::vector<double>& c)
{
    // Pink means red and blue both stand well above green.
    return c[0] > c[1] + 60 && c[2] > c[1] + 40;
}

TEST_F(WorldRenderGl, DefaultLevelPictureAtQualityZeroAndOne)
{
    for (int quality : {0, 1}) {
        SCOPED_TRACE("quality " + std::to_string(quality));
        m_World = MakeDefaultWorld();
        const Image image = Render(Game(quality));
        const auto position = [this](std::uint32_t id) { return m_World.FindEntity(id)->position; };

        // The top 20 rows must be sky and the bottom 40 rows grass.
        const std::vector<double> sky = image.Mean(0, 0, kWidth, 20);
        EXPECT_TRUE(IsSky(sky)) << Describe(sky);
        const std::vector<double> ground = image.Mean(0, kHeight - 40, kWidth, 40);
        EXPECT_TRUE(IsGreen(ground)) << Describe(ground);

        // The upper parts stand above the grass.
        const std::vector<double> crate = At(image, position(5) + glm::vec3(0.0f, 0.5f, 0.0f));
        EXPECT_TRUE(IsCrate(crate)) << "crate " << Describe(crate);
        const std::vector<double> pillar = At(image, position(6) + glm::vec3(0.0f, 1.1f, 0.0f));
        EXPECT_TRUE(IsGrey(pillar)) << "pillar " << Describe(pillar);
        for (std::uint32_t gem : {9u, 10u, 11u}) {
            // Gems are small on screen, so a single pixel is sampled.
            const std::vector<double> colour = At(image, position(gem), 0);
            EXPECT_TRUE(IsGem(colour)) << "gem " << gem << " " << Describe(colour);
        }
    }
}

TEST_F(WorldRenderGl, MissingModelIsAPinkCubeInTheEditorAndNothingInAGame)
{
    Entity& sun = *m_World.CreateEntity("Sun");
    sun.rotation = {-45.0f, 0.0f, 0.0f};
    sun.light.emplace();
    sun.light->type = kLightSun;
    sun.light->intensity = 1.5f;
    Entity& model = *m_World.CreateEntity("Model");
    model.position = {0.0f, 3.0f, 8.0f};
    model.mesh.emplace();
    model.mesh->shape = kShapeModel;
    model.mesh->model = "Models/gone.qelmesh";
    const glm::vec3 centre = model.position;

    const std::vector<double> editor = At(Render(Editor()), centre, 3);
    EXPECT_TRUE(IsPink(editor)) << Describe(editor);

    // The game render is compared with the same frame after the model is hidden. Agreement within
    // 2 per channel shows that nothing was drawn for it.
    const std::vector<double> game = At(Render(Game()), centre, 3);
    model.visible = false;
    const std::vector<double> without = At(Render(Game()), centre, 3);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(game[i], without[i], 2.0) << "channel " << i;
    EXPECT_FALSE(IsPink(game)) << Describe(game);
}

TEST_F(WorldRenderGl, ModelTextureFromTheFileUnlessTheComponentNamesOne)
{
    WriteSolidPng(m_Assets / "red.png", 255, 0, 0);
    WriteSolidPng(m_Assets / "green.png", 0, 255, 0);
    WriteCubeModel(m_Assets / "Models/box.qelmesh", "red.png");
    Entity& box = *m_World.CreateEntity("Box");
    box.position = {0.0f, 3.0f, 9.0f};
    box.mesh.emplace();
    box.mesh->shape = kShapeModel;
    box.mesh->model = "Models/box.qelmesh";
    // White colour and full emissive let the texture show through unchanged by lighting.
    box.mesh->color = glm::vec3(1.0f);
    box.mesh->emissive = 1.0f;

    struct Case
    {
        const char* texture;
        const char* normalMap;
        int strongChannel;
    };
    // The last case names one file as texture and normal map: one lookup serves both.
    const Case cases[] = {{"", "", 0}, {"green.png", "", 1}, {"green.png", "green.png", 1}};
    for (const Case& c : cases) {
        box.mesh->texture = c.texture;
        box.mesh->normalMap = c.normalMap;
        const std::vector<double> colour = At(Render(Editor()), box.position, 3);
        const int other = 1 - c.strongChannel;
        EXPECT_GT(colour[c.strongChannel], colour[other] + 80) << c.texture << " " << Describe(colour);
    }

    glm::vec3 min, max;
    box.LocalBounds(min, max);
    // A model's box extends 0.01 beyond the cube, the same padding primitives get.
    ExpectVec3(min, glm::vec3(-0.51f), "model min");
    ExpectVec3(max, glm::vec3(0.51f), "model max");
}

TEST_F(WorldRenderGl, PrimitiveBoundsArePaddedMeshBounds)
{
    struct Case
    {
        int shape;
        int variant;
        int drawnShape;
        int drawnVariant;
    };
    // Out-of-range values are drawn as something else: rock variant 12 is drawn as variant 7, and
    // shape 9 as a cube. Bounds follow the mesh actually drawn.
    const Case cases[] = {{kShapeCube, 0, kShapeCube, 0},       {kShapeSphere, 0, kShapeSphere, 0},
                          {kShapeCylinder, 0, kShapeCylinder, 0}, {kShapePlane, 0, kShapePlane, 0},
                          {kShapeRock, 3, kShapeRock, 3},        {kShapeRock, 12, kShapeRock, 7},
                          {9, 0, kShapeCube, 0}};
    for (const Case& c : cases) {
        Entity entity;
        entity.scale = {3, 3, 3};  // local: the scale plays no part
        entity.mesh.emplace();
        entity.mesh->shape = c.shape;
        entity.mesh->rockVariant = c.variant;
        // GetPrimitiveMesh builds GPU meshes, which is why this runs in the GL fixture.
        const Mesh& mesh = *GetPrimitiveMesh(c.drawnShape, c.drawnVariant);
        const std::string what = "shape " + std::to_string(c.shape) + " variant " + std::to_string(c.variant);
        ExpectBounds(entity, mesh.BoundsMin() - glm::vec3(0.01f), mesh.BoundsMax() + glm::vec3(0.01f), what);
    }
    Entity cube;
    cube.mesh.emplace();
    // A default mesh component is a cube, padded to ±0.51.
    ExpectBounds(cube, glm::vec3(-0.51f), glm::vec3(0.51f), "cube");
}

TEST_F(WorldRenderGl, CollectedGemIsHiddenOnlyWhilePlaying)
{
    m_World = MakeDefaultWorld();
    // All three gems: they share one draw call and one shadow draw.
    const std::uint32_t gems[] = {9, 10, 11};
    for (std::uint32_t id : gems) m_World.EditEntity(id)->collected = true;
    const glm::vec3 where = m_World.FindEntity(9)->position;

    const std::vector<double> editing = At(Render(Editor()), where, 0);
    EXPECT_TRUE(IsGem(editing)) << "drawn while editing " << Describe(editing);
    // These editor statistics include the collected gems, because the editor still draws them.
    const Renderer3D::Stats withGem = Renderer3D::GetStats();

    const std::vector<double> playing = At(Render(Game()), where, 0);
    EXPECT_FALSE(IsGem(playing)) << "hidden while playing " << Describe(playing);
    const Renderer3D::Stats collected = Renderer3D::GetStats();
    for (std::uint32_t id : gems) m_World.EditEntity(id)->collected = false;
    Render(Game());
    const Renderer3D::Stats uncollected = Renderer3D::GetStats();
    // Neither drawn nor casting a shadow.
    EXPECT_EQ(uncollected.meshes - collected.meshes, 3u);
    EXPECT_EQ(uncollected.drawCalls - collected.drawCalls, 2u);
    // The editor adds the lamp and player start markers.
    EXPECT_EQ(withGem.meshes, uncollected.meshes + 2);
}

TEST_F(WorldRenderGl, DrawStatisticsOfTheDefaultLevel)
{
    m_World = MakeDefaultWorld();
    Render(Game());
    // Entity 3 is the grass. Its field records its own chunk, draw and blade counts after each
    // frame.
    const GrassField& grass = *m_World.FindEntity(3)->grassField;

    // Draws of the ground, the crate, the pillar, the rock and the three gems,
    // which share a mesh and a material and so one call; the same for casters.
    constexpr std::uint32_t kMeshDraws = 5;
    struct Case
    {
        const char* name;
        bool shadows;
        glm::vec3 sunRotation;
        bool sunVisible;
        bool rendererShadows;  // off: the renderer refuses the shadow pass
        std::uint32_t casters;
    };
    const Case cases[] = {
        {"sun shines down", true, {-40, 35, 0}, true, true, kMeshDraws},
        {"shadows off", false, {-40, 35, 0}, true, true, 0},
        {"sun points up", true, {40, 35, 0}, true, true, 0},
        {"sun level", true, {0, 35, 0}, true, true, 0},
        {"sun direction not a number", true, {std::nanf(""), 35, 0}, true, true, 0},
        {"no visible sun", true, {-40, 35, 0}, false, true, 0},
        {"renderer refuses", true, {-40, 35, 0}, true, false, 0},
    };
    for (const Case& c : cases) {
        Entity& sun = *m_World.EditEntity(1);
        sun.rotation = c.sunRotation;
        sun.visible = c.sunVisible;
        WorldRenderOptions options = Game();
        options.shadows = c.shadows;
        // Shadows are a global renderer setting. It is restored right after each render so later
        // cases and tests start with shadows on.
        Renderer3D::SetShadowsEnabled(c.rendererShadows);
        Render(options);
        Renderer3D::SetShadowsEnabled(true);
        const Renderer3D::Stats& stats = Renderer3D::GetStats();
        // The number of meshes drawn does not depend on shadows or the sun.
        EXPECT_EQ(stats.meshes, 7u) << c.name;  // ground, crate, pillar, rock, three gems
        EXPECT_GT(grass.visibleChunks, 0u) << c.name;
        EXPECT_GT(grass.drawCalls, 0u) << c.name;
        EXPECT_GT(grass.drawnBlades, 0u) << c.name;
        // Sky, meshes, grass draws and the shadow casters.
        EXPECT_EQ(stats.drawCalls, 1u + kMeshDraws + grass.drawCalls + c.casters) << c.name;
    }
}

TEST_F(WorldRenderGl, GrassFieldTakesTheComponentLookEveryFrame)
{
    m_World = MakeDefaultWorld();
    Entity& entity = *m_World.EditEntity(3);
    entity.grass->bladeHeight = 1.2f;
    entity.grass->bladeWidth = 0.08f;
    entity.grass->rootColor = {0.1f, 0.2f, 0.3f};
    entity.grass->tipColor = {0.4f, 0.5f, 0.6f};
    // An angle of 90 degrees gives windDir (0, 1), so the angle turns from x towards windDir.y.
    entity.grass->windAngle = 90.0f;
    entity.grass->windStrength = 0.9f;
    entity.grass->windSpeed = 2.0f;
    WorldRenderOptions options = Game();
    options.grassInteractors = {{1, 0, 1}, {2, 0, 2}};
    // The component's values are copied into the field during the render, with no other step
    // needed.
    Render(options);

    const GrassField& field = *entity.grassField;
    EXPECT_FLOAT_EQ(field.bladeHeight, 1.2f);
    EXPECT_FLOAT_EQ(field.bladeWidth, 0.08f);
    ExpectVec3(field.baseColor, {0.1f, 0.2f, 0.3f}, "root colour");
    ExpectVec3(field.tipColor, {0.4f, 0.5f, 0.6f}, "tip colour");
    EXPECT_NEAR(field.windDir.x, 0.0f, kTolerance);
    EXPECT_NEAR(field.windDir.y, 1.0f, kTolerance);
    EXPECT_FLOAT_EQ(field.windStrength, 0.9f);
    EXPECT_FLOAT_EQ(field.windSpeed, 2.0f);
    EXPECT_EQ(field.interactorCount, 2);
    EXPECT_FLOAT_EQ(field.interactors[1].x, 2.0f);
}

TEST_F(WorldRenderGl, SelectionOutlineAndGridOnlyWhileEditing)
{
    m_World = MakeDefaultWorld();
    const auto differs = [](const Image& a, const Image& b) {
        int changed = 0;
        // Counts the channel bytes that differ by more than 40.
        for (size_t i = 0; i < a.rgba.size(); ++i) changed += std::abs(a.rgba[i] - b.rgba[i]) > 40;
        return changed;
    };
    WorldRenderOptions plain = Editor();
    plain.showGrid = false;
    const Image base = Render(plain);

    WorldRenderOptions selected = plain;
    // Entity 5 is the crate.
    selected.selectedId = 5;  // the crate
    const Image outlined = Render(selected);
    EXPECT_GT(differs(base, outlined), 20) << "the crate's outline shows";

    WorldRenderOptions grid = plain;
    grid.showGrid = true;
    EXPECT_GT(differs(base, Render(grid)), 20) << "the grid shows";

    WorldRenderOptions playing = selected;
    playing.playing = true;
    WorldRenderOptions playingPlain = plain;
    playingPlain.playing = true;
    // While playing, selecting the crate changes nothing: no outline is drawn.
    EXPECT_EQ(differs(Render(playingPlain), Render(playing)), 0) << "no outline while playing";

    WorldRenderOptions nobody = plain;
    nobody.selectedId = 999;
    EXPECT_EQ(differs(base, Render(nobody)), 0) << "an unknown id outlines nothing";
}

TEST_F(WorldRenderGl, WaterIsDrawnFarthestFirst)
{
    // Two opaque sheets above each other, the nearer one first in the list:
    // water writes no depth, so only the draw order decides which one shows.
    const auto addSheet = [this](float y, const glm::vec3& colour) {
        Entity& sheet = *m_World.CreateEntity("Water");
        sheet.position = {0.0f, y, 0.0f};
        sheet.water.emplace();
        sheet.water->kind = kWaterOcean;
        sheet.water->oceanSize = 40.0f;
        sheet.water->shallowColor = colour;
        sheet.water->deepColor = colour;
        sheet.water->opacity = 1.0f;
    };
    // The red sheet is 2 m up, nearer the camera above, and listed first. Drawn back to front, the
    // blue sheet goes first and red covers it.
    addSheet(2.0f, {1.0f, 0.0f, 0.0f});
    addSheet(0.0f, {0.0f, 0.0f, 1.0f});
    m_Camera.position = {0.0f, 12.0f, 6.0f};
    m_Camera.LookAt({0.0f, 0.0f, 0.0f});
    WorldRenderOptions options = Game();
    // Post-processing is off so the sampled colours come straight from the sheets.
    options.postFX = false;
    const std::vector<double> seen = At(Render(options), {0.0f, 2.0f, 0.0f}, 3);
    EXPECT_GT(seen[0], seen[2] + 40) << "the nearer red sheet covers the blue one " << Describe(seen);
}

TEST_F(WorldRenderGl, EveryFrameMovesTheListenerToTheCamera)
{
    // The audio driver can be chosen once per process. If another test chose first, this test is
    // skipped.
    if (!test::UseAudioDriver(test::AudioDriver::Null)) GTEST_SKIP() << "another audio driver was chosen first";
    Audio::Init();
    ASSERT_TRUE(Audio::IsReady());
    m_World = MakeDefaultWorld();
    Render(Game());
    ALfloat position[3] = {};
    alGetListenerfv(AL_POSITION, position);
    ExpectVec3({position[0], position[1], position[2]}, m_Camera.position, "listener position");
    ALfloat orientation[6] = {};
    alGetListenerfv(AL_ORIENTATION, orientation);
    // OpenAL's orientation is six floats, the forward vector followed by up. Only forward is
    // checked.
    ExpectVec3({orientation[0], orientation[1], orientation[2]}, m_Camera.Forward(), "listener forward");
    Audio::Shutdown();
}

// ---- culling ---------------------------------------------------------------

Entity& AddBox(World& world, const glm::vec3& position, const glm::vec3& scale, const glm::vec3& color)
{
    // The mesh keeps its default shape, a cube, unless the caller changes it.
    Entity& box = *world.CreateEntity("Box");
    box.position = position;
    box.scale = scale;
    box.mesh.emplace();
    box.mesh->color = color;
    return box;
}

void AddSun(World& world, const glm::vec3& rotation)
{
    Entity& sun = *world.CreateEntity("Sun");
    sun.rotation = rotation;
    sun.light.emplace();
    sun.light->type = kLightSun;
    sun.light->intensity = 1.2f;
}

// Cubes just inside each side of a level camera's view and across its near
// plane, two just outside it, a lit ground: culled and drawn whole, the
// pictures match, and the culled frame draws two meshes fewer.
TEST_F(WorldRenderGl, CullingNeverHidesWhatIsOnScreen)
{
    m_Camera = Camera();
    m_Camera.position = {0.0f, 2.0f, 10.0f};
    m_Camera.SetViewportSize(kWidth, kHeight);
    const float depth = 8.0f;
    // Half the vertical field of view as a slope. Times the aspect ratio, it gives the horizontal
    // half-extent per metre of depth.
    const float tanUp = std::tan(glm::radians(m_Camera.fov * 0.5f));
    const float tanSide = tanUp * m_Camera.aspect;
    // The cube's inner face at its far edge pokes this far into the view.
    constexpr float kInside = 0.05f;
    // The cubes stand 8 m in front of the camera, which looks along -Z.
    const float z = m_Camera.position.z - depth;
    // The cube's far face is 8.5 m away, where the view's half-width is 8.5 × tanSide. The centre
    // is placed at that edge minus kInside plus half the 1 m cube. Only the far inner corner then
    // reaches into view; the near face, at 7.5 m, stays outside.
    const float sideReach = (depth + 0.5f) * tanSide - kInside + 0.5f;
    const float upReach = (depth + 0.5f) * tanUp - kInside + 0.5f;
    const float eye = m_Camera.position.y;

    AddSun(m_World, {-50.0f, 30.0f, 0.0f});
    Entity& ground = AddBox(m_World, {0.0f, -5.0f, 0.0f}, {80.0f, 1.0f, 80.0f}, {0.4f, 0.5f, 0.3f});
    ground.mesh->shape = kShapePlane;
    struct Placement
    {
        const char* name;
        glm::vec3 position;
        float size;
        bool onScreen;
    };
    const Placement placements[] = {
        {"left", {-sideReach, eye, z}, 1.0f, true},
        {"right", {sideReach, eye, z}, 1.0f, true},
        {"top", {0.0f, eye + upReach, z}, 1.0f, true},
        {"bottom", {0.0f, eye - upReach, z}, 1.0f, true},
        // From 0.35 before the camera to 0.15 behind it, low on the left.
        {"across the near plane", {-0.45f, eye - 0.35f, m_Camera.position.z - 0.1f}, 0.5f, true},
        {"just outside the right", {sideReach + 0.3f, eye, z}, 1.0f, false},
        {"behind the camera", {0.0f, eye, m_Camera.position.z + 3.0f}, 1.0f, false},
    };
    for (const Placement& p : placements) {
        Entity& box = AddBox(m_World, p.position, glm::vec3(p.size), {0.9f, 0.3f, 0.2f});
        box.name = p.name;
        // Only the box itself may show: a shadow would show a box out of view.
        box.mesh->castShadows = false;
    }

    WorldRenderOptions culled = Game();
    WorldRenderOptions whole = Game();
    whole.culling = false;
    const Image all = Render(whole);
    const std::uint32_t allMeshes = Renderer3D::GetStats().meshes;
    const Image seen = Render(culled);
    EXPECT_EQ(test::CountDifferentPixels(seen, all, 2), 0);
    // Culling drops exactly the two boxes outside the view without changing a pixel.
    EXPECT_EQ(Renderer3D::GetStats().meshes, allMeshes - 2);

    // Each box said to be on screen is: without it the picture changes.
    for (Entity& box : m_World.EditEntities()) {
        // Only the cubes are tested; the ground is a plane and the sun has no mesh.
        if (!box.mesh || box.mesh->shape != kShapeCube) continue;
        // Each cube's name comes from a placement, so the search always finds one.
        const bool onScreen = std::find_if(std::begin(placements), std::end(placements), [&box](const Placement& p) {
                                  return box.name == p.name;
                              })->onScreen;
        box.visible = false;
        const int changed = test::CountDifferentPixels(Render(culled), seen, 2);
        box.visible = true;
        if (onScreen)
            EXPECT_GT(changed, 0) << box.name;
        else
            EXPECT_EQ(changed, 0) << box.name;
    }
}

// A pillar behind the camera, the sun low behind it: its shadow reaches
// into the view, culled or not. A pillar far to the side casts its shadow
// away from the view and is left out of the map.
TEST_F(WorldRenderGl, ShadowOfACasterOutsideTheViewFallsInIt)
{
    m_Camera = Camera();
    m_Camera.position = {0.0f, 3.0f, 10.0f};
    m_Camera.pitch = -20.0f;
    m_Camera.SetViewportSize(kWidth, kHeight);
    // Travels down at about 27 degrees towards -Z.
    AddSun(m_World, {-26.57f, 0.0f, 0.0f});
    Entity& ground = AddBox(m_World, {0.0f, 0.0f, 0.0f}, {80.0f, 1.0f, 80.0f}, {0.6f, 0.6f, 0.6f});
    ground.mesh->shape = kShapePlane;
    Entity& pillar = AddBox(m_World, {0.0f, 4.0f, 14.0f}, {1.0f, 8.0f, 1.0f}, {0.8f, 0.8f, 0.8f});
    AddBox(m_World, {30.0f, 4.0f, 8.0f}, {1.0f, 8.0f, 1.0f}, {0.8f, 0.8f, 0.8f});
    const glm::vec3 shaded{0.0f, 0.0f, 4.0f};
    const glm::vec3 lit{4.0f, 0.0f, 4.0f};

    WorldRenderOptions whole = Game();
    whole.culling = false;
    const Image all = Render(whole);
    // Drawn whole, all three meshes cast: the ground and both pillars.
    EXPECT_EQ(Renderer3D::GetStats().casters, 3u);
    const Image culled = Render(Game());
    EXPECT_EQ(test::CountDifferentPixels(culled, all, 2), 0);
    // Culling drops the pillar at x = 30, whose shadow falls away from the view. The pillar behind
    // the camera stays, because its shadow lands inside the view.
    EXPECT_EQ(Renderer3D::GetStats().casters, 2u) << "the ground and the pillar behind the camera";
    pillar.visible = false;
    const Image without = Render(Game());
    const auto luma = [](const std::vector<double>& c) { return (c[0] + c[1] + c[2]) / 3.0; };
    // With the pillar, the shaded point is more than 20 darker than without it. The lit point
    // stays within 2.
    EXPECT_LT(luma(At(culled, shaded, 3)), luma(At(without, shaded, 3)) - 20.0);
    EXPECT_NEAR(luma(At(culled, lit, 3)), luma(At(without, lit, 3)), 2.0);
}

// A cube whose every vertex follows its one joint, and a clip "Slide" that
// carries the joint 4 m along -X over a second.
void WriteSlidingCubeModel(const std::filesystem::path& path)
{
    const MeshData cube = Mesh::CubeData();
    ModelSkin skin;
    VertexSkin follows;
    follows.weights = {1.0f, 0.0f, 0.0f, 0.0f};
    // There is one vertex skin per cube vertex, all fully on the one joint, so the whole cube
    // moves with it.
    skin.vertices.assign(cube.vertices.size(), follows);
    skin.joints.push_back(Joint{"root", -1, JointPose{}, glm::mat4(1.0f)});
    Clip slide;
    slide.name = "Slide";
    slide.length = 1.0f;
    slide.loops = false;
    JointChannel channel;
    // Keys at 0 and 1 s carry the joint from the origin to 4 m along -X.
    channel.translation = {{0.0f, glm::vec3(0.0f)}, {1.0f, glm::vec3(-4.0f, 0.0f, 0.0f)}};
    slide.channels.push_back(channel);
    skin.clips.push_back(slide);
    ASSERT_TRUE(WriteMeshFile(path.string(), cube.vertices, cube.indices, "", Durability::OnDisk, &skin));
}

// Two boxes of one skinned model: the one playing its clip moves, and its
// shadow with it, between two frames; the other stands as it was.
TEST_F(WorldRenderGl, PlayedClipMovesItsModelAndShadowAnUnplayedOneStandsStill)
{
    m_Camera = Camera();
    m_Camera.position = {0.0f, 20.0f, 6.0f};
    m_Camera.LookAt({0.0f, 0.0f, -1.0f});
    m_Camera.SetViewportSize(kWidth, kHeight);
    AddSun(m_World, {-26.57f, 0.0f, 0.0f});
    Entity& ground = AddBox(m_World, {0.0f, 0.0f, 0.0f}, {80.0f, 1.0f, 80.0f}, {0.6f, 0.6f, 0.6f});
    ground.mesh->shape = kShapePlane;
    WriteSlidingCubeModel(m_Assets / "Models/slider.qelmesh");
    const auto addSlider = [this](const glm::vec3& position) -> Entity& {
        // The box is 1 m wide and 2 m tall, so it spans y 0 to 2 at height 1. Full emissive keeps
        // it pure red whatever the light.
        Entity& box = AddBox(m_World, position, {1.0f, 2.0f, 1.0f}, {1.0f, 0.0f, 0.0f});
        box.mesh->shape = kShapeModel;
        box.mesh->model = "Models/slider.qelmesh";
        box.mesh->emissive = 1.0f;
        return box;
    };
    Entity& played = addSlider({-2.0f, 1.0f, 0.0f});
    Entity& still = addSlider({3.0f, 1.0f, 0.0f});
    const CachedMesh* model = GetMesh("Models/slider.qelmesh");
    ASSERT_NE(model, nullptr);
    ASSERT_TRUE(model->skin.Skinned());
    AnimationOptions once;
    once.loop = false;
    // Only the played box gets the clip, once and without looping. The other box sharing the model
    // gets no animation.
    PlayAnimation(played.animation, *FindClip(model->skin, "Slide"), once);

    const glm::vec3 top{0.0f, 1.0f, 0.0f};
    const glm::vec3 slid{-4.0f, 0.0f, 0.0f};
    // The 2 m box throws a shadow 4 m long along -Z at this sun, from z -0.5 to -4.5, which covers
    // -2.5. After the box slides 4 m to x = -6, this point is lit.
    const glm::vec3 shadow{-2.0f, 0.0f, -2.5f};  // behind the played box at the start
    const Image before = Render(Game());
    // AdvanceAnimation returns false while time remains. It returns true once the full second has
    // passed.
    EXPECT_FALSE(AdvanceAnimation(played.animation, 0.5f));
    EXPECT_TRUE(AdvanceAnimation(played.animation, 0.5f)) << "the clip ends after its second";
    const Image after = Render(Game());

    const auto red = [](const std::vector<double>& c) { return c[0] > c[1] + 80 && c[0] > c[2] + 80; };
    const auto luma = [](const std::vector<double>& c) { return (c[0] + c[1] + c[2]) / 3.0; };
    EXPECT_TRUE(red(At(before, played.position + top, 2))) << Describe(At(before, played.position + top, 2));
    EXPECT_FALSE(red(At(after, played.position + top, 2))) << Describe(At(after, played.position + top, 2));
    EXPECT_TRUE(red(At(after, played.position + slid + top, 2)))
        << Describe(At(after, played.position + slid + top, 2));
    // The shadow spot brightens by more than 20 once the box has slid away.
    EXPECT_LT(luma(At(before, shadow, 3)), luma(At(after, shadow, 3)) - 20.0) << "the shadow went with it";
    for (const glm::vec3& point : {still.position + top, still.position + glm::vec3(0.0f, 0.0f, -2.5f)}) {
        const std::vector<double> a = At(before, point, 3);
        const std::vector<double> b = At(after, point, 3);
        // The still box's top and its shadow spot stay within 1 per channel between the frames.
        for (int channel = 0; channel < 3; ++channel) EXPECT_NEAR(a[channel], b[channel], 1.0);
    }
    EXPECT_TRUE(red(At(after, still.position + top, 2)));
}

} // namespace
} // namespace qel
