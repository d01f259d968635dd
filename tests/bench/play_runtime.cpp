// PlayRuntime::Update on a flat level with 100, 1,000 and 10,000 solid boxes:
// the collision cost of one frame (box list, push-out, ground) while the
// player walks; and the whole play frame a scene runs, with the following
// of moved solids after the scripts, on still boxes and with every tenth
// one moved each frame, and in first or third person; and that frame with
// the scripts' update between (as the editor's Play runs it) when 1,000 of
// the boxes are scripted to sway.
#include "TestSupport.h"
#include "gameplay/ConsoleLog.h"
#include "gameplay/PlayRuntime.h"
#include "scripting/ScriptRuntime.h"
#include "world/World.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace {

// Solid boxes on a square grid around the player, every third one turned.
qel::World LevelWithSolids(int count)
{
    qel::World world;
    world.ReserveEntities(static_cast<std::size_t>(count) + 1);
    qel::Entity* ground = world.CreateEntity("Ground");
    ground->terrain.emplace();
    ground->terrain->size = 1000.0f;
    ground->terrain->height = 0.0f;
    const int side = static_cast<int>(std::ceil(std::sqrt(static_cast<float>(count))));
    for (int i = 0; i < count; ++i) {
        qel::Entity* box = world.CreateEntity("Box");
        box->position = {4.0f * static_cast<float>(i % side - side / 2), 0.5f,
                         4.0f * static_cast<float>(i / side - side / 2) + 2.0f};
        if (i % 3 == 0) box->rotation = {0.0f, 30.0f, 0.0f};
        box->mesh.emplace();
    }
    return world;
}

// The player walking in circles among the boxes.
qel::PlayInput WalkInCircles()
{
    qel::PlayInput input;
    input.mouseCaptured = true;
    input.forward = true;
    input.mouseDelta = {3.0f, 0.0f};
    return input;
}

void PlayUpdate(benchmark::State& state)
{
    qel::World world = LevelWithSolids(static_cast<int>(state.range(0)));
    qel::PlayRuntime play;
    play.Begin(world, qel::Camera{});
    const qel::PlayInput input = WalkInCircles();
    for (auto _ : state) {
        play.Update(world, 1.0f / 60.0f, input);
        benchmark::DoNotOptimize(play.feet);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(PlayUpdate)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

// The play frames of a level with `boxes` solids, every tenth moving each
// frame when `moving`, seen in the camera mode.
void RunPlayFrames(benchmark::State& state, int boxes, bool moving, qel::CameraMode mode)
{
    qel::World world = LevelWithSolids(boxes);
    qel::PlayRuntime play;
    play.Begin(world, qel::Camera{});
    play.view.SetMode(mode);
    const qel::PlayInput input = WalkInCircles();
    float sway = 0.01f;
    for (auto _ : state) {
        play.Update(world, 1.0f / 60.0f, input);
        if (moving) {
            for (std::size_t i = 1; i < world.entities.size(); i += 10) world.EditEntityAt(i).position.x += sway;
            sway = -sway;
        }
        play.FollowMovedSolids(world);
        benchmark::DoNotOptimize(play.feet);
    }
    state.SetItemsProcessed(state.iterations() * boxes);
}

// Arguments: solid boxes, and whether every tenth one moves each frame.
void PlayFrame(benchmark::State& state)
{
    RunPlayFrames(state, static_cast<int>(state.range(0)), state.range(1) != 0, qel::CameraMode::First);
}
BENCHMARK(PlayFrame)->Args({100, 0})->Args({1000, 0})->Args({10000, 0})->Args({10000, 1})->Unit(benchmark::kMicrosecond);

// The play frame on 1,000 still solids in first (0) or third (1) person,
// where the view looks for a box between it and the player each placement.
void CameraModePlayFrame(benchmark::State& state)
{
    RunPlayFrames(state, 1000, false, state.range(0) != 0 ? qel::CameraMode::Third : qel::CameraMode::First);
}
BENCHMARK(CameraModePlayFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// Argument: solid boxes, each with a script that sways it one step along X
// every frame, so every solid moves.
void ScriptedPlayFrame(benchmark::State& state)
{
    constexpr float kFrameTime = 1.0f / 60.0f;
    qel::test::TempDir project;
    qel::test::WriteFile(project / "Scripts/Sway.lua", "local M = { Properties = { step = 0.01 } }\n"
                                                       "function M:Update() self.step = -self.step "
                                                       "self.entity:Move(self.step, 0, 0) end\nreturn M\n");
    qel::World world = LevelWithSolids(static_cast<int>(state.range(0)));
    for (std::size_t i = 1; i < world.entities.size(); ++i) world.EditEntityAt(i).script = "Scripts/Sway.lua";
    qel::PlayRuntime play;
    play.Begin(world, qel::Camera{});
    qel::ScriptRuntime host;
    host.Start(&world, &play, project.Path().u8string(), "Bench");
    const qel::PlayInput input = WalkInCircles();
    for (auto _ : state) {
        play.Update(world, kFrameTime, input);
        host.Update(kFrameTime);
        play.FollowMovedSolids(world);
        benchmark::DoNotOptimize(play.feet);
    }
    if (qel::ConsoleErrorCount() != 0) state.SkipWithError("a script failed");
    state.SetItemsProcessed(state.iterations() * state.range(0));
    host.Stop();
}
BENCHMARK(ScriptedPlayFrame)->Arg(1000)->Unit(benchmark::kMicrosecond);

} // namespace
