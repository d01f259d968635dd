// The editor camera's fly, dolly and pan moves without a window.
#include "editor/ViewportNavigation.h"

#include <gtest/gtest.h>

#include <glm/geometric.hpp>

namespace qel {
namespace {

// lookDown is the held look button. FlyEditorCamera does nothing without it.
FlyCameraInput Flying()
{
    FlyCameraInput input;
    input.lookDown = true;
    return input;
}

// With the button up, the call returns false and ignores both the movement keys and the mouse
// delta.
TEST(FlyEditorCamera, ReleasedButtonEndsTheFlightAndMovesNothing)
{
    Camera camera;
    const Camera before = camera;
    float speed = 10.0f;
    FlyCameraInput input;
    input.forward = true;
    input.mouseDelta = {30.0f, 0.0f};
    EXPECT_FALSE(FlyEditorCamera(camera, speed, input, 0.1f));
    EXPECT_EQ(camera.position, before.position);
    EXPECT_EQ(camera.yaw, before.yaw);
}

// At speed 10 and dt 0.5 the camera moves 5 m, and boost triples that to 15 m. The move follows
// the full view direction, pitch included, not just the ground plane.
TEST(FlyEditorCamera, BoostTriplesTheSpeedAlongTheView)
{
    for (const bool boost : {false, true}) {
        Camera camera;
        camera.pitch = -30.0f;
        const glm::vec3 start = camera.position;
        float speed = 10.0f;
        FlyCameraInput input = Flying();
        input.forward = true;
        input.boost = boost;
        EXPECT_TRUE(FlyEditorCamera(camera, speed, input, 0.5f));
        const glm::vec3 moved = camera.position - start;
        EXPECT_NEAR(glm::length(moved), boost ? 15.0f : 5.0f, 1e-4f);
        EXPECT_NEAR(glm::distance(glm::normalize(moved), camera.Forward()), 0.0f, 1e-5f);
    }
}

// With dt 0 the position stays put, so only the speed changes. One notch up takes 10 to 12.5, and
// two notches down bring it back to 10. Repeated notches stop at the limits.
TEST(FlyEditorCamera, WheelStepsAndStopsAtTheLimits)
{
    Camera camera;
    float speed = 10.0f;
    FlyCameraInput input = Flying();
    input.scroll = 1.0f;
    FlyEditorCamera(camera, speed, input, 0.0f);
    EXPECT_FLOAT_EQ(speed, 12.5f);
    input.scroll = -2.0f;
    FlyEditorCamera(camera, speed, input, 0.0f);
    EXPECT_FLOAT_EQ(speed, 10.0f);
    for (int i = 0; i < 40; ++i) FlyEditorCamera(camera, speed, input, 0.0f);
    EXPECT_EQ(speed, kMinFlySpeed);
    input.scroll = 1.0f;
    for (int i = 0; i < 60; ++i) FlyEditorCamera(camera, speed, input, 0.0f);
    EXPECT_EQ(speed, kMaxFlySpeed);
}

TEST(FlyEditorCamera, LookScalesWithSensitivityAndClampsPitch)
{
    Camera camera;
    float speed = 10.0f;
    FlyCameraInput input = Flying();
    input.mouseSensitivity = 2.0f;
    input.mouseDelta = {10.0f, -1000.0f};
    FlyEditorCamera(camera, speed, input, 0.0f);
    // A mouse x of 10 at sensitivity 2 gives 10 * 0.12 * 2 = 2.4 degrees, so the yaw goes from -90
    // to -87.6.
    EXPECT_FLOAT_EQ(camera.yaw, -90.0f + 10.0f * 0.12f * 2.0f);
    // A negative mouse y raises the pitch. The oversized delta only shows the clamp.
    EXPECT_EQ(camera.pitch, kMaxPitch);
    input.mouseDelta = {0.0f, 5000.0f};
    FlyEditorCamera(camera, speed, input, 0.0f);
    EXPECT_EQ(camera.pitch, -kMaxPitch);
}

// The step is a quarter of the fly speed but never less than 1 m. At speed 2 that is 1 m forward.
// At speed 40 it is 10 m back, which ends 9 m behind the start.
TEST(DollyCamera, StepGrowsWithTheFlySpeed)
{
    Camera camera;
    const glm::vec3 start = camera.position;
    DollyCamera(camera, 2.0f, 1.0f);  // a step of at least 1 m
    EXPECT_NEAR(glm::distance(camera.position, start + camera.Forward()), 0.0f, 1e-5f);
    DollyCamera(camera, 40.0f, -1.0f);  // a quarter of the speed, backwards
    EXPECT_NEAR(glm::distance(camera.position, start - 9.0f * camera.Forward()), 0.0f, 1e-4f);
}

// The camera moves opposite to the mouse, 0.04 m per pixel at speed 10. Here 100 px right gives 4
// m left, and 50 px down gives 2 m up. Nothing moves along the view axis.
TEST(PanCamera, SlidesAgainstTheMouse)
{
    Camera camera;  // looking along -Z
    const glm::vec3 start = camera.position;
    PanCamera(camera, 10.0f, {100.0f, 50.0f});
    EXPECT_NEAR(camera.position.x, start.x - 4.0f, 1e-4f);
    EXPECT_NEAR(camera.position.y, start.y + 2.0f, 1e-4f);
    EXPECT_NEAR(camera.position.z, start.z, 1e-4f);
}

} // namespace
} // namespace qel
