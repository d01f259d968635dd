// The meadow's frame step with injected input (walker, fly mode, hunt),
// its grass per quality, and the showcase's plain 3D renderer on a real
// context: GL state after each call and the uniforms it sends.
#include "MeadowScene.h"

#include "GlState.h"
#include "RenderTestSupport.h"
#include "render/Renderer3D.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

using namespace qel::showcase;
using qel::Environment;
using qel::Renderer3D;
using qel::test::Location;
using qel::test::UniformFloats;
using qel::test::UniformInt;

// 100 steps of 0.01 make exactly one second, so walked distances read directly as speeds per
// second.
constexpr float kDt = 0.01f;

// Drops y so that moves are compared on the ground plane, with world z as the second component.
glm::vec2 Horizontal(const glm::vec3& v) { return glm::vec2(v.x, v.z); }

// GlTest supplies the GL context. SetUp returns on a fatal failure so the renderer is never
// initialised without one, and TearDown destroys the scene and shuts the renderer down before the
// context's own teardown.
class MeadowGl : public qel::test::GlTest
{
protected:
    void SetUp() override
    {
        GlTest::SetUp();
        if (HasFatalFailure()) return;
        Renderer3D::Init(Renderer3D::Variant::Plain);
        scene = std::make_unique<MeadowScene>();
        scene->PlaceWalkerAtStart();
    }
    void TearDown() override
    {
        scene.reset();
        Renderer3D::Shutdown();
        GlTest::TearDown();
    }

    // Steps without input for `seconds`, then returns the feet's horizontal move.
    glm::vec2 Walk(const MeadowInput& in, int steps)
    {
        // Runs `steps` steps of kDt, each with the same input, and measures the feet, which the
        // camera follows 1.7 units above.
        const glm::vec3 before = scene->walkerFeet;
        for (int i = 0; i < steps; ++i) scene->Step(kDt, in);
        return Horizontal(scene->walkerFeet - before);
    }

    std::unique_ptr<MeadowScene> scene;
};

TEST_F(MeadowGl, WalkerStartsOnThePath)
{
    // The walker's feet sit on the terrain at the start point, with the eye 1.7 units above them.
    const float h = MeadowHeight(21.301552f, 22.0f);
    EXPECT_EQ(scene->walkerFeet, glm::vec3(21.301552f, h, 22.0f));
    EXPECT_EQ(scene->camera.position, glm::vec3(21.301552f, h + 1.7f, 22.0f));
    EXPECT_EQ(scene->camera.yaw, -100.0f);
    EXPECT_EQ(scene->camera.pitch, -4.0f);
    EXPECT_TRUE(scene->walking);
}

TEST_F(MeadowGl, WalkAndRunSpeeds)
{
    const struct
    {
        bool forward, back, run;
        float distance;
    } cases[] = {{true, false, false, 4.5f}, {true, false, true, 9.0f}, {true, true, false, 0.0f}};
    for (const auto& c : cases) {
        scene->PlaceWalkerAtStart();
        MeadowInput in;
        in.fly.forward = c.forward;
        in.fly.back = c.back;
        in.fly.boost = c.run;
        const glm::vec2 moved = Walk(in, 100);
        EXPECT_NEAR(glm::length(moved), c.distance, 1e-3f) << c.forward << c.back << c.run;
        if (c.distance > 0.0f) {
            // The move follows the camera's facing flattened onto the ground, whatever the pitch.
            const glm::vec2 forward = glm::normalize(Horizontal(scene->camera.Forward()));
            EXPECT_NEAR(glm::dot(glm::normalize(moved), forward), 1.0f, 1e-4f);
        }
        EXPECT_EQ(scene->camera.position, scene->walkerFeet + glm::vec3(0.0f, 1.7f, 0.0f));
    }
}

