// Camera and Camera2D mathematics.
#include "render/Camera.h"

#include <gtest/gtest.h>

#include <glm/gtc/matrix_transform.hpp>

#include <cmath>
#include <limits>

namespace {

using qel::Camera;
using qel::Camera2D;

constexpr float kEps = 1e-5f;

void ExpectVec3(const glm::vec3& got, const glm::vec3& want, float eps = kEps)
{
    EXPECT_NEAR(got.x, want.x, eps);
    EXPECT_NEAR(got.y, want.y, eps);
    EXPECT_NEAR(got.z, want.z, eps);
}

TEST(Camera, InitialValuesAndDirections)
{
    // By default, forward is -z and right is +x.
    const Camera camera;
    ExpectVec3(camera.position, {0, 2, 6});
    EXPECT_FLOAT_EQ(camera.aspect, 16.0f / 9.0f);
    ExpectVec3(camera.Forward(), {0, 0, -1});
    ExpectVec3(camera.Right(), {1, 0, 0});
}

TEST(Camera, ViewLooksAlongForward)
{
    Camera camera;
    camera.yaw = 30.0f;
    camera.pitch = -20.0f;
    // A point 5 units ahead in world space lies on the view axis, 5 units down -z, for any yaw and
    // pitch.
    const glm::vec4 ahead = camera.View() * glm::vec4(camera.position + 5.0f * camera.Forward(), 1.0f);
    EXPECT_NEAR(ahead.x, 0.0f, 1e-4f);
    EXPECT_NEAR(ahead.y, 0.0f, 1e-4f);
    EXPECT_NEAR(ahead.z, -5.0f, 1e-4f);
}

TEST(Camera, ProjectionElements)
{
    Camera camera;
    camera.aspect = 2.0f;
    const glm::mat4 p = camera.Projection();
    // The elements imply a 60° vertical field of view, near 0.1 and far 600. The x scale is the y
    // scale divided by the aspect.
    const float t = std::tan(glm::radians(30.0f));
    EXPECT_NEAR(p[0][0], 1.0f / (2.0f * t), kEps);
    EXPECT_NEAR(p[1][1], 1.0f / t, kEps);
    EXPECT_NEAR(p[2][2], -(600.0f + 0.1f) / (600.0f - 0.1f), kEps);
    EXPECT_FLOAT_EQ(p[2][3], -1.0f);
    EXPECT_NEAR(p[3][2], -2.0f * 600.0f * 0.1f / (600.0f - 0.1f), kEps);
    EXPECT_FLOAT_EQ(p[3][3], 0.0f);
}

TEST(Camera, LookAtTurnsWithoutMoving)
{
    Camera camera;
    camera.LookAt({0, 0, 0});
    ExpectVec3(camera.position, {0, 2, 6});
    // The direction from (0,2,6) to the origin is (0,-2,-6). Yaw -90 faces -z, and the pitch is
    // asin(-2/√40) ≈ -18.43°.
    EXPECT_NEAR(camera.yaw, -90.0f, 1e-4f);
    EXPECT_NEAR(camera.pitch, glm::degrees(std::asin(-2.0f / std::sqrt(40.0f))), 1e-4f);
    EXPECT_NEAR(camera.pitch, -18.43f, 0.01f);
}

TEST(Camera, LookAtStraightUpOrDownClampsPitchAndKeepsYaw)
{
    struct Case { glm::vec3 target; float pitch; };
    // The targets lie straight above and below the camera, with no horizontal part. Pitch stops at
    // ±89, yaw is kept, and Right stays finite.
    for (const Case& c : {Case{{0, 10, 6}, 89.0f}, Case{{0, -10, 6}, -89.0f}}) {
        Camera camera;
        camera.yaw = 37.0f;
        camera.LookAt(c.target);
        EXPECT_FLOAT_EQ(camera.pitch, c.pitch);
        EXPECT_FLOAT_EQ(camera.yaw, 37.0f);
        const glm::vec3 right = camera.Right();
        EXPECT_FALSE(std::isnan(right.x) || std::isnan(right.y) || std::isnan(right.z));
    }
}

TEST(Camera, LookAtItsOwnPositionChangesNothing)
{
    Camera camera;
    camera.yaw = 12.0f;
    camera.pitch = 5.0f;
    // A zero-length direction leaves both angles unchanged.
    camera.LookAt(camera.position);
    EXPECT_FLOAT_EQ(camera.yaw, 12.0f);
    EXPECT_FLOAT_EQ(camera.pitch, 5.0f);
}

TEST(Camera, ViewportWithoutPixelsKeepsTheAspect)
{
    Camera camera;
    camera.SetViewportSize(800, 400);
    EXPECT_FLOAT_EQ(camera.aspect, 2.0f);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // A zero, negative or NaN size keeps the previous aspect of 2. ViewportAspect returns its
    // fallback for 0×0.
    for (const glm::vec2 size : {glm::vec2(0, 400), glm::vec2(800, 0), glm::vec2(-1, 5), glm::vec2(nan, 5)}) {
        camera.SetViewportSize(size.x, size.y);
        EXPECT_FLOAT_EQ(camera.aspect, 2.0f);
    }
    EXPECT_FLOAT_EQ(qel::ViewportAspect(0, 0, 1.5f), 1.5f);
}

TEST(Camera2D, ViewProjectionMapsTheVisibleCorner)
{
    Camera2D camera;
    camera.zoom = 18.0f;
    // Zoom is the half width here. At aspect 2 the half height is 9, so world (18, 9) maps to the
    // top-right clip corner.
    const glm::vec4 clip = camera.ViewProjection(2.0f) * glm::vec4(18.0f, 9.0f, 0.0f, 1.0f);
    EXPECT_NEAR(clip.x, 1.0f, kEps);
    EXPECT_NEAR(clip.y, 1.0f, kEps);
}

TEST(Camera2D, ViewProjectionFollowsPositionAndRotation)
{
    Camera2D camera;
    camera.zoom = 10.0f;
    camera.position = {3.0f, 4.0f};
    camera.rotation = glm::radians(90.0f);
    // A point one unit along the camera's rotated x axis is at the right.
    const glm::vec4 clip = camera.ViewProjection(1.0f) * glm::vec4(3.0f, 5.0f, 0.0f, 1.0f);
    EXPECT_NEAR(clip.x, 0.2f, kEps);
    EXPECT_NEAR(clip.y, 0.0f, kEps);
    const glm::mat4 p = camera.ViewProjection(1.0f);
    // -0.1 is the -2/(far - near) term of an orthographic matrix, so the depth range is 20 units
    // deep.
    EXPECT_NEAR(p[2][2], -0.1f, kEps);
}

TEST(Camera2D, ScreenToWorld)
{
    Camera2D camera;
    camera.zoom = 18.0f;
    camera.position = {2.0f, -1.0f};
    const glm::vec2 viewport(800, 400);
    // The viewport centre maps to the camera position. The top-left pixel lies 18 left and 9 up,
    // because screen y grows downward.
    const glm::vec2 centre = camera.ScreenToWorld({400, 200}, viewport);
    EXPECT_NEAR(centre.x, 2.0f, kEps);
    EXPECT_NEAR(centre.y, -1.0f, kEps);
    const glm::vec2 topLeft = camera.ScreenToWorld({0, 0}, viewport);
    EXPECT_NEAR(topLeft.x, 2.0f - 18.0f, kEps);
    EXPECT_NEAR(topLeft.y, -1.0f + 9.0f, kEps);
    // A viewport with no width returns the camera position.
    const glm::vec2 empty = camera.ScreenToWorld({10, 10}, {0, 400});
    EXPECT_EQ(empty, camera.position);
}

} // namespace
