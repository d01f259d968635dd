// When the editor's frame loop may rest, and when its viewport draws the
// level again. Outside Play the editor sleeps until something wakes it;
// every cause is listed here, with where it comes from:
//
// | what wakes the editor                              | where it comes from                     | file                                        |
// |----------------------------------------------------|-----------------------------------------|---------------------------------------------|
// | input, a resize, focus, a window refresh           | the window system's events              | engine/core/Window.cpp, app/Application.cpp |
// | files dropped on the window                        | the window's drop callback              | engine/core/Window.cpp, app/Application.cpp |
// | close, scene switch, pause, overlay, frame limit   | the application's own state             | engine/app/Application.cpp                  |
// | a few settle frames after any activity             | the application's settle rule           | engine/app/Application.cpp                  |
// | a job's end (import, export, level load, upload)   | WakeFrameLoop from the job's thread     | engine/core/JobThread.cpp                   |
// | a recovery copy's write failed, or a failure ended | WakeFrameLoop from the copier's thread  | editor/src/editor/RecoveryCopier.cpp        |
// | a project file changed, or folders go unwatched    | WakeFrameLoop from the watcher's thread | editor/src/editor/ProjectWatcher.cpp        |
// | Play, a test Play waiting, the start-up import     | EditorWakeCauses, asked every rest      | editor/src/editor/EditorLoop.cpp            |
// | fly look, a gizmo or spline drag                   | EditorWakeCauses, asked every rest      | editor/src/editor/EditorLoop.cpp            |
// | the selected object's particles streaming          | EditorWakeCauses, asked every rest      | editor/src/editor/EditorLoop.cpp            |
// | an undo check waiting for a quiet frame            | InputMayHaveEditedLevel                 | editor/src/editor/LevelDocument.cpp         |
// | the viewport's size changed                        | the Viewport panel                      | editor/src/editor/ViewportPanel.cpp         |
// | the viewport outdated behind a job's popup         | ViewportPicture::MarkOutdated           | Importer.cpp, LevelOpener.cpp               |
// | a level opening (paces its own uploads)            | LevelOpening                            | editor/src/editor/LevelOpener.cpp           |
// | an import or export running (4/s out of sight)     | Importing, EditorExports::Running       | Importer.cpp, Exporter.cpp                  |
// | a text field's caret blink                         | compat::SecondsToCaretBlink             | engine/core/ImGuiCompat.cpp                 |
// | a recovery copy falling due                        | RecoveryCopyDueIn                       | editor/src/editor/EditorRecovery.cpp        |
//
// A woken frame draws the interface; the viewport's picture is drawn again
// only when ViewportPicture says so: its key changed, the level may have
// changed (InputMayHaveEditedLevel, LevelDocument.cpp), a file it shows changed
// (the project watcher, EditorFrame.cpp), it was outdated behind a popup,
// or the selected object's particles move.
#pragma once

#include "core/EventWait.h"
#include "render/Camera.h"

#include <glm/vec2.hpp>

#include <cstddef>
#include <cstdint>

namespace qel {

// Images smaller than this on either side are neither drawn nor played.
inline constexpr float kMinViewportSide = 2.0f;

// What the viewport's picture is drawn from besides the level's contents:
// equal keys and no change to the level draw the same picture.
struct ViewportPictureKey
{
    Camera camera;
    glm::vec2 size{0.0f};
    std::uint32_t selectedId = 0;
    bool showGrid = true;
    int quality = 0;
    std::size_t entityCount = 0;
    std::uint32_t nextId = 0;

    bool operator==(const ViewportPictureKey& o) const
    {
        return camera.position == o.camera.position && camera.yaw == o.camera.yaw &&
               camera.pitch == o.camera.pitch && camera.fov == o.camera.fov && size == o.size &&
               selectedId == o.selectedId && showGrid == o.showGrid && quality == o.quality &&
               entityCount == o.entityCount && nextId == o.nextId;
    }
};

// The editor's side of the wake table, gathered when the loop asks.
struct EditorWakeCauses
{
    bool playing = false;
    bool testPlayPending = false;
    bool hookImportWaiting = false;  // the start-up hook's files, imported after the first frame
    bool flying = false;
    bool dragging = false;
    bool particlesPreviewing = false;  // the selected object emits particles
    bool recording = false;  // an undo check waits and no field or handle is held
    bool viewportResized = false;
    bool viewportOutdated = false;
    bool levelOpening = false;
    bool jobRunning = false;  // an import or an export
    bool outOfSight = false;  // asked only while a job runs or a field has the keyboard
    bool textFieldHasKeyboard = false;
    double copyDueIn = kWaitForEvents;  // a recovery copy held back by the copy gap
    double caretBlinkIn = kWaitForEvents;
};

// A job's popup nobody sees is drawn four times a second.
inline constexpr double kHiddenJobFrameSeconds = 0.25;

// Seconds the loop may rest before the editor's next frame: 0 at once,
// kWaitForEvents until something wakes it.
double EditorRestSeconds(const EditorWakeCauses& causes);

// The viewport's redraw rule: a frame draws the level into the viewport
// only when its picture is missing or could differ from the last one.
class ViewportPicture
{
public:
    // The next `frames` frames draw the picture whatever the key.
    void DrawAgain(int frames);
    // The level changed behind a job's popup: drawn again although the
    // popup holds the picture.
    void MarkOutdated() { m_Outdated = true; }
    bool Outdated() const { return m_Outdated; }
    // A job's popup holds the level still and nothing landed since the
    // picture was drawn: it stays.
    bool Held(bool jobHolds, bool playing) const { return !playing && !m_Outdated && jobHolds; }
    // This frame's decision; true draws (and counts) a picture of `key`.
    // `pictured`: the target holds a picture of the image's size.
    bool TakeFrame(const ViewportPictureKey& key, bool pictured, bool jobHolds, bool playing);
    // Pictures drawn, for tests and benchmarks.
    std::uint64_t Draws() const { return m_Draws; }

private:
    ViewportPictureKey m_Key;
    int m_Frames = 0;
    bool m_Outdated = false;
    std::uint64_t m_Draws = 0;
};

} // namespace qel
