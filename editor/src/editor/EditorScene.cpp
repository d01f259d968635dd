// The editor's state and lifetime: construction, start-up (project folder,
// first level, editor camera, welcome window, test hooks), the way out (the
// unsaved-changes guard, the export waited for) and destruction.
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
    playMode.scripts.Stop();
    // Runtime objects go before the caches and meshes they draw with.
    levelOpener.levelOpen = LevelOpen();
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

    std::string& projectFolder = project.projectFolder;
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

    if (EntryExists(firstLevel)) document.OpenSceneFile(firstLevel);
    // Shown behind the first level's load, and kept when it is cancelled.
    if (!EntryExists(firstLevel) || levelOpener.LevelOpening()) world = MakeDefaultWorld();

    camera.position = kStartCameraPosition;
    camera.LookAt(kStartCameraTarget);
    camera.farPlane = kStartCameraFar;

    document.ResetUndoHistory();
    document.dirty = false;
    panels.help.welcomeOpen = app->settings.showWelcome;
    if (levelOpener.levelOpen.Running()) levelOpener.levelOpen.MarkStartUp();
    else FinishStartUp();
}

void EditorScene::OnExit()
{
    exporter.FinishExport();
    // A normal end: the level was saved or the user chose not to.
    recovery.keeper.End();
}

bool EditorScene::OnCloseRequested()
{
    // A running export or import undoes itself first; the editor waits for it
    // on the way out.
    exporter.CancelExport();
    importer.CancelImport();
    levelOpener.CancelLevelOpen();
    if (!document.dirty) return true;
    popups.RunOrAskToSave([this] { app->Quit(); });
    return false;
}

void EditorScene::FinishStartUp()
{
    // The first level's own copies were offered as it opened; now every other.
    recovery.OfferRecovery(std::nullopt);
    RunTestHooks();
}

void EditorScene::RunTestHooks()
{
    if (const char* name = Env("QEL_TEST_SELECT"))
        for (const Entity& e : world.entities)
            if (e.name == name) selectedId = e.id;
    if (Env("QEL_TEST_PLAY") != nullptr) playMode.testPlayPending = true;
    if (const char* folder = Env("QEL_TEST_EXPORT")) exporter.ExportGame(folder, "TestGame");
    if (const char* value = Env("QEL_TEST_CAMERA")) {
        const TestCamera c = ParseTestCamera(value);
        camera.position = glm::vec3(c.x, c.y, c.z);
        camera.yaw = c.yaw;
        camera.pitch = c.pitch;
    }
    if (const char* page = Env("QEL_TEST_WEBEXPORT")) exporter.ExportWebGame(page, "TestWebGame");
    if (const char* list = Env("QEL_TEST_IMPORT")) importer.imports.HoldForFirstFrame(SplitImportList(list));
    document.LevelMayHaveChanged();
}

} // namespace qel
