// The editor: the one scene of editor mode. Composes the panels, each of
// which owns its UI state and works on one EditorContext (the level, the
// selection, the undo history and the jobs): the Outliner
// (OutlinerPanel.h), Details (DetailsPanel.h) with World Settings
// (WorldSettingsPanel.h) and water editing (WaterEditor.h), Content
// (ContentPanel.h), the Viewport (ViewportPanel.h), Place (PlacePanel.h),
// the Console (ConsolePanel.h), the Welcome and Controls windows
// (HelpWindows.h), the main menu with the shortcuts and the status bar
// (MainMenu.h) and the selection commands (SelectionCommands.h). Owns the
// level being edited, the selection, the camera, the popups' flags with
// their text buffers and the unsaved flag; the state with rules of its own
// lives in parts that keep them: the undo history (UndoHistory.h), the
// recovery copy's schedule (RecoveryKeeper.h), the import batch
// (EditorImports.h), the level open (LevelOpen.h), the exports
// (EditorExports.h), the project's file lists (ContentLists.h) and the
// viewport's redraw rule with the rest rule (EditorLoop.h).
// Its own code is split by concern: start-up and lifetime (EditorScene.cpp),
// the order of a frame, the panel layout and the window title
// (EditorFrame.cpp), the frame loop's answers, the per-frame update and the
// viewport's drawing (EditorLoop.cpp), the popups (EditorPopups.cpp), undo
// and level files (EditorFiles.cpp), Play mode (EditorPlay.cpp), the
// project lists' rescans (EditorContent.cpp), import (EditorImport.cpp) and
// the prefab tools (EditorPrefabs.cpp), exports running across frames
// (EditorExport.cpp), the recovery copy and its offer at start-up
// (EditorRecovery.cpp), a level opening behind its assets' load
// (EditorLevelOpen.cpp).
//
// Where the editor's named members live now that the panels own them:
//
// | name                                                    | where it lives                                   |
// |---------------------------------------------------------|--------------------------------------------------|
// | showOutliner, outlinerFilter, DrawOutliner              | OutlinerPanel (outliner)                         |
// | showDetails, detailsShownFor, levelScriptChoices,       | DetailsPanel (details)                           |
// | DrawDetails, ScriptCombo, DrawScriptComponent, AssetCombo |                                                |
// | showWorldSettings, DrawWorldSettings                    | WorldSettingsPanel (worldSettings)               |
// | selectedPoint, splineClickTaken, DrawWaterComponent,    | WaterEditor (water)                              |
// | DrawWaterSection, EditSplinePoints                      |                                                  |
// | showContent, contentFilter, contentTab,                 | ContentPanel (content)                           |
// | contentTabFilters, DrawContentBrowser                   |                                                  |
// | viewportSize, viewportPos, viewportHovered,             | ViewportPanel (viewportPanel)                    |
// | imageCursorPos, flySpeed, flying, showGrid, gizmoMode,  |                                                  |
// | gizmoLocal, snapEnabled, snapTranslate, snapRotate,     |                                                  |
// | snapScale, dragging, DrawViewport, DrawViewportToolbar, |                                                  |
// | ViewportRay, PickEntity                                 |                                                  |
// | showPlace, DrawPlacePanel, SpawnPlaceItem,              | PlacePanel (placePanel)                          |
// | PlacementPoint                                          |                                                  |
// | showConsole, focusConsole, DrawConsole                  | ConsolePanel (console)                           |
// | welcomeOpen, controlsOpen, DrawWelcome, DrawControls    | HelpWindows (help)                               |
// | HandleShortcuts, RunShortcut, DrawMainMenuBar,          | MainMenu (menu)                                  |
// | DrawStatusBar                                           |                                                  |
// | DuplicateSelected, FocusSelection, DeleteSelection,     | SelectionCommands (selection)                    |
// | DeleteSelectedEntity, ClearSelection                    |                                                  |
// | OnUpdate, OnRender                                      | EditorScene, defined in EditorLoop.cpp           |
#pragma once

#include "content/RecoveryFile.h"
#include "content/ScriptKinds.h"
#include "core/DockLayout.h"
#include "core/ImGuiCompat.h"
#include "app/Scene.h"
#include "editor/AssetPreload.h"
#include "editor/ConsolePanel.h"
#include "editor/ContentLists.h"
#include "editor/ContentPanel.h"
#include "editor/DetailsPanel.h"
#include "editor/EditorContext.h"
#include "editor/EditorExports.h"
#include "editor/EditorImports.h"
#include "editor/EditorLoop.h"
#include "editor/HelpWindows.h"
#include "editor/LevelOpen.h"
#include "editor/MainMenu.h"
#include "editor/ModelUpload.h"
#include "editor/OutlinerPanel.h"
#include "editor/PlacePanel.h"
#include "editor/ProjectWatcher.h"
#include "editor/RecoveryKeeper.h"
#include "editor/SelectionCommands.h"
#include "editor/SnapshotDelta.h"
#include "editor/UndoHistory.h"
#include "editor/ViewportPanel.h"
#include "editor/WaterEditor.h"
#include "editor/WorldSettingsPanel.h"
#include "gameplay/PlayRuntime.h"
#include "render/Camera.h"
#include "scripting/ScriptRuntime.h"
#include "world/SceneFile.h"
#include "world/World.h"

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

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
    // Marks the default layout to be applied to every panel this frame.
    void BuildDockLayout();
    // One of the editor's modal popups or windows is open (or asked for).
    bool AnyModalOpen() const;
    // Whether a field or handle is held (EditorRecovery.cpp).
    bool Held() const;

    // ---- Popups (EditorPopups.cpp) ---------------------------------------
    void DrawPopups();
    // Logs "title: message" and shows it in the message popup.
    void ShowError(const std::string& title, const std::string& message);
    // Opens the "New Lua Script" popup with a fresh name proposed, selected;
    // the script goes onto `target` (0 for none).
    void OpenNewScriptPopup(std::uint32_t target);
    // The "New Lua Script" popup's Create: the file from the template.
    void CreateNewScript();

    // ---- Exports (EditorExport.cpp) ----------------------------------------
    // Starts writing the game folder; the frames go on with a progress popup
    // and the message popup reports the result.
    void ExportGame(const std::string& folder, const std::string& gameName);
    // Starts packing the level and the project into one page at htmlPath.
    void ExportWebGame(const std::string& htmlPath, const std::string& gameName);
    // Stops the running export and waits until it has: nothing of it stays.
    void CancelExport();
    // Waits for the running export to end and reports it.
    void FinishExport();

    // ---- Play mode (EditorPlay.cpp) ----------------------------------------
    void StartPlay();
    void StopPlay();
    // The level as the user edits it, as scene text: while playing, the
    // level Play started from, so a player's moves never reach a file.
    std::string EditedLevelText() const;
    // The world's scene text, kept by levelPrinter until the next print;
    // every print the editor makes goes through here.
    const std::string& PrintLevel() const;
    // Carries out a level switch a script asked for during Play.
    void HandleLoadLevelRequest();
    // Play's saved data (Qel.SaveData): the project's own store, in a hidden
    // folder that no export carries.
    SavePlace PlaySavePlace() const;
    // Play > Clear Saved Data: the store is emptied, during Play too.
    void ClearPlaySavedData();

    // ---- Content panel and project lists (EditorContent.cpp) -------------
    // Rescans the project's five lists; unforced, only those whose folder
    // the project watcher reported changed (at most once a second of frame
    // time when the system gave no watch).
    void RefreshProjectFiles(bool force);
    // The project a level file belongs to becomes the current one.
    void SetProjectFromScene(const std::string& scenePath);
    // The panels' places in the main viewport's work area.
    compat::DockLayout PanelLayout() const;

    // ---- Import (EditorImport.cpp) ----------------------------------------
    // Imports the files in order, one at a time on a job thread while the
    // frames go on under the progress popup, reporting each to the console
    // as it ends; with place, models become objects at the point chosen now
    // and a texture goes onto the object under the mouse now. While another
    // import runs the files are refused with a console line.
    void ImportFiles(const std::vector<std::string>& files, bool place);
    // "Import...": the open dialog, or how to import without one.
    void ImportWithDialog(bool place);
    // An import runs: its popup owns the input until it ends.
    bool Importing() const;
    // Stops the running file, which leaves the project as it was, and
    // drops the files after it.
    void CancelImport();

    // ---- Prefab tools (EditorPrefabs.cpp) ---------------------------------
    // Writes the object to a new file under "Prefabs" and links it.
    void SaveAsPrefab(Entity& entity);
    // A new linked copy standing on point, or null (and a popup) when the
    // prefab cannot be loaded.
    Entity* InstantiatePrefab(const std::string& prefabPath, const glm::vec3& point);
    // Saves the object into its prefab and updates the level's other copies.
    void ApplyPrefab(Entity& entity);
    void RevertToPrefab(Entity& entity);
    void DrawPrefabSection(Entity& entity);

    // ---- Level files and undo (EditorFiles.cpp) --------------------------
    enum class UnsavedAnswer { Save, DontSave, Cancel };
    void ResetUndoHistory();
    // Arms the undo check: the next quiet frames print the level and record
    // a step when it changed; the viewport draws its picture again. Commands
    // run without input, test hooks and code that edits `world` from outside
    // the frame call it: every entity is compared.
    void LevelMayHaveChanged();
    // The same for a frame with input or drops: only the entities the
    // world's change log names are compared (the edit paths mark theirs).
    void InputMayHaveEditedLevel();
    void RecordUndoSnapshot();
    void Undo();
    void Redo();
    void RunOrAskToSave(std::function<void()> action);
    void NewScene();
    void OpenScene();
    void OpenSceneFile(const std::string& path);
    bool SaveScene(bool saveAs);
    bool SaveSceneTo(const std::string& path);
    // The chosen path of a Save As: saved at once, unless the level's files
    // would not be found from the project it moves to; then the user is
    // asked first (and false returned).
    bool SaveSceneAs(const std::string& path);
    void SaveEditorIni();
    // What the "Unsaved changes" popup does with the waiting action.
    void AnswerUnsavedPopup(UnsavedAnswer answer);

    // ---- Level open (EditorLevelOpen.cpp) -----------------------------------
    // The level read from path takes the open one's place: at once when the
    // caches hold its models and textures, else once a job has loaded them
    // behind a progress popup, the frames going on meanwhile. A second open
    // replaces a load still running.
    void OpenLoadedLevel(World loaded, const std::string& path, const LevelFileStamp& stamp);
    // A level's assets are loading: its popup owns the input until it ends.
    bool LevelOpening() const;
    // Drops the load: the level open before stays as it was.
    void CancelLevelOpen();
    // Drops the open under way, if any, without waiting for its load.
    void DropLevelOpen();

    // ---- Recovery copy (EditorRecovery.cpp) --------------------------------
    // Each frame: hands the level's text to the copier while it has changes
    // not yet copied (not during Play), at most once per copy gap; the copy
    // goes once the level has no unsaved changes.
    void KeepRecoveryCopy();
    // Seconds until a change not yet copied falls due (0 when it is due,
    // kWaitForEvents when none waits): a resting editor wakes for it.
    double RecoveryCopyDueIn() const;
    // Play holds the copy back until Stop: the edits before it go now.
    void CopyBeforePlay();
    // Finds the copies of editors that no longer run (with a level given,
    // only that level's), reports the damaged ones and offers the others.
    void OfferRecovery(const std::optional<std::string>& level);
    // The "Recover unsaved changes?" popup's answer for the first offer.
    void AnswerRecovery(bool recover);

    // ---- State -------------------------------------------------------------
    World world;
    std::uint32_t selectedId = 0;
    std::string projectFolder;
    ScriptRuntime scripts;
    // The project's file lists; the five lists below and rescanTimer read them.
    ContentLists contentLists;
    const std::vector<std::string>& scriptFiles = contentLists.Scripts();
    const std::vector<std::string>& prefabFiles = contentLists.Prefabs();
    const std::vector<std::string>& levelFiles = contentLists.Levels();
    const std::vector<std::string>& modelFiles = contentLists.Models();
    const std::vector<std::string>& textureFiles = contentLists.Textures();
    bool showWebExport = false;
    std::string lastWebExportPath;
    const float& rescanTimer = contentLists.RescanTimer();
    // Wakes a resting editor when the project's files change on disk.
    ProjectWatcher projectWatcher;
    // The running import batch and the start-up hook's files.
    EditorImports imports;
    // A level waiting for its assets, the loads of dropped opens, and the
    // level opened but not drawn yet.
    LevelOpen levelOpen;
    bool showNewScriptPopup = false;
    char newScriptName[64] = "MyScript";
    std::string newScriptError;
    std::uint32_t newScriptTarget = 0;
    int newScriptOpenings = 0;  // each opening's name field is a new one
    std::unique_ptr<Framebuffer> viewport;
    // When the viewport draws the level again: a frame that only redraws the
    // interface (a caret, a hover, a tooltip) keeps the picture.
    ViewportPicture picture;
    Camera camera;
    bool escGuard = false;
    bool testPlayPending = false;
    bool playing = false;
    PlayRuntime play;
    std::string playSnapshot;
    std::string scenePath;
    bool dirty = false;
    // The undo history; lastSnapshot, undoStack and redoStack read it.
    UndoHistory history;
    const std::string& lastSnapshot = history.Baseline();
    // Each step is its text's difference from the step nearer to lastSnapshot.
    const std::vector<SnapshotDelta>& undoStack = history.UndoSteps();
    const std::vector<SnapshotDelta>& redoStack = history.RedoSteps();
    // The level file as it stood when it was opened or last saved.
    LevelFileStamp levelFileStamp;
    // The recovery copy and when it is written.
    RecoveryKeeper recovery;
    // Copies of editors that were killed, offered one at a time.
    std::vector<OrphanedCopy> recoveryOffers;
    // Frames left in which RecordUndoSnapshot prints and compares the level.
    int levelCheckFrames = 0;
    // How many times the level was printed (tests count the quiet frames' prints).
    mutable std::uint64_t levelPrints = 0;
    // Prints only the entities that changed since its last print.
    mutable ScenePrinter levelPrinter;
    std::string windowTitle;
    bool rebuildLayout = true;
    bool showAbout = false;
    bool showExportGame = false;
    std::function<void()> pendingAction;
    bool showUnsavedPopup = false;
    std::string errorTitle;
    std::string errorText;
    bool showErrorPopup = false;
    std::string lastExportFolder;
    // The export running now (its popup holds every other input back) and
    // the "Export anyway" the message popup may ask about.
    EditorExports exports;
    char exportName[64] = "MyGame";
    char exportFolder[512] = "";
    bool showPathPopup = false;
    bool pathPopupSave = false;
    char pathInput[512] = "";
    // A Save As waiting for the user's word: the path and what it leaves behind.
    bool showLeaveProjectPopup = false;
    std::string leaveProjectPath;
    std::string leaveProjectText;

    // ---- Panels ------------------------------------------------------------
    EditorContext context{*this, world, selectedId, history, imports, exports, levelOpen};
    OutlinerPanel outliner{context};
    ContentPanel content{context};
    DetailsPanel details{context};
    WorldSettingsPanel worldSettings{context};
    WaterEditor water{context};
    PlacePanel placePanel{context};
    ViewportPanel viewportPanel{context};
    SelectionCommands selection{context};
    MainMenu menu{context};
    ConsolePanel console;
    HelpWindows help;

