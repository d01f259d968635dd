// Particles as an exported game draws them, read back from its screenshots:
// a "particles" block alone shows a stream that moves from frame to frame,
// a level without one draws as before, and the guide's fountain recipe
// bursts through its script while its emitter is off.
#include "world/SceneFile.h"

#include "GameFolder.h"
#include "ParticleLevels.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

using qel::test::Image;
using qel::test::ParticleEmitter;
using qel::test::StreamPixelsApart;

// An exported game folder holding the particle level and the guide's recipe.
struct ParticleGame
{
    explicit ParticleGame(ParticleEmitter emitter)
    {
        EXPECT_TRUE(qel::SaveSceneFile(qel::test::ParticleLevel(emitter), (dir / "game.qel").string()));
        qel::test::WriteFile(dir / qel::test::kParticleScriptPath, qel::test::GuideBlock("local Fountain = {}"));
        std::filesystem::copy_file(QEL_ENGINE_EXE, dir / qel::test::kGameExeName);
    }

    struct Shot
    {
        std::string out;
        Image image;
    };

    // The game's picture after `frames` frames, and what it printed.
    Shot Play(int frames) const
    {
        qel::test::ProgramRun run((dir / qel::test::kGameExeName).string());
        const qel::test::RunResult result =
            run.Arg("--size")
                .Arg(std::to_string(qel::test::kParticleShotWidth) + "x" +
                     std::to_string(qel::test::kParticleShotHeight))
                .Arg("--frames")
                .Arg(std::to_string(frames))
                .Arg("--screenshot")
                .Arg("shot.png")
                .Run();
        EXPECT_EQ(result.exitCode, 0) << result.err;
        Shot shot{result.out, qel::test::LoadPng(run.Cwd() / "shot.png")};
        EXPECT_EQ(shot.image.width, qel::test::kParticleShotWidth);
        return shot;
    }

    qel::test::TempDir dir;
};

TEST(ParticlesProgram, TheBlockAloneShowsAStreamThatMovesBetweenFrames)
{
    // Frames late enough for the stream to have risen.
    constexpr int kEarly = 30;
    constexpr int kLate = 45;
    const ParticleGame plain(ParticleEmitter::None);
    const ParticleGame stream(ParticleEmitter::Default);
    const Image plainEarly = plain.Play(kEarly).image;
    const Image plainLate = plain.Play(kLate).image;
    const Image streamEarly = stream.Play(kEarly).image;
    const Image streamLate = stream.Play(kLate).image;
    ASSERT_FALSE(plainEarly.Empty() || plainLate.Empty() || streamEarly.Empty() || streamLate.Empty());
    // Without the block the sky ahead stays as it is; with it the stream
    // covers part of it and moves on between the frames.
    EXPECT_LE(StreamPixelsApart(plainEarly, plainLate), 10);
    EXPECT_GE(StreamPixelsApart(plainEarly, streamEarly), 150);
    EXPECT_GE(StreamPixelsApart(streamEarly, streamLate), 100);
}

TEST(ParticlesProgram, TheGuidesFountainBurstsWhileItsEmitterIsOff)
{
    constexpr int kFrames = 20;
    const ParticleGame plain(ParticleEmitter::None);
    const ParticleGame fountain(ParticleEmitter::OffWithScript);
    const Image sky = plain.Play(kFrames).image;
    const ParticleGame::Shot shot = fountain.Play(kFrames);
    ASSERT_FALSE(sky.Empty() || shot.image.Empty());
    EXPECT_NE(shot.out.find("Splash"), std::string::npos) << shot.out;
    EXPECT_GE(StreamPixelsApart(sky, shot.image), 150);
}

} // namespace
