// Opening a level of 1,024 or 10,024 objects that name 500 models and 500
// textures, none of them loaded yet, from a running editor: the first frame
// after the open was asked for, the longest frame until the level's assets
// are all in and it was drawn, the frames drawn in that time, the whole
// open, and a frame that draws the level once it is open.
#include "EditorRun.h"
#include "ImageFiles.h"
#include "world/MeshFile.h"
#include "world/SceneFile.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>

namespace {

namespace fs = std::filesystem;

constexpr int kModels = 500;
constexpr int kTextures = 500;
constexpr int kTextureSide = 512;
constexpr int kModelGrid = 64;  // a model is a grid of kModelGrid x kModelGrid quads
constexpr const char* kWindow = "1600x900";
constexpr double kFrameWaitSeconds = 1.0;

void WriteGridMesh(const fs::path& path)
{
    std::vector<qel::MeshVertex> vertices;
    std::vector<std::uint32_t> indices;
    for (int z = 0; z <= kModelGrid; ++z) {
        for (int x = 0; x <= kModelGrid; ++x) {
            qel::MeshVertex v{};
            v.position = glm::vec3(static_cast<float>(x) / kModelGrid, 0.0f, static_cast<float>(z) / kModelGrid);
            v.normal = glm::vec3(0.0f, 1.0f, 0.0f);
            v.uv = glm::vec2(v.position.x, v.position.z);
            vertices.push_back(v);
        }
    }
    const auto at = [](int x, int z) { return static_cast<std::uint32_t>(z * (kModelGrid + 1) + x); };
    for (int z = 0; z < kModelGrid; ++z) {
        for (int x = 0; x < kModelGrid; ++x) {
            for (std::uint32_t i : {at(x, z), at(x + 1, z), at(x, z + 1), at(x + 1, z), at(x + 1, z + 1), at(x, z + 1)})
                indices.push_back(i);
        }
    }
    qel::WriteMeshFile(path.string(), vertices, indices, "");
}

// The project's files and the level of `objects` objects in "Levels/Big.qel".
fs::path MakeBigLevel(const fs::path& project, int objects)
{
    fs::create_directories(project / "Assets" / "Models");
    fs::create_directories(project / "Assets" / "Textures");
    const std::string png = qel::test::WholeImage(qel::test::ImageFormat::Png, kTextureSide, kTextureSide);
    for (int i = 0; i < kTextures; ++i)
        qel::test::WriteFile(project / "Assets" / "Textures" / ("t" + std::to_string(i) + ".png"), png);
    for (int i = 0; i < kModels; ++i) WriteGridMesh(project / "Assets" / "Models" / ("m" + std::to_string(i) + ".qelmesh"));
    qel::World world;
    for (int i = 0; i < objects; ++i) {
        qel::Entity* e = world.CreateEntity("Object " + std::to_string(i));
        e->position = glm::vec3(static_cast<float>(i % 100) * 2.0f, 0.0f, static_cast<float>(i / 100) * 2.0f);
        e->mesh.emplace();
        e->mesh->shape = qel::kShapeModel;
        e->mesh->model = "Assets/Models/m" + std::to_string(i % kModels) + ".qelmesh";
        e->mesh->texture = "Assets/Textures/t" + std::to_string(i % kTextures) + ".png";
    }
    const fs::path level = project / "Levels" / "Big.qel";
    fs::create_directories(level.parent_path());
    qel::SaveSceneFile(world, level.string());
    return level;
}

double Since(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_OpenBigLevel(benchmark::State& state)
{
    const int objects = static_cast<int>(state.range(0));
    qel::test::TempDir dir;
    qel::test::ScopedEnv env;
    qel::test::EnterEditorSandbox(env, dir.Path());
    const fs::path level = MakeBigLevel(dir / "project", objects);
    qel::test::AppHarness harness;
    qel::EditorScene& editor = qel::test::StartEditor(harness, kWindow);
    double firstFrame = 0.0;
    double longest = 0.0;
    double drawFrame = 0.0;
    int frames = 0;
    for (auto _ : state) {
        qel::ClearAssetCaches();
        const auto start = std::chrono::steady_clock::now();
        editor.document.OpenSceneFile(level.string());
        frames = 0;
        longest = 0.0;
        do {
            // The program's loop: a frame when one is due.
            if (!harness.App().WaitForFrame(kFrameWaitSeconds)) continue;
            const auto frameStart = std::chrono::steady_clock::now();
            harness.Frames(1);
            const double frame = Since(frameStart);
            if (frames++ == 0) firstFrame = Since(start);
            longest = std::max(longest, frame);
        } while (editor.WorkRunning());
        // A frame that draws the level with every asset in, for scale.
        const auto drawStart = std::chrono::steady_clock::now();
        harness.Frames(1);
        drawFrame = Since(drawStart);
    }
    state.counters["objects"] = objects;
    state.counters["first_frame_ms"] = firstFrame * 1000.0;
    state.counters["longest_frame_ms"] = longest * 1000.0;
    state.counters["frames"] = frames;
    state.counters["draw_frame_ms"] = drawFrame * 1000.0;
}
BENCHMARK(BM_OpenBigLevel)->Arg(1024)->Arg(10024)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace
