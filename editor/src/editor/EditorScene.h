// The editor: the one scene of editor mode. Owns the level being edited, the
// selection, the camera and the viewport's target and picture, and composes
// the parts that own the rest, each working on one EditorContext: the panels
// with their layout (EditorPanels.h), the project with its file lists
// (EditorProject.h), the level's file with its undo history
// (LevelDocument.h), Play (PlayMode.h), the recovery copy and its offers
// (EditorRecovery.h), import (Importer.h), the exports (Exporter.h), a level
// opening behind its assets' load (LevelOpener.h), the prefab tools
// (PrefabTools.h) and the popups (EditorPopups.h).
// Its own code: start-up, lifetime and the way out (EditorScene.cpp), the
// order of a frame and the window title (EditorFrame.cpp), and the frame
// loop's answers, the per-frame update and the viewport's drawing
// (EditorLoop.cpp).
//
// Where the editor's named members live now that its parts own them:
//
// | name                                                    | where it lives                                   |
// |---------------------------------------------------------|--------------------------------------------------|
// | showOutliner, outlinerFilter, DrawOutliner              | OutlinerPanel (panels.outliner)                  |
// | showDetails, detailsShownFor, levelScriptChoices,       | DetailsPanel (panels.details)                    |
// | DrawDetails, ScriptCombo, DrawScriptComponent, AssetCombo |                                                |
// | showWorldSettings, DrawWorldSettings                    | WorldSettingsPanel (panels.worldSettings)        |
// | selectedPoint, splineClickTaken, DrawWaterComponent,    | WaterEditor (panels.water)                       |
// | DrawWaterSection, EditSplinePoints                      |                                                  |
// | showContent, contentFilter, contentTab,                 | ContentPanel (panels.content)                    |
// | contentTabFilters, DrawContentBrowser                   |                                                  |
// | viewportSize, viewportPos, viewportHovered,             | ViewportPanel (panels.viewportPanel)             |
// | imageCursorPos, flySpeed, flying, showGrid, gizmoMode,  |                                                  |
// | gizmoLocal, snapEnabled, snapTranslate, snapRotate,     |                                                  |
// | snapScale, dragging, DrawViewport, DrawViewportToolbar, |                                                  |
// | ViewportRay, PickEntity                                 |                                                  |
// | showPlace, DrawPlacePanel, SpawnPlaceItem,              | PlacePanel (panels.placePanel)                   |
// | PlacementPoint                                          |                                                  |
// | showConsole, focusConsole, DrawConsole                  | ConsolePanel (panels.console)                    |
// | welcomeOpen, controlsOpen, DrawWelcome, DrawControls    | HelpWindows (panels.help)                        |
// | HandleShortcuts, RunShortcut, DrawMainMenuBar,          | MainMenu (panels.menu)                           |
// | DrawStatusBar                                           |                                                  |
// | DuplicateSelected, FocusSelection, DeleteSelection,     | SelectionCommands (panels.selection)             |
// | DeleteSelectedEntity, ClearSelection                    |                                                  |
// | rebuildLayout, BuildDockLayout, PanelLayout             | EditorPanels (panels)                            |
// | projectFolder, scriptFiles, prefabFiles, levelFiles,    | EditorProject (project)                          |
// | modelFiles, textureFiles, rescanTimer, contentLists,    |                                                  |
// | projectWatcher, RefreshProjectFiles, SetProjectFromScene |                                                 |
// | scenePath, dirty, levelFileStamp, history, lastSnapshot, | LevelDocument (document)                        |
// | undoStack, redoStack, levelCheckFrames, levelPrints,    |                                                  |
// | levelPrinter, ResetUndoHistory, LevelMayHaveChanged,    |                                                  |
// | InputMayHaveEditedLevel, RecordUndoSnapshot, Undo,      |                                                  |
// | Redo, NewScene, OpenScene, OpenSceneFile, SaveScene,    |                                                  |
// | SaveSceneTo, SaveSceneAs, SaveEditorIni, PrintLevel,    |                                                  |
// | EditedLevelText                                         |                                                  |
// | playing, play, playSnapshot, testPlayPending, scripts,  | PlayMode (playMode)                              |
// | StartPlay, StopPlay, HandleLoadLevelRequest,            |                                                  |
// | PlaySavePlace, ClearPlaySavedData                       |                                                  |
// | recovery (its RecoveryKeeper), recoveryOffers,          | EditorRecovery (recovery; the keeper is          |
// | KeepRecoveryCopy, RecoveryCopyDueIn, CopyBeforePlay,    | recovery.keeper)                                 |
// | OfferRecovery, AnswerRecovery                           |                                                  |
// | imports, ImportFiles, ImportWithDialog, Importing,      | Importer (importer)                              |
// | CancelImport                                            |                                                  |
// | exports, ExportGame, ExportWebGame, CancelExport,       | Exporter (exporter)                              |
// | FinishExport                                            |                                                  |
// | levelOpen, OpenLoadedLevel, LevelOpening,               | LevelOpener (levelOpener)                        |
// | CancelLevelOpen, DropLevelOpen                          |                                                  |
// | SaveAsPrefab, InstantiatePrefab, ApplyPrefab,           | PrefabTools (prefabs)                            |
// | RevertToPrefab, DrawPrefabSection                       |                                                  |
// | showUnsavedPopup, pendingAction, showPathPopup,         | EditorPopups (popups)                            |
// | pathPopupSave, pathInput, showLeaveProjectPopup,        |                                                  |
// | leaveProjectPath, leaveProjectText, showExportGame,     |                                                  |
// | exportName, exportFolder, showWebExport,                |                                                  |
// | lastWebExportPath, lastExportFolder, errorTitle,        |                                                  |
// | errorText, showErrorPopup, showNewScriptPopup,          |                                                  |
// | newScriptName, newScriptError, newScriptTarget,         |                                                  |
// | newScriptOpenings, showAbout, DrawPopups, ShowError,    |                                                  |
// | OpenNewScriptPopup, CreateNewScript, RunOrAskToSave,    |                                                  |
// | AnswerUnsavedPopup, UnsavedAnswer                       |                                                  |
// | OnUpdate, OnRender                                      | EditorScene, defined in EditorLoop.cpp           |
#pragma once

