// The 3D renderer drawn for real and read back: lighting, sky, fog, point
// lights, the sun's shadow, mirrored objects, instanced copies, uniforms and
// statistics.
#include "render/Renderer3D.h"

#include "GlState.h"
#include "RenderTestSupport.h"
#include "render/Mesh.h"
#include "render/Texture.h"

#include <gtest/gtest.h>
#include <glm/gtc/matrix_transform.hpp>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

namespace {

using qel::Camera;
using qel::Environment;
using qel::Material;
using qel::Mesh;
using qel::Renderer3D;
using qel::test::Image;
using qel::test::Location;
using qel::test::UniformFloat;
using qel::test::UniformFloats;
using qel::test::UniformInt;

// Side in pixels of the square render target; PixelOf and SkyReference map coordinates onto this
// size, so changing it changes every sampled pixel.
constexpr int kSize = 128;
// Colour tolerance of read-back pixels, in 8-bit steps.
constexpr double kTolerance = 3.0;

// Unweighted average of the first three channels of a Mean result, in 8-bit steps; the input must
// hold at least three values.
double Luma(const std::vector<double>& c) { return (c[0] + c[1] + c[2]) / 3.0; }

// One mesh draw for RenderScene; mesh does not own its target and points at a fixture mesh that
// must outlive the frame.
struct Draw
{
    const Mesh* mesh;
    glm::mat4 model;
    Material material;
};

// GL test with the 3D renderer started, a cube and a plane mesh, and a camera whose aspect matches
// the square target.
class Renderer3DTest : public qel::test::GlTest
{
protected:
    void SetUp() override
    {
        GlTest::SetUp();
        // Stops before Renderer3D::Init when the base GL setup failed, so the renderer is never
        // started without it.
        if (HasFatalFailure()) return;
        Renderer3D::Init();
        m_Cube = Mesh::Cube();
        m_Plane = Mesh::Plane(20.0f, 1);
        // Aspect 1 matches the kSize x kSize target, which PixelOf assumes when it maps clip space
        // to pixels.
        m_Camera.aspect = 1.0f;
    }

    void TearDown() override
    {
        // The meshes are released before Shutdown and the base TearDown, so their GL objects go
        // while the renderer and GL test are still up.
        m_Cube.reset();
        m_Plane.reset();
        Renderer3D::Shutdown();
        GlTest::TearDown();
    }

    void LookFrom(const glm::vec3& eye, const glm::vec3& target)
    {
        m_Camera.position = eye;
        m_Camera.LookAt(target);
    }

    // One frame: optional sun shadow pass over every draw, sky, meshes.
    Image RenderScene(const Environment& env, const std::vector<Draw>& draws, bool shadowPass)
    {
        // The shadow pass must come before BeginScene: the scene only sees a new map size and
        // u_ShadowOn after a pass, as ShadowMapSizePerQuality and ShadowFlagLastsOneFrame check.
        // When BeginShadowPass refuses, neither casters nor EndShadowPass are issued.
        return Render(kSize, [&] {
            if (shadowPass && Renderer3D::BeginShadowPass(env.sunDirection, glm::vec3(0.0f), kShadowRadius)) {
                for (const Draw& d : draws) Renderer3D::DrawShadowCaster(*d.mesh, d.model);
                Renderer3D::EndShadowPass();
            }
            Renderer3D::BeginScene(m_Camera, env);
            Renderer3D::DrawSky();
            for (const Draw& d : draws) Renderer3D::DrawMesh(*d.mesh, d.model, d.material);
            Renderer3D::EndScene();
        });
    }

    // Top-row-first pixel of a world point seen by the camera.
    glm::ivec2 PixelOf(const glm::vec3& world) const
    {
        // Projects through view-projection, divides by w, then maps NDC -1..1 to 0..kSize with y
        // flipped so row 0 is the top; NDC (0, 0) gives (64, 64) and NDC y = 1 gives row 0. A
        // point behind the camera gives no usable pixel.
        const glm::vec4 clip = m_Camera.Projection() * m_Camera.View() * glm::vec4(world, 1.0f);
        const glm::vec2 ndc = glm::vec2(clip) / clip.w;
        return {static_cast<int>((ndc.x * 0.5f + 0.5f) * kSize), static_cast<int>((0.5f - ndc.y * 0.5f) * kSize)};
    }

    std::vector<double> MeanAt(const Image& image, const glm::vec3& world) const
    {
        const glm::ivec2 p = PixelOf(world);
        // 3 x 3 window centred on the projected pixel, so the point must lie at least one pixel
        // inside the image.
        return image.Mean(p.x - 1, p.y - 1, 3, 3);
    }

