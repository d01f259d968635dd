// InputQueue: the frames that take 100 queued events, as a slow frame finds
// them: a held key's repeats among moves, a tap, clicks and typed text, in
// and outside a text field. Each iteration pushes the events and takes
// frames until the queue is empty.
#include "core/Input.h"

#include <GLFW/glfw3.h>
#include <benchmark/benchmark.h>

#include <vector>

namespace {

using qel::InputEvent;

constexpr int kEvents = 100;

InputEvent Key(int key, bool down, bool repeat = false)
{
    InputEvent e{InputEvent::Kind::Key, key, down, {}};
    e.repeat = repeat;
    return e;
}

// W held from before with its repeats, the pointer moving, a Space tap,
// a click and a typed letter now and then.
std::vector<InputEvent> Burst()
{
    std::vector<InputEvent> events;
    float x = 0.0f;
    while (static_cast<int>(events.size()) < kEvents) {
        const int i = static_cast<int>(events.size());
        switch (i % 10) {
        case 3: events.push_back({InputEvent::Kind::Move, 0, false, {x += 3.0f, 10.0f}}); break;
        case 5: events.push_back(Key(GLFW_KEY_SPACE, true)); break;
        case 6: events.push_back(Key(GLFW_KEY_SPACE, false)); break;
        case 7: events.push_back({InputEvent::Kind::Button, 0, i % 20 < 10, {x, 10.0f}}); break;
        case 8: events.push_back({InputEvent::Kind::Char, 'a', false, {}}); break;
        default: events.push_back(Key(GLFW_KEY_W, true, true)); break;
        }
    }
    return events;
}

void TakeBurst(benchmark::State& state, bool typing)
{
    const std::vector<InputEvent> burst = Burst();
    qel::InputQueue queue;
    qel::InputFrame frame;
    frame.keys[GLFW_KEY_W] = true;
    long frames = 0;
    for (auto _ : state) {
        for (const InputEvent& e : burst) queue.Push(e);
        while (queue.TakeFrame(frame, typing)) ++frames;
        frame.keys[GLFW_KEY_W] = true;
        benchmark::DoNotOptimize(frame);
    }
    state.counters["frames per burst"] = static_cast<double>(frames) / static_cast<double>(state.iterations());
    state.SetItemsProcessed(state.iterations() * kEvents);
}

void BM_HundredEventsOutsideAField(benchmark::State& state) { TakeBurst(state, false); }
void BM_HundredEventsInAField(benchmark::State& state) { TakeBurst(state, true); }

BENCHMARK(BM_HundredEventsOutsideAField);
BENCHMARK(BM_HundredEventsInAField);

} // namespace
