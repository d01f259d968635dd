// The editor's rest between frames, through the program's own loop in a
// real window: an idle editor draws no frames, nor for window events that
// change nothing it shows or a wake a frame already answered; a key, a
// click, a drop and an import's progress and a file saved into the project
// from outside each bring frames that show them, however many folders the project holds, but
// hidden ones (.git, the recovery copies) bring none; a field's caret brings
// frames that keep the viewport's picture; Play runs every frame, and so
// does a selected object's stream of particles; the rest
// is no time the level lives through. Frames are counted
// by the loop's counter; every wait has a generous deadline.
#include "EditorFixture.h"
#include "TestSupport.h"
#include "app/Application.h"
#include "content/ImportProgress.h"
#include "core/EventWait.h"
#include "core/ImGuiCompat.h"
#include "core/Window.h"
#include "gameplay/ConsoleLog.h"

#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using qel::Application;
using qel::EditorScene;
using qel::test::FindByName;

// A wait this long with no frame due means the loop rests.
constexpr double kRestProbeSeconds = 1.0;
// Far longer than anything the loop waits for once something happened.
constexpr double kEventDeadlineSeconds = 30.0;
// The settle frames after input and the frames of an import stay far below.
constexpr int kMaxFrames = 5000;

// The loop until a probe's wait passes with no frame due; false when it
// still drew after kMaxFrames.
bool LoopUntilRest(Application& app)
{
    for (int i = 0; i < kMaxFrames; ++i) {
        if (!app.WaitForFrame(kRestProbeSeconds)) return true;
        app.RunFrame();
    }
    return false;
}

// The loop until `done` holds after a frame; false when the loop rested a
// whole deadline first.
bool LoopUntil(Application& app, const std::function<bool()>& done)
{
    for (int i = 0; i < kMaxFrames; ++i) {
        if (!app.WaitForFrame(kEventDeadlineSeconds)) return false;
        app.RunFrame();
        if (done()) return true;
    }
    return false;
}

// The program's loop for `seconds`; the frames it drew.
std::int64_t LoopFor(Application& app, double seconds)
{
    const std::int64_t before = app.frameCount;
    const double end = glfwGetTime() + seconds;
    for (double now = glfwGetTime(); now < end; now = glfwGetTime())
        if (app.WaitForFrame(end - now)) app.RunFrame();
    return app.frameCount - before;
}

// A new object with a particles block alone; its id.
std::uint32_t AddParticles(EditorScene& editor)
{
    qel::Entity* emitter = editor.world.CreateEntity("Sparks");
    emitter->particles.emplace();
    return emitter->id;
}

class EditorRest : public qel::test::EditorFixture
{
protected:
    fs::path WriteQuad(const std::string& name)
    {
        const fs::path path = dir / "outside" / name;
        qel::test::WriteFile(path, "v 0 0 0\nv 1 0 0\nv 1 0 1\nv 0 0 1\nf 1 4 3 2\n");
        return path;
    }

};