private:
    // A panel shown as a tab of a host window.
    struct TabPanel
    {
        bool* open;
        const char* label;
        std::function<void()> draw;
        bool select;  // bring this tab to the front now
        bool focus;   // and its host window with the keyboard
    };

    // Runs the start-up test hooks of the environment, in their fixed order.
    void RunTestHooks();
    // After the first level opened (or its open was cancelled): the other
    // recovery offers and the test hooks.
    void FinishStartUp();
    // Places the panels and draws them, the two shared nodes as tab hosts.
    void DrawPanels();
    // Applies the layout to the next window when it was reset or the work
    // area changed.
    void PlaceNextPanel(const compat::DockRect& rect);
    void DrawTabHost(const char* hostId, const compat::DockRect& rect, const TabPanel (&tabs)[2]);
    void UpdateWindowTitle();
    // Each frame: applies a finished file and starts the next.
    void PollImport();
    void ApplyImported(const ImportResult& result, ModelFileData& model);
    // Caches the model whose upload is done and, when placing, adds it.
    void PlaceUploadedModel();
    // Ends the batch; a non-empty line is logged first.
    void FinishImport(const std::string& cancelLine);
    void DrawImportPopup();
    // Each frame: uploads what the level's load read and, once all is in,
    // lets the level take its place.
    void PollLevelOpen();
    void ApplyOpenedLevel(World loaded, const std::string& path, const LevelFileStamp& stamp);
    void DrawLevelOpenPopup();
    // Starts the start-up hook's import after the first frame.
    void StartHookImport();
    // Rebuilds the level from lastSnapshot (undo and redo).
    void RestoreSnapshot();
    // What the recovery copy's schedule looks at of the level now.
    RecoveryKeeper::Level RecoveryLevel() const;
    // Hands the text to the copier unless it is the text last handed over.
    void WriteRecoveryCopy(const std::string& text, double now, bool live = false);
    void RunPendingAction();
    void DrawUnsavedPopup();
    void DrawRecoveryPopup();
    void DrawPathPopup();
    void DrawLeaveProjectPopup();
    void DrawExportGamePopup();
    void DrawWebExportPopup();
    void DrawMessagePopup();
    void DrawNewScriptPopup();
    void DrawAboutPopup();
    // The running export's popup; once it ended, its report.
    void DrawExportProgress();
    // Runs an export on its own thread, after any export still running.
    void StartExport(const std::string& name, ExportJob::Work work, std::function<void()> succeeded);
    void StartWebExport(const std::string& htmlPath, const std::string& gameName, bool largeConfirmed);
    // An import's, export's or level open's popup is up: it holds the level
    // being edited still (EditorLoop.cpp).
    bool JobPopupOpen() const;

    bool layoutForced = false;
    // The layout was reset: the tab hosts bring their first tabs forward.
    bool layoutReset = false;
    ImVec2 layoutWorkSize{0.0f, 0.0f};
};

} // namespace qel