TEST_F(MeadowGl, JumpOnlyFromTheGroundAndOnlyOnThePress)
{
    MeadowInput jump;
    jump.jump = true;
    const float ground = scene->walkerFeet.y;
    scene->Step(kDt, jump);
    EXPECT_FALSE(scene->onGround);
    // The press sets the upward speed to 6, and the same step applies gravity of 18 per second
    // squared before moving: v = 5.82, and y rises 0.0582.
    EXPECT_FLOAT_EQ(scene->walkerVelY, 6.0f - 18.0f * kDt);
    EXPECT_FLOAT_EQ(scene->walkerFeet.y, ground + (6.0f - 18.0f * kDt) * kDt);

    // In the air a second press does nothing; gravity brings it down.
    const float velocity = scene->walkerVelY;
    scene->Step(kDt, jump);
    EXPECT_FLOAT_EQ(scene->walkerVelY, velocity - 18.0f * kDt);
    // One second outlasts the flight of about 2 * 6 / 18 = 0.67 s; landing zeroes the speed and
    // snaps the feet exactly to the ground.
    for (int i = 0; i < 100; ++i) scene->Step(kDt, MeadowInput{});
    EXPECT_TRUE(scene->onGround);
    EXPECT_EQ(scene->walkerVelY, 0.0f);
    EXPECT_EQ(scene->walkerFeet.y, ground);
}

TEST_F(MeadowGl, BoundsCutOutwardMovementOnly)
{
    // 0.01 inside the bound at x = 85, facing it.
    scene->walkerFeet = glm::vec3(84.99f, MeadowHeight(84.99f, 0.0f), 0.0f);
    scene->camera.yaw = 0.0f;  // forward +x, right +z
    scene->camera.pitch = 0.0f;
    MeadowInput in;
    in.fly.forward = true;
    in.fly.right = true;
    Walk(in, 50);
    // The diagonal move's x part is cut at the bound while its z part goes on.
    EXPECT_EQ(scene->walkerFeet.x, 85.0f);
    EXPECT_GT(scene->walkerFeet.z, 1.0f) << "along the bound it goes on";
}

TEST_F(MeadowGl, MouseLookWhileCapturedAndClickCaptures)
{
    MeadowInput in;
    in.fly.mouseDelta = glm::vec2(10.0f, 5.0f);
    in.fly.mouseSensitivity = 2.0f;
    // Step returns a cursor request; with the mouse not captured, the delta turns nothing.
    EXPECT_EQ(scene->Step(kDt, in), qel::CursorRequest::None);
    EXPECT_EQ(scene->camera.yaw, -100.0f) << "no look without the mouse";

    in.mouseCaptured = true;
    scene->Step(kDt, in);
    // At sensitivity 2 each unit of mouse movement turns 0.24 degrees: yaw -100 + 2.4, pitch -4 -
    // 1.2, with a downward move lowering the pitch.
    EXPECT_FLOAT_EQ(scene->camera.yaw, -100.0f + 10.0f * 0.24f);
    EXPECT_FLOAT_EQ(scene->camera.pitch, -4.0f - 5.0f * 0.24f);
    in.fly.mouseDelta = glm::vec2(0.0f, 10000.0f);
    scene->Step(kDt, in);
    // A huge delta shows that pitch is clamped at -85.
    EXPECT_EQ(scene->camera.pitch, -85.0f);

    MeadowInput click;
    click.click = true;
    // A click while uncaptured asks to capture the cursor.
    EXPECT_EQ(scene->Step(kDt, click), qel::CursorRequest::Capture);
}

TEST_F(MeadowGl, FlyToggleReleasesAndLandsBelowTheCamera)
{
    MeadowInput toggle;
    toggle.toggleFly = true;
    toggle.mouseCaptured = true;
    // Entering fly mode while captured asks to release the cursor.
    EXPECT_EQ(scene->Step(kDt, toggle), qel::CursorRequest::Release);
    EXPECT_FALSE(scene->walking);
    EXPECT_EQ(scene->grass.interactorCount, 1) << "the ball only while flying";

    // Leaving fly mode drops the walker at the camera's x and z, onto the ground there.
    scene->camera.position = glm::vec3(-30.0f, 40.0f, 12.0f);
    scene->walkerVelY = -3.0f;
    EXPECT_EQ(scene->Step(kDt, toggle), qel::CursorRequest::Release);
    EXPECT_TRUE(scene->walking);
    EXPECT_FLOAT_EQ(scene->walkerFeet.x, -30.0f);
    EXPECT_FLOAT_EQ(scene->walkerFeet.z, 12.0f);
    EXPECT_EQ(scene->walkerFeet.y, MeadowHeight(-30.0f, 12.0f)) << "the fall speed is kept, the ground catches it";
    // Walking adds the feet as a second grass interactor after the ball.
    EXPECT_EQ(scene->grass.interactorCount, 2);
    EXPECT_EQ(glm::vec3(scene->grass.interactors[1]), scene->walkerFeet);
}