TEST_F(EditorRest, RestsWhenIdleAndEachEventBringsTheFramesThatShowIt)
{
    EditorScene& editor = Start();
    Application& app = harness.App();
    ASSERT_TRUE(LoopUntilRest(app));

    {
        SCOPED_TRACE("idle");
        EXPECT_EQ(LoopFor(app, 2.0), 0);
    }
    {
        SCOPED_TRACE("a key press");
        const bool grid = editor.panels.viewportPanel.showGrid;
        harness.XInput("key g");
        ASSERT_TRUE(app.WaitForFrame(kEventDeadlineSeconds));
        app.RunFrame();
        EXPECT_NE(editor.panels.viewportPanel.showGrid, grid);  // the first frame after the wake acts on it
        // and the next draws the viewport with it
        EXPECT_TRUE(app.WaitForFrame(0.0));
        EXPECT_TRUE(LoopUntilRest(app));
    }
    {
        SCOPED_TRACE("a click");
        ASSERT_FALSE(editor.world.entities.empty());
        editor.selectedId = editor.world.entities.front().id;
        editor.camera.pitch = 80.0f;  // nothing but sky under the click
        const glm::vec2 centre =
            editor.panels.viewportPanel.viewportPos + 0.5f * editor.panels.viewportPanel.viewportSize;
        harness.XInput("mousemove --sync " + std::to_string(static_cast<int>(centre.x)) + " " +
                       std::to_string(static_cast<int>(centre.y)) + " click 1");
        EXPECT_TRUE(LoopUntil(app, [&] { return editor.selectedId == 0; }));
        EXPECT_TRUE(LoopUntilRest(app));
    }
    {
        SCOPED_TRACE("a script saved from outside");
        qel::test::WriteFile(Project() / "Scripts" / "Fresh.lua", "return {}\n");
        EXPECT_TRUE(LoopUntil(app, [&] {
            return std::find(editor.project.scriptFiles.begin(), editor.project.scriptFiles.end(),
                             "Scripts/Fresh.lua") != editor.project.scriptFiles.end();
        }));
        EXPECT_TRUE(LoopUntilRest(app));
    }
    {
        SCOPED_TRACE("a drop and its import");
        const std::size_t objects = editor.world.entities.size();
        qel::g_DroppedFiles.push_back(WriteQuad("Tile.obj").string());
        EXPECT_TRUE(app.WaitForFrame(0.0));  // at once
        EXPECT_TRUE(LoopUntil(app, [&] { return FindByName(editor.world, "Tile") != nullptr; }));
        EXPECT_EQ(editor.world.entities.size(), objects + 1);
        EXPECT_TRUE(LoopUntilRest(app));
    }
    {
        SCOPED_TRACE("an import's progress");
        constexpr int kHeldFrames = 20;
        // It waits in its reading while the frames are counted, on any machine.
        qel::test::ScopedEnv env;
        env.Set("QEL_TEST_IMPORT_HOLD", qel::ImportPhaseText(qel::ImportPhase::Reading));
        qel::g_DroppedFiles.push_back(WriteQuad("Big.obj").string());
        ASSERT_TRUE(app.WaitForFrame(0.0));
        app.RunFrame();
        ASSERT_TRUE(editor.importer.Importing());
        // Its popup is drawn every frame until it ends: the loop never waits.
        const auto frameAtOnce = [&] {
            ASSERT_TRUE(app.WaitForFrame(0.0));
            app.RunFrame();
        };
        for (int i = 0; i < kHeldFrames; ++i) ASSERT_NO_FATAL_FAILURE(frameAtOnce());
        ASSERT_TRUE(editor.importer.Importing());
        editor.importer.imports.Job().ReleaseHold(qel::ImportPhase::Reading);
        const double start = glfwGetTime();
        while (editor.importer.Importing()) {
            ASSERT_LT(glfwGetTime() - start, kEventDeadlineSeconds);
            ASSERT_NO_FATAL_FAILURE(frameAtOnce());
        }
        EXPECT_TRUE(LoopUntil(app, [&] { return FindByName(editor.world, "Big") != nullptr; }));
        EXPECT_TRUE(LoopUntilRest(app));
    }
    {
        SCOPED_TRACE("Play");
        editor.playMode.StartPlay();
        // Every frame, also long after the last input.
        const double start = glfwGetTime();
        for (int frames = 0; frames < 10 || glfwGetTime() - start < 2.0; ++frames) {
            ASSERT_TRUE(app.WaitForFrame(0.0)) << "after " << frames << " frames";
            app.RunFrame();
        }
        editor.playMode.StopPlay();
        EXPECT_TRUE(LoopUntilRest(app));
    }
    {
        SCOPED_TRACE("time after a rest");
        const float before = app.time;
        EXPECT_FALSE(app.WaitForFrame(kRestProbeSeconds));
        qel::WakeFrameLoop();
        ASSERT_TRUE(app.WaitForFrame(kEventDeadlineSeconds));
        app.RunFrame();
        // A second's rest moves nothing: the step is at most one clamped frame.
        EXPECT_LE(app.deltaTime, 0.1f);
        EXPECT_LE(app.time - before, 0.1f);
    }
}

