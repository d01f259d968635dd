// Particles on the web player page: the level of the exported game's test
// (tests/editor/gameplay/ParticlesProgramTest.cpp) draws the same stream
// in WebGL2, moving between frames, and the guide's fountain bursts there.
#include "content/WebExport.h"
#include "world/SceneFile.h"

#include "../editor/content/GuideBlocks.h"
#include "ParticleLevels.h"
#include "TestSupport.h"
#include "WebPage.h"

#include <gtest/gtest.h>

#include <string>

namespace {

namespace fs = std::filesystem;

using qel::test::Image;
using qel::test::ParticleEmitter;
using qel::test::StreamPixelsApart;

// The page's console text, each line ending in a newline, and its screenshot after the chosen
// frame count.
struct PageShot
{
    std::string out;
    Image image;
};

// The particle level as a page, its picture after `frames` frames and what
// it printed.
PageShot ShootPage(ParticleEmitter emitter, int frames)
{
    // A fresh folder per call, so each shot exports and drives a page of its own.
    qel::test::TempDir dir;
    const fs::path project = dir / "project";
    // Written whatever the emitter, so two shots' projects differ only in their level.
    qel::test::WriteFile(project / qel::test::kParticleScriptPath, qel::test::GuideBlock("local Fountain = {}"));
    qel::WebExportRequest request;
    request.sceneJson = qel::SceneToJson(qel::test::ParticleLevel(emitter));
    request.projectFolder = project;
    request.outputPath = (dir / "particles.html").string();
    request.gameName = "Particles";
    request.templateCandidates = {QEL_WEB_PLAYER_PAGE};
    const qel::WebExportReport exported = qel::ExportWebPage(request);
    // EXPECT rather than ASSERT: gtest's ASSERT macros only work in functions returning void.
    EXPECT_TRUE(exported.ok) << exported.message;

    qel::test::PageLoad load{"--until-frames", std::to_string(frames)};
    load.width = qel::test::kParticleShotWidth;
    load.height = qel::test::kParticleShotHeight;
    const fs::path shot = dir / "page.png";
    const nlohmann::json report = qel::test::DrivePage(request.outputPath, shot, load);
    // A report without "timedOut" counts as timed out, so a driver that never wrote it fails here.
    EXPECT_FALSE(report.value("timedOut", true)) << report.dump(2);
    EXPECT_TRUE(qel::test::PageErrors(report).empty()) << report.dump(2);
    PageShot result;
    // A console entry without "text" still adds an empty line.
    for (const nlohmann::json& line : report["console"]) result.out += line.value("text", "") + "\n";
    result.image = qel::test::LoadPng(shot);
    EXPECT_EQ(result.image.width, qel::test::kParticleShotWidth);
    return result;
}

TEST(WebParticles, TheStreamShowsAndMovesAsInTheGame)
{
    if (!qel::test::WebPlayerAvailable()) GTEST_SKIP() << "the web player page is not built in this build";
    // Ten frames apart: long enough for the stream to move visibly between the two shots.
    constexpr int kEarly = 20;
    constexpr int kLate = 30;
    const Image plainEarly = ShootPage(ParticleEmitter::None, kEarly).image;
    const Image plainLate = ShootPage(ParticleEmitter::None, kLate).image;
    const Image streamEarly = ShootPage(ParticleEmitter::Default, kEarly).image;
    const Image streamLate = ShootPage(ParticleEmitter::Default, kLate).image;
    ASSERT_FALSE(plainEarly.Empty() || plainLate.Empty() || streamEarly.Empty() || streamLate.Empty());
    // Without an emitter the level itself changes by at most 10 pixels from frame 20 to 30, so the
    // 100 or more in the last check come from the stream's motion.
    EXPECT_LE(StreamPixelsApart(plainEarly, plainLate), 10);
    EXPECT_GE(StreamPixelsApart(plainEarly, streamEarly), 150);
    EXPECT_GE(StreamPixelsApart(streamEarly, streamLate), 100);
}

TEST(WebParticles, TheGuidesFountainBurstsWhileItsEmitterIsOff)
{
    if (!qel::test::WebPlayerAvailable()) GTEST_SKIP() << "the web player page is not built in this build";
    constexpr int kFrames = 20;
    // The level without an emitter is the baseline the fountain's burst is measured against.
    const Image sky = ShootPage(ParticleEmitter::None, kFrames).image;
    const PageShot fountain = ShootPage(ParticleEmitter::OffWithScript, kFrames);
    ASSERT_FALSE(sky.Empty() || fountain.image.Empty());
    // The fountain's script printed "Splash", so it ran although its emitter is off.
    EXPECT_NE(fountain.out.find("Splash"), std::string::npos) << fountain.out;
    EXPECT_GE(StreamPixelsApart(sky, fountain.image), 150);
}

} // namespace
