// The exported game as a program with a recorded pad (QEL_TEST_GAMEPAD): the
// pad is taken and dropped with one Console line each, its stick walks the
// player, A jumps, Start pauses and resumes, and unplugging it mid-walk
// stops the player (the page is held to the same, tests/web).
#include "world/SceneFile.h"
#include "world/World.h"

#include "PadPlay.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;

TEST(GamepadProgram, ARecordedPadPlaysPausesAndStopsWhenUnplugged)
{
    qel::test::TempDir dir;
    qel::test::WriteFile(dir / qel::test::kPadPlayProbePath, qel::test::PadPlayProbe());
    qel::test::WriteFile(dir / "game.qel", qel::test::PadPlayLevel());
    qel::test::WriteFile(dir / "pad.txt", qel::test::PadPlayRecording());
    const fs::path exe = dir / "Pad Game";
    fs::copy_file(QEL_ENGINE_EXE, exe);

    qel::test::ProgramRun run(exe.string());
    const qel::test::RunResult r = run.Env("QEL_TEST_GAMEPAD", (dir / "pad.txt").string())
                                       .Arg("--size")
                                       .Arg("480x270")
                                       .Arg("--frames")
                                       .Arg(std::to_string(qel::test::kPadPlayFrames))
                                       .Run();
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(qel::test::CountLines(r.err, "[Qel][error]"), 0) << r.err;
    qel::test::ExpectPadPlay(r.out, "Recorded Gamepad");
}

TEST(GamepadProgram, ARecordingThatCannotBeReadIsAnErrorAndTheGamePlays)
{
    qel::test::TempDir dir;
    qel::test::WriteFile(dir / "game.qel", qel::SceneToJson(qel::World{}));
    qel::test::WriteFile(dir / "pad.txt", "1 connected Jump\n");
    const fs::path exe = dir / "Pad Game";
    fs::copy_file(QEL_ENGINE_EXE, exe);
    qel::test::ProgramRun run(exe.string());
    const qel::test::RunResult r =
        run.Env("QEL_TEST_GAMEPAD", (dir / "pad.txt").string()).Arg("--size").Arg("320x180").Arg("--frames").Arg("3").Run();
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(qel::test::CountLines(r.err, "line 1: unknown button or axis \"Jump\""), 1) << r.err;
    EXPECT_EQ(qel::test::CountLines(r.out, "Gamepad connected"), 0) << r.out;
}

} // namespace