TEST_F(EditorRest, WatchesTheListedFoldersFirstAndNothingHidden)
{
    // An art folder of more folders than are watched, listed before the
    // folders the editor lists.
    constexpr int kArtFolders = 5000;
    const fs::path scripts = Project() / "Scripts";
    const fs::path textures = Project() / "Assets" / "Textures";
    fs::create_directories(scripts);
    fs::create_directories(textures);
    fs::path art = Project() / "Raw";
    for (int i = 0; i < kArtFolders; ++i) fs::create_directories(art / ("f" + std::to_string(i)));
    // The order is the file system's: the folder is renamed until it lists first.
    const auto artListsFirst = [&] {
        for (const fs::directory_entry& entry : fs::directory_iterator(Project())) {
            if (entry.path() == art) return true;
            if (entry.path() == scripts || entry.path() == Project() / "Assets") return false;
        }
        return false;
    };
    constexpr int kMaxRenames = 100;
    for (int n = 0; n < kMaxRenames && !artListsFirst(); ++n) {
        const fs::path next = Project() / ("Raw" + std::to_string(n));
        fs::rename(art, next);
        art = next;
    }
    ASSERT_TRUE(artListsFirst());
    const fs::path git = Project() / ".git";
    fs::create_directories(git / "objects");

    EditorScene& editor = Start();
    Application& app = harness.App();
    // The watcher's walk ends on its thread with one line for the folders it
    // leaves, which a frame of the start may already have shown.
    const auto notes = [] {
        std::vector<std::string> lines;
        for (const qel::ConsoleEntry& entry : qel::ConsoleEntries())
            if (entry.text.find("are not watched") != std::string::npos) lines.push_back(entry.text);
        return lines;
    };
    ASSERT_TRUE(!notes().empty() || LoopUntil(app, [&] { return !notes().empty(); }));
    ASSERT_TRUE(LoopUntilRest(app));
    ASSERT_EQ(notes().size(), 1u);
    EXPECT_NE(notes()[0].find(art.filename().string()), std::string::npos) << notes()[0];
    {
        SCOPED_TRACE("a git commit");
        qel::test::WriteFile(git / "index", "index\n");
        qel::test::WriteFile(git / "objects" / "ab" / "cdef", "object\n");
        qel::test::WriteFile(git / "COMMIT_EDITMSG", "message\n");
        EXPECT_FALSE(app.WaitForFrame(kRestProbeSeconds));
    }
    {
        SCOPED_TRACE("the editor's own recovery copy");
        editor.recovery.keeper.Write(editor.document.PrintLevel(), editor.recovery.keeper.Now(), {}, Project().string(),
                                     std::string(), qel::LevelFileStamp(), false);
        editor.recovery.keeper.Wait();
        ASSERT_FALSE(editor.recovery.keeper.CopyPath().empty());
        EXPECT_FALSE(app.WaitForFrame(kRestProbeSeconds));
        editor.recovery.keeper.Drop();
        editor.recovery.keeper.Wait();
        EXPECT_FALSE(app.WaitForFrame(kRestProbeSeconds));
    }
    const struct
    {
        fs::path file;
        std::string listed;
        const std::vector<std::string>& list;
    } written[] = {
        {scripts / "Fresh.lua", "Scripts/Fresh.lua", editor.project.scriptFiles},
        {textures / "Painted.png", "Assets/Textures/Painted.png", editor.project.textureFiles},
    };
    for (const auto& w : written) {
        SCOPED_TRACE("written from outside: " + w.listed);
        qel::test::WriteFile(w.file, "from outside\n");
        EXPECT_TRUE(LoopUntil(app, [&] { return std::find(w.list.begin(), w.list.end(), w.listed) != w.list.end(); }));
        EXPECT_TRUE(LoopUntilRest(app));
    }
    EXPECT_EQ(notes().size(), 1u);
}

// Once it rests, what changes nothing the editor shows brings no frame: a
// property another client (a window manager) sets on the window, a move,
// a wake whose news a frame that began after it already took. A change of
// the window's size still brings frames.
TEST_F(EditorRest, WhatChangesNothingShownBringsNoFrame)
{
    Start();
    Application& app = harness.App();
    ASSERT_TRUE(LoopUntilRest(app));
    const std::string window =
        "$(xdotool search --onlyvisible --pid " + std::to_string(::getpid()) + " --name Qel | head -n 1)";
    const auto shell = [](const std::string& command) {
        if (std::system(command.c_str()) != 0) ADD_FAILURE() << command << " failed";
    };
    const struct
    {
        const char* what;
        std::function<void()> act;
        bool frame;
    } cases[] = {
        {"a property set on the window",
         [&] { shell("xprop -id " + window + " -f _QEL_TEST_NOTE 8s -set _QEL_TEST_NOTE resting"); }, false},
        {"the window moved", [&] { harness.XInput("windowmove --sync " + window + " 30 20"); }, false},
        {"a wake taken by the frame after it",
         [&] {
             qel::WakeFrameLoop();
             app.RunFrame();
         },
         false},
        {"the window resized", [&] { harness.XInput("windowsize --sync " + window + " 1200 700"); }, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.act();
        if (c.frame) {
            EXPECT_TRUE(app.WaitForFrame(kEventDeadlineSeconds));
            EXPECT_TRUE(LoopUntilRest(app));
        } else {
            EXPECT_FALSE(app.WaitForFrame(kRestProbeSeconds));
        }
    }
}

// A text field holding the keyboard: each blink of its caret is a frame of
// the interface alone, which keeps the viewport's picture; a key typed
// into the field draws the picture again.
TEST_F(EditorRest, AFieldsCaretRedrawsTheInterfaceAndKeepsTheViewportsPicture)
{
    constexpr int kBlinks = 10;
    EditorScene& editor = Start();
    Application& app = harness.App();
    ASSERT_TRUE(LoopUntilRest(app));
    editor.popups.OpenNewScriptPopup(0);  // opens with its name field holding the keyboard
    qel::WakeFrameLoop();
    ASSERT_TRUE(LoopUntil(app, [] { return qel::compat::TextFieldHasKeyboard(); }));
    // The frames that settle the popup, until only the caret's timer is left.
    for (int i = 0; i < kMaxFrames && app.WaitForFrame(0.0); ++i) app.RunFrame();
    const std::uint64_t draws = editor.picture.Draws();
    for (int blink = 0; blink < kBlinks; ++blink) {
        ASSERT_TRUE(app.WaitForFrame(kEventDeadlineSeconds)) << "blink " << blink;
        app.RunFrame();
    }
    EXPECT_TRUE(qel::compat::TextFieldHasKeyboard());
    EXPECT_EQ(editor.picture.Draws(), draws);
    harness.XInput("key x");
    EXPECT_TRUE(LoopUntil(app, [&] { return editor.picture.Draws() > draws; }));
}

// What the editor asks of the loop in each state: the job's popup of a
// window nobody sees is drawn a few times a second.
TEST_F(EditorRest, AsksForFramesOnlyWhileSomethingMovesOrRuns)
{
    EditorScene& editor = Start();
    Application& app = harness.App();
    ASSERT_TRUE(LoopUntilRest(app));
    EXPECT_TRUE(std::isinf(editor.IdleWaitSeconds()));

    struct Case
    {
        const char* what;
        std::function<void()> set;
        std::function<void()> reset;
        bool hidden;
        double atMost;  // seconds the loop may wait
        double atLeast;
    };
    const Case cases[] = {
        {"flying", [&] { editor.panels.viewportPanel.flying = true; },
         [&] { editor.panels.viewportPanel.flying = false; }, false, 0.0, 0.0},
        {"dragging", [&] { editor.panels.viewportPanel.dragging = true; },
         [&] { editor.panels.viewportPanel.dragging = false; }, false, 0.0, 0.0},
        {"an undo check waits", [&] { editor.document.LevelMayHaveChanged(); }, [] {}, false, 0.0, 0.0},
        // Its next picture ends it.
        {"the viewport changed behind a popup", [&] { editor.picture.MarkOutdated(); }, [] {}, false, 0.0, 0.0},
        {"the viewport's size changed", [&] { editor.panels.viewportPanel.viewportSize.x += 10.0f; },
         [&] { editor.panels.viewportPanel.viewportSize.x -= 10.0f; }, false, 0.0, 0.0},
        {"a hidden idle window", [] {}, [] {}, true, qel::kWaitForEvents, qel::kWaitForEvents},
        {"the selected object streams particles", [&] { editor.selectedId = AddParticles(editor); },
         [&] { editor.selectedId = 0; }, false, 0.0, 0.0},
    };
    GLFWwindow* window = app.window->GetHandle();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.hidden) glfwHideWindow(window);
        c.set();
        const double wait = editor.IdleWaitSeconds();
        EXPECT_LE(wait, c.atMost);
        EXPECT_GE(wait, c.atLeast);
        c.reset();
        if (c.hidden) glfwShowWindow(window);
        ASSERT_TRUE(LoopUntilRest(app));
    }

    // An import: every frame while the window is seen, four a second while not.
    editor.importer.ImportFiles({WriteQuad("Big.obj").string()}, false);
    EXPECT_EQ(editor.IdleWaitSeconds(), 0.0);
    glfwHideWindow(window);
    EXPECT_GT(editor.IdleWaitSeconds(), 0.0);
    EXPECT_LE(editor.IdleWaitSeconds(), 0.25);
    // Frames keep coming without input until it ends, and then it rests.
    EXPECT_TRUE(LoopUntil(app, [&] { return !editor.importer.Importing(); }));
    EXPECT_TRUE(fs::is_regular_file(Project() / "Assets" / "Models" / "Big.qelmesh"));
    EXPECT_TRUE(LoopUntilRest(app));
    glfwShowWindow(window);
}

