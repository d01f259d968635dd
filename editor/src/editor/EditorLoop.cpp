// The editor's rest rule and the viewport's redraw rule, and the editor's
// answers to the frame loop: whether work runs, how long it may rest, the
// per-frame update (runtime rebuild, the play frame, the particles, the fly
// camera) and the drawing of the level into the viewport's render target
// when the redraw rule asks for a picture.
#include "editor/EditorLoop.h"

#include "app/Application.h"
#include "core/ImGuiCompat.h"
#include "core/Input.h"
#include "editor/EditorScene.h"
#include "editor/ViewportNavigation.h"
#include "gameplay/HudButtons.h"
#include "services/Framebuffer.h"
#include "world/WorldParticles.h"
#include "world/WorldRender.h"

#include <glad/gl.h>
#include <imgui.h>

#include <algorithm>

namespace qel {

namespace {

constexpr float kShadowDistance = 45.0f;

} // namespace

// ---- Rules -----------------------------------------------------------------

double EditorRestSeconds(const EditorWakeCauses& c)
{
    if (c.playing || c.testPlayPending || c.hookImportWaiting || c.flying || c.dragging || c.particlesPreviewing ||
        c.recording || c.viewportResized || c.viewportOutdated)
        return 0.0;
    // A level's open paces its frames itself: each one's uploads wait for
    // what is read meanwhile.
    if (c.levelOpening) return 0.0;
    if (c.jobRunning) return c.outOfSight ? std::min(c.copyDueIn, kHiddenJobFrameSeconds) : 0.0;
    if (c.textFieldHasKeyboard && !c.outOfSight) return std::min(c.copyDueIn, c.caretBlinkIn);
    return c.copyDueIn;
}

void ViewportPicture::DrawAgain(int frames) { m_Frames = std::max(m_Frames, frames); }

bool ViewportPicture::TakeFrame(const ViewportPictureKey& key, bool pictured, bool jobHolds, bool playing)
{
    const bool due = m_Frames > 0;
    if (due) --m_Frames;
    // The target keeps the last picture; drawing the level again would only
    // take the processor from the import or export behind the popup.
    if (pictured && Held(jobHolds, playing)) return false;
    // Nothing the picture shows changed: the level's own animation waits
    // for the next picture, as it does while the loop rests.
    if (pictured && !due && !playing && !m_Outdated && key == m_Key) return false;
    m_Key = key;
    ++m_Draws;
    m_Outdated = false;
    return true;
}

// ---- The editor's answers ------------------------------------------------------

bool EditorScene::WorkRunning() const { return importer.Importing() || levelOpener.levelOpen.WorkRunning(); }

double EditorScene::IdleWaitSeconds() const
{
    const ViewportPanel& panel = panels.viewportPanel;
    const glm::vec2 size = panel.viewportSize;
    EditorWakeCauses causes;
    causes.playing = playMode.playing;
    causes.testPlayPending = playMode.testPlayPending;
    causes.hookImportWaiting = importer.imports.HookWaiting();
    causes.flying = panel.flying;
    causes.dragging = panel.dragging;
    causes.particlesPreviewing = ParticlesPreviewing(world, selectedId);
    // An undo step waits for a quiet frame; a held field or handle records on release.
    causes.recording = document.levelCheckFrames > 0 && !ImGui::IsAnyItemActive();
    causes.viewportResized =
        viewport && size.x >= kMinViewportSide && size.y >= kMinViewportSide &&
        (viewport->Width() != static_cast<int>(size.x) || viewport->Height() != static_cast<int>(size.y));
    causes.viewportOutdated = picture.Outdated();
    causes.levelOpening = levelOpener.LevelOpening();
    causes.jobRunning = importer.Importing() || exporter.exports.Running();
    causes.textFieldHasKeyboard = compat::TextFieldHasKeyboard();
    // Asking the window system costs a round trip: only when it matters.
    if (causes.jobRunning || causes.textFieldHasKeyboard) causes.outOfSight = app->window->IsOutOfSight();
    // A copy held back by the copy gap is a reason to wake, resting or not.
    causes.copyDueIn = recovery.RecoveryCopyDueIn();
    if (causes.textFieldHasKeyboard) causes.caretBlinkIn = compat::SecondsToCaretBlink();
    return EditorRestSeconds(causes);
}

bool EditorScene::JobPopupOpen() const
{
    return importer.Importing() || exporter.exports.Running() || levelOpener.LevelOpening();
}

// ---- Per-frame update ------------------------------------------------------

void EditorScene::OnUpdate(float dt)
{
    ViewportPanel& panel = panels.viewportPanel;
    if (playMode.testPlayPending && panel.viewportSize.x > kMinViewportSide) {
        playMode.testPlayPending = false;
        playMode.StartPlay();
    }
    // Terrain, grass and water rebuild once a slider, field or handle is let go.
    if (!panel.dragging && !ImGui::IsAnyItemActive()) world.UpdateRuntime(app->settings.quality);
    if (playMode.playing) {
        PlayRuntime& play = playMode.play;
        play.hudArea = {panel.viewportPos, panel.viewportSize, HudScale(), panel.viewportHovered};
        play.Update(world, dt);
        playMode.scripts.Update(dt);
        play.FollowMovedSolids(world);
        StepParticles(world, dt);
        playMode.HandleLoadLevelRequest();
        return;
    }
    PreviewParticles(world, selectedId, dt);
    if (panel.flying && !FlyEditorCamera(camera, panel.flySpeed, ReadFlyCameraInput(), dt)) {
        panel.flying = false;
        Input::SetMouseCaptured(false);
    }
}

// ---- Drawing ---------------------------------------------------------------

void EditorScene::OnRender()
{
    const ViewportPanel& panel = panels.viewportPanel;
    const glm::vec2 size = panel.viewportSize;
    if (!viewport || size.x < kMinViewportSide || size.y < kMinViewportSide) return;
    const int width = static_cast<int>(size.x);
    const int height = static_cast<int>(size.y);
    const bool pictured = viewport->ResolveTexture() != 0 && viewport->Width() == width && viewport->Height() == height;
    const ViewportPictureKey key{
        camera, size, selectedId, panel.showGrid, app->settings.quality, world.entities.size(), world.nextId};
    const bool playing = playMode.playing;
    // The preview's particles move whatever the key says.
    if (!playing && ParticlesPreviewing(world, selectedId)) picture.DrawAgain(1);
    if (!picture.TakeFrame(key, pictured, JobPopupOpen(), playing)) return;
    viewport->Resize(width, height);
    viewport->Bind();
    glClearColor(0.1f, 0.1f, 0.12f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

    WorldRenderOptions options;
    options.editor = true;
    options.showGrid = panel.showGrid;
    options.playing = playing;
    options.selectedId = playing ? 0 : selectedId;
    if (playing) {
        options.grassInteractors.push_back(playMode.play.feet);
        options.playerBody = playMode.play.Body();
    }
    options.quality = app->settings.quality;
    options.shadows = true;
    options.postFX = true;
    options.shadowDistance = kShadowDistance;
    Camera view = playing ? playMode.play.view.View() : camera;
    view.aspect = size.x / size.y;
    world.Render(view, options, app->time);

    viewport->Resolve();
    Framebuffer::Unbind(app->window->GetFramebufferWidth(), app->window->GetFramebufferHeight());
}

} // namespace qel