    // Radius of the sun's shadow volume around the origin passed to BeginShadowPass; the scenes
    // here fit inside it.
    static constexpr float kShadowRadius = 8.0f;

    std::unique_ptr<Mesh> m_Cube;
    std::unique_ptr<Mesh> m_Plane;
    Camera m_Camera;
};

// Mean over w x h pixels at (x, y) equals a linear colour.
testing::AssertionResult ColorNear(const Image& image, int x, int y, int w, int h, const glm::vec3& color)
{
    // Scales the 0..1 colour to 8-bit steps and allows kTolerance per channel, so a horizon red of
    // 0.9 must read 229.5 ± 3.
    return qel::test::MeanNear(image, x, y, w, h, color.r * 255.0, color.g * 255.0, color.b * 255.0, kTolerance);
}

TEST(Environment, SunAnglesTable)
{
    // Each case pairs elevation and azimuth in degrees with the expected sunDirection, which
    // points from the sun into the scene: elevation 90 points straight down.
    struct Case
    {
        float elevation, azimuth;
        glm::vec3 direction;
    };
    // cos 45° = sin 45° ≈ 0.7071, the split of a 45° elevation between the horizontal and vertical
    // parts.
    const float h = std::sqrt(0.5f);
    const Case cases[] = {
        {90.0f, 0.0f, {0.0f, -1.0f, 0.0f}},
        {0.0f, 0.0f, {-1.0f, 0.0f, 0.0f}},
        {0.0f, 90.0f, {0.0f, 0.0f, -1.0f}},
        {45.0f, 180.0f, {h, -h, 0.0f}},
    };
    for (const Case& c : cases) {
        Environment env;
        // Set beforehand so the check after SetSunAngles proves it changes only the sun and keeps
        // the other fields.
        env.fogDensity = 0.5f;
        env.SetSunAngles(c.elevation, c.azimuth);
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(env.sunDirection[i], c.direction[i], 1e-5f) << c.elevation << "/" << c.azimuth;
        EXPECT_EQ(env.fogDensity, 0.5f);
    }
}

TEST_F(Renderer3DTest, SideFacingTheSunIsBrighterAgainstTheSky)
{
    LookFrom({2.5f, 2.0f, 3.0f}, {0.0f, 0.0f, 0.0f});
    Environment env;
    // With sunDirection x = -1 the light travels towards -X and hits the +X face, while the +Z
    // face gets only the small z part.
    env.sunDirection = glm::normalize(glm::vec3(-1.0f, 0.0f, 0.3f));  // lights +X, not +Z
    const Image image = RenderScene(env, {{m_Cube.get(), glm::mat4(1.0f), Material{}}}, false);

    // Points half a unit along +X and +Z are taken as the centres of the lit and the unlit face.
    const double lit = Luma(MeanAt(image, {0.5f, 0.0f, 0.0f}));
    const double unlit = Luma(MeanAt(image, {0.0f, 0.0f, 0.5f}));
    EXPECT_GT(lit, unlit + 60.0);
    EXPECT_GT(unlit, 20.0) << "ambient light still reaches the shadowed side";

    // The top-left 4 x 4 corner lies outside the cube, so only sky is sampled there.
    const std::vector<double> sky = image.Mean(0, 0, 4, 4);
    EXPECT_GT(sky[2], sky[0]) << "blue sky behind the cube";
}

TEST_F(Renderer3DTest, DistantObjectTakesTheFogColour)
{
    // The camera sits at the origin looking down -Z, so the distant cube fills the centre of the
    // view.
    LookFrom({0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, -1.0f});
    Environment env;
    env.sunDirection = {0.0f, -1.0f, 0.0f};  // no sun glow along the view
    env.horizonColor = {0.9f, 0.4f, 0.2f};
    env.fogDensity = 0.05f;
    // A 200-wide cube 500 units away covers the centre pixels, and at fog density 0.05 it is far
    // enough that none of its red remains.
    const glm::mat4 far = glm::scale(glm::translate(glm::mat4(1.0f), {0.0f, 0.0f, -500.0f}), glm::vec3(200.0f));
    Material red;
    red.color = {1.0f, 0.0f, 0.0f, 1.0f};
    const Image image = RenderScene(env, {{m_Cube.get(), far, red}}, false);
    // 4 x 4 pixels at the centre must read as the horizon colour, the colour fog blends towards.
    EXPECT_TRUE(ColorNear(image, kSize / 2 - 2, kSize / 2 - 2, 4, 4, env.horizonColor));
}

// The sky program's colour for the pixel (x, y), computed on the CPU.
glm::vec3 SkyReference(const Camera& camera, const Environment& env, int x, int y)
{
    // NDC of the pixel centre with y flipped, e.g. x = 64 gives 64.5 / 128 * 2 - 1 ≈ 0.008;
    // unprojecting the point on the far plane (z = 1) and subtracting the eye gives the view ray.
    const glm::vec2 ndc((x + 0.5f) / kSize * 2.0f - 1.0f, 1.0f - (y + 0.5f) / kSize * 2.0f);
    const glm::vec4 q = glm::inverse(camera.Projection() * camera.View()) * glm::vec4(ndc, 1.0f, 1.0f);
    const glm::vec3 dir = glm::normalize(glm::vec3(q) / q.w - camera.position);
    // Above the horizon the mix to skyColor follows dir.y^0.45; below it the mix to 0.8 x
    // groundColor is complete at dir.y = -0.25, so dir.y = -0.1 gives 0.4 of the way.
    glm::vec3 color = dir.y >= 0.0f
                          ? glm::mix(env.horizonColor, env.skyColor, std::pow(std::min(dir.y, 1.0f), 0.45f))
                          : glm::mix(env.horizonColor, env.groundColor * 0.8f, std::min(-4.0f * dir.y, 1.0f));
    const glm::vec3 sunColor = env.sunColor * env.sunIntensity;
    const float sun = std::max(glm::dot(dir, -glm::normalize(env.sunDirection)), 0.0f);
    // Two sun lobes on top of the gradient: a tight disc at power 900 scaled by 6 and a broad halo
    // at power 12 scaled by 0.25.
    return color + sunColor * std::pow(sun, 900.0f) * 6.0f + sunColor * std::pow(sun, 12.0f) * 0.25f;
}

TEST_F(Renderer3DTest, SkyGradientFollowsTheViewDirection)
{
    LookFrom({0.0f, 1.0f, 0.0f}, {0.0f, 1.3f, -1.0f});
    Environment env;
    env.SetSunAngles(30.0f, 45.0f);  // halo in the upper right part of the view
    const Image image = RenderScene(env, {}, false);
    // One column at every ninth row, rows 0 to 126, fifteen checks of the CPU reference.
    const int column = kSize / 2;
    for (int y = 0; y < kSize; y += 9)
        EXPECT_TRUE(ColorNear(image, column, y, 1, 1, SkyReference(m_Camera, env, column, y))) << "row " << y;
    // A point 1000 units ahead at eye height projects onto the horizon row of this view.
    const int horizonRow = PixelOf({0.0f, 1.0f, -1000.0f}).y;
    // The horizon must be well inside the image so the top and bottom samples are separate from
    // it.
    ASSERT_GT(horizonRow, 10);
    ASSERT_LT(horizonRow, kSize - 10);
    const double top = Luma(image.Mean(column, 0, 1, 1));
    const double horizon = Luma(image.Mean(column, horizonRow, 1, 1));
    const double ground = Luma(image.Mean(column, kSize - 1, 1, 1));
    EXPECT_LT(top, horizon - 20.0) << "the deep zenith colour above the pale horizon";
    EXPECT_LT(ground, horizon - 20.0) << "the darker ground below it";
}

TEST_F(Renderer3DTest, PointLightBrightensOnlyWhatIsNearIt)
{
    LookFrom({0.0f, 5.0f, 6.0f}, {0.0f, 0.0f, 0.0f});
    Environment env;
    // Sun off, fixed ambient and no fog, so the only difference between the two renders is the
    // point light.
    env.sunIntensity = 0.0f;
    env.ambient = 0.2f;
    env.fogDensity = 0.0f;
    const std::vector<Draw> plane = {{m_Plane.get(), glm::mat4(1.0f), Material{}}};
    const Image dark = RenderScene(env, plane, false);
    // One active light, so only pointLights[0] is read.
    env.pointLightCount = 1;
    env.pointLights[0].position = {0.0f, 0.5f, 0.0f};
    env.pointLights[0].range = 4.0f;
    env.pointLights[0].intensity = 3.0f;
    const Image lit = RenderScene(env, plane, false);

    EXPECT_GT(Luma(MeanAt(lit, {0.0f, 0.0f, 0.0f})), Luma(MeanAt(dark, {0.0f, 0.0f, 0.0f})) + 80.0);
    // Its distance to the light at (0, 0.5, 0) is √(20.25 + 0.25 + 1) ≈ 4.64, beyond the range of
    // 4, so it must stay as dark as without the light.
    const glm::vec3 outOfRange{4.5f, 0.0f, 1.0f};
    EXPECT_NEAR(Luma(MeanAt(lit, outOfRange)), Luma(MeanAt(dark, outOfRange)), 1.0);
}

TEST_F(Renderer3DTest, CubeShadowsThePlaneOnlyWhenTheSunShines)
{
    LookFrom({-2.0f, 5.0f, 7.0f}, {1.0f, 0.0f, 0.0f});
    Material grey;
    grey.color = {0.7f, 0.7f, 0.7f, 1.0f};
    const std::vector<Draw> scene = {
        {m_Plane.get(), glm::mat4(1.0f), grey},
        {m_Cube.get(), glm::translate(glm::mat4(1.0f), {0.0f, 1.5f, 0.0f}), grey},
    };
    Environment env;
    // Light travels down at 45° towards +X, so a ray from the cube's centre at height 1.5 reaches
    // the ground at x = 1.5, the shadowed point.
    env.sunDirection = glm::normalize(glm::vec3(1.0f, -1.0f, 0.0f));
    const glm::vec3 shadowed{1.5f, 0.0f, 0.0f};  // the cube's shadow falls here
    // On the side of the cube away from where its shadow falls, so the shadow pass must leave it
    // unchanged.
    const glm::vec3 open{-3.0f, 0.0f, 2.0f};

    // Same scene with and without a shadow pass; only the shadowed point may darken, by more than
    // 40 steps.
    const Image plain = RenderScene(env, scene, false);
    const Image withShadow = RenderScene(env, scene, true);
    EXPECT_LT(Luma(MeanAt(withShadow, shadowed)), Luma(MeanAt(plain, shadowed)) - 40.0);
    EXPECT_NEAR(Luma(MeanAt(withShadow, open)), Luma(MeanAt(plain, open)), 1.0);

    // With the sun off the shadow pass may still run, but there is no sunlight to block, so both
    // renders must match.
    env.sunIntensity = 0.0f;
    const Image nightPlain = RenderScene(env, scene, false);
    const Image nightShadow = RenderScene(env, scene, true);
    EXPECT_NEAR(Luma(MeanAt(nightShadow, shadowed)), Luma(MeanAt(nightPlain, shadowed)), 1.0);
}

TEST_F(Renderer3DTest, MirroredObjectsAreNotDrawnInsideOut)
{
    LookFrom({2.5f, 2.0f, 3.0f}, {0.0f, 0.0f, 0.0f});
    const Environment env;
    // A negative X scale reverses the triangle winding, which would cull the front faces if the
    // renderer did not compensate.
    const glm::mat4 mirror = glm::scale(glm::mat4(1.0f), {-1.0f, 1.0f, 1.0f});
    Material doubleSided;
    doubleSided.doubleSided = true;
    // The reference: the unmirrored single-sided cube.
    const Image plain = RenderScene(env, {{m_Cube.get(), glm::mat4(1.0f), Material{}}}, false);

    struct Case
    {
        const char* name;
        glm::mat4 model;
        Material material;
    };
    const Case cases[] = {
        {"mirrored", mirror, Material{}},
        {"mirrored double-sided", mirror, doubleSided},
        {"double-sided", glm::mat4(1.0f), doubleSided},
    };
    // Centres of the +X, +Y and +Z faces, the three the camera sees; the cube looks the same
    // mirrored, so each must match the reference.
    const glm::vec3 faces[] = {{0.5f, 0.0f, 0.0f}, {0.0f, 0.5f, 0.0f}, {0.0f, 0.0f, 0.5f}};
    for (const Case& c : cases) {
        const Image image = RenderScene(env, {{m_Cube.get(), c.model, c.material}}, false);
        for (const glm::vec3& face : faces)
            EXPECT_NEAR(Luma(MeanAt(image, face)), Luma(MeanAt(plain, face)), 1.0) << c.name;
        // The GL state after EndScene must be back to culling on with counter-clockwise front
        // faces, so a mirrored or double-sided draw leaves nothing behind.
        EXPECT_TRUE(glIsEnabled(GL_CULL_FACE)) << c.name;
        GLint frontFace = 0;
        glGetIntegerv(GL_FRONT_FACE, &frontFace);
        EXPECT_EQ(frontFace, GL_CCW) << c.name;
    }
}

// A 1 x 1 texture of one 8-bit colour.
std::unique_ptr<qel::Texture> Solid(std::uint8_t r, std::uint8_t g, std::uint8_t b)
{
    // One RGBA texel with full alpha, made with default texture options.
    const std::uint8_t pixel[4] = {r, g, b, 255};
    return std::make_unique<qel::Texture>(1, 1, pixel, qel::TextureOptions{});
}

TEST_F(Renderer3DTest, MaterialInputsChangeTheLitFace)
{
    LookFrom({2.5f, 2.0f, 3.0f}, {0.0f, 0.0f, 0.0f});
    Environment env;
    env.sunDirection = glm::normalize(glm::vec3(-0.6f, -0.3f, -1.0f));
    env.sunIntensity = 0.5f;  // keeps the face below white
    const auto red = Solid(255, 0, 0);
    // In the usual 0..255 to -1..1 normal-map mapping this is about (0, 0, 1), the unchanged
    // surface normal, so the face must look like the plain one.
    const auto flatNormal = Solid(128, 128, 255);
    const auto tiltedNormal = Solid(230, 128, 160);  // leans towards the face's tangent
    const glm::vec3 face{0.0f, 0.0f, 0.5f};
    // Reference colour of the +Z face with a default material, which every case is compared
    // against.
    const std::vector<double> plain = MeanAt(RenderScene(env, {{m_Cube.get(), glm::mat4(1.0f), Material{}}}, false), face);

    struct Case
    {
        const char* name;
        Material material;
        double minLumaChange;  // 0: the face looks the same
    };
    Material textured, flat, tilted, glowing, metal;
    textured.texture = red.get();
    flat.normalMap = flatNormal.get();
    tilted.normalMap = tiltedNormal.get();
    glowing.emissive = 0.5f;
    metal.metallic = 1.0f;
    metal.roughness = 0.2f;
    const Case cases[] = {
        {"flat normal map", flat, 0.0},
        {"red texture", textured, 40.0},
        {"tilted normal map", tilted, 10.0},
        {"emissive", glowing, 20.0},
        {"metallic", metal, 20.0},
    };
    for (const Case& c : cases) {
        const std::vector<double> lit = MeanAt(RenderScene(env, {{m_Cube.get(), glm::mat4(1.0f), c.material}}, false), face);
        // A zero threshold asks for a match within 2 steps; any other asks for a change larger
        // than the threshold, brighter or darker.
        if (c.minLumaChange == 0.0)
            EXPECT_NEAR(Luma(lit), Luma(plain), 2.0) << c.name;
        else
            EXPECT_GT(std::abs(Luma(lit) - Luma(plain)), c.minLumaChange) << c.name << ": " << Luma(lit) << " vs " << Luma(plain);
        // Only the textured case checks channels: red stays within 3 steps while green falls by
        // more than 40.
        if (c.material.texture) {
            EXPECT_NEAR(lit[0], plain[0], 3.0) << "red channel kept";
            EXPECT_LT(lit[1], plain[1] - 40.0) << "green removed by the texture";
        }
    }
}

// The same copies drawn one by one and as instances, with and without their
// shadows: the pictures match, in fewer calls, and the state is left as a
// single draw leaves it.
TEST_F(Renderer3DTest, InstancedCopiesLookLikeSingleDraws)
{
    LookFrom({-2.0f, 6.0f, 9.0f}, {1.0f, 0.0f, 0.0f});
    Environment env;
    env.sunDirection = glm::normalize(glm::vec3(1.0f, -1.0f, -0.3f));
    Material plain;
    plain.color = {0.8f, 0.6f, 0.4f, 1.0f};
    Material doubleSided = plain;
    doubleSided.doubleSided = true;
    // A translation to (x, y, z), used to place the copies.
    const auto at = [](float x, float y, float z) { return glm::translate(glm::mat4(1.0f), {x, y, z}); };
    // Turned, scaled and one mirrored copy (drawn in a call of its own).
    const std::vector<glm::mat4> copies = {
        at(-2.0f, 0.5f, 0.0f), glm::rotate(at(0.0f, 0.8f, 1.0f), 0.7f, glm::vec3(0.0f, 1.0f, 0.0f)),
        glm::scale(at(2.0f, 0.5f, -1.0f), {-1.0f, 1.0f, 1.5f}), glm::scale(at(1.0f, 0.6f, 2.5f), glm::vec3(1.2f))};
    // One MeshInstance per copy matrix.
    const std::vector<qel::MeshInstance> instances(copies.begin(), copies.end());
    struct Case
    {
        const char* name;
        Material material;
        std::uint32_t instancedCalls;  // lit draws of the copies: plain and mirrored
    };
    // Both materials expect two lit instanced calls, the unmirrored copies together and the
    // mirrored copy apart.
    const Case cases[] = {{"single-sided", plain, 2}, {"double-sided", doubleSided, 2}};
    for (const Case& c : cases) {
        // One full frame with the copies either drawn one call each or as instances, in the shadow
        // pass and the lit pass alike.
        const auto draw = [&](bool instanced) {
            return Render(kSize, [&] {
                if (Renderer3D::BeginShadowPass(env.sunDirection, glm::vec3(0.0f), kShadowRadius)) {
                    Renderer3D::DrawShadowCaster(*m_Plane, glm::mat4(1.0f));
                    if (instanced)
                        Renderer3D::DrawShadowCasterInstances(*m_Cube, instances);
                    else
                        for (const glm::mat4& model : copies) Renderer3D::DrawShadowCaster(*m_Cube, model);
                    Renderer3D::EndShadowPass();
                }
                Renderer3D::BeginScene(m_Camera, env);
                Renderer3D::DrawSky();
                Renderer3D::DrawMesh(*m_Plane, glm::mat4(1.0f), Material{});
                if (instanced)
                    Renderer3D::DrawMeshInstances(*m_Cube, instances, c.material);
                else
                    for (const glm::mat4& model : copies) Renderer3D::DrawMesh(*m_Cube, model, c.material);
                // A single draw after the copies takes its own matrix again.
                Renderer3D::DrawMesh(*m_Cube, at(-1.0f, 2.5f, 1.0f), c.material);
                Renderer3D::EndScene();
            });
        };
        // Counters are reset before each frame so the two runs are counted apart.
        Renderer3D::ResetStats();
        const Image single = draw(false);
        const Renderer3D::Stats singleStats = Renderer3D::GetStats();
        Renderer3D::ResetStats();
        const Image instanced = draw(true);
        const Renderer3D::Stats instancedStats = Renderer3D::GetStats();
        // No pixel may differ between the two frames beyond the tolerance given.
        EXPECT_EQ(qel::test::CountDifferentPixels(single, instanced, 2), 0) << c.name;
        EXPECT_EQ(instancedStats.meshes, singleStats.meshes) << c.name;
        // Sky, plane, copies, the last cube; casters: plane and one call of copies.
        EXPECT_EQ(instancedStats.drawCalls, 3u + c.instancedCalls + 2u) << c.name;
        // After instanced and mirrored draws the culling state must match what a single draw
        // leaves.
        EXPECT_TRUE(glIsEnabled(GL_CULL_FACE)) << c.name;
        GLint frontFace = 0;
        glGetIntegerv(GL_FRONT_FACE, &frontFace);
        EXPECT_EQ(frontFace, GL_CCW) << c.name;
    }

    // One copy is a single draw; none draws nothing.
    Renderer3D::ResetStats();
    // No DrawSky in this frame, so the counts come only from the instance calls: one draw and one
    // mesh for a single instance, nothing for an empty list.
    Render(kSize, [&] {
        Renderer3D::BeginScene(m_Camera, env);
        Renderer3D::DrawMeshInstances(*m_Cube, {instances.front()}, plain);
        Renderer3D::DrawMeshInstances(*m_Cube, {}, plain);
        Renderer3D::EndScene();
    });
    EXPECT_EQ(Renderer3D::GetStats().drawCalls, 1u);
    EXPECT_EQ(Renderer3D::GetStats().meshes, 1u);
}

TEST_F(Renderer3DTest, StatisticsOfAKnownFrame)
{
    Environment env;
    const std::vector<Draw> scene = {
        {m_Plane.get(), glm::mat4(1.0f), Material{}},
        {m_Cube.get(), glm::mat4(1.0f), Material{}},
        {m_Cube.get(), glm::translate(glm::mat4(1.0f), {2.0f, 0.0f, 0.0f}), Material{}},
    };
    Renderer3D::ResetStats();
    RenderScene(env, scene, true);
    // 3 casters + 1 sky + 3 meshes = 7 draw calls, yet meshes counts only the 3 DrawMesh calls.
    EXPECT_EQ(Renderer3D::GetStats().drawCalls, 3u + 1u + 3u);  // casters, sky, meshes
    EXPECT_EQ(Renderer3D::GetStats().meshes, 3u);
    // GetStats returns a writable reference, so other drawers can add their calls to the same
    // counters.
    Renderer3D::GetStats().drawCalls += 4;  // grass and water add theirs
    EXPECT_EQ(Renderer3D::GetStats().drawCalls, 11u);
    // ResetStats zeroes both counters.
    Renderer3D::ResetStats();
    EXPECT_EQ(Renderer3D::GetStats().drawCalls, 0u);
    EXPECT_EQ(Renderer3D::GetStats().meshes, 0u);
}

int BoundShadowMapSize()
{
    // Unit 5 is the one u_ShadowMap samples, as EnvironmentUniforms checks; the active unit goes
    // back to 0 afterwards so later binds land where the renderer expects.
    glActiveTexture(GL_TEXTURE5);
    GLint width = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
    glActiveTexture(GL_TEXTURE0);
    return width;
}

TEST_F(Renderer3DTest, ShadowMapSizePerQuality)
{
    const Environment env;
    Renderer3D::BeginScene(m_Camera, env);
    // Before any SetShadowMapSize the map is 2048 wide, and u_ShadowTexel is one texel of it.
    EXPECT_EQ(BoundShadowMapSize(), 2048);
    EXPECT_FLOAT_EQ(UniformFloat("u_ShadowTexel"), 1.0f / 2048.0f);
    Renderer3D::EndScene();

    struct Case
    {
        int requested, expected;
    };
    // Requests are clamped to 512..4096: 100 becomes 512, 10000 becomes 4096, sizes within the
    // range stay as asked.
    const Case cases[] = {{100, 512}, {1024, 1024}, {2048, 2048}, {4096, 4096}, {10000, 4096}};
    // Size the map has now; SetShadowMapSize alone does not resize it, so the first BeginScene
    // after a request still sees this one.
    int previous = 2048;
    for (const Case& c : cases) {
        Renderer3D::SetShadowMapSize(c.requested);
        Renderer3D::BeginScene(m_Camera, env);
        EXPECT_EQ(BoundShadowMapSize(), previous) << "a new size waits for the next shadow pass";
        Renderer3D::EndScene();
        // Only a shadow pass allocates the map at the requested size.
        ASSERT_TRUE(Renderer3D::BeginShadowPass(env.sunDirection, glm::vec3(0.0f), 10.0f));
        Renderer3D::EndShadowPass();
        Renderer3D::BeginScene(m_Camera, env);
        EXPECT_EQ(BoundShadowMapSize(), c.expected) << c.requested;
        EXPECT_FLOAT_EQ(UniformFloat("u_ShadowTexel"), 1.0f / c.expected);
        Renderer3D::EndScene();
        previous = c.expected;
    }
}

TEST_F(Renderer3DTest, EnvironmentUniforms)
{
    Environment env;
    // Twelve lights asked for, but u_PointCount is capped at 8.
    env.pointLightCount = 12;
    // A range of 0 is sent as 0.01 in the w part of u_PointPosRange.
    env.pointLights[0].range = 0.0f;
    env.pointLights[0].position = {1.0f, 2.0f, 3.0f};
    env.pointLights[7].color = {0.5f, 0.25f, 1.0f};
    env.pointLights[7].intensity = 2.0f;
    // A zero sun direction makes the renderer fall back to the default Environment direction.
    env.sunDirection = {0.0f, 0.0f, 0.0f};
    Renderer3D::BeginScene(m_Camera, env);
    EXPECT_EQ(UniformInt("u_PointCount"), 8);
    EXPECT_EQ(UniformFloats<glm::vec4>("u_PointPosRange[0]"), glm::vec4(1.0f, 2.0f, 3.0f, 0.01f));
    // Colour is sent premultiplied by intensity: (0.5, 0.25, 1) x 2 = (1, 0.5, 2), with 1 in w.
    EXPECT_EQ(UniformFloats<glm::vec4>("u_PointColor[7]"), glm::vec4(1.0f, 0.5f, 2.0f, 1.0f));
    const glm::vec3 fallback = UniformFloats<glm::vec3>("u_SunDir");
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(fallback[i], Environment{}.sunDirection[i], 1e-6f) << "zero sun direction";
    EXPECT_EQ(UniformInt("u_ShadowMap"), 5);
    Renderer3D::EndScene();

    // A negative count is sent as 0, and a non-unit sun direction is normalised: (0, -4, 0)
    // becomes (0, -1, 0).
    env.pointLightCount = -3;
    env.sunDirection = {0.0f, -4.0f, 0.0f};
    Renderer3D::BeginScene(m_Camera, env);
    EXPECT_EQ(UniformInt("u_PointCount"), 0);
    EXPECT_EQ(UniformFloats<glm::vec3>("u_SunDir"), glm::vec3(0.0f, -1.0f, 0.0f));
    Renderer3D::EndScene();
}

TEST_F(Renderer3DTest, ShadowFlagLastsOneFrame)
{
    const Environment env;
    // The flag set by one pass is used by the next BeginScene only; the following scene without a
    // pass reads 0.
    ASSERT_TRUE(Renderer3D::BeginShadowPass(env.sunDirection, glm::vec3(0.0f), 10.0f));
    Renderer3D::EndShadowPass();
    Renderer3D::BeginScene(m_Camera, env);
    EXPECT_EQ(UniformInt("u_ShadowOn"), 1);
    Renderer3D::EndScene();
    Renderer3D::BeginScene(m_Camera, env);
    EXPECT_EQ(UniformInt("u_ShadowOn"), 0) << "no shadow pass this frame";
    Renderer3D::EndScene();
}

TEST_F(Renderer3DTest, ShadowPassRefusals)
{
    // An infinite radius, refused like a NaN, zero or negative one.
    const float inf = std::numeric_limits<float>::infinity();
    struct Case
    {
        const char* name;
        bool enabled;
        glm::vec3 sun;
        float radius;
        bool expected;
    };
    // Passes are refused when shadows are disabled or the radius is not a positive finite number;
    // a zero sun still passes by using the default direction.
    const Case cases[] = {
        {"default", true, Environment{}.sunDirection, 10.0f, true},
        {"sun overhead", true, {0.0f, -1.0f, 0.0f}, 10.0f, true},
        {"zero sun uses the default", true, {0.0f, 0.0f, 0.0f}, 10.0f, true},
        {"shadows off", false, Environment{}.sunDirection, 10.0f, false},
        {"zero radius", true, Environment{}.sunDirection, 0.0f, false},
        {"negative radius", true, Environment{}.sunDirection, -5.0f, false},
        {"NaN radius", true, Environment{}.sunDirection, std::nanf(""), false},
        {"infinite radius", true, Environment{}.sunDirection, inf, false},
    };
    for (const Case& c : cases) {
        Render(kSize, [&] {
            // The target bound by Render; BeginShadowPass must leave it bound afterwards whether
            // it began or not.
            const GLuint target = qel::test::BoundFramebuffer();
            // The setting persists after the call, so every case sets it before its pass.
            Renderer3D::SetShadowsEnabled(c.enabled);
            const bool began = Renderer3D::BeginShadowPass(c.sun, glm::vec3(1.0f, 0.0f, 2.0f), c.radius);
            EXPECT_EQ(began, c.expected) << c.name;
            if (began) Renderer3D::EndShadowPass();
            EXPECT_EQ(qel::test::BoundFramebuffer(), target) << c.name;
            Renderer3D::BeginScene(m_Camera, Environment{});
            EXPECT_EQ(UniformInt("u_ShadowOn"), began ? 1 : 0) << c.name;
            // Even after a refused pass the light matrix sent to the lit program must hold no NaN
            // or infinity.
            const glm::mat4 lightVP = UniformFloats<glm::mat4>("u_LightVP");
            for (int col = 0; col < 4; ++col)
                for (int row = 0; row < 4; ++row) EXPECT_TRUE(std::isfinite(lightVP[col][row])) << c.name;
            Renderer3D::EndScene();
        });
    }
}

TEST_F(Renderer3DTest, SceneStateAndCamera)
{
    // Before any BeginScene the renderer's camera sits where a default Camera does.
    EXPECT_EQ(Renderer3D::GetCamera().position, Camera{}.position);
    LookFrom({1.0f, 2.0f, 3.0f}, {0.0f, 0.0f, 0.0f});
    Environment env;
    env.time = 4.5f;
    Renderer3D::BeginScene(m_Camera, env);
    EXPECT_EQ(Renderer3D::GetCamera().position, m_Camera.position);
    EXPECT_EQ(Renderer3D::GetEnvironment().time, 4.5f);
    // BeginScene turns on depth testing and culling and turns blending off for opaque meshes.
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
    EXPECT_TRUE(glIsEnabled(GL_CULL_FACE));
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    Renderer3D::DrawSky();
    GLint depthFunc = 0;
    glGetIntegerv(GL_DEPTH_FUNC, &depthFunc);
    // After DrawSky the depth test is back to GL_LESS and the lit program is bound, so meshes
    // drawn after the sky are unaffected.
    EXPECT_EQ(depthFunc, GL_LESS);
    EXPECT_NE(Location("u_Model"), -1) << "the lit program is bound again";
    Renderer3D::EndScene();
    GLint vao = -1;
    glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &vao);
    // EndScene leaves no vertex array bound.
    EXPECT_EQ(vao, 0);
}

// Without a GL fixture or Init: repeated Shutdown and the setters must run with no renderer state.
TEST(Renderer3DLifecycle, ShutdownWithoutStateDoesNothing)
{
    Renderer3D::Shutdown();
    Renderer3D::Shutdown();
    Renderer3D::SetShadowMapSize(1024);
    Renderer3D::SetShadowsEnabled(false);
}

} // namespace
