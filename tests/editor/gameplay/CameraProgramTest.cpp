// The camera calls in the exported game, read from its probe's lines and its
// screenshots: the look direction at the start and after a recorded pad
// turns the view, a held camera looking at the red box, third person with
// the player's capsule and the pull-in at the wall behind him, the field of
// view's range, and a shake the player's setting switches off.
#include "CameraGame.h"
#include "TestSupport.h"

#include <glm/geometric.hpp>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using qel::test::CameraLine;
using qel::test::CountAround;
using qel::test::Image;

constexpr int kWidth = qel::test::kCameraShotWidth;
constexpr int kHeight = qel::test::kCameraShotHeight;
constexpr int kFrames = 8;
constexpr float kNear = 2e-3f;

struct Played
{
    std::vector<CameraLine> lines;
    Image image;
};

struct Options
{
    std::string settings{};  // the settings file's text; empty: none
    std::string pad{};       // a QEL_TEST_GAMEPAD recording; empty: none
};

// The game with startCode in the probe's Start, played for kFrames.
Played Play(const std::string& startCode, const Options& options = {})
{
    qel::test::TempDir dir;
    qel::test::WriteFile(dir / "game.qel", qel::test::WriteCameraGame(dir.Path(), startCode));
    const fs::path exe = dir / "Camera Game";
    fs::copy_file(QEL_ENGINE_EXE, exe);
    qel::test::ProgramRun run(exe.string());
    if (!options.settings.empty()) qel::test::WriteFile(run.Cwd() / "qel_settings.ini", options.settings);
    if (!options.pad.empty()) {
        qel::test::WriteFile(dir / "pad.txt", options.pad);
        run.Env("QEL_TEST_GAMEPAD", (dir / "pad.txt").string());
    }
    const qel::test::RunResult r = run.Arg("--size")
                                       .Arg(std::to_string(kWidth) + "x" + std::to_string(kHeight))
                                       .Arg("--frames")
                                       .Arg(std::to_string(kFrames))
                                       .Arg("--screenshot")
                                       .Arg("shot.png")
                                       .Run();
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(qel::test::CountLines(r.err, "[Qel][error]"), 0) << r.err;
    Played played{qel::test::CameraLines(r.out), qel::test::LoadPng(run.Cwd() / "shot.png")};
    EXPECT_GE(played.lines.size(), 3u) << r.out;
    EXPECT_EQ(played.image.width, kWidth);
    return played;
}

void ExpectNear(const glm::vec3& a, const glm::vec3& b, float tolerance = kNear)
{
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
}

TEST(CameraProgram, TheLookDirectionIsAUnitVectorAlongTheStartAndTurnsWithThePad)
{
    // The right stick held from the third frame turns the view to the right.
    const Played played = Play("", {"", "0 connected\n3 connected RightX=1\n"});
    ASSERT_FALSE(played.lines.empty());
    ExpectNear(played.lines.front().look, {0.0f, 0.0f, -1.0f});
    const CameraLine& last = played.lines.back();
    EXPECT_GT(last.look.x, 0.05f) << "turned right";
    EXPECT_NEAR(last.look.y, 0.0f, kNear);
    EXPECT_NEAR(glm::length(last.look), 1.0f, kNear);
    ExpectNear(last.camera, qel::test::kCameraGameEye);
}

TEST(CameraProgram, ASetCameraShowsTheBoxItLooksAtUntilReleased)
{
    const glm::vec3 box = qel::test::kCameraGameRedBox;
    const Played held = Play("Qel.SetCamera(30, 1, 6, 30, 1, 0)");
    ExpectNear(held.lines.back().camera, box + glm::vec3(0.0f, 0.0f, 6.0f));
    ExpectNear(held.lines.back().look, {0.0f, 0.0f, -1.0f});  // the player's look stays his
    EXPECT_GT(CountAround(held.image, kWidth / 2, kHeight / 2, 8, qel::test::IsRedBox), 200);

    const Played released = Play("Qel.SetCamera(30, 1, 6, 30, 1, 0) Qel.ReleaseCamera()");
    ExpectNear(released.lines.back().camera, qel::test::kCameraGameEye);
    EXPECT_EQ(CountAround(released.image, kWidth / 2, kHeight / 2, 8, qel::test::IsRedBox), 0);
}