TEST_F(EditorRest, TheSelectedObjectsParticlesMoveInTheViewportUntilItIsDeselected)
{
    // Frames enough for particles to be born and the picture to follow.
    constexpr std::uint64_t kPictures = 10;
    EditorScene& editor = Start();
    Application& app = harness.App();
    ASSERT_TRUE(LoopUntilRest(app));
    const std::uint32_t id = AddParticles(editor);
    ASSERT_TRUE(LoopUntilRest(app));
    const qel::Entity* emitter = editor.world.FindEntity(id);
    ASSERT_NE(emitter, nullptr);
    // Unselected, it streams nothing.
    EXPECT_TRUE(!emitter->particleSystem || emitter->particleSystem->Particles().empty());

    editor.selectedId = id;
    const std::uint64_t before = editor.picture.Draws();
    EXPECT_TRUE(LoopUntil(app, [&] {
        const qel::Entity* e = editor.world.FindEntity(id);
        return e->particleSystem && !e->particleSystem->Particles().empty() &&
               editor.picture.Draws() >= before + kPictures;
    }));

    editor.selectedId = 0;
    EXPECT_TRUE(LoopUntilRest(app));
    EXPECT_TRUE(editor.world.FindEntity(id)->particleSystem->Particles().empty());
}

} // namespace
