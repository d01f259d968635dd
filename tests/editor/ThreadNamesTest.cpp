// Every thread the editor starts shows its name where top -H and a
// debugger read it: each kind is started for real and its name read back
// while it runs.
#include "content/ImportJob.h"
#include "editor/AssetPreload.h"
#include "editor/ExportJob.h"
#include "editor/ProjectWatcher.h"
#include "editor/RecoveryCopier.h"
#include "scripting/LuaSandbox.h"

#include "ImageFiles.h"
#include "TestSupport.h"
#include "ThreadNames.h"

#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

namespace fs = std::filesystem;

namespace qel::test {
namespace {

constexpr std::chrono::seconds kWaitLimit{60};

TEST(EditorThreads, TheProjectWatcherRunsAsQelWatcherWhileItLives)
{
    TempDir project;
    {
        ProjectWatcher watcher;
        watcher.Watch(project.Path().string());
        EXPECT_TRUE(WaitForThreadNamed("qel-watcher", kWaitLimit));
    }
    EXPECT_FALSE(IsThreadLive("qel-watcher"));
}

TEST(EditorThreads, TheRecoveryCopierRunsAsQelRecovery)
{
    TempDir project;
    RecoveryCopier copier;
    copier.Write(project.Path().string(), RecoveryRecord(), "{}");
    copier.Wait();
    EXPECT_EQ(copier.Writes(), 1u);
    EXPECT_TRUE(IsThreadLive("qel-recovery"));
}

TEST(EditorThreads, AnExportRunsAsQelExport)
{
    ExportJob job("Game", [](ExportProgress&) {
        ExportJob::Outcome outcome;
        outcome.message = ThisThreadName();
        return outcome;
    });
    EXPECT_EQ(job.Finish().message, "qel-export");
}

TEST(EditorThreads, AnImportRunsAsQelImport)
{
    TempDir dir;
    // A hole of gigabytes: the import counts its lines for long enough to
    // be seen, and the job's end cancels it at once.
    constexpr std::uintmax_t kSparseBytes = std::uintmax_t{8} << 30;
    const fs::path sparse = dir / "Sparse.obj";
    WriteFile(sparse, "v 0 0 0\n");
    fs::resize_file(sparse, kSparseBytes);
    fs::create_directories(dir / "MyGame");
    ImportJob job(sparse.string(), (dir / "MyGame").string());
    EXPECT_TRUE(WaitForThreadNamed("qel-import", kWaitLimit, [&] { return job.Done(); }));
}

TEST(EditorThreads, ALevelOpenReadsAsQelLevelReadAndMakesTexturesAsQelLevelTex)
{
    GlContext gl;
    ASSERT_TRUE(gl.Ok());
    TempDir root;
    LevelAssets assets;
    for (const char* name : {"A.png", "B.png"}) {
        WriteFile(root / name, BlackPng(4));
        assets.textures.push_back(name);
    }
    // The read holds after its first file: the texture thread waits for the second.
    std::atomic<bool> held{false}, release{false};
    std::string reader;
    AssetPreload load(assets, root.Path().string(), static_cast<GLFWwindow*>(gl.Handle()),
                      [&](std::size_t read, const std::function<bool()>& stopping) {
                          if (read != 1) return;
                          reader = ThisThreadName();
                          held = true;
                          while (!release && !stopping()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
                      });
    const auto deadline = std::chrono::steady_clock::now() + kWaitLimit;
    while (!held && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_TRUE(held);
    EXPECT_EQ(reader, "qel-level-read");
    EXPECT_TRUE(WaitForThreadNamed("qel-level-tex", kWaitLimit));
    release = true;
}

TEST(EditorThreads, TheScriptWatchdogRunsAsQelLuaWatch)
{
    lua_State* L = NewSandboxState({1u << 20, 5.0});
    ASSERT_NE(L, nullptr);
    EXPECT_TRUE(WaitForThreadNamed("qel-lua-watch", kWaitLimit));
    CloseSandboxState(L);
}

} // namespace
} // namespace qel::test
