// The view volume of a clip matrix and the box test the draw passes cull with.
#include "render/Frustum.h"

#include "render/Camera.h"

#include <glm/gtc/matrix_transform.hpp>
#include <gtest/gtest.h>

#include <cmath>

namespace {

using qel::BoxOutsideFrustum;
using qel::ExtractFrustum;

struct BoxCase
{
    const char* name;
    glm::vec3 min;
    glm::vec3 max;
    bool outside;
};

// A camera at the origin looking down -Z, 90 degrees each way, near 1, far 100:
// at depth d the view spans -d..d across and up.
TEST(Frustum, BoxesAroundAPerspectiveView)
{
    const glm::mat4 clip = glm::perspective(glm::radians(90.0f), 1.0f, 1.0f, 100.0f);
    const qel::Frustum frustum = ExtractFrustum(clip);
    const float nan = std::nanf("");
    const BoxCase cases[] = {
        {"in the middle", {-1, -1, -11}, {1, 1, -9}, false},
        {"just inside the left side", {-12.0f, -1, -10.5f}, {-9.9f, 1, -9.5f}, false},
        {"just outside the left side", {-12.0f, -1, -10.5f}, {-10.6f, 1, -10.5f}, true},
        {"just inside the right side", {9.9f, -1, -10.5f}, {12.0f, 1, -9.5f}, false},
        {"just outside the right side", {10.6f, -1, -10.5f}, {12.0f, 1, -10.5f}, true},
        {"just inside the bottom", {-1, -12.0f, -10.5f}, {1, -9.9f, -9.5f}, false},
        {"just inside the top", {-1, 9.9f, -10.5f}, {1, 12.0f, -9.5f}, false},
        {"just outside the top", {-1, 10.6f, -10.5f}, {1, 12.0f, -10.5f}, true},
        {"across the near plane", {-0.2f, -0.2f, -1.05f}, {0.2f, 0.2f, -0.5f}, false},
        {"wholly before the near plane", {-0.2f, -0.2f, -0.9f}, {0.2f, 0.2f, -0.5f}, true},
        {"behind the camera", {-1, -1, 2}, {1, 1, 4}, true},
        {"across the far plane", {-1, -1, -101}, {1, 1, -99}, false},
        {"beyond the far plane", {-1, -1, -103}, {1, 1, -101}, true},
        {"around the whole view", {-500, -500, -500}, {500, 500, 500}, false},
        {"not a number", {nan, nan, nan}, {nan, nan, nan}, false},
    };
    for (const BoxCase& c : cases) EXPECT_EQ(BoxOutsideFrustum(frustum, c.min, c.max), c.outside) << c.name;
}

TEST(Frustum, MarginKeepsBoxesThatNearlyTouch)
{
    const qel::Frustum frustum = ExtractFrustum(glm::ortho(-1.0f, 1.0f, -1.0f, 1.0f, 0.0f, 10.0f));
    // 0.005 beyond the right side.
    const glm::vec3 min{1.005f, 0.0f, -5.0f};
    const glm::vec3 max{2.0f, 0.5f, -4.0f};
    EXPECT_TRUE(BoxOutsideFrustum(frustum, min, max));
    EXPECT_TRUE(BoxOutsideFrustum(frustum, min, max, 0.001f));
    EXPECT_FALSE(BoxOutsideFrustum(frustum, min, max, 0.01f));
}

TEST(Frustum, PlanesOfACameraAreNormalised)
{
    qel::Camera camera;
    camera.position = {3.0f, 4.0f, 5.0f};
    camera.LookAt({0.0f, 0.0f, 0.0f});
    const qel::Frustum frustum = ExtractFrustum(camera.Projection() * camera.View());
    for (const glm::vec4& plane : frustum.planes) {
        EXPECT_NEAR(glm::length(glm::vec3(plane)), 1.0f, 1e-5f);
        // A point a metre ahead of the camera is inside every plane.
        const glm::vec3 ahead = camera.position + camera.Forward() * 1.0f;
        EXPECT_GT(glm::dot(glm::vec3(plane), ahead) + plane.w, 0.0f);
    }
}

} // namespace
