// The editor's state and lifetime: construction, start-up (project folder,
// first level, editor camera, welcome window, test hooks) and destruction.
#include "editor/EditorScene.h"

#include "app/Application.h"
#include "content/ImportStaging.h"
#include "content/ProjectScaffold.h"
#include "editor/EditorText.h"
#include "services/Framebuffer.h"
#include "world/AssetCache.h"
#include "world/DefaultWorld.h"
#include "world/PrimitiveMeshes.h"
#include "world/ProjectFiles.h"

#include <imgui.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace qel {

namespace {

namespace fs = std::filesystem;

constexpr int kViewportSamples = 4;
const glm::vec3 kStartCameraPosition{9.0f, 6.5f, 15.0f};
const glm::vec3 kStartCameraTarget{-1.0f, 1.0f, 0.0f};
constexpr float kStartCameraFar = 800.0f;

bool EntryExists(const std::string& path)
{
    std::error_code ec;
    return !path.empty() && fs::exists(fs::u8path(path), ec);
}

// The environment value, or null when the variable is not set.
const char* Env(const char* name) { return std::getenv(name); }

} // namespace

// ---- Lifetime ------------------------------------------------------------------

EditorScene::EditorScene() = default;

EditorScene::~EditorScene()
{
    // The scripts end their play while the play runtime, whose session
    // they share, is still there.
    scripts.Stop();
    // Runtime objects go before the caches and meshes they draw with.
    levelOpen = LevelOpen();
    world = World();
    ClearAssetCaches();
    DestroyPrimitiveMeshes();
}

void EditorScene::OnEnter()
{
    // The layout is fixed: a drag in a panel's empty space must not set it loose.
    ImGui::GetIO().ConfigWindowsMoveFromTitleBarOnly = true;
    CreatePrimitiveMeshes();
    viewport = std::make_unique<Framebuffer>(kViewportSamples);

    projectFolder = StartupProjectFolder();
    EnsureProjectScaffold(projectFolder);
    SetAssetRoot(projectFolder);
    RemoveStaleImportStaging(projectFolder);

    std::string firstLevel = (fs::u8path(projectFolder) / "Levels" / "Main.qel").u8string();
    const fs::path ini = fs::u8path(projectFolder).parent_path() / kEditorIniName;
    std::ifstream iniFile(ini);
    const bool projectFromEnv = Env("QEL_PROJECT") != nullptr;
    for (const std::string& last : ReadLastScenes(iniFile))
        if (EntryExists(last) && !projectFromEnv) firstLevel = last;

    if (EntryExists(firstLevel)) OpenSceneFile(firstLevel);
    // Shown behind the first level's load, and kept when it is cancelled.
    if (!EntryExists(firstLevel) || LevelOpening()) world = MakeDefaultWorld();

    camera.position = kStartCameraPosition;
    camera.LookAt(kStartCameraTarget);
    camera.farPlane = kStartCameraFar;

    ResetUndoHistory();
    dirty = false;
    help.welcomeOpen = app->settings.showWelcome;
    if (levelOpen.Running()) levelOpen.MarkStartUp();
    else FinishStartUp();
}

void EditorScene::FinishStartUp()
{
    // The first level's own copies were offered as it opened; now every other.
    OfferRecovery(std::nullopt);
    RunTestHooks();
}

void EditorScene::RunTestHooks()
{
    if (const char* name = Env("QEL_TEST_SELECT"))
        for (const Entity& e : world.entities)
            if (e.name == name) selectedId = e.id;
    if (Env("QEL_TEST_PLAY") != nullptr) testPlayPending = true;
    if (const char* folder = Env("QEL_TEST_EXPORT")) ExportGame(folder, "TestGame");
    if (const char* value = Env("QEL_TEST_CAMERA")) {
        const TestCamera c = ParseTestCamera(value);
        camera.position = glm::vec3(c.x, c.y, c.z);
        camera.yaw = c.yaw;
        camera.pitch = c.pitch;
    }
    if (const char* page = Env("QEL_TEST_WEBEXPORT")) ExportWebGame(page, "TestWebGame");
    if (const char* list = Env("QEL_TEST_IMPORT")) imports.HoldForFirstFrame(SplitImportList(list));
    LevelMayHaveChanged();
}

} // namespace qel
