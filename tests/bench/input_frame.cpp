// The input part of a frame with no gamepad plugged in: the events polled,
// the queue's frame taken and the snapshot made, without the gamepad and
// with it reading the device (every slot empty). The two are compared
// within one run.
#include "core/Gamepad.h"
#include "core/Input.h"
#include "core/Window.h"

#include <benchmark/benchmark.h>
#include <GLFW/glfw3.h>
#include <imgui.h>

namespace {

// A small window with the UI context the snapshot reads.
class InputBench
{
public:
    InputBench() : window(Config())
    {
        ImGui::CreateContext();
        qel::Input::Install(window.GetHandle());
    }
    ~InputBench() { ImGui::DestroyContext(); }
    InputBench(const InputBench&) = delete;
    InputBench& operator=(const InputBench&) = delete;

private:
    static qel::WindowConfig Config()
    {
        qel::WindowConfig config;
        config.title = "input bench";
        config.width = 320;
        config.height = 200;
        config.samples = 0;
        return config;
    }

    qel::Window window;
};

void InputFrame(benchmark::State& state, bool gamepad)
{
    InputBench bench;
    if (gamepad) qel::Gamepad::Enable(nullptr);
    for (auto _ : state) {
        glfwPollEvents();
        qel::Input::BeginFrame();
        qel::Gamepad::BeginFrame(1.0f / 60.0f);
        qel::Input::Update();
    }
    benchmark::DoNotOptimize(qel::Gamepad::Connected());
    qel::Gamepad::Disable();
}

void BM_InputFrameBefore(benchmark::State& state) { InputFrame(state, false); }
void BM_InputFrameNoPad(benchmark::State& state) { InputFrame(state, true); }
BENCHMARK(BM_InputFrameBefore);
BENCHMARK(BM_InputFrameNoPad);

} // namespace