TEST_F(MeadowGl, BallCirclesItsCentre)
{
    scene->Step(1.0f, MeadowInput{});
    // The ball's angle advances 0.35 rad per second on a circle of radius 12 around (8, 8) in x
    // and z, 0.6 above the ground, and it is grass interactor 0.
    EXPECT_FLOAT_EQ(scene->ballAngle, 0.35f);
    EXPECT_FLOAT_EQ(scene->ballPos.x, 8.0f + 12.0f * std::cos(0.35f));
    EXPECT_FLOAT_EQ(scene->ballPos.z, 8.0f + 12.0f * std::sin(0.35f));
    EXPECT_FLOAT_EQ(scene->ballPos.y, MeadowHeight(scene->ballPos.x, scene->ballPos.z) + 0.6f);
    EXPECT_EQ(glm::vec3(scene->grass.interactors[0]), scene->ballPos);
}

TEST_F(MeadowGl, HuntCatchesTimesAndKeepsTheBest)
{
    scene->SpawnFireflies();
    // Twelve fireflies, each with a home within 50 units of the origin on the ground plane and 1.1
    // above the ground.
    ASSERT_EQ(scene->fireflies.size(), 12u);
    for (const Firefly& f : scene->fireflies) {
        EXPECT_LE(glm::length(Horizontal(f.home)), 50.0f);
        EXPECT_FLOAT_EQ(f.home.y, MeadowHeight(f.home.x, f.home.z) + 1.1f);
        EXPECT_FALSE(f.caught);
    }
    // Fly to each firefly in turn (the application's time stays 0 here).
    MeadowInput toggle;
    toggle.toggleFly = true;
    // Fly mode lets the camera be placed freely; the hunt timer already counts this first half
    // second.
    scene->Step(0.5f, toggle);
    EXPECT_FLOAT_EQ(scene->huntTime, 0.5f) << "the timer runs while the player is still";
    for (std::size_t i = 0; i < scene->fireflies.size(); ++i) {
        // 1.6 units from a firefly is within catching range.
        scene->camera.position = scene->fireflies[i].position + glm::vec3(1.6f, 0.0f, 0.0f);
        scene->Step(0.5f, MeadowInput{});
        EXPECT_TRUE(scene->fireflies[i].caught) << i;
    }
    EXPECT_EQ(scene->caught, 12);
    EXPECT_TRUE(scene->huntDone);
    // 0.5 for the toggle step plus 12 steps of 0.5 gives 6.5, and the timer stops in the frame of
    // the last catch.
    EXPECT_FLOAT_EQ(scene->bestTime, 6.5f) << "the last catch stops the timer in its frame";
    scene->Step(1.0f, MeadowInput{});
    EXPECT_FLOAT_EQ(scene->huntTime, 6.5f);

    // R: a new hunt; a slower one keeps the best time.
    MeadowInput again;
    again.newHunt = true;
    // A new hunt clears the count, the timer and the done flag.
    scene->Step(0.1f, again);
    EXPECT_EQ(scene->caught, 0);
    EXPECT_EQ(scene->huntTime, 0.0f);
    EXPECT_FALSE(scene->huntDone);
    for (Firefly& f : scene->fireflies) f.caught = true;
    scene->caught = 12;
    scene->huntTime = 9.0f;
    // A hunt finished in about 9 s is slower, so the best stays 6.5.
    scene->Step(0.1f, MeadowInput{});
    EXPECT_TRUE(scene->huntDone);
    EXPECT_FLOAT_EQ(scene->bestTime, 6.5f);
}

