// Model import of generated grids, each either called directly (job 0) or
// run the editor's way (job 1: on an import job's thread with its progress,
// polled at a frame's pace), so the two can be compared in one run.
// BM_ImportGridObj: a welded OBJ of about 100,000 triangles, the ordinary
// case: wall time per import, and how far the first import raises this
// process's peak memory.
// BM_ImportTexture: a 2048x2048 PNG or JPEG, the size of an ordinary
// texture: wall time per import (its header, the check of every pixel, the
// copy).
// BM_ImportLargeModel: the largest model the importer takes, once in each
// shape, and text FBX around the size where its reading runs out of memory
// (several GB of files, written to the temporary folder first; each import
// takes up to a minute and a few GB): wall time and the peaks of the child
// process that reads it, sampled while it runs. data_peak_GiB is its growth
// in address space from its start, which the import's
// memory limit counts; rss_peak_GiB its largest resident size; child_s how
// long it ran.
// ok is 0 when the import was refused.
// BM_ImportSkinnedModel: a glTF character of 60 joints and 10 clips of 60
// keys each, every vertex following 4 joints: wall time per import, the
// skeleton and clips included.
#include "content/ImportJob.h"
#include "content/ModelImport.h"
#include "world/MeshFile.h"

#include "GltfFiles.h"
#include "GridModels.h"
#include "ImageFiles.h"
#include "TestSupport.h"

#include <benchmark/benchmark.h>
#include <stb_image_write.h>

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <fstream>
#include <map>
#include <vector>
#include <thread>

