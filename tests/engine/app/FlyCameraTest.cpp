// The fly controller: look, wheel speed, movement and the cursor capture.
#include "app/FlyCamera.h"

#include "core/Input.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using qel::Camera;
using qel::CursorRequest;
using qel::FlyCameraController;
using qel::FlyCameraInput;

// Compares the three components one by one, so a failure names the axis that is off, each within
// the same tolerance eps.
void ExpectVec3(const glm::vec3& got, const glm::vec3& want, float eps = 1e-5f)
{
    EXPECT_NEAR(got.x, want.x, eps);
    EXPECT_NEAR(got.y, want.y, eps);
    EXPECT_NEAR(got.z, want.z, eps);
}

// Input with the look button held, which is what lets the mouse delta and the wheel act: the last
// step of WheelChangesSpeedBySign shows the wheel ignored without it.
FlyCameraInput Looking(glm::vec2 delta = {}, float scroll = 0.0f)
{
    FlyCameraInput input;
    input.lookDown = true;
    input.mouseDelta = delta;
    input.scroll = scroll;
    return input;
}

TEST(FlyCamera, PitchStopsAt89)
{
    Camera camera;
    FlyCameraController fly;
    // A huge upward move (negative y) would pass 89 degrees, so pitch stops at the clamp; a
    // further small push must leave it there.
    fly.Update(camera, Looking({0, -10000}), 0.016f);
    EXPECT_FLOAT_EQ(camera.pitch, 89.0f);
    fly.Update(camera, Looking({0, -5}), 0.016f);
    EXPECT_FLOAT_EQ(camera.pitch, 89.0f);
    fly.Update(camera, Looking({100, 0}), 0.016f);
    // Yaw starts at -90 and is not clamped: 100 units at 0.12 degrees each turns it by 12, to -78.
    EXPECT_NEAR(camera.yaw, -90.0f + 100.0f * 0.12f, 1e-4f);
}

TEST(FlyCamera, WheelChangesSpeedBySign)
{
    Camera camera;
    FlyCameraController fly;
    // Scroll of 0.1, 7.0 and 0.1 counts as three equal steps up, so only the sign matters: from
    // the default speed of 10 it goes 12, 14.4, then 17.28, a factor of 1.2 per step.
    for (int i = 0; i < 3; ++i) fly.Update(camera, Looking({}, i == 1 ? 7.0f : 0.1f), 0.016f);
    EXPECT_NEAR(fly.speed, 17.28f, 1e-3f);
    // A hundred steps down would go far below the floor, so speed rests at the lower bound of 0.5;
    // the next loop does the same at the upper bound of 200.
    for (int i = 0; i < 100; ++i) fly.Update(camera, Looking({}, -1.0f), 0.016f);
    EXPECT_FLOAT_EQ(fly.speed, 0.5f);
    for (int i = 0; i < 100; ++i) fly.Update(camera, Looking({}, 1.0f), 0.016f);
    EXPECT_FLOAT_EQ(fly.speed, 200.0f);
    FlyCameraInput idle;
    idle.scroll = 1.0f;
    fly.Update(camera, idle, 0.016f);  // not looking: the wheel is ignored
    EXPECT_FLOAT_EQ(fly.speed, 200.0f);
}

TEST(FlyCamera, Movement)
{
    // One frame of keys W, D, E and Shift at a given pitch, with the position expected after one
    // second at the default speed of 10.
    struct Case { bool w, d, e, shift; float pitch; glm::vec3 expected; };
    // Forward plus right is normalised before scaling, so each axis gets 10 / sqrt(2), about
    // 7.071, not the full 10.
    const float diag = 10.0f / std::sqrt(2.0f);
    // Shift multiplies the speed by four. E rises straight up even at pitch -45, so up is the
    // world's up. Forward at pitch -60 follows the view: 10 * sin 60 = 8.66 down and 10 * cos 60 =
    // 5 along -z.
    const Case cases[] = {
        {true, true, false, false, 0.0f, {diag, 0, -diag}},
        {true, true, false, true, 0.0f, {4 * diag, 0, -4 * diag}},
        {false, false, true, false, -45.0f, {0, 10, 0}},
        {true, false, false, false, -60.0f, {0, -8.660254f, -5.0f}},
    };
    for (const Case& c : cases) {
        Camera camera;
        // The default camera starts at (0, 2, 6), so the position is zeroed first and the expected
        // values are then the movement alone.
        camera.position = {0, 0, 0};
        camera.pitch = c.pitch;
        FlyCameraController fly;
        FlyCameraInput input;
        input.forward = c.w;
        input.right = c.d;
        input.up = c.e;
        input.boost = c.shift;
        // A step of 1.0 makes the distance moved equal to the speed.
        fly.Update(camera, input, 1.0f);
        ExpectVec3(camera.position, c.expected, 1e-3f);
    }
}

TEST(FlyCamera, OppositeKeysCancel)
{
    Camera camera;
    FlyCameraController fly;
    FlyCameraInput input;
    input.forward = input.back = input.up = input.down = true;
    fly.Update(camera, input, 1.0f);
    // Forward with back and up with down add to zero, so the camera stays at its default position.
    ExpectVec3(camera.position, {0, 2, 6});
}

TEST(FlyCamera, CursorCaptureFollowsTheRightButton)
{
    Camera camera;
    FlyCameraController fly;
    FlyCameraInput press = Looking();
    press.lookPressed = true;
    // Capture is asked for only on the frame the button goes down, and looking turns on with it.
    EXPECT_EQ(fly.Update(camera, press, 0.016f), CursorRequest::Capture);
    EXPECT_TRUE(fly.looking);
    EXPECT_EQ(fly.Update(camera, Looking(), 0.016f), CursorRequest::None);
    // Letting go (a default input has lookDown false) asks once for release; after that, idle
    // frames ask for nothing.
    EXPECT_EQ(fly.Update(camera, FlyCameraInput(), 0.016f), CursorRequest::Release);
    EXPECT_FALSE(fly.looking);
    EXPECT_EQ(fly.Update(camera, FlyCameraInput(), 0.016f), CursorRequest::None);
}

TEST(FlyCamera, IdleInputSnapshotLeavesTheCameraAlone)
{
    // No application and no key or button down: nothing moves or turns and
    // the cursor stays free.
    ASSERT_FALSE(qel::Input::IsMouseCaptured());
    Camera camera;
    FlyCameraController fly;
    // This overload reads the shared Input snapshot rather than a given FlyCameraInput; with no
    // window, nothing is down.
    fly.Update(camera, 1.0f);
    ExpectVec3(camera.position, {0, 2, 6});
    EXPECT_FLOAT_EQ(camera.yaw, -90.0f);
    EXPECT_FLOAT_EQ(camera.pitch, 0.0f);
    EXPECT_FALSE(fly.looking);
    EXPECT_FALSE(qel::Input::IsMouseCaptured());
}

} // namespace