TEST_F(MeadowGl, GrassDensityPerQuality)
{
    // 22 is the default density, and quality -1 holds until the first ApplyQuality.
    EXPECT_EQ(scene->grassDensity, 22.0f);
    EXPECT_EQ(scene->grassQuality, -1);
    const struct
    {
        int quality;
        float density;
    } cases[] = {{0, 9.0f}, {2, 34.0f}, {1, 20.0f}, {7, 34.0f}};
    for (const auto& c : cases) {
        scene->ApplyQuality(c.quality);
        EXPECT_EQ(scene->grassDensity, c.density) << c.quality;
        EXPECT_EQ(scene->grassQuality, c.quality);
        EXPECT_EQ(scene->grass.totalChunks, 361u);
    }
    // The same quality again neither rebuilds nor resets a tweaked density.
    scene->grassDensity = 50.0f;
    const unsigned blades = scene->grass.totalBlades;
    scene->ApplyQuality(7);
    EXPECT_EQ(scene->grassDensity, 50.0f);
    EXPECT_EQ(scene->grass.totalBlades, blades);
}

TEST_F(MeadowGl, TypedTweaksAreClampedBeforeUse)
{
    const float nan = std::nanf("");
    const struct
    {
        const char* name;
        float* value;
        float typed;
        float used;
    } cases[] = {
        {"fog", &scene->environment.fogDensity, -0.5f, 0.0f},
        {"fog", &scene->environment.fogDensity, 1.0e9f, 0.03f},
        {"blade height", &scene->grass.bladeHeight, -2.0f, 0.2f},
        {"blade width", &scene->grass.bladeWidth, nan, 0.01f},
        {"sun elevation", &scene->sunElevation, -90.0f, 2.0f},
        {"sun intensity", &scene->environment.sunIntensity, 1.0e30f, 3.0f},
        {"ambient", &scene->environment.ambient, -1.0f, 0.0f},
        {"push radius", &scene->grass.interactRadius, 0.0f, 0.2f},
        {"wind speed", &scene->grass.windSpeed, 2.5f, 2.5f},
    };
    // Each typed value is written straight into the field, and the next Step clamps it before use:
    // fog to [0, 0.03], NaN width to 0.01, sun elevation to at least 2, intensity to at most 3; a
    // wind speed of 2.5 is left as typed.
    for (const auto& c : cases) {
        *c.value = c.typed;
        scene->Step(kDt, MeadowInput{});
        EXPECT_EQ(*c.value, c.used) << c.name;
    }
    // LOD end stays beyond LOD start.
    scene->grass.lodStart = 500.0f;
    scene->grass.lodEnd = -3.0f;
    scene->Step(kDt, MeadowInput{});
    // lodStart is clamped to 100, and lodEnd is raised to at least lodStart + 1, giving 101.
    EXPECT_EQ(scene->grass.lodStart, 100.0f);
    EXPECT_EQ(scene->grass.lodEnd, 101.0f);
}

TEST_F(MeadowGl, TypedDensityBuildsAtMostTheSliderMaximum)
{
    scene->grassDensity = 80.0f;
    scene->BuildGrass();
    const unsigned blades = scene->grass.totalBlades;
    scene->grassDensity = 2.0e9f;
    // The build clamps a density of 2e9 to the slider maximum of 80, so it yields the same blade
    // count as the build at 80.
    scene->BuildGrass();
    EXPECT_EQ(scene->grassDensity, 80.0f);
    EXPECT_EQ(scene->grass.totalBlades, blades);
}

// ---- The plain 3D renderer ------------------------------------------------------

