// The view cube's faces, orbiting and turning to a face, without GL.
#include "editor/ViewCube.h"

#include <gtest/gtest.h>

namespace qel {
namespace {

// This is the orbit distance passed to every call. The pivot is the point this far along the
// camera's forward.
constexpr float kDistance = 10.0f;
constexpr float kSize = 96.0f;
const glm::vec2 kCorner{500.0f, 40.0f};
// This works out to (548, 88), the middle of the 96-pixel square whose top-left is kCorner.
const glm::vec2 kCentre = kCorner + glm::vec2(kSize * 0.5f);

// The camera sits away from the origin, so keeping the pivot is tested for a pivot that is not the
// origin.
Camera CameraAt(float yaw, float pitch)
{
    Camera c;
    c.position = {4.0f, 3.0f, 9.0f};
    c.yaw = yaw;
    c.pitch = pitch;
    return c;
}

glm::vec3 Pivot(const Camera& c)
{
    return c.position + c.Forward() * kDistance;
}

void ExpectNear(const glm::vec3& a, const glm::vec3& b)
{
    // Vectors are compared by distance within 1e-3, and the first one is printed on failure.
    EXPECT_NEAR(glm::distance(a, b), 0.0f, 1e-3f) << a.x << "," << a.y << "," << a.z;
}

// Turning to a face points the camera against that face's normal. For example, PosX looks along
// -X. The pivot stays where it was.
TEST(ViewCubeFaces, SideFacesLookAlongTheAxisAtTheSamePivot)
{
    const struct
    {
        CubeFace face;
        glm::vec3 forward;
    } cases[] = {
        {CubeFace::PosX, {-1, 0, 0}}, {CubeFace::NegX, {1, 0, 0}},
        {CubeFace::PosZ, {0, 0, -1}}, {CubeFace::NegZ, {0, 0, 1}},
    };
    for (const auto& c : cases) {
        Camera camera = CameraAt(-30.0f, -25.0f);
        const glm::vec3 pivot = Pivot(camera);
        LookAtFace(camera, kDistance, c.face);
        ExpectNear(camera.Forward(), c.forward);
        ExpectNear(Pivot(camera), pivot);
    }
}

// Top and bottom clamp the pitch to ±89 and leave the yaw, so the heading survives.
TEST(ViewCubeFaces, TopAndBottomStopShortOfVerticalAndKeepTheHeading)
{
    for (const auto& [face, pitch] : {std::pair{CubeFace::PosY, -89.0f}, std::pair{CubeFace::NegY, 89.0f}}) {
        Camera camera = CameraAt(-30.0f, -25.0f);
        const glm::vec3 pivot = Pivot(camera);
        LookAtFace(camera, kDistance, face);
        EXPECT_EQ(camera.pitch, pitch);
        EXPECT_EQ(camera.yaw, -30.0f);
        ExpectNear(Pivot(camera), pivot);
    }
}

// The yaw goes -90 + 35 = -55. The pitch goes -20 - 100 = -120, clamped to -89. The camera stays
// 10 from the pivot.
TEST(ViewCubeOrbit, KeepsThePivotAndClampsThePitch)
{
    Camera camera = CameraAt(-90.0f, -20.0f);
    const glm::vec3 pivot = Pivot(camera);
    OrbitCamera(camera, kDistance, 35.0f, -100.0f);
    EXPECT_EQ(camera.yaw, -55.0f);
    EXPECT_EQ(camera.pitch, -89.0f);
    ExpectNear(Pivot(camera), pivot);
    EXPECT_NEAR(glm::distance(camera.position, pivot), kDistance, 1e-3f);
}

// The centre shows the face turned towards the camera: yaw -90 looks along -Z, so PosZ; yaw 180
// looks along -X, so PosX. One pixel in from the square's corner meets no face.
TEST(ViewCubeFaces, CentreShowsTheFaceTheCameraLooksAt)
{
    EXPECT_EQ(ViewCubeFaceAt(CameraAt(-90.0f, 0.0f), kCorner, kSize, kCentre), CubeFace::PosZ);
    EXPECT_EQ(ViewCubeFaceAt(CameraAt(180.0f, 0.0f), kCorner, kSize, kCentre), CubeFace::PosX);
    EXPECT_EQ(ViewCubeFaceAt(CameraAt(10.0f, -89.0f), kCorner, kSize, kCentre), CubeFace::PosY);
    EXPECT_EQ(ViewCubeFaceAt(CameraAt(-90.0f, 0.0f), kCorner, kSize, kCorner + glm::vec2(1.0f)), CubeFace::None);
}

ViewCubeInput Mouse(const glm::vec2& at, bool pressed, bool down)
{
    ViewCubeInput input;
    input.mouse = at;
    input.pressed = pressed;
    input.down = down;
    return input;
}

TEST(ViewCubeClicks, ClickOnTheTopFaceLooksDownWithoutGoingVertical)
{
    ViewCube cube;
    Camera camera = CameraAt(-70.0f, -55.0f);
    // The top face lies above the centre when looking down at 55 degrees.
    const glm::vec2 top = kCentre - glm::vec2(0.0f, kSize * 0.2f);
    ASSERT_EQ(ViewCubeFaceAt(camera, kCorner, kSize, top), CubeFace::PosY);
    // The press alone returns false and changes nothing. Releasing on the same face without moving
    // returns true and turns the camera to that face.
    EXPECT_FALSE(cube.Manipulate(camera, kDistance, kCorner, kSize, Mouse(top, true, true), nullptr));
    EXPECT_TRUE(cube.Manipulate(camera, kDistance, kCorner, kSize, Mouse(top, false, false), nullptr));
    EXPECT_EQ(camera.pitch, -89.0f);
    EXPECT_EQ(camera.yaw, -70.0f);
}

// A 20-pixel horizontal drag with the button held turns the yaw by +10 here. The release that
// follows a drag returns false and does not snap to a face.
TEST(ViewCubeClicks, DragOrbitsAndDoesNotSnapOnRelease)
{
    ViewCube cube;
    Camera camera = CameraAt(-90.0f, -10.0f);
    EXPECT_FALSE(cube.Manipulate(camera, kDistance, kCorner, kSize, Mouse(kCentre, true, true), nullptr));
    EXPECT_TRUE(cube.Manipulate(camera, kDistance, kCorner, kSize, Mouse(kCentre + glm::vec2(20, 0), false, true),
                                nullptr));
    EXPECT_EQ(camera.yaw, -80.0f);
    EXPECT_EQ(camera.pitch, -10.0f);
    EXPECT_FALSE(cube.Manipulate(camera, kDistance, kCorner, kSize, Mouse(kCentre + glm::vec2(20, 0), false, false),
                                 nullptr));
    EXPECT_EQ(camera.yaw, -80.0f);
}

// A press that starts outside the square is not taken by the cube. The later drag and release must
// leave the camera as it was.
TEST(ViewCubeClicks, PressOutsideTheSquareIsNotTheCubes)
{
    ViewCube cube;
    Camera camera = CameraAt(-90.0f, -10.0f);
    const Camera before = camera;
    const glm::vec2 outside = kCorner - glm::vec2(30.0f);
    cube.Manipulate(camera, kDistance, kCorner, kSize, Mouse(outside, true, true), nullptr);
    cube.Manipulate(camera, kDistance, kCorner, kSize, Mouse(kCentre, false, true), nullptr);
    EXPECT_FALSE(cube.Manipulate(camera, kDistance, kCorner, kSize, Mouse(kCentre, false, false), nullptr));
    EXPECT_EQ(camera.yaw, before.yaw);
    EXPECT_EQ(camera.position, before.position);
}

} // namespace
} // namespace qel