TEST(CameraProgram, ThirdPersonDrawsTheCapsuleAndPullsInAtTheWallBehind)
{
    // The capsule stands below the picture's middle; the camera above and behind the eye.
    const int capsuleY = qel::test::kCameraCapsuleRow;
    const Played open = Play("Qel.Find('Wall'):SetVisible(false) Qel.SetCameraMode('third')");
    ExpectNear(open.lines.back().camera, qel::test::kCameraGameEye + glm::vec3(0.0f, 0.4f, 4.0f));
    EXPECT_GT(CountAround(open.image, kWidth / 2, capsuleY, 4, qel::test::IsCapsule), 40);
    const Played first = Play("Qel.Find('Wall'):SetVisible(false)");
    EXPECT_EQ(CountAround(first.image, kWidth / 2, capsuleY, 4, qel::test::IsCapsule), 0);

    // The wall's near face is 2 m behind: the camera stops short of it and
    // sees the player, not the wall.
    const Played walled = Play("Qel.SetCameraMode('third')");
    const glm::vec3 camera = walled.lines.back().camera;
    EXPECT_LT(camera.z, qel::test::kCameraGameWallZ);
    EXPECT_GT(camera.z, 1.0f);
    EXPECT_GT(CountAround(walled.image, kWidth / 2, capsuleY, 4, qel::test::IsCapsule), 40);
    EXPECT_LT(CountAround(walled.image, kWidth / 2, kHeight / 2, 20, qel::test::IsWall), 10);
}

TEST(CameraProgram, FieldOfViewBeyondItsRangeDrawsAsItsEnd)
{
    // The red box seen from 6 m: a wider view draws it smaller.
    const auto redPixels = [](const std::string& fov) {
        const Image image = Play("Qel.SetCamera(30, 1, 6, 30, 1, 0) " + fov).image;
        return qel::test::CountPixels(image, 0, 0, kWidth, kHeight, qel::test::IsRedBox);
    };
    const int plain = redPixels("");
    struct Case
    {
        const char* beyond;
        const char* end;
        bool wider;
    };
    const Case cases[] = {{"Qel.SetFieldOfView(500)", "Qel.SetFieldOfView(120)", true},
                          {"Qel.SetFieldOfView(-3)", "Qel.SetFieldOfView(20)", false}};
    for (const Case& c : cases) {
        const int beyond = redPixels(c.beyond);
        EXPECT_NEAR(beyond, redPixels(c.end), plain / 50) << c.beyond;
        if (c.wider) EXPECT_LT(beyond, plain / 2) << c.beyond;
        else EXPECT_GT(beyond, plain * 2) << c.beyond;
    }
}

TEST(CameraProgram, AShakeMovesTheCameraUnlessThePlayerSwitchedShakingOff)
{
    // The box's edges in the middle of the picture show the camera's motion.
    constexpr const char* kHeld = "Qel.SetCamera(30, 1, 3, 30, 1, 0) ";
    const glm::vec3 camera = qel::test::kCameraGameRedBox + glm::vec3(0.0f, 0.0f, 3.0f);
    const std::string shake = std::string(kHeld) + "Qel.ShakeCamera(0.5, 1000)";
    const Played still = Play(kHeld);
    const Played shaken = Play(shake, {"camera_shake=1\n"});
    const Played off = Play(shake, {"camera_shake=0\n"});
    int moved = 0;
    for (const CameraLine& line : shaken.lines)
        if (glm::distance(line.camera, camera) > 0.01f) ++moved;
    EXPECT_GT(moved, 0);
    for (const CameraLine& line : off.lines) ExpectNear(line.camera, camera);
    const auto red = [](const Image& image) {
        return qel::test::CountPixels(image, 0, kHeight / 4, kWidth, kHeight / 2, qel::test::IsRedBox);
    };
    EXPECT_EQ(red(off.image), red(still.image));
    EXPECT_NE(red(shaken.image), red(still.image));
}

}  // namespace
