// The camera calls on the web player page, held to what the exported game
// shows (tests/editor/gameplay): a held camera on the red box, third person
// with the capsule pulled in at the wall while the stored setting keeps a
// shake off, and the guide's cut-scene gliding the camera down.
#include "world/SceneFile.h"
#include "world/World.h"

#include "../editor/content/GuideBlocks.h"
#include "CameraGame.h"
#include "TestSupport.h"
#include "WebPage.h"

#include <glm/geometric.hpp>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using qel::test::CameraLine;
using qel::test::CountAround;
using qel::test::Image;

// The page's storage keys start with the game's name.
constexpr const char* kGameName = "Camera";
constexpr int kWidth = qel::test::kCameraShotWidth;
constexpr int kHeight = qel::test::kCameraShotHeight;

struct Page
{
    std::vector<CameraLine> lines;
    Image image;
};

// The camera game with startCode in the probe's Start (and extra scripted
// objects), played on the page for `frames` frames; beforeLoad runs first.
Page PlayPage(const std::string& startCode, int frames, const std::string& beforeLoad = "",
              const std::string& extraScript = "")
{
    qel::test::TempDir dir;
    const fs::path project = dir / "project";
    std::string scene = qel::test::WriteCameraGame(project, startCode);
    if (!extraScript.empty()) {
        // The extra script runs as the level's Game Mode.
        qel::test::WriteFile(project / "Scripts/Extra.lua", extraScript);
        qel::World level;
        EXPECT_TRUE(qel::SceneFromJson(level, scene, nullptr));
        level.settings.gameModeScript = "Scripts/Extra.lua";
        scene = qel::SceneToJson(level);
    }
    const fs::path page = dir / "camera.html";
    EXPECT_TRUE(qel::test::ExportPage(scene, project, page, kGameName));
    qel::test::PageLoad load{"--until-frames", std::to_string(frames)};
    load.width = kWidth;
    load.height = kHeight;
    load.beforeLoad = beforeLoad;
    const fs::path shot = dir / "page.png";
    const nlohmann::json report = qel::test::DrivePage(page, shot, load);
    EXPECT_FALSE(report.value("timedOut", true)) << report.dump(2);
    EXPECT_TRUE(qel::test::PageErrors(report).empty()) << report.dump(2);
    std::string out;
    for (const nlohmann::json& line : report.value("console", nlohmann::json::array()))
        out += line.value("text", "") + "\n";
    Page result{qel::test::CameraLines(out), qel::test::LoadPng(shot)};
    EXPECT_FALSE(result.lines.empty()) << out;
    EXPECT_EQ(result.image.width, kWidth);
    return result;
}

TEST(WebCamera, AHeldCameraShowsTheRedBoxAndTheLookStaysThePlayers)
{
    if (!qel::test::WebPlayerAvailable()) GTEST_SKIP() << "the web player page is not built in this build";
    const Page page = PlayPage("Qel.SetCamera(30, 1, 6, 30, 1, 0)", 4);
    ASSERT_FALSE(page.lines.empty());
    EXPECT_LT(glm::distance(page.lines.front().look, glm::vec3(0.0f, 0.0f, -1.0f)), 2e-3f);
    EXPECT_LT(glm::distance(page.lines.back().camera, qel::test::kCameraGameRedBox + glm::vec3(0, 0, 6)), 2e-3f);
    EXPECT_GT(CountAround(page.image, kWidth / 2, kHeight / 2, 8, qel::test::IsRedBox), 200);
}

TEST(WebCamera, ThirdPersonPullsInAtTheWallAndTheStoredSettingKeepsTheShakeOff)
{
    if (!qel::test::WebPlayerAvailable()) GTEST_SKIP() << "the web player page is not built in this build";
    const std::string shakeOff =
        std::string("localStorage.setItem('") + kGameName + "/qel_settings.ini', 'camera_shake=0\\n');";
    const Page page = PlayPage("Qel.SetCameraMode('third') Qel.ShakeCamera(0.5, 1000)", 4, shakeOff);
    ASSERT_FALSE(page.lines.empty());
    const glm::vec3 first = page.lines.front().camera;
    EXPECT_LT(first.z, qel::test::kCameraGameWallZ);
    EXPECT_GT(first.z, 1.0f);
    for (const CameraLine& line : page.lines) EXPECT_LT(glm::distance(line.camera, first), 1e-4f) << "no shake";
    EXPECT_GT(CountAround(page.image, kWidth / 2, qel::test::kCameraCapsuleRow, 4, qel::test::IsCapsule), 40);
    EXPECT_LT(CountAround(page.image, kWidth / 2, kHeight / 2, 20, qel::test::IsWall), 10);
}

TEST(WebCamera, TheGuidesCutSceneGlidesTheCameraDown)
{
    if (!qel::test::WebPlayerAvailable()) GTEST_SKIP() << "the web player page is not built in this build";
    const Page page = PlayPage("", 6, "", qel::test::GuideBlock("local Intro = {}"));
    ASSERT_GE(page.lines.size(), 2u);
    float height = 25.0f + 1e-3f;
    for (const CameraLine& line : page.lines) {
        EXPECT_LE(line.camera.y, height) << "the camera only comes down";
        EXPECT_GT(line.camera.y, 3.0f - 1e-3f);
        height = line.camera.y;
    }
    EXPECT_LT(page.lines.back().camera.y, 25.0f);
}

}  // namespace