namespace {

using qel::test::GridShape;

constexpr std::uint64_t kOrdinaryTriangles = 100352;
// Every corner is a vertex of the model file, which holds at most this many.
constexpr std::int64_t kLimitTriangles = qel::kMaxMeshVertices / 3;
// Text FBX of this shape fits the import's memory up to about 1.45 million.
constexpr std::int64_t kTextFbxImports = 1400000;
constexpr std::int64_t kTextFbxRefused = 1600000;
constexpr auto kSampleEvery = std::chrono::milliseconds(5);
constexpr auto kPollEvery = std::chrono::milliseconds(1);
constexpr double kBytesPerGiB = 1024.0 * 1024.0 * 1024.0;

long PeakRssKiB()
{
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// A "Name:   1234 kB" line of a /proc status file, in bytes; 0 when missing.
std::uint64_t StatusBytes(const std::string& path, const std::string& name)
{
    std::ifstream status(path);
    std::string line;
    while (std::getline(status, line))
        if (line.compare(0, name.size() + 1, name + ":") == 0) return std::stoull(line.substr(name.size() + 1)) * 1024;
    return 0;
}

// The highest growth of VmPeak over the smallest VmSize seen, and VmHWM, of
// this thread's children until Stop, and how long children were seen.
class ChildPeaks
{
public:
    ChildPeaks() : m_Children("/proc/self/task/" + std::to_string(::syscall(SYS_gettid)) + "/children")
    {
        m_Sampler = std::thread([this] {
            while (!m_Stop) {
                std::ifstream children(m_Children);
                const auto now = std::chrono::steady_clock::now();
                for (long pid = 0; children >> pid;) {
                    if (m_Seen == 0) m_First = now;
                    m_Last = now;
                    ++m_Seen;
                    const std::string status = "/proc/" + std::to_string(pid) + "/status";
                    const std::uint64_t size = StatusBytes(status, "VmSize");
                    if (size == 0) continue;  // gone meanwhile
                    // The smallest: a child sampled before its program started has its parent's size.
                    const auto start = m_Start.emplace(pid, size).first;
                    start->second = std::min(start->second, size);
                    const std::uint64_t peak = StatusBytes(status, "VmPeak");
                    m_Address = std::max(m_Address, peak - std::min(peak, start->second));
                    m_Resident = std::max(m_Resident, StatusBytes(status, "VmHWM"));
                }
                std::this_thread::sleep_for(kSampleEvery);
            }
        });
    }
    ~ChildPeaks() { Stop(); }
    ChildPeaks(const ChildPeaks&) = delete;
    ChildPeaks& operator=(const ChildPeaks&) = delete;

    void Stop()
    {
        m_Stop = true;
        if (m_Sampler.joinable()) m_Sampler.join();
    }
    // Read after Stop.
    std::uint64_t Address() const { return m_Address; }
    std::uint64_t Resident() const { return m_Resident; }
    double Seconds() const { return std::chrono::duration<double>(m_Last - m_First).count(); }

private:
    std::string m_Children;
    std::atomic<bool> m_Stop{false};
    std::uint64_t m_Address = 0, m_Resident = 0, m_Seen = 0;
    std::map<long, std::uint64_t> m_Start;  // each child's smallest VmSize
    std::chrono::steady_clock::time_point m_First, m_Last;
    std::thread m_Sampler;
};

qel::ImportResult Import(const std::string& source, const std::string& project, bool job)
{
    if (!job) return qel::ImportModel(source, project);
    qel::ImportJob running(source, project);
    while (!running.Done()) std::this_thread::sleep_for(kPollEvery);
    return running.Result();
}

void BM_ImportGridObj(benchmark::State& state)
{
    const bool job = state.range(0) != 0;
    qel::test::TempDir dir;
    const std::string source = (dir / "Grid.obj").string();
    qel::test::WriteGridModel(source, GridShape::WeldedObj, kOrdinaryTriangles);
    const std::string project = (dir / "MyGame").string();

    // The benchmark runs this function several times; only the process's
    // first import can raise its peak.
    static const double growthMiB = [&] {
        const long before = PeakRssKiB();
        const bool ok = qel::ImportModel(source, project).ok;
        return ok ? static_cast<double>(PeakRssKiB() - before) / 1024.0 : -1.0;
    }();
    if (growthMiB < 0.0) state.SkipWithError("import failed");
    state.counters["peak_rss_growth_MiB"] = growthMiB;

    for (auto _ : state) {
        const qel::ImportResult r = Import(source, project, job);
        if (!r.ok) state.SkipWithError("import failed");
    }
    state.counters["triangles"] = static_cast<double>(kOrdinaryTriangles);
}
BENCHMARK(BM_ImportGridObj)->ArgName("job")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ImportTexture(benchmark::State& state)
{
    constexpr int kSide = 2048;
    constexpr int kJpegQuality = 90;
    const bool job = state.range(0) != 0;
    const bool jpeg = state.range(1) != 0;
    qel::test::TempDir dir;
    const std::string source = (dir / (jpeg ? "Photo.jpg" : "Photo.png")).string();
    std::vector<unsigned char> rgb(std::size_t{kSide} * kSide * 3);
    for (std::size_t i = 0; i < rgb.size(); ++i) rgb[i] = static_cast<unsigned char>((i * 7 + i / 6151) % 251);
    if ((jpeg ? stbi_write_jpg(source.c_str(), kSide, kSide, 3, rgb.data(), kJpegQuality)
              : stbi_write_png(source.c_str(), kSide, kSide, 3, rgb.data(), kSide * 3)) == 0)
        state.SkipWithError("no image");
    const std::string project = (dir / "MyGame").string();
    for (auto _ : state) {
        qel::ImportResult r;
        if (job) {
            qel::ImportJob running(source, project);
            while (!running.Done()) std::this_thread::sleep_for(kPollEvery);
            r = running.Result();
        } else {
            r = qel::ImportTexture(source, project);
        }
        if (!r.ok) state.SkipWithError("import failed");
    }
}
BENCHMARK(BM_ImportTexture)
    ->ArgNames({"job", "jpeg"})
    ->ArgsProduct({{0, 1}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_ImportSkinnedModel(benchmark::State& state)
{
    constexpr int kJoints = 60;
    constexpr int kClips = 10;
    constexpr int kKeys = 60;
    constexpr float kKeysPerSecond = 30.0f;
    qel::test::GltfSkinnedModel model;
    model.joints = kJoints;
    model.weightsPerVertex = 4;
    for (int c = 0; c < kClips; ++c) {
        qel::test::GltfClip clip{"Clip" + std::to_string(c), c * (kJoints / kClips), "rotation", {}, {}};
        for (int k = 0; k < kKeys; ++k) {
            const float half = 0.01f * static_cast<float>(k);
            clip.times.push_back(static_cast<float>(k) / kKeysPerSecond);
            clip.values.insert(clip.values.end(), {0.0f, std::sin(half), 0.0f, std::cos(half)});
        }
        model.clips.push_back(clip);
    }
    qel::test::TempDir dir;
    const std::string source = qel::test::WriteSkinnedGltf(dir.Path(), "Character", model).string();
    const std::string project = (dir / "MyGame").string();
    for (auto _ : state) {
        if (!qel::ImportModel(source, project).ok) state.SkipWithError("import failed");
    }
}
BENCHMARK(BM_ImportSkinnedModel)->Unit(benchmark::kMillisecond)->UseRealTime();

double Seconds(const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) * 1e-6; }

// The CPU of this process and of its ended children, in seconds.
double CpuSeconds()
{
    double seconds = 0.0;
    for (const int who : {RUSAGE_SELF, RUSAGE_CHILDREN}) {
        rusage usage{};
        ::getrusage(who, &usage);
        seconds += Seconds(usage.ru_utime) + Seconds(usage.ru_stime);
    }
    return seconds;
}

std::int64_t PeakKiB(int who)
{
    rusage usage{};
    ::getrusage(who, &usage);
    return usage.ru_maxrss;
}

// BM_RefuseLyingTga: the 18 bytes of a run-length TGA whose header claims
// 16384x16384 pixels: the CPU the refusal takes (this process and any check
// child) and how far it raises the peak resident memory of either. Run it on
// its own (--benchmark_filter), as the peaks are the process's.
void BM_RefuseLyingTga(benchmark::State& state)
{
    qel::test::TempDir dir;
    const std::string source = (dir / "Lying.tga").string();
    for (const qel::test::HostileImage& hostile : qel::test::HostileImages())
        if (hostile.name == "HugeRle.tga") qel::test::WriteFile(source, hostile.bytes);
    const std::string project = (dir / "MyGame").string();
    const std::int64_t selfBefore = PeakKiB(RUSAGE_SELF);
    const std::int64_t childBefore = PeakKiB(RUSAGE_CHILDREN);
    const double cpuBefore = CpuSeconds();
    for (auto _ : state) {
        if (qel::ImportTexture(source, project).ok) state.SkipWithError("imported");
    }
    constexpr double kMiB = 1024.0;
    state.counters["cpu_s"] = (CpuSeconds() - cpuBefore) / static_cast<double>(state.iterations());
    state.counters["self_peak_rise_MiB"] = static_cast<double>(PeakKiB(RUSAGE_SELF) - selfBefore) / kMiB;
    state.counters["child_peak_MiB"] = static_cast<double>(std::max(PeakKiB(RUSAGE_CHILDREN), childBefore)) / kMiB;
}
BENCHMARK(BM_RefuseLyingTga)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ImportLargeModel(benchmark::State& state)
{
    static const char* const kFiles[] = {"Welded.obj", "PerCorner.obj", "Binary.fbx", "Text.fbx"};
    const auto shape = static_cast<GridShape>(state.range(0));
    qel::test::TempDir dir;
    const std::string source = (dir / kFiles[state.range(0)]).string();
    qel::test::WriteGridModel(source, shape, static_cast<std::uint64_t>(state.range(1)));
    const std::string project = (dir / "MyGame").string();

    qel::ImportResult result;
    std::uint64_t address = 0, resident = 0;
    double childSeconds = 0.0;
    for (auto _ : state) {
        ChildPeaks peaks;
        result = Import(source, project, state.range(2) != 0);
        state.PauseTiming();
        peaks.Stop();
        address = peaks.Address();
        resident = peaks.Resident();
        childSeconds = peaks.Seconds();
        state.ResumeTiming();
    }
    state.SetLabel(result.message);
    state.counters["ok"] = result.ok ? 1 : 0;
    state.counters["data_peak_GiB"] = static_cast<double>(address) / kBytesPerGiB;
    state.counters["rss_peak_GiB"] = static_cast<double>(resident) / kBytesPerGiB;
    state.counters["child_s"] = childSeconds;
    state.counters["file_GiB"] = static_cast<double>(std::filesystem::file_size(source)) / kBytesPerGiB;
}
BENCHMARK(BM_ImportLargeModel)
    ->ArgNames({"shape", "triangles", "job"})
    ->Args({0, kLimitTriangles, 0})
    ->Args({0, kLimitTriangles, 1})
    ->Args({1, kLimitTriangles, 0})
    ->Args({2, kLimitTriangles, 0})
    ->Args({3, kLimitTriangles, 0})
    ->Args({3, kTextFbxImports, 0})
    ->Args({3, kTextFbxRefused, 0})
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

} // namespace
