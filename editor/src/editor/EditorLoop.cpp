// The editor's rest rule and the viewport's redraw rule, and the editor's
// answers to the frame loop that use them.
#include "editor/EditorLoop.h"

#include "app/Application.h"
#include "core/ImGuiCompat.h"
#include "editor/EditorScene.h"
#include "services/Framebuffer.h"

#include <imgui.h>

#include <algorithm>

namespace qel {

// ---- Rules -----------------------------------------------------------------

double EditorRestSeconds(const EditorWakeCauses& c)
{
    if (c.playing || c.testPlayPending || c.hookImportWaiting || c.flying || c.dragging || c.recording ||
        c.viewportResized || c.viewportOutdated)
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

bool EditorScene::WorkRunning() const
{
    return Importing() || levelOpen.WorkRunning();
}

double EditorScene::IdleWaitSeconds() const
{
    EditorWakeCauses causes;
    causes.playing = playing;
    causes.testPlayPending = testPlayPending;
    causes.hookImportWaiting = imports.HookWaiting();
    causes.flying = flying;
    causes.dragging = dragging;
    // An undo step waits for a quiet frame; a held field or handle records on release.
    causes.recording = levelCheckFrames > 0 && !ImGui::IsAnyItemActive();
    causes.viewportResized = viewport && viewportSize.x >= kMinViewportSide && viewportSize.y >= kMinViewportSide &&
                             (viewport->Width() != static_cast<int>(viewportSize.x) ||
                              viewport->Height() != static_cast<int>(viewportSize.y));
    causes.viewportOutdated = picture.Outdated();
    causes.levelOpening = LevelOpening();
    causes.jobRunning = Importing() || exports.Running();
    causes.textFieldHasKeyboard = compat::TextFieldHasKeyboard();
    // Asking the window system costs a round trip: only when it matters.
    if (causes.jobRunning || causes.textFieldHasKeyboard) causes.outOfSight = app->window->IsOutOfSight();
    // A copy held back by the copy gap is a reason to wake, resting or not.
    causes.copyDueIn = RecoveryCopyDueIn();
    if (causes.textFieldHasKeyboard) causes.caretBlinkIn = compat::SecondsToCaretBlink();
    return EditorRestSeconds(causes);
}

bool EditorScene::JobPopupOpen() const { return Importing() || exports.Running() || LevelOpening(); }

} // namespace qel
