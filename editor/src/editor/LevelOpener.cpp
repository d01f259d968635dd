// Opening a level whose models and textures are not loaded yet: the level
// read from its file waits while a job loads its assets behind a progress
// popup, the frames going on over the level open now; it takes that level's
// place once every asset is in, and Cancel leaves the open level as it was
// at once, the load ending on its threads.
// A level whose assets the caches hold opens at once. The load, its pacing
// and the dropped loads are kept by LevelOpen.h.
#include "editor/LevelOpener.h"

#include "app/Application.h"
#include "editor/EditorScene.h"
#include "editor/EditorWidgets.h"
#include "gameplay/ConsoleLog.h"
#include "world/ProjectFiles.h"

#include <imgui.h>

#include <algorithm>
#include <optional>

namespace qel {

namespace {

constexpr float kOpenPopupWidth = 420.0f;  // in u
constexpr const char* kOpenPopup = "Opening level###LevelOpen";

}  // namespace

// ---- Opening -------------------------------------------------------------------

void LevelOpener::OpenLoadedLevel(World loaded, const std::string& path, const LevelFileStamp& stamp)
{
    // A second open replaces a load still running.
    const bool startUp = levelOpen.StartUp();
    DropLevelOpen();
    const std::string root = ProjectFolderFromScene(path);
    const LevelAssets assets = AssetsToLoad(loaded, root);
    if (assets.Empty()) {
        ApplyOpenedLevel(std::move(loaded), path, stamp);
        if (startUp) ctx.editor.FinishStartUp();
        return;
    }
    levelOpen.Begin(std::move(loaded), path, stamp, assets, root, ctx.editor.app->window->GetHandle(), startUp);
}

void LevelOpener::ApplyOpenedLevel(World loaded, const std::string& path, const LevelFileStamp& stamp)
{
    ctx.world = std::move(loaded);
    // Another level, whatever its counts: a new picture, with or without input.
    ctx.editor.picture.MarkOutdated();
    LevelDocument& document = ctx.editor.document;
    document.scenePath = path;
    document.levelFileStamp = stamp;
    ctx.selectedId = 0;
    document.ResetUndoHistory();
    document.dirty = false;
    ctx.editor.project.SetProjectFromScene(path);
    document.SaveEditorIni();
    ctx.editor.recovery.OfferRecovery(path);
}

bool LevelOpener::LevelOpening() const { return levelOpen.Running(); }

void LevelOpener::PollLevelOpen()
{
    std::optional<LevelOpen::Opened> opened = levelOpen.Poll();
    if (!opened) return;
    ApplyOpenedLevel(std::move(opened->world), opened->path, opened->stamp);
    // After the root moved to the level's project, which empties the caches
    // when it changed.
    opened->assets->HandToCaches();
    levelOpen.MarkUndrawn();
    if (opened->startUp) ctx.editor.FinishStartUp();
}

void LevelOpener::CancelLevelOpen()
{
    if (!levelOpen.Running()) return;
    ConsoleLog(kConsoleWarning, "Opening " + FileNameOf(levelOpen.Path()) + " cancelled");
    const bool startUp = levelOpen.StartUp();
    DropLevelOpen();
    if (startUp) ctx.editor.FinishStartUp();
}

void LevelOpener::DropLevelOpen() { levelOpen.Drop(); }

void LevelOpener::DrawLevelOpenPopup()
{
    if (!editor::BeginFixedWidthModal(kOpenPopup, kOpenPopupWidth * editor::Unit())) return;
    const AssetPreload& assets = levelOpen.Assets();
    const std::size_t total = assets.Total();
    const std::size_t done = std::min(assets.Uploaded() + 1, total);
    editor::ProgressView view;
    view.heading = "Opening " + FileNameOf(levelOpen.Path());
    view.detail = "Loading asset " + std::to_string(done) + " of " + std::to_string(total);
    // The count grows by the textures that models name: the bar never goes back.
    const float fraction = total == 0 ? 0.0f : static_cast<float>(assets.Uploaded()) / static_cast<float>(total);
    view.fraction = levelOpen.ShowBar(fraction);
    view.seconds = assets.Seconds();
    const bool cancel = editor::ProgressPopupBody(view);
    ImGui::EndPopup();
    if (cancel) CancelLevelOpen();
}

}  // namespace qel
