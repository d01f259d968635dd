// The play view alone: first and third person after a look, the pull-in at
// a box, the field of view's range, a held view and an eased move on frame
// steps the test gives, and a shake that fades and that the setting stops;
// then through the play runtime, where a held view stops the mouse turning.
#include "gameplay/PlayCamera.h"
#include "gameplay/PlayRuntime.h"

#include "world/World.h"

#include <glm/geometric.hpp>
#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace qel;

constexpr float kNear = 1e-4f;

// A look from the eye at (0, 1.65, 0) along -Z.
Camera Look()
{
    Camera look;
    look.position = {0.0f, 1.65f, 0.0f};
    look.yaw = -90.0f;
    look.pitch = 0.0f;
    return look;
}

void ExpectNear(const glm::vec3& a, const glm::vec3& b, float tolerance = kNear)
{
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
}

SolidSighting Wall(float nearZ, float farZ)
{
    SolidSighting wall;
    wall.id = 1;
    wall.box = {{-5.0f, 0.0f, nearZ}, {5.0f, 5.0f, farZ}};
    return wall;
}

TEST(PlayCamera, FirstPersonIsTheLookAndThirdStandsBehindItPulledInAtABox)
{
    PlayCamera view;
    view.Place(Look(), {}, true);
    ExpectNear(view.View().position, Look().position);
    ExpectNear(view.View().Forward(), Look().Forward());
    EXPECT_EQ(view.View().fov, kPlayFieldOfView);

    view.SetMode(CameraMode::Third);
    struct Case
    {
        const char* what;
        std::vector<SolidSighting> solids;
        float z;  // of the view; the pivot is 0.4 m over the eye, the view 4 m behind it
    };
    const Case cases[] = {
        {"nothing behind", {}, 4.0f},
        {"a wall 2 m behind", {Wall(2.0f, 2.5f)}, 1.75f},
        {"a wall beyond reach", {Wall(6.0f, 7.0f)}, 4.0f},
        {"a wall at the back", {Wall(0.1f, 1.0f)}, 0.0f},
    };
    for (const Case& c : cases) {
        view.Place(Look(), c.solids, true);
        ExpectNear(view.View().position, {0.0f, 2.05f, c.z});
        ExpectNear(view.View().Forward(), Look().Forward());
        EXPECT_TRUE(view.ShowsPlayer()) << c.what;
    }
}

TEST(PlayCamera, FieldOfViewStaysWithinItsRange)
{
    const std::pair<float, float> cases[] = {
        {5.0f, kMinFieldOfView},    {20.0f, 20.0f},           {95.5f, 95.5f}, {120.0f, 120.0f},
        {1000.0f, kMaxFieldOfView}, {-30.0f, kMinFieldOfView}};
    for (const auto& [asked, kept] : cases) {
        PlayCamera view;
        view.SetFieldOfView(asked);
        view.Place(Look(), {}, true);
        EXPECT_EQ(view.View().fov, kept) << asked;
    }
}

TEST(PlayCamera, AHeldViewLooksAtItsTargetAndAMoveGlidesThereOnTheFramesTime)
{
    PlayCamera view;
    view.Place(Look(), {}, true);
    view.Hold({{0.0f, 5.0f, 10.0f}, {0.0f, 5.0f, 0.0f}});
    ExpectNear(view.View().position, {0.0f, 5.0f, 10.0f});
    ExpectNear(view.View().Forward(), {0.0f, 0.0f, -1.0f});
    view.Place(Look(), {}, true);
    ExpectNear(view.View().position, {0.0f, 5.0f, 10.0f});

    // Linear over 2 s from the held pose to one 4 m to its right.
    view.MoveTo({{4.0f, 5.0f, 10.0f}, {4.0f, 5.0f, 0.0f}}, 2.0f, [](double u) { return u; });
    view.Advance(0.5f);
    view.Place(Look(), {}, true);
    ExpectNear(view.View().position, {1.0f, 5.0f, 10.0f});
    // Eased: at half time the quadratic ease-in has covered a quarter.
    view.Hold({{0.0f, 5.0f, 10.0f}, {0.0f, 5.0f, 0.0f}});
    view.MoveTo({{4.0f, 5.0f, 10.0f}, {4.0f, 5.0f, 0.0f}}, 2.0f, [](double u) { return u * u; });
    view.Advance(1.0f);
    view.Place(Look(), {}, true);
    ExpectNear(view.View().position, {1.0f, 5.0f, 10.0f});
    view.Advance(5.0f);
    view.Place(Look(), {}, true);
    ExpectNear(view.View().position, {4.0f, 5.0f, 10.0f});
    EXPECT_TRUE(view.Held());

    view.Release();
    view.Place(Look(), {}, true);
    ExpectNear(view.View().position, Look().position);
    EXPECT_FALSE(view.ShowsPlayer());
}

TEST(PlayCamera, AShakeMovesTheViewWithinItsStrengthFadesOutAndTheSettingStopsIt)
{
    constexpr float kStrength = 0.5f;
    constexpr float kFrame = 0.05f;
    PlayCamera view;
    view.Shake(kStrength, 1.0f);
    bool moved = false;
    for (int frame = 0; frame < 10; ++frame) {
        view.Advance(kFrame);
        view.Place(Look(), {}, false);
        ExpectNear(view.View().position, Look().position);
        view.Place(Look(), {}, true);
        const float offset = glm::distance(view.View().position, Look().position);
        EXPECT_LE(offset, kStrength * 1.7321f);
        moved = moved || offset > 0.01f;
    }
    EXPECT_TRUE(moved);
    view.Advance(1.0f);
    view.Place(Look(), {}, true);
    ExpectNear(view.View().position, Look().position);
}

TEST(PlayCamera, WhileAScriptHoldsTheViewTheMouseTurnsNothingAndTheKeysStillWalk)
{
    World world;
    PlayRuntime play;
    play.Begin(world, Camera());
    PlayInput input;
    input.mouseCaptured = true;
    input.mouseDelta = {100.0f, 0.0f};
    input.forward = true;
    const float yaw = play.camera.yaw;
    play.view.Hold({{0.0f, 10.0f, 0.0f}, {0.0f, 0.0f, -1.0f}});
    const glm::vec3 feet = play.feet;
    play.Update(world, 0.1f, input);
    EXPECT_EQ(play.camera.yaw, yaw);
    EXPECT_LT(play.feet.z, feet.z - 0.1f) << "the player walks on along his look";
    ExpectNear(play.view.View().position, {0.0f, 10.0f, 0.0f});
    ASSERT_TRUE(play.Body());
    ExpectNear(play.Body()->feet, play.feet);

    play.view.Release();
    play.Update(world, 0.1f, input);
    EXPECT_NE(play.camera.yaw, yaw);
    EXPECT_FALSE(play.Body());
    // A new play starts in first person, unheld, at the usual field of view.
    play.view.SetMode(CameraMode::Third);
    play.view.SetFieldOfView(30.0f);
    play.view.Hold({{0.0f, 10.0f, 0.0f}, {0.0f, 0.0f, -1.0f}});
    play.Begin(world, Camera());
    EXPECT_EQ(play.view.Mode(), CameraMode::First);
    EXPECT_FALSE(play.view.Held());
    EXPECT_EQ(play.view.View().fov, kPlayFieldOfView);
    ExpectNear(play.view.View().position, play.camera.position);
}

}  // namespace
