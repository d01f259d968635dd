// Opening a level whose models and textures are not loaded yet: the level
// read from its file waits while a job loads its assets behind a progress
// popup, the frames going on over the level open now; it takes that level's
// place once every asset is in, and Cancel leaves the open level as it was
// at once, the load ending on its threads.
// A level whose assets the caches hold opens at once.
#include "editor/EditorScene.h"

#include "app/Application.h"
#include "editor/EditorWidgets.h"
#include "gameplay/ConsoleLog.h"
#include "world/ProjectFiles.h"

#include <imgui.h>

#include <algorithm>
#include <chrono>

namespace qel {

namespace {

// The uploads of a frame, with their waits for the reading, take as long as
// the rest of the frame before (so a slow drawing of the panels never starves
// the open, and frames drawn back to back never take the processor from it),
// at least the least share and at most the most, which keeps the window
// answering.
constexpr double kMinUploadSeconds = 0.008;
constexpr double kMaxUploadSeconds = 0.25;

double SteadySeconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}
constexpr float kOpenPopupWidth = 420.0f;  // in u
constexpr const char* kOpenPopup = "Opening level###LevelOpen";

} // namespace

// ---- Opening -------------------------------------------------------------------

void EditorScene::OpenLoadedLevel(World loaded, const std::string& path, const LevelFileStamp& stamp)
{
    // A second open replaces a load still running.
    const bool startUp = openingLevel && openingLevel->startUp;
    DropLevelOpen();
    const std::string root = ProjectFolderFromScene(path);
    const LevelAssets assets = AssetsToLoad(loaded, root);
    if (assets.Empty()) {
        ApplyOpenedLevel(std::move(loaded), path, stamp);
        if (startUp) FinishStartUp();
        return;
    }
    auto opening = std::make_unique<OpeningLevel>();
    opening->startUp = startUp;
    opening->world = std::move(loaded);
    opening->path = path;
    opening->stamp = stamp;
    opening->assets = std::make_unique<AssetPreload>(assets, root, app->window->GetHandle(), levelOpenObserver);
    openingLevel = std::move(opening);
}

void EditorScene::ApplyOpenedLevel(World loaded, const std::string& path, const LevelFileStamp& stamp)
{
    world = std::move(loaded);
    // Another level, whatever its counts: a new picture, with or without input.
    viewportOutdated = true;
    scenePath = path;
    levelFileStamp = stamp;
    selectedId = 0;
    ResetUndoHistory();
    dirty = false;
    SetProjectFromScene(path);
    SaveEditorIni();
    OfferRecovery(path);
}

bool EditorScene::LevelOpening() const { return openingLevel != nullptr; }

void EditorScene::PollLevelOpen()
{
    // The frame after a level took its place has drawn it.
    openedLevelUndrawn = false;
    stoppingLoads.erase(std::remove_if(stoppingLoads.begin(), stoppingLoads.end(),
                                       [](const std::unique_ptr<AssetPreload>& load) { return load->Stopped(); }),
                        stoppingLoads.end());
    if (!openingLevel) return;
    OpeningLevel& opening = *openingLevel;
    const double start = SteadySeconds();
    const double restOfFrame = opening.lastPoll > 0.0 ? start - opening.lastPoll - opening.lastUpload : 0.0;
    opening.assets->Upload(std::clamp(restOfFrame, kMinUploadSeconds, kMaxUploadSeconds));
    opening.lastPoll = start;
    opening.lastUpload = SteadySeconds() - start;
    if (!opening.assets->Done()) return;
    const std::unique_ptr<OpeningLevel> opened = std::move(openingLevel);
    ApplyOpenedLevel(std::move(opened->world), opened->path, opened->stamp);
    // After the root moved to the level's project, which empties the caches
    // when it changed.
    opened->assets->HandToCaches();
    openedLevelUndrawn = true;
    if (opened->startUp) FinishStartUp();
}

void EditorScene::CancelLevelOpen()
{
    if (!openingLevel) return;
    ConsoleLog(kConsoleWarning, "Opening " + FileNameOf(openingLevel->path) + " cancelled");
    const bool startUp = openingLevel->startUp;
    DropLevelOpen();
    if (startUp) FinishStartUp();
}

void EditorScene::DropLevelOpen()
{
    if (!openingLevel) return;
    openingLevel->assets->Stop();
    stoppingLoads.push_back(std::move(openingLevel->assets));
    openingLevel.reset();
}

void EditorScene::DrawLevelOpenPopup()
{
    if (!editor::BeginFixedWidthModal(kOpenPopup, kOpenPopupWidth * editor::Unit())) return;
    const AssetPreload& assets = *openingLevel->assets;
    const std::size_t total = assets.Total();
    const std::size_t done = std::min(assets.Uploaded() + 1, total);
    editor::ProgressView view;
    view.heading = "Opening " + FileNameOf(openingLevel->path);
    view.detail = "Loading asset " + std::to_string(done) + " of " + std::to_string(total);
    // The count grows by the textures that models name: the bar never goes back.
    const float fraction = total == 0 ? 0.0f : static_cast<float>(assets.Uploaded()) / static_cast<float>(total);
    openingLevel->barShown = std::max(openingLevel->barShown, fraction);
    view.fraction = openingLevel->barShown;
    view.seconds = assets.Seconds();
    const bool cancel = editor::ProgressPopupBody(view);
    ImGui::EndPopup();
    if (cancel) CancelLevelOpen();
}

} // namespace qel