#include "app/Scene.h"
#include "editor/EditorContext.h"
#include "editor/EditorLoop.h"
#include "editor/EditorPanels.h"
#include "editor/EditorPopups.h"
#include "editor/EditorProject.h"
#include "editor/EditorRecovery.h"
#include "editor/Exporter.h"
#include "editor/Importer.h"
#include "editor/LevelDocument.h"
#include "editor/LevelOpener.h"
#include "editor/PlayMode.h"
#include "editor/PrefabTools.h"
#include "render/Camera.h"
#include "world/World.h"

#include <cstdint>
#include <memory>
#include <string>

namespace qel {

class Framebuffer;

// The editor's version, shown in the window title and the About box.
inline constexpr const char* kEditorVersion = "0.8.1";

class EditorScene : public Scene
{
public:
    // Touches no file, GPU object or global: everything is set up when the
    // scene is entered.
    EditorScene();
    ~EditorScene() override;
    EditorScene(const EditorScene&) = delete;
    EditorScene& operator=(const EditorScene&) = delete;

    const char* GetName() const override { return "Qel Editor"; }
    void OnEnter() override;
    // An export still running is waited for and reported; the recovery
    // copy goes.
    void OnExit() override;
    // An export running is cancelled first; false while changes are unsaved:
    // the guard asks first.
    bool OnCloseRequested() override;
    // Also while a level opens, and until the level it opened was drawn
    // (EditorLoop.cpp).
    bool WorkRunning() const override;
    // Outside Play the editor rests until something happens: frames run on
    // while something moves or is being recorded, a job's popup at a modest
    // rate while nobody sees the window, a text field's caret at its blink
    // (EditorLoop.cpp, whose table lists every wake).
    double IdleWaitSeconds() const override;
    // The frame loop's update and the viewport's picture (EditorLoop.cpp).
    void OnUpdate(float dt) override;
    void OnRender() override;
    // The level, in Play too, is drawn into the viewport's target.
    bool ShowsOnlyInterface() const override { return true; }
    void OnUI() override;

    // ---- Frame UI (EditorFrame.cpp) --------------------------------------
    // One of the editor's modal popups or windows is open (or asked for).
    bool AnyModalOpen() const;
    // Whether a field or handle is held.
    bool Held() const;
    // After the first level opened (or its open was cancelled): the other
    // recovery offers and the test hooks (EditorScene.cpp).
    void FinishStartUp();

    // ---- State -------------------------------------------------------------
    World world;
    std::uint32_t selectedId = 0;
    Camera camera;
    std::unique_ptr<Framebuffer> viewport;
    // When the viewport draws the level again: a frame that only redraws the
    // interface (a caret, a hover, a tooltip) keeps the picture.
    ViewportPicture picture;
    bool escGuard = false;
    std::string windowTitle;

    // ---- Parts -------------------------------------------------------------
    EditorContext context{*this, world, selectedId};
    EditorProject project{context};
    LevelDocument document{context};
    PlayMode playMode{context};
    EditorRecovery recovery{context};
    Importer importer{context};
    Exporter exporter{context};
    LevelOpener levelOpener{context};
    PrefabTools prefabs{context};
    EditorPopups popups{context};
    EditorPanels panels{context};

private:
    // Runs the start-up test hooks of the environment, in their fixed order.
    void RunTestHooks();
    void UpdateWindowTitle();
    // An import's, export's or level open's popup is up: it holds the level
    // being edited still (EditorLoop.cpp).
    bool JobPopupOpen() const;
};

} // namespace qel