TEST_F(MeadowGl, RendererStateAfterEachCall)
{
    const std::unique_ptr<qel::Mesh> cube = qel::Mesh::Cube();
    Render(64, [&] {
        // Blend is turned on first to show that BeginScene turns it off.
        glEnable(GL_BLEND);
        Renderer3D::BeginScene(qel::Camera{}, Environment{});
        EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
        EXPECT_TRUE(glIsEnabled(GL_CULL_FACE));
        EXPECT_FALSE(glIsEnabled(GL_BLEND));
        GLint func = 0;
        glGetIntegerv(GL_DEPTH_FUNC, &func);
        EXPECT_EQ(func, GL_LESS);
        EXPECT_NE(Location("u_Model"), -1) << "the lit program is bound";
        EXPECT_EQ(Location("u_ShadowOn"), -1) << "the showcase's lit shader has no shadows";
        EXPECT_EQ(Location("u_Roughness"), -1);

        // The sky pass leaves depth writes on with GL_LESS and binds the lit program again, so
        // later meshes draw with the expected state.
        Renderer3D::DrawSky();
        GLboolean depthWrites = GL_FALSE;
        glGetBooleanv(GL_DEPTH_WRITEMASK, &depthWrites);
        EXPECT_EQ(depthWrites, GL_TRUE);
        glGetIntegerv(GL_DEPTH_FUNC, &func);
        EXPECT_EQ(func, GL_LESS);
        EXPECT_NE(Location("u_Model"), -1) << "the lit program is bound again";

        qel::Material twoSided;
        twoSided.doubleSided = true;
        twoSided.color = glm::vec4(0.2f, 0.4f, 0.6f, 0.5f);
        // Unit 0 is cleared first so that the binding checked below comes from DrawMesh alone.
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, 0);
        // A double-sided material turns culling off for its draw, and DrawMesh turns it back on
        // afterwards.
        Renderer3D::DrawMesh(*cube, glm::mat4(1.0f), twoSided);
        EXPECT_TRUE(glIsEnabled(GL_CULL_FACE)) << "culling comes back on";
        EXPECT_EQ(UniformInt("u_UseTexture"), 0);
        EXPECT_EQ(UniformFloats<glm::vec4>("u_Color"), twoSided.color);
        GLint texture = -1;
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &texture);
        EXPECT_EQ(texture, 0) << "no texture bound for a material without one";
        Renderer3D::EndScene();
    });
    // Two draw calls, the sky and the cube, of which only the cube counts as a mesh.
    EXPECT_EQ(Renderer3D::GetStats().drawCalls, 2u);
    EXPECT_EQ(Renderer3D::GetStats().meshes, 1u);
    // The plain variant answers false, so callers skip their shadow drawing.
    EXPECT_FALSE(Renderer3D::BeginShadowPass(glm::vec3(0.0f, -1.0f, 0.0f), glm::vec3(0.0f), 10.0f))
        << "no shadow pass in the plain renderer";
}

TEST_F(MeadowGl, PointLightClampAndRangeFloor)
{
    Environment env;
    // 12 lights are asked for, but the uniform count is capped at 8.
    env.pointLightCount = 12;
    for (int i = 0; i < Environment::kMaxPointLights; ++i) {
        env.pointLights[i].position = glm::vec3(static_cast<float>(i), 1.0f, 2.0f);
        // A range of 0 is floored to 0.01 and sent as the w of the position uniform.
        env.pointLights[i].range = 0.0f;
        env.pointLights[i].color = glm::vec3(1.0f, 0.5f, 0.25f);
        env.pointLights[i].intensity = 2.0f;
    }
    env.sunColor = glm::vec3(1.0f, 0.5f, 0.5f);
    env.sunIntensity = 2.0f;
    Renderer3D::BeginScene(qel::Camera{}, env);
    EXPECT_EQ(UniformInt("u_PointCount"), 8);
    EXPECT_EQ(UniformFloats<glm::vec4>("u_PointPosRange[7]"), glm::vec4(7.0f, 1.0f, 2.0f, 0.01f));
    // Colours are sent premultiplied by intensity: (1, 0.5, 0.25) * 2 with w = 1, and the sun (1,
    // 0.5, 0.5) * 2.
    EXPECT_EQ(UniformFloats<glm::vec4>("u_PointColor[3]"), glm::vec4(2.0f, 1.0f, 0.5f, 1.0f));
    EXPECT_EQ(UniformFloats<glm::vec3>("u_SunColor"), glm::vec3(2.0f, 1.0f, 1.0f));
    Renderer3D::EndScene();

    // A negative count is sent as 0 lights.
    env.pointLightCount = -3;
    Renderer3D::BeginScene(qel::Camera{}, env);
    EXPECT_EQ(UniformInt("u_PointCount"), 0);
    Renderer3D::EndScene();
}

} // namespace
