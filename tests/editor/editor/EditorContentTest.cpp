// The editor's content tools in a real editor: the project lists and their
// rescan timer, importing dropped files and the import hook, the prefab
// tools (save, place, apply, revert) and what the exports report.
#include "BinaryFbx.h"
#include "GltfFiles.h"
#include "ImageFiles.h"
#include "EditorFixture.h"
#include "TestSupport.h"
#include "content/ImportStaging.h"
#include "world/Prefabs.h"
#include "content/WebExport.h"
#include "core/ImageFormats.h"
#include "core/Input.h"
#include "core/Window.h"
#include "editor/EditorText.h"
#include "editor/PlaceCatalogue.h"
#include "gameplay/ConsoleLog.h"
#include "services/Framebuffer.h"
#include "render/Renderer3D.h"
#include "world/MeshFile.h"
#include "world/PrefabFile.h"
#include "world/SceneFile.h"

#include <GLFW/glfw3.h>
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>
#include <stb_image_write.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cmath>
#include <fstream>
#include <functional>
#include <memory>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using qel::EditorScene;
using qel::Entity;
using qel::test::FindByName;
using qel::test::OutlinerList;
using qel::test::ReadFile;
using qel::test::WriteFile;

// Four vertices on the y = 0 plane and one face over all four. Every WriteObj writes this same
// quad, so the imported models differ only by their file name.
constexpr const char* kQuadObj = "v 0 0 0\nv 1 0 0\nv 1 0 1\nv 0 0 1\nf 1 4 3 2\n";

// Adds helpers to EditorFixture for these tests. Source files are written under dir/"outside",
// away from the project, so an import has to copy them in. Drops go through g_DroppedFiles and the
// harness frames. Exports are awaited by frames.
class EditorContent : public qel::test::EditorFixture
{
protected:
    // The editor on an empty level of the scaffolded project.
    EditorScene& StartEmpty(const std::string& size = qel::test::kSmallWindow)
    {
        // Start opens the scaffolded project. Replacing the world, clearing the selection and
        // resetting the undo history means no step can undo back into the starter level. The frame
        // after that lays out the panels on the empty world.
        EditorScene& editor = Start(size);
        editor.world = qel::World();
        editor.selectedId = 0;
        editor.document.ResetUndoHistory();
        harness.Frames(1);
        return editor;
    }

    // A folder beside the project, so nothing written here shows up in a project list until it is
    // imported.
    fs::path Outside(const std::string& name) const { return dir / "outside" / name; }

    // Defined further down, next to the tests on hostile textures.
    std::string OpenLevelNaming(EditorScene& editor, const std::vector<std::pair<std::string, std::string>>& textures);

    // Frames until the running export has ended and been reported.
    void FinishExport(EditorScene& editor)
    {
        // FramesUntil returns false if the export never stops, so a hung export fails here rather
        // than leaving later checks to run against it.
        EXPECT_TRUE(harness.FramesUntil([&] { return !editor.exporter.exports.Running(); }));
    }

    fs::path WriteObj(const std::string& name)
    {
        // The same quad every time; only the path, and so the model's name, changes.
        WriteFile(Outside(name), kQuadObj);
        return Outside(name);
    }

    fs::path WritePng(const std::string& name)
    {
        // stbi_write_png does not create folders, so the parent folder is made first.
        fs::create_directories(Outside(name).parent_path());
        // A 2x2 RGB image of red, green, blue and white. Its rows are 2 pixels * 3 bytes = 6
        // bytes, which is the stride passed below.
        const unsigned char pixels[2 * 2 * 3] = {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255};
        // stbi_write_png returns 0 when it fails.
        EXPECT_NE(stbi_write_png(Outside(name).c_str(), 2, 2, 3, pixels, 6), 0);
        return Outside(name);
    }

    // Files as the window reports a drop, taken by the next frame and
    // imported over the frames after it.
    void Drop(const std::vector<fs::path>& files)
    {
        // g_DroppedFiles is the list a window drop fills, and the next frame takes it from there.
        for (const fs::path& f : files) qel::g_DroppedFiles.push_back(f.string());
        // The first frame takes the drop and starts the batch. FramesWhileImporting runs frames
        // until the batch ends, and the last frame lets the editor show what landed.
        harness.Frames(1);
        FramesWhileImporting();
        harness.Frames(1);
    }
};

// The innermost open popup or menu window, or null.
ImGuiWindow* OpenPopup()
{
    // OpenPopupStack is ordered from outermost to innermost, so its back is the innermost popup.
    const ImGuiContext& g = *GImGui;
    return g.OpenPopupStack.empty() ? nullptr : g.OpenPopupStack.back().Window;
}

// Menu items and combo entries are one text line each, ItemSpacing apart.
float ItemPitch() { return ImGui::GetTextLineHeight() + ImGui::GetStyle().ItemSpacing.y; }

// The centre of a popup's k-th item (from 0), counting from its first.
ImVec2 PopupItem(const ImGuiWindow* popup, int k)
{
    // x sits 30 px in, past the popup's left padding. y is the middle of the k-th line. For
    // example, with a 13 px line and 4 px spacing, item 2's centre is 2 * 17 + 6.5 = 40.5 px below
    // the cursor start.
    return ImVec2(popup->DC.CursorStartPos.x + 30.0f,
                  popup->DC.CursorStartPos.y + ItemPitch() * static_cast<float>(k) + 0.5f * ImGui::GetTextLineHeight());
}

// How many one-line items a popup without separators holds.
int PopupItemCount(const ImGuiWindow* popup)
{
    // n lines fill n * pitch minus one spacing, so adding one spacing and dividing by the pitch
    // gives n, and lround takes up float error. For example, with a 13 px line and 4 px spacing, 4
    // items fill 64 px, and (64 + 4) / 17 = 4.
    return static_cast<int>(std::lround((popup->ContentSize.y + ImGui::GetStyle().ItemSpacing.y) / ItemPitch()));
}

bool ConsoleHas(int level, const std::string& text)
{
    // A line counts only if both its level and its whole text match; a line that merely contains
    // the text does not.
    return std::any_of(qel::g_Console.begin(), qel::g_Console.end(),
                       [&](const qel::ConsoleEntry& e) { return e.level == level && e.text == text; });
}

// ---- Project lists -----------------------------------------------------------------

// Textures in any letter case, as import reads them; every other list's
// extension exactly.
TEST_F(EditorContent, ListsTakeTheirExtensionsInByteOrder)
{
    // Textures are compared in byte order, so upper-case names such as "A.jpeg" and "Rock.PNG"
    // come before "b.jpg". g.gif is not a texture. For models only the lower-case spelling counts,
    // so M.QELMESH is left out.
    EditorScene& editor = StartEmpty();
    EXPECT_TRUE(editor.project.modelFiles.empty());  // no "Assets/Models" folder yet
    const fs::path textures = Project() / "Assets" / "Textures";
    for (const char* name : {"Rock.PNG", "Rock.Png", "b.jpg", "A.jpeg", "c.JPG", "d.JPEG", "e.tga", "f.bmp", "g.gif"})
        WriteFile(textures / name, "x");
    WriteFile(Project() / "Assets" / "Models" / "m.qelmesh", "x");
    WriteFile(Project() / "Assets" / "Models" / "M.QELMESH", "x");
    // true forces a walk of every list, whatever the watcher or the timer would do.
    editor.project.RefreshProjectFiles(true);
    const std::vector<std::string> expected = {"Assets/Textures/A.jpeg", "Assets/Textures/Rock.PNG",
                                               "Assets/Textures/Rock.Png", "Assets/Textures/b.jpg",
                                               "Assets/Textures/c.JPG",  "Assets/Textures/d.JPEG",
                                               "Assets/Textures/e.tga",  "Assets/Textures/f.bmp"};
    EXPECT_EQ(editor.project.textureFiles, expected);
    EXPECT_EQ(editor.project.modelFiles, std::vector<std::string>{"Assets/Models/m.qelmesh"});
    // Only the order and a non-empty list are checked, since the starter scripts' names belong to
    // the scaffold.
    EXPECT_TRUE(std::is_sorted(editor.project.scriptFiles.begin(), editor.project.scriptFiles.end()));
    EXPECT_FALSE(editor.project.scriptFiles.empty());  // the starter scripts
}

// Import takes an image format in any letter case, so the texture list
// (and the pickers it feeds) shows each one so: X.TGA as well as X.PNG.
TEST_F(EditorContent, TheTextureListShowsEveryImageFormatInAnyLetterCase)
{
    EditorScene& editor = StartEmpty();
    const fs::path textures = Project() / "Assets" / "Textures";
    std::vector<std::string> expected;
    // Each format gets three spellings: all lower, all upper, and the first two characters lower
    // with the rest upper. For example, ".png" becomes ".png", ".PNG" and ".pNG", because the
    // extension includes its dot.
    for (const qel::ImageFileFormat& format : qel::kImageFileFormats) {
        const std::string lower = format.extension;
        std::string upper = lower;
        std::transform(upper.begin(), upper.end(), upper.begin(), [](char c) { return std::toupper(c); });
        const std::string mixed = lower.substr(0, 2) + upper.substr(2);
        for (const std::string& extension : {lower, upper, mixed}) {
            WriteFile(textures / ("X" + extension), "x");
            expected.push_back("Assets/Textures/X" + extension);
        }
    }
    // None of these is listed: a gif, a text file, a file named just "png" with no extension, and
    // a name whose last extension is not an image.
    for (const char* other : {"g.gif", "notes.txt", "png", "X.png.txt"}) WriteFile(textures / other, "x");
    editor.project.RefreshProjectFiles(true);
    // The texture list is in byte order, so sorting the expected names the same way makes the two
    // comparable.
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(editor.project.textureFiles, expected);
}

// The project watcher reports changes by folder. Only the list whose folder changed is walked, and
// a change to the project folder itself walks them all.
TEST_F(EditorContent, AFileWrittenOutsideIsListedOnceTheWatcherReportsItsFolderAndNoOtherListIsWalked)
{
    EditorScene& editor = StartEmpty();
    // Without a running watcher, nothing below would ever list the new scripts.
    ASSERT_TRUE(editor.project.projectWatcher.Watching());
    // Lists no walk would give: they stay unless their folder is walked.
    const std::vector<std::string> unwalked = {"Levels/Kept.qel"};
    // Exactly once, so listing a file twice fails as well.
    const auto listed = [&](const std::string& script) {
        return std::count(editor.project.scriptFiles.begin(), editor.project.scriptFiles.end(), script) == 1;
    };
    // The watcher reports in order: once a later script is listed, the
    // folder made before it has been taken. A folder made in the project's
    // own folder walks every list.
    editor.project.contentLists.SetStale(qel::ContentLists::kLevels, unwalked);
    // Creating Assets in the project folder itself is a change to the project folder, which walks
    // every list, including the stale levels.
    fs::create_directories(Project() / "Assets");
    WriteFile(Project() / "Scripts" / "Sync.lua", "-- new\n");
    EXPECT_TRUE(harness.FramesUntil([&] { return listed("Scripts/Sync.lua"); }));
    EXPECT_NE(editor.project.levelFiles, unwalked);
    // Both lists are marked stale again, then only a script is written: a walk of the Scripts
    // folder must leave them as they are.
    editor.project.contentLists.SetStale(qel::ContentLists::kLevels, unwalked);
    editor.project.contentLists.SetStale(qel::ContentLists::kTextures, unwalked);
    WriteFile(Project() / "Scripts" / "Zed.lua", "-- new\n");
    EXPECT_TRUE(harness.FramesUntil([&] { return listed("Scripts/Zed.lua"); }));
    // Frames worth many seconds walk nothing more.
    harness.App().deltaTime = 0.5f;
    harness.Frames(5);
    EXPECT_EQ(editor.project.levelFiles, unwalked);
    EXPECT_EQ(editor.project.textureFiles, unwalked);
    // A folder moved in above a list's folder walks that list: the
    // textures, every spelling in one list.
    WriteFile(dir / "outside" / "Textures" / "b.PNG", "x");
    WriteFile(dir / "outside" / "Textures" / "a.jpg", "x");
    fs::remove_all(Project() / "Assets" / "Textures");
    fs::rename(dir / "outside" / "Textures", Project() / "Assets" / "Textures");
    // 'a' sorts before 'b', and the PNG keeps its upper-case spelling in the same list.
    const std::vector<std::string> textures = {"Assets/Textures/a.jpg", "Assets/Textures/b.PNG"};
    // The result is not asserted here; the EXPECT after it reports any mismatch with the full
    // lists.
    harness.FramesUntil([&] { return editor.project.textureFiles == textures; });
    EXPECT_EQ(editor.project.textureFiles, textures);
    EXPECT_EQ(editor.project.levelFiles, unwalked);
    // A forced rescan walks every list.
    editor.project.RefreshProjectFiles(true);
    EXPECT_NE(editor.project.levelFiles, unwalked);
}

// The Content panel's host, its rows region and the rows that region holds.
struct ContentRows
{
    // The ImGui window of the Content panel itself.
    const ImGuiWindow* host = nullptr;
    // The scrolling child that holds the rows of the tab being shown; null if it was not found
    // this frame.
    const ImGuiWindow* rows = nullptr;
    // The number of rows, worked out from the height of the rows region's content.
    int count = 0;
};

ContentRows FindContentRows()
{
    ContentRows found;
    // Found by its "###ContentHost" ID, whatever its shown title is.
    found.host = ImGui::FindWindowByName("###ContentHost");
    const ImGuiWindow* tab = qel::test::ShownTabChild("###ContentHost");
    // Only an active child, whose parent is the shown tab's child, counts. An inactive one is left
    // over from a tab that is no longer drawn.
    for (const ImGuiWindow* w : GImGui->Windows)
        if (w->ParentWindow == tab && w->Active && std::string(w->Name).find("##rows") != std::string::npos)
            found.rows = w;
    if (found.rows != nullptr) {
        // Content panel rows: a line of text with 3 px padding each side, 2 px apart.
        const float pitch = ImGui::GetFontSize() + 8.0f;
        // n rows fill n * pitch - 2 px, so 2 px is added back before dividing. For example, with a
        // 13 px font the pitch is 21, and 3 rows fill 61 px: (61 + 2) / 21 = 3.
        found.count = static_cast<int>(std::lround((found.rows->ContentSize.y + 2.0f) / pitch));
    }
    return found;
}

// The Content panel's own tab bar (Scripts, Prefabs, Assets, Levels), or null.
const ImGuiTabBar* ContentTabs()
{
    ImGuiContext& g = *GImGui;
    // TabBars is a pool. TryGetMapData gives null for its empty slots, which are skipped.
    for (int i = 0; i < g.TabBars.GetMapSize(); ++i)
        if (const ImGuiTabBar* bar = g.TabBars.TryGetMapData(i))
            if (qel::test::FindTab(bar, "Scripts") != nullptr) return bar;
    return nullptr;
}

TEST_F(EditorContent, TheFilterShowsTheRowsOfTheTabWhoseNameHoldsItAndTheTabsStayInView)
{
    EditorScene& editor = StartEmpty(qel::test::kSmallWindow);
    // 3000 rows are far more than the small window shows, so the rows region must scroll. The row
    // count still matches the whole list, because the content height covers the rows that are not
    // drawn.
    constexpr int kScripts = 3000;
    for (int i = 0; i < kScripts; ++i) WriteFile(Project() / "Scripts" / ("Many" + std::to_string(i) + ".lua"), "");
    for (const char* name : {"Alpha.lua", "alphabet.lua", "Beta.lua"}) WriteFile(Project() / "Scripts" / name, "");
    editor.project.RefreshProjectFiles(true);
    harness.Frames(2);
    ContentRows shown = FindContentRows();
    ASSERT_NE(shown.rows, nullptr);
    EXPECT_EQ(shown.count, static_cast<int>(editor.project.scriptFiles.size()));
    // Scrolled to the last row: only the rows move, the tabs stay where they were.
    const ImGuiTabBar* tabs = ContentTabs();
    // -1 when no bar was found; the ASSERT further down then stops the test.
    const float tabsY = tabs != nullptr ? tabs->BarRect.Min.y : -1.0f;
    // ImGui clamps a scroll set past ScrollMax, so this lands on the last row.
    ImGui::SetScrollY(const_cast<ImGuiWindow*>(shown.rows), shown.rows->ScrollMax.y + 1000.0f);
    harness.Frames(2);
    shown = FindContentRows();
    EXPECT_GT(shown.rows->Scroll.y, 0.0f);
    const ImGuiWindow* tab = qel::test::ShownTabChild("###ContentHost");
    // The tab's own child never scrolls; only the rows region inside it does.
    EXPECT_EQ(tab->ScrollMax.y, 0.0f);
    ASSERT_NE(tabs, nullptr);
    EXPECT_EQ(tabs->BarRect.Min.y, tabsY);
    // The tab bar stays between the top of the host and the top of the rows, so scrolling never
    // carries it out of view.
    EXPECT_GE(tabs->BarRect.Min.y, shown.host->Pos.y);
    EXPECT_LE(tabs->BarRect.Max.y, shown.rows->Pos.y);
    // Typed into the filter: the tab lists the names holding it, any case.
    std::snprintf(editor.panels.content.contentFilter, sizeof editor.panels.content.contentFilter, "ALPHA");
    harness.Frames(2);
    // "ALPHA" matches Alpha.lua and alphabet.lua regardless of case; Beta.lua and the ManyN
    // scripts do not match.
    EXPECT_EQ(FindContentRows().count, 2);
    std::snprintf(editor.panels.content.contentFilter, sizeof editor.panels.content.contentFilter, "nothing like it");
    harness.Frames(2);
    EXPECT_EQ(FindContentRows().count, 0);
    // An empty filter shows every row again.
    editor.panels.content.contentFilter[0] = '\0';
    harness.Frames(2);
    EXPECT_EQ(FindContentRows().count, static_cast<int>(editor.project.scriptFiles.size()));
}

// ---- Import --------------------------------------------------------------------------

TEST_F(EditorContent, DroppedModelsStandInARowAndTheLastIsSelected)
{
    EditorScene& editor = StartEmpty();
    Drop({WriteObj("Rock.obj"), WriteObj("Tree.obj")});
    Entity* rock = FindByName(editor.world, "Rock");
    Entity* tree = FindByName(editor.world, "Tree");
    ASSERT_NE(rock, nullptr);
    ASSERT_NE(tree, nullptr);
    EXPECT_EQ(rock->mesh->model, "Assets/Models/Rock.qelmesh");
    EXPECT_EQ(tree->mesh->shape, qel::kShapeModel);
    EXPECT_EQ(tree->mesh->color, glm::vec3(1.0f));
    // Models dropped together are set out 2 units apart along x, at the same height.
    EXPECT_NEAR(tree->position.x - rock->position.x, 2.0f, 1e-4f);
    EXPECT_EQ(tree->position.y, rock->position.y);
    // The last file of the drop ends up selected.
    EXPECT_EQ(editor.selectedId, tree->id);
    EXPECT_TRUE(fs::is_regular_file(Project() / "Assets" / "Models" / "Tree.qelmesh"));
    // Listed at once, not after the rescan second.
    EXPECT_EQ(editor.project.modelFiles,
              (std::vector<std::string>{"Assets/Models/Rock.qelmesh", "Assets/Models/Tree.qelmesh"}));
}

TEST_F(EditorContent, DroppedGltfModelsArriveWithTheirTexturesAndAHeldOneIsCancelledByEsc)
{
    // Every model carries these same PNG bytes, which are later compared byte for byte with the
    // texture written into the project.
    const std::string png = qel::test::WholeImage(qel::test::ImageFormat::Png, 2, 2);
    qel::test::GltfModel textured;
    textured.image = png;
    struct Case
    {
        fs::path file;
        const char* texture;  // the model's texture in the project
    };
    // Each glTF layout brings its texture in under its own name: Tree.png for the side-by-side
    // file, and Bush_.png and Rock_.png for the embedded and binary ones.
    const Case cases[] = {
        {qel::test::WriteGltf(Outside("tree"), "Tree", qel::test::GltfData::SideBySide, textured),
         "Assets/Textures/Tree.png"},
        {qel::test::WriteGltf(Outside("bush"), "Bush", qel::test::GltfData::Embedded, textured),
         "Assets/Textures/Bush_.png"},
        {qel::test::WriteGltf(Outside("rock"), "Rock", qel::test::GltfData::Glb, textured),
         "Assets/Textures/Rock_.png"},
    };
    EditorScene& editor = StartEmpty();
    for (const Case& c : cases) {
        const std::string name = c.file.stem().string();
        // Held in its reading, in the importer's child, until Esc.
        {
            qel::test::ScopedEnv env;
            // The phase named here is where the import waits. Reading is a phase in which Esc can
            // still undo the whole import.
            env.Set("QEL_TEST_IMPORT_HOLD", qel::ImportPhaseText(qel::ImportPhase::Reading));
            qel::ClearConsole();
            qel::g_DroppedFiles.push_back(c.file.string());
            harness.Frames(1);
            ASSERT_TRUE(editor.importer.Importing()) << name;
            // Esc is pressed only once the job reports Reading. If the batch had already ended,
            // the console check after it fails and names the case.
            ASSERT_TRUE(harness.FramesUntil([&] {
                return !editor.importer.Importing() ||
                       editor.importer.imports.Current().job->Phase() == qel::ImportPhase::Reading;
            })) << name;
            // A press and a release make one Esc.
            harness.Key(GLFW_KEY_ESCAPE, true);
            harness.Key(GLFW_KEY_ESCAPE, false);
            FramesWhileImporting();
            EXPECT_TRUE(ConsoleHas(qel::kConsoleWarning, "Import of " + c.file.filename().string() + " cancelled"))
                << name;
            // A cancelled import leaves no entity and creates neither Assets folder.
            EXPECT_TRUE(editor.world.entities.empty()) << name;
            EXPECT_FALSE(fs::exists(Project() / "Assets" / "Models")) << name;
            EXPECT_FALSE(fs::exists(Project() / "Assets" / "Textures")) << name;
        }
        Drop({c.file});
        const Entity* placed = FindByName(editor.world, name);
        ASSERT_NE(placed, nullptr) << name;
        EXPECT_EQ(placed->mesh->model, "Assets/Models/" + name + ".qelmesh");
        std::vector<qel::MeshVertex> vertices;
        std::vector<std::uint32_t> indices;
        std::string texture;
        // ReadMeshFile also gives back the texture path that the mesh names.
        ASSERT_TRUE(qel::ReadMeshFile((Project() / placed->mesh->model).string(), vertices, indices, texture)) << name;
        // There are three indices for each triangle of the test model.
        EXPECT_EQ(indices.size(), 3u * qel::test::kGltfTriangles) << name;
        EXPECT_EQ(texture, c.texture) << name;
        EXPECT_EQ(ReadFile(Project() / c.texture), png) << name;
        EXPECT_FALSE(editor.popups.showErrorPopup) << name;
        // Resetting both the world and the Assets folders lets the next case check again that its
        // cancelled import leaves nothing.
        editor.world = qel::World();
        fs::remove_all(Project() / "Assets" / "Models");
        fs::remove_all(Project() / "Assets" / "Textures");
    }
}

TEST_F(EditorContent, ADropIsImportedUnderTheProgressPopupAndFilesDroppedMeanwhileAreRefused)
{
    EditorScene& editor = StartEmpty();
    qel::g_DroppedFiles.push_back(WriteObj("Rock.obj").string());
    qel::g_DroppedFiles.push_back(WritePng("Grass.png").string());
    harness.Frames(1);
    // The batch is running after one frame, and its progress popup counts as a modal.
    ASSERT_TRUE(editor.importer.Importing());
    EXPECT_TRUE(editor.AnyModalOpen());
    // A file dropped while a batch runs is turned away with a warning; it is not queued.
    qel::g_DroppedFiles.push_back(WritePng("Moss.png").string());
    harness.Frames(1);
    EXPECT_TRUE(ConsoleHas(qel::kConsoleWarning, "Not imported Moss.png: another import is running"));
    // The popup names the file and how far the drop is.
    const ImGuiWindow* popup = OpenPopup();
    ASSERT_NE(popup, nullptr);
    // The popup's name starts with "Importing"; the rest of the name changes with the file and its
    // progress.
    EXPECT_EQ(std::string(popup->Name).substr(0, 9), "Importing");

    FramesWhileImporting();
    EXPECT_NE(FindByName(editor.world, "Rock"), nullptr);
    EXPECT_TRUE(fs::is_regular_file(Project() / "Assets" / "Textures" / "Grass.png"));
    // Moss.png was refused, so it never reaches the project.
    EXPECT_FALSE(fs::exists(Project() / "Assets" / "Textures" / "Moss.png"));
    // One more frame lets the popup close once the batch has ended.
    harness.Frames(1);
    EXPECT_EQ(OpenPopup(), nullptr);
}

TEST_F(EditorContent, ALongImportKeepsTheFramesGoingShieldsTheLevelAndStopsAtOnceWhenCancelled)
{
    // Only so that a broken stop ends the test: the stop is the behaviour.
    constexpr std::chrono::seconds kStopDeadline{60};
    // Its import waits in its reading, in the importer's child, until it is
    // cancelled: it lasts the frames the test watches it on any machine.
    qel::test::ScopedEnv env;
    env.Set("QEL_TEST_IMPORT_HOLD", qel::ImportPhaseText(qel::ImportPhase::Reading));
    const fs::path slow = WriteObj("Slow.obj");
    EditorScene& editor = StartEmpty();
    // The centre of the viewport panel in screen space, where the hover and the clicks go.
    const glm::vec2 centre = editor.panels.viewportPanel.viewportPos + editor.panels.viewportPanel.viewportSize * 0.5f;
    // The cube the Delete key would remove and the click would deselect, if input reached past the
    // popup.
    const std::uint32_t cube = qel::SpawnPlaceItem(editor.world, 0, editor.panels.placePanel.PlacementPoint(false))->id;

    struct Case
    {
        const char* what;
        // Every case imports the held Slow.obj first; Esc also queues two more files, which must
        // be skipped.
        std::vector<fs::path> files;  // a cancelled batch imports none of the files after the first
        std::function<void()> cancel;
    };
    const Case cases[] = {
        {"Esc",
         {slow, WriteObj("Later.obj"), WritePng("Later.png")},
         [&] {
             harness.Key(GLFW_KEY_ESCAPE, true);
             harness.Key(GLFW_KEY_ESCAPE, false);
             harness.Frames(1);
         }},
        {"the Cancel button",
         {slow},
         [&] {
             // The Cancel button is found by its ID in the innermost popup and clicked at its
             // centre.
             ImGuiWindow* popup = OpenPopup();
             ASSERT_NE(popup, nullptr);
             const std::optional<ImRect> button = ItemRect(popup, popup->GetID("Cancel"));
             ASSERT_TRUE(button.has_value());
             harness.Click(button->GetCenter().x, button->GetCenter().y);
         }},
        {"closing the window", {slow}, [&] { EXPECT_TRUE(editor.OnCloseRequested()); }},
    };
    for (const Case& c : cases) {
        // What the last case's clicks still hold in the input queue lands
        // away from the next popup's Cancel.
        constexpr int kMaxSettleFrames = 30;
        // Clicks from the last case can still be queued. Hovering the centre and running up to 30
        // frames until the queue is empty keeps them off this popup's Cancel.
        harness.Hover(centre.x, centre.y);
        for (int i = 0; i < kMaxSettleFrames && qel::Input::EventsWaiting(); ++i) harness.Frames(1);
        qel::ClearConsole();
        editor.selectedId = cube;
        editor.document.ResetUndoHistory();
        // The level as JSON, to show that nothing behind the popup changed it.
        const std::string before = qel::SceneToJson(editor.world);
        for (const fs::path& f : c.files) qel::g_DroppedFiles.push_back(f.string());
        harness.Frames(1);
        ASSERT_TRUE(editor.importer.Importing()) << c.what;
        // The frames go on while the importer works; a shortcut and a click
        // on the viewport reach nothing behind the popup.
        harness.Key(GLFW_KEY_DELETE, true);
        harness.Key(GLFW_KEY_DELETE, false);
        harness.Click(centre.x, centre.y + 40.0f);
        harness.Frames(3);
        ASSERT_TRUE(editor.importer.Importing()) << c.what;
        EXPECT_EQ(editor.selectedId, cube) << c.what;
        EXPECT_EQ(qel::SceneToJson(editor.world), before) << c.what;

        // Asked to stop by the end of this: the child dies and the job
        // undoes itself on its own, frames or not.
        c.cancel();
        const auto asked = std::chrono::steady_clock::now();
        const auto stopped = [&] {
            return !editor.importer.Importing() || editor.importer.imports.Current().job->Done();
        };
        while (!stopped() && std::chrono::steady_clock::now() - asked < kStopDeadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ASSERT_TRUE(stopped()) << c.what;
        // At once: the importer was stopped in the middle of its work, before
        // it came to write the model.
        if (editor.importer.Importing()) {
            // ImportPhase compares in step order, so any phase before Writing means the model was
            // never written.
            EXPECT_LT(editor.importer.imports.Current().job->Phase(), qel::ImportPhase::Writing) << c.what;
        }
        FramesWhileImporting();
        EXPECT_TRUE(ConsoleHas(qel::kConsoleWarning, "Import of Slow.obj cancelled")) << c.what;
        EXPECT_EQ(qel::SceneToJson(editor.world), before) << c.what;
        EXPECT_EQ(editor.selectedId, cube) << c.what;
        // rfind(prefix, 0) == 0 means the name starts with the prefix, so no staging folder may be
        // left at the project root.
        for (const fs::directory_entry& entry : fs::directory_iterator(Project()))
            EXPECT_NE(entry.path().filename().string().rfind(".qel-import-", 0), 0u) << c.what;
        EXPECT_FALSE(fs::exists(Project() / "Assets" / "Models")) << c.what;
        // A cancelled batch skips the files queued after the cancelled one.
        EXPECT_FALSE(fs::exists(Project() / "Assets" / "Textures" / "Later.png")) << c.what;
        EXPECT_FALSE(editor.popups.showErrorPopup) << c.what;
    }
}

TEST_F(EditorContent, EscInEveryLongStepOfAnImportEndsItAndLeavesNothing)
{
    // Generous for a loaded machine; the figure is printed (about a second
    // on a quiet one).
    constexpr double kEndSeconds = 60.0;
    // 30 << 30 bytes is 30 GiB, far too large for Scanning to finish within any frame the test
    // watches.
    constexpr std::uintmax_t kSparseBytes = std::uintmax_t{30} << 30;
    // An image this large keeps Checking busy long enough for Esc to arrive inside it.
    constexpr int kImageSide = 16384;
    const fs::path sparse = Outside("Sparse.obj");
    fs::create_directories(sparse.parent_path());
    WriteFile(sparse, "v 0 0 0\n");
    fs::resize_file(sparse, kSparseBytes);  // a hole: no disk taken
    const fs::path image = Outside("Black.png");
    WriteFile(image, qel::test::BlackPng(kImageSide));
    const fs::path model = WriteObj("Quad.obj");
    EditorScene& editor = StartEmpty();

    struct Case
    {
        fs::path file;
        qel::ImportPhase step;  // Esc is pressed once the import is in it
        // The step waits in its first report for the Esc. Otherwise it is
        // long by its file, which it comes to first: a model big enough to
        // keep its read-back long would take minutes in the steps before.
        bool held;
    };
    // The sparse OBJ is long in Scanning, the large PNG in Checking, and the quad is held in
    // Moving.
    const Case cases[] = {{sparse, qel::ImportPhase::Scanning, false},
                          {image, qel::ImportPhase::Checking, false},
                          {model, qel::ImportPhase::Moving, true}};
    for (const Case& c : cases) {
        const std::string name = c.file.filename().string();
        qel::test::ScopedEnv env;
        // Only the held case sets the hold; the other two are slow because of their files.
        if (c.held) env.Set("QEL_TEST_IMPORT_HOLD", qel::ImportPhaseText(c.step));
        qel::ClearConsole();
        qel::g_DroppedFiles.push_back(c.file.string());
        // Queued behind every case so that the cancel must refuse it with its own warning.
        qel::g_DroppedFiles.push_back(WritePng("After.png").string());
        harness.Frames(1);
        ASSERT_TRUE(editor.importer.Importing()) << name;
        // The batch may end between frames, taking its job with it: the job
        // is read only while the batch runs.
        std::string seen = "nothing";
        // The batch's job is read only while the batch is running. seen keeps what was last
        // observed, for the failure message.
        const auto inStep = [&] {
            if (!editor.importer.Importing()) {
                // The "batch had ended" prefix is added only once, however often this is called
                // afterwards.
                if (seen.rfind("the batch had ended", 0) != 0) seen = "the batch had ended after " + seen;
                return false;
            }
            const qel::ImportJob& job = *editor.importer.imports.Current().job;
            seen = job.Done() ? std::string("the job was done") : std::string(qel::ImportPhaseText(job.Phase()));
            return !job.Done() && job.Phase() == c.step;
        };
        const auto started = std::chrono::steady_clock::now();
        // Frames run until the step is reached, the batch or job ends, or five minutes pass; the
        // ASSERT below says which happened.
        while (!inStep() && editor.importer.Importing() && !editor.importer.imports.Current().job->Done() &&
               std::chrono::steady_clock::now() - started < std::chrono::minutes(5))
            harness.Frames(1);
        // Still in the step after two more frames means the step lasts, so the Esc really lands
        // inside it.
        harness.Frames(2);
        ASSERT_TRUE(inStep()) << name << ": " << seen;
        const auto asked = std::chrono::steady_clock::now();
        harness.Key(GLFW_KEY_ESCAPE, true);
        harness.Key(GLFW_KEY_ESCAPE, false);
        harness.Frames(1);
        // Esc and one frame deliver the request; the rest is a wall-clock wait of up to 120 s for
        // the batch or job to end.
        while (editor.importer.Importing() && !editor.importer.imports.Current().job->Done() &&
               std::chrono::steady_clock::now() - asked < std::chrono::seconds(120))
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        const std::chrono::duration<double> ending = std::chrono::steady_clock::now() - asked;
        // The measured time goes to stdout so it can be compared between machines.
        std::printf("[ figure ] Esc while %s %s: ended %.3f s after the ask\n", qel::ImportPhaseText(c.step),
                    name.c_str(), ending.count());
        EXPECT_LT(ending.count(), kEndSeconds) << name;
        FramesWhileImporting();
        EXPECT_TRUE(ConsoleHas(qel::kConsoleWarning, "Import of " + name + " cancelled")) << name;
        // After.png is refused with the cancel's reason, not imported.
        EXPECT_TRUE(ConsoleHas(qel::kConsoleWarning, "Not imported After.png: the import was cancelled")) << name;
        EXPECT_TRUE(editor.world.entities.empty()) << name;
        for (const fs::directory_entry& entry : fs::directory_iterator(Project()))
            EXPECT_NE(entry.path().filename().string().rfind(".qel-import-", 0), 0u) << name;
        EXPECT_FALSE(fs::exists(Project() / "Assets" / "Models")) << name;
        EXPECT_FALSE(fs::exists(Project() / "Assets" / "Textures")) << name;
    }
}

TEST_F(EditorContent, ACancelAfterTheFileLandedSaysItCameTooLateAndSkipsTheRest)
{
    EditorScene& editor = StartEmpty();
    qel::ClearConsole();
    qel::g_DroppedFiles.push_back(WriteObj("Small.obj").string());
    qel::g_DroppedFiles.push_back(WritePng("After.png").string());
    harness.Frames(1);
    ASSERT_TRUE(editor.importer.Importing());
    // The frame that hands the landed model to its upload.
    harness.FramesUntil([&] { return !editor.importer.Importing() || editor.importer.imports.Current().upload; });
    ASSERT_TRUE(editor.importer.Importing() && editor.importer.imports.Current().upload);
    // Cancelling twice must still print the "too late" line only once.
    editor.importer.CancelImport();
    editor.importer.CancelImport();  // said once
    FramesWhileImporting();
    const std::string tooLate = "Too late to cancel the import of Small.obj: it is already in the project";
    EXPECT_EQ(std::count_if(qel::g_Console.begin(), qel::g_Console.end(),
                            [&](const qel::ConsoleEntry& e) { return e.text == tooLate; }),
              1);
    EXPECT_TRUE(ConsoleHas(qel::kConsoleWarning, "Not imported After.png: the import was cancelled"));
    // The model was already in the project, so it stays in the level; only the files after it are
    // skipped.
    ASSERT_EQ(editor.world.entities.size(), 1u);
    EXPECT_EQ(editor.world.entities[0].name, "Small");
    EXPECT_FALSE(fs::exists(Project() / "Assets" / "Textures" / "After.png"));
}

// Writes each texture (a project path and its bytes) and opens a level of
// one box for each; answers what the open wrote to stderr over a few frames.
std::string EditorContent::OpenLevelNaming(EditorScene& editor, const std::vector<std::pair<std::string, std::string>>& textures)
{
    // The level is built in memory, saved, and then opened through the document, as a file from
    // disk would be.
    qel::World level;
    for (const auto& [texture, bytes] : textures) {
        WriteFile(Project() / texture, bytes);
        // In rows of five before the camera, so every box is drawn.
        constexpr int kRow = 5;
        // x = (i % 5) * 2 - 4 gives -4, -2, 0, 2 and 4, and each row of five sits 2 units further
        // back from z = -5. For example, box 7 stands at x = 0, z = -7.
        const int i = static_cast<int>(level.entities.size());
        Entity* box = qel::SpawnPlaceItem(
            level, 0, glm::vec3(static_cast<float>(i % kRow) * 2.0f - 4.0f, 0, -5.0f - static_cast<float>(i / kRow) * 2.0f));
        box->mesh->texture = texture;
    }
    const fs::path file = Project() / "Levels" / "Textured.qel";
    EXPECT_TRUE(qel::SaveSceneFile(level, file.string()));
    // Opened and drawn within a few frames: no texture holds it.
    constexpr int kOpenFrames = 3;
    // stderr is captured across the open and the frames after it, so lines from texture loads that
    // happen after the open are kept too.
    testing::internal::CaptureStderr();
    editor.document.OpenSceneFile(file.string());
    harness.Frames(kOpenFrames);
    // Every box loads even though its texture fails to load.
    EXPECT_EQ(editor.world.entities.size(), textures.size());
    return testing::internal::GetCapturedStderr();
}

TEST_F(EditorContent, ALevelNamingTexturesThatClaimHugeSizesOpensAtOnceWithOneLineEach)
{
    // Each header claims kOverLimit x kOverLimit pixels, larger than the 16384x16384 limit that
    // the expected message names.
    constexpr int kOverLimit = 46336;
    EditorScene& editor = StartEmpty();
    std::vector<std::pair<std::string, std::string>> textures;
    for (const qel::test::ImageFormatName& f : qel::test::AllImageFormats())
        textures.emplace_back(std::string("Assets/Textures/Huge") + (f.extension + 1) + ".png",
                              qel::test::ImageHeaderClaiming(f.format, kOverLimit, kOverLimit));
    const std::string err = OpenLevelNaming(editor, textures);
    for (const auto& texture : textures)
        EXPECT_EQ(qel::test::CountLines(err, "Failed to load texture " + (Project() / texture.first).string() +
                                                 ": it is 46336x46336 pixels, larger than the 16384x16384 Qel can draw."),
                  1)
            << err;
    // No texture gets a second line, and no other texture fails.
    EXPECT_EQ(qel::test::CountLines(err, "Failed to load texture"), static_cast<int>(textures.size())) << err;
}

TEST_F(EditorContent, ALevelNamingTheFewBytesThatOnceHungItOpensWithOneLineEach)
{
    EditorScene& editor = StartEmpty();
    std::vector<std::pair<std::string, std::string>> textures;
    for (const qel::test::HostileImage& hostile : qel::test::HostileImages())
        textures.emplace_back("Assets/Textures/" + hostile.name, hostile.bytes);
    const std::string err = OpenLevelNaming(editor, textures);
    // Each file gets one line that ends with its own reason.
    for (const qel::test::HostileImage& hostile : qel::test::HostileImages())
        EXPECT_EQ(qel::test::CountLines(err, "Failed to load texture " +
                                                 (Project() / "Assets/Textures" / hostile.name).string() + ": it " +
                                                 hostile.reason),
                  1)
            << err;
    EXPECT_EQ(qel::test::CountLines(err, "Failed to load texture"), static_cast<int>(textures.size())) << err;
}

TEST_F(EditorContent, TheBarOfAFileNeverGoesBackAndShowsInEveryStep)
{
    // Each step that tells how far it is waits at its first report until
    // the test lets it go, after it has been on the bar for a few frames:
    // the steps last as long on any machine.
    constexpr int kFramesPerHeldStep = 3;
    qel::test::ScopedEnv env;
    // "every step" holds each step that reports progress at its first report.
    env.Set("QEL_TEST_IMPORT_HOLD", "every step");
    EditorScene& editor = StartEmpty();
    qel::g_DroppedFiles.push_back(WriteObj("Quad.obj").string());
    harness.Frames(1);
    ASSERT_TRUE(editor.importer.Importing());
    float last = 0.0f;
    std::vector<qel::ImportPhase> seen;
    int framesInStep = 0;
    // However slow the machine, the import goes on while its bar or its
    // step moves; a bar that stands still this long is stuck.
    constexpr auto kStuck = std::chrono::minutes(2);
    auto moved = std::chrono::steady_clock::now();
    while (editor.importer.Importing() && std::chrono::steady_clock::now() - moved < kStuck) {
        const qel::EditorImports::Batch& batch = editor.importer.imports.Current();
        // While the landed model is uploading, the batch counts as Finishing; before that, the
        // job's phase is used.
        const qel::ImportPhase phase = batch.upload ? qel::ImportPhase::Finishing : batch.job->Phase();
        // The stuck clock restarts whenever the step or the bar changes.
        if (seen.empty() || seen.back() != phase || batch.barShown != last) moved = std::chrono::steady_clock::now();
        if (seen.empty() || seen.back() != phase) {
            seen.push_back(phase);
            framesInStep = 0;
        }
        // The bar never moves back and never goes past 1.
        EXPECT_GE(batch.barShown, last) << qel::ImportPhaseText(phase);
        EXPECT_LE(batch.barShown, 1.0f);
        last = batch.barShown;
        // Each held step is let go after three frames on the bar. The upload is never held.
        if (!batch.upload && ++framesInStep >= kFramesPerHeldStep) batch.job->ReleaseHold(phase);
        harness.Frames(1);
    }
    EXPECT_FALSE(editor.importer.Importing());
    // The steps a frame can catch, in their order: the bar went through them.
    EXPECT_GT(last, 0.9f);
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end(), [](qel::ImportPhase a, qel::ImportPhase b) {
        // Finishing is ranked as 10, after every other phase, which otherwise keep their enum
        // order; seen must follow that order.
        const auto rank = [](qel::ImportPhase p) { return p == qel::ImportPhase::Finishing ? 10 : static_cast<int>(p); };
        return rank(a) < rank(b);
    }));
    // The held steps, each on the bar while it waited.
    for (const qel::ImportPhase step : {qel::ImportPhase::Scanning, qel::ImportPhase::Reading,
                                        qel::ImportPhase::Converting, qel::ImportPhase::Moving})
        EXPECT_NE(std::find(seen.begin(), seen.end(), step), seen.end()) << qel::ImportPhaseText(step);
}

TEST_F(EditorContent, ADroppedTextureGoesOntoTheMeshUnderTheMouseOnly)
{
    EditorScene& editor = StartEmpty();
    const glm::vec2 centre = editor.panels.viewportPanel.viewportPos + editor.panels.viewportPanel.viewportSize * 0.5f;
    // This item, spawned at the placement point, sits under the viewport's centre.
    const std::uint32_t cube = qel::SpawnPlaceItem(editor.world, 0, editor.panels.placePanel.PlacementPoint(false))->id;
    // Spawned far from the centre so the mouse never points at it.
    const std::uint32_t light = qel::SpawnPlaceItem(editor.world, 10, glm::vec3(30.0f, 0.0f, 30.0f))->id;
    harness.Hover(centre.x, centre.y);
    harness.Frames(1);
    // The texture's target is picked only while the mouse is over the viewport.
    ASSERT_TRUE(editor.panels.viewportPanel.viewportHovered);

    // The texture goes onto the mesh under the mouse, that mesh is selected, and the console says
    // so.
    Drop({WritePng("Grass.png")});
    EXPECT_EQ(editor.world.FindEntity(cube)->mesh->texture, "Assets/Textures/Grass.png");
    EXPECT_EQ(editor.selectedId, cube);
    EXPECT_TRUE(ConsoleHas(qel::kConsoleInfo, "Applied Assets/Textures/Grass.png to Cube"));

    // Outside the viewport there is no target: the file is only imported.
    editor.selectedId = light;
    harness.Hover(2.0f, 2.0f);
    harness.Frames(1);
    Drop({WritePng("Moss.png")});
    EXPECT_EQ(editor.world.FindEntity(cube)->mesh->texture, "Assets/Textures/Grass.png");
    EXPECT_EQ(editor.selectedId, light);
    EXPECT_TRUE(fs::is_regular_file(Project() / "Assets" / "Textures" / "Moss.png"));
}

TEST_F(EditorContent, ARefusedFileIsAnErrorLineAndThePopupAndTheRestImports)
{
    EditorScene& editor = StartEmpty();
    WriteFile(Outside("notes.txt"), "hello\n");
    const int errors = qel::ConsoleErrorCount();
    const int scriptErrors = qel::ConsoleScriptErrorCount();
    Drop({Outside("notes.txt"), WriteObj("Crate.obj")});
    // The refusal lists every format that can be imported.
    const std::string refusal =
        "Can't import notes.txt - supported: FBX, OBJ, glTF, GLB, PNG, JPG, TGA, BMP, WAV, MP3, FLAC.";
    EXPECT_TRUE(ConsoleHas(qel::kConsoleError, refusal));
    // An error, but not a script's: the status bar does not blame scripts.
    EXPECT_GT(qel::ConsoleErrorCount(), errors);
    EXPECT_EQ(qel::ConsoleScriptErrorCount(), scriptErrors);
    EXPECT_TRUE(editor.popups.showErrorPopup);
    EXPECT_EQ(editor.popups.errorTitle, "Import failed");
    EXPECT_EQ(editor.popups.errorText, refusal);
    // The refused file does not stop the rest of the drop.
    EXPECT_NE(FindByName(editor.world, "Crate"), nullptr);
}

TEST_F(EditorContent, AModelThatRunsTheImporterOutOfMemoryLeavesTheLevelAlone)
{
    EditorScene& editor = StartEmpty();
    const std::uint32_t cube = qel::SpawnPlaceItem(editor.world, 0, editor.panels.placePanel.PlacementPoint(false))->id;
    editor.selectedId = cube;
    const std::string before = qel::SceneToJson(editor.world);
    // Its vertex array claims 4 GiB.
    WriteFile(Outside("Huge.fbx"), qel::test::TriangleFbxClaimingVertices(0x1FFFFFFE));
    Drop({Outside("Huge.fbx")});

    EXPECT_FALSE(editor.importer.Importing());
    EXPECT_EQ(editor.popups.errorTitle, "Import failed");
    // Under a sanitizer its runtime ends the importer with a report of its own.
    EXPECT_TRUE(qel::test::IsImporterOutOfMemory(editor.popups.errorText,
                                                 "Could not import Huge.fbx: the model file could not be read (",
                                                 "the importer ran out of memory"))
        << editor.popups.errorText;
    EXPECT_TRUE(ConsoleHas(qel::kConsoleError, editor.popups.errorText));
    // The level and the selection are exactly as they were, and no model was listed.
    EXPECT_EQ(qel::SceneToJson(editor.world), before);
    EXPECT_EQ(editor.selectedId, cube);
    EXPECT_TRUE(editor.project.modelFiles.empty());
}

TEST_F(EditorContent, OpeningTheProjectRemovesTheStagingFolderOfAKilledImport)
{
    // The marker file is what tells a staging folder apart from a folder that only has a similar
    // name.
    WriteFile(Project() / ".qel-import-Ab12Cd" / qel::kImportStagingMarker, "");
    WriteFile(Project() / ".qel-import-Ab12Cd" / "Assets" / "Models" / "Half.qelmesh", "half");
    // The project is opened only after the folder has been planted.
    Start();
    EXPECT_FALSE(fs::exists(Project() / ".qel-import-Ab12Cd"));
}

TEST_F(EditorContent, FoldersThatOnlyLookLikeStagingFoldersSurviveOpeningSavingAndImporting)
{
    // Names an import could give or not, but never marked by one.
    const std::vector<std::string> lookalikes = {".qel-import-photos", ".qel-import-my pic",
                                                 ".qel-import-\xE6\x97\xA5\xE6\x9C\xAC"};
    // Puts a photo in each lookalike folder under root.
    const auto plant = [&](const fs::path& root) {
        for (const std::string& name : lookalikes) WriteFile(root / name / "photo.jpg", "a photo");
    };
    // Checks that each photo still holds its bytes, naming the action after which it was checked.
    const auto expectKept = [&](const fs::path& root, const char* after) {
        for (const std::string& name : lookalikes)
            EXPECT_EQ(ReadFile(root / name / "photo.jpg"), "a photo") << name << " after " << after;
    };
    plant(Project());
    EditorScene& editor = Start();
    expectKept(Project(), "opening the project");
    ASSERT_TRUE(editor.document.SaveSceneTo((Project() / "Levels" / "Main.qel").string()));
    expectKept(Project(), "saving a level");
    Drop({WriteObj("Crate.obj")});
    ASSERT_NE(FindByName(editor.world, "Crate"), nullptr);
    expectKept(Project(), "importing");

    // A level opened from a downloads folder makes that folder the project.
    const fs::path downloads = dir / "Downloads";
    plant(downloads);
    ASSERT_TRUE(qel::SaveSceneFile(qel::World(), (downloads / "Level.qel").string()));
    editor.document.OpenSceneFile((downloads / "Level.qel").string());
    EXPECT_EQ(editor.project.projectFolder, downloads.string());
    expectKept(downloads, "opening a level there");
}

TEST_F(EditorContent, FilesDroppedDuringPlayAreDiscarded)
{
    EditorScene& editor = StartEmpty();
    // A frame in play mode before the drop, so the drop arrives during play.
    editor.playMode.StartPlay();
    harness.Frames(1);
    Drop({WriteObj("Rock.obj")});
    editor.playMode.StopPlay();
    harness.Frames(1);
    // The drop is taken off the list without being imported or placed.
    EXPECT_TRUE(qel::g_DroppedFiles.empty());
    EXPECT_FALSE(fs::exists(Project() / "Assets" / "Models"));
    EXPECT_EQ(FindByName(editor.world, "Rock"), nullptr);
}

TEST_F(EditorContent, ImportHookPlacesAndSelectsTheModel)
{
    // QEL_TEST_IMPORT takes paths separated by ';', set before Start so the editor finds it when
    // it starts.
    env.Set("QEL_TEST_IMPORT", WriteObj("Barrel.obj").string() + ";" + WritePng("Wood.png").string());
    EditorScene& editor = Start();
    FramesWhileImporting();
    // The model ends up selected; the texture in the same list is only imported.
    const Entity* barrel = editor.world.FindEntity(editor.selectedId);
    ASSERT_NE(barrel, nullptr);
    EXPECT_EQ(barrel->name, "Barrel");
    EXPECT_EQ(barrel->mesh->model, "Assets/Models/Barrel.qelmesh");
    EXPECT_TRUE(fs::is_regular_file(Project() / "Assets" / "Textures" / "Wood.png"));
    EXPECT_FALSE(editor.popups.showErrorPopup);
}

// ---- Prefab tools --------------------------------------------------------------------

TEST_F(EditorContent, SaveAsPrefabWritesANewFileLinksAndListsIt)
{
    EditorScene& editor = StartEmpty();
    // Both entities are named "Crate 2" and have a mesh at (5, 1, -2).
    const auto crate = [&] {
        Entity* e = editor.world.CreateEntity("Crate 2");
        e->mesh.emplace();
        e->position = {5.0f, 1.0f, -2.0f};
        return e->id;
    };
    const std::uint32_t first = crate();
    const std::uint32_t second = crate();
    editor.prefabs.SaveAsPrefab(*editor.world.EditEntity(first));
    editor.prefabs.SaveAsPrefab(*editor.world.EditEntity(second));
    // The space is dropped from the file name. The second save finds Crate2.qelprefab already
    // there and writes Crate22.qelprefab.
    EXPECT_EQ(editor.world.FindEntity(first)->prefab, "Prefabs/Crate2.qelprefab");
    EXPECT_EQ(editor.world.FindEntity(second)->prefab, "Prefabs/Crate22.qelprefab");
    // Linking does not move the entity.
    EXPECT_EQ(editor.world.FindEntity(first)->position, glm::vec3(5.0f, 1.0f, -2.0f));
    EXPECT_TRUE(ConsoleHas(qel::kConsoleInfo, "Saved prefab Prefabs/Crate22.qelprefab"));
    EXPECT_EQ(
        std::count(editor.project.prefabFiles.begin(), editor.project.prefabFiles.end(), "Prefabs/Crate22.qelprefab"),
        1);

    Entity stored;
    // The prefab is stored at the origin and with no link of its own, so placing it later gives
    // the position and the link.
    ASSERT_TRUE(qel::LoadPrefabFile((Project() / "Prefabs" / "Crate2.qelprefab").string(), stored, nullptr));
    EXPECT_EQ(stored.position, glm::vec3(0.0f));
    EXPECT_TRUE(stored.prefab.empty());
}

TEST_F(EditorContent, SaveAsPrefabThatCannotWriteLeavesTheObjectUnlinked)
{
    EditorScene& editor = StartEmpty();
    fs::remove_all(Project() / "Prefabs");
    // A file where the Prefabs folder should be makes the write fail.
    WriteFile(Project() / "Prefabs", "a file where the folder belongs");
    Entity* e = editor.world.CreateEntity("Crate");
    editor.prefabs.SaveAsPrefab(*e);
    // A failed save leaves the entity without a link and puts up the error popup.
    EXPECT_TRUE(e->prefab.empty());
    EXPECT_EQ(editor.popups.errorTitle, "Could not save prefab");
    EXPECT_EQ(editor.popups.errorText, "Writing " + (Project() / "Prefabs" / "Crate.qelprefab").string() + " failed.");
}

TEST_F(EditorContent, APlacedCopyStandsOnThePointWithItsLink)
{
    EditorScene& editor = StartEmpty();
    Entity tall;
    tall.name = "Pillar";
    tall.mesh.emplace();
    tall.scale = {1.0f, 2.0f, 1.0f};
    ASSERT_TRUE(qel::SavePrefabFile(tall, (Project() / "Prefabs" / "Pillar.qelprefab").string()));
    glm::vec3 min, max;
    // LocalBounds gives the unscaled bounds, which the placement then scales by y = 2.
    tall.LocalBounds(min, max);

    const std::size_t before = editor.world.entities.size();
    const Entity* copy = editor.prefabs.InstantiatePrefab("Prefabs/Pillar.qelprefab", glm::vec3(3.0f, 1.0f, 4.0f));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->prefab, "Prefabs/Pillar.qelprefab");
    // The copy stands on the point: y = 1 - min.y * 2. For example, a min.y of -0.5 puts its
    // centre at y = 2.
    EXPECT_EQ(copy->position, glm::vec3(3.0f, 1.0f - min.y * 2.0f, 4.0f));
    EXPECT_EQ(copy->scale, tall.scale);
    const std::uint32_t firstId = copy->id;
    const Entity* again = editor.prefabs.InstantiatePrefab("Prefabs/Pillar.qelprefab", glm::vec3(0.0f));
    ASSERT_NE(again, nullptr);
    // A second copy takes the next id and a different name.
    EXPECT_EQ(again->id, firstId + 1);
    EXPECT_NE(again->name, editor.world.FindEntity(firstId)->name);
    EXPECT_EQ(editor.world.entities.size(), before + 2);

    // A prefab whose file is gone places nothing and says where it looked.
    EXPECT_EQ(editor.prefabs.InstantiatePrefab("Prefabs/Gone.qelprefab", glm::vec3(0.0f)), nullptr);
    EXPECT_EQ(editor.world.entities.size(), before + 2);
    EXPECT_EQ(editor.popups.errorTitle, "Could not load prefab");
    EXPECT_EQ(editor.popups.errorText, "Prefab not found: " + (Project() / "Prefabs" / "Gone.qelprefab").string());
}

TEST_F(EditorContent, ApplyUpdatesEveryOtherCopyOfTheSameLinkText)
{
    EditorScene& editor = StartEmpty();
    Entity box;
    box.name = "Box";
    box.mesh.emplace();
    const std::string link = "Prefabs/Box.qelprefab";
    ASSERT_TRUE(qel::SavePrefabFile(box, (Project() / link).string()));
    std::vector<std::uint32_t> copies;
    for (int i = 0; i < 3; ++i)
        copies.push_back(editor.prefabs.InstantiatePrefab(link, glm::vec3(4.0f * i, 0.0f, 0.0f))->id);
    // The same file named by another path text is another link.
    const std::uint32_t absolute = editor.prefabs.InstantiatePrefab((Project() / link).string(), glm::vec3(0.0f))->id;

    std::vector<glm::vec3> places;
    for (const std::uint32_t id : copies) places.push_back(editor.world.FindEntity(id)->position);
    Entity& edited = *editor.world.EditEntity(copies[0]);
    edited.mesh->color = {1.0f, 0.0f, 0.0f};
    edited.behaviour.emplace();
    // Apply writes the file and updates the two other copies with the same link. Their colour and
    // behaviour change, but each keeps its position.
    editor.prefabs.ApplyPrefab(edited);
    EXPECT_TRUE(ConsoleHas(qel::kConsoleInfo, "Applied " + link + " (2 other copies updated in this level)"));
    for (int i = 1; i < 3; ++i) {
        const Entity& other = *editor.world.FindEntity(copies[i]);
        EXPECT_EQ(other.mesh->color, glm::vec3(1.0f, 0.0f, 0.0f));
        EXPECT_TRUE(other.behaviour.has_value());
        EXPECT_EQ(other.position, places[i]);
    }
    EXPECT_NE(editor.world.FindEntity(absolute)->mesh->color, glm::vec3(1.0f, 0.0f, 0.0f));

    Entity lone;
    lone.name = "Lone";
    ASSERT_TRUE(qel::SavePrefabFile(lone, (Project() / "Prefabs" / "Lone.qelprefab").string()));
    // A prefab with only one copy in the level reports 0 others.
    editor.prefabs.ApplyPrefab(*editor.prefabs.InstantiatePrefab("Prefabs/Lone.qelprefab", glm::vec3(0.0f)));
    EXPECT_TRUE(ConsoleHas(qel::kConsoleInfo, "Applied Prefabs/Lone.qelprefab (0 other copies updated in this level)"));
}

TEST_F(EditorContent, RevertRestoresTheLookAndKeepsThePlace)
{
    EditorScene& editor = StartEmpty();
    Entity box;
    box.name = "Box";
    box.mesh.emplace();
    box.mesh->color = {0.1f, 0.2f, 0.3f};
    ASSERT_TRUE(qel::SavePrefabFile(box, (Project() / "Prefabs" / "Box.qelprefab").string()));
    Entity& copy = *editor.prefabs.InstantiatePrefab("Prefabs/Box.qelprefab", glm::vec3(0.0f));
    copy.position = {7.0f, 8.0f, 9.0f};
    copy.mesh->color = {1.0f, 1.0f, 0.0f};
    // Revert takes the file's look but keeps the copy's position and link.
    editor.prefabs.RevertToPrefab(copy);
    EXPECT_EQ(copy.mesh->color, glm::vec3(0.1f, 0.2f, 0.3f));
    EXPECT_EQ(copy.position, glm::vec3(7.0f, 8.0f, 9.0f));
    EXPECT_EQ(copy.prefab, "Prefabs/Box.qelprefab");

    // With the file gone, Revert changes nothing and puts up the load error.
    fs::remove(Project() / "Prefabs" / "Box.qelprefab");
    copy.mesh->color = {1.0f, 1.0f, 0.0f};
    editor.prefabs.RevertToPrefab(copy);
    EXPECT_EQ(copy.mesh->color, glm::vec3(1.0f, 1.0f, 0.0f));
    EXPECT_EQ(editor.popups.errorTitle, "Could not load prefab");
}

// ---- Menus and pickers ---------------------------------------------------------------

TEST_F(EditorContent, SaveAsPrefabIsOfferedForUnlinkedObjectsAndNotWhilePlaying)
{
    // A window large enough for the Outliner's context menu.
    EditorScene& editor = StartEmpty("1280x720");
    editor.world.CreateEntity("Crate")->mesh.emplace();
    harness.Frames(1);
    const auto openMenu = [&] {
        const ImGuiWindow* list = OutlinerList();
        EXPECT_NE(list, nullptr);
        // A right click on the first Outliner row: halfway across the list, and half a frame
        // height below where its content starts.
        harness.Click(list->Pos.x + 0.5f * list->Size.x, list->DC.CursorStartPos.y + 0.5f * ImGui::GetFrameHeight(),
                      GLFW_MOUSE_BUTTON_RIGHT);
        // The popup only has its size on its second frame.
        harness.Frames(1);  // a popup takes its size on its second frame
        ImGuiWindow* menu = OpenPopup();
        EXPECT_NE(menu, nullptr);
        return menu;
    };
    const fs::path file = Project() / "Prefabs" / "Crate.qelprefab";

    // Focus, Duplicate, Save as Prefab, Delete.
    ImGuiWindow* menu = openMenu();
    // Item 2 is Save as Prefab.
    ASSERT_EQ(PopupItemCount(menu), 4);
    const ImVec2 save = PopupItem(menu, 2);
    harness.Click(save.x, save.y);
    harness.Frames(1);
    EXPECT_TRUE(fs::is_regular_file(file));
    EXPECT_EQ(editor.world.entities[0].prefab, "Prefabs/Crate.qelprefab");

    // Closes every popup before the next right click.
    ImGui::ClosePopupsOverWindow(nullptr, false);
    harness.Frames(1);
    menu = openMenu();
    // Save as Prefab is not offered for an object that already has a link.
    EXPECT_EQ(PopupItemCount(menu), 3);  // already linked
    ImGui::ClosePopupsOverWindow(nullptr, false);

    // While playing the item is there but does nothing.
    fs::remove(file);
    // The link and the file are removed, so the object would be offered the item again.
    editor.world.EditEntityAt(0).prefab.clear();
    editor.playMode.StartPlay();
    // Play captures the mouse, which would keep the click from reaching the menu.
    qel::Input::SetMouseCaptured(false);  // as Esc lets the pointer go
    harness.Frames(1);
    menu = openMenu();
    ASSERT_EQ(PopupItemCount(menu), 4);
    const ImVec2 disabled = PopupItem(menu, 2);
    harness.Click(disabled.x, disabled.y);
    // The item is still there during play, but clicking it writes nothing.
    EXPECT_FALSE(fs::exists(file));
    editor.playMode.StopPlay();
}

// The editor with one asset picker of its own in a window of its own.
class PickerProbe : public EditorScene
{
public:
    // Draws the whole editor, then a probe window at a fixed place holding one AssetCombo.
    void OnUI() override
    {
        EditorScene::OnUI();
        // Not while the start-up Welcome modal may still be open.
        if (!show) return;
        ImGui::SetNextWindowPos(ImVec2(200.0f, 120.0f));
        ImGui::SetNextWindowSize(ImVec2(240.0f, 80.0f));
        ImGui::Begin("Probe");
        // The combo's top-left corner in screen space, used by the test to click it.
        comboCorner = ImGui::GetCursorScreenPos();
        ImGui::SetNextItemWidth(200.0f);
        // picked stays true once any frame reports a pick, until the test resets it.
        picked = panels.details.AssetCombo("##probe", value, choices, "(none)") || picked;
        ImGui::End();
    }

    // The value held by the combo; a pick writes to it and clearing empties it.
    std::string value = "Assets/Textures/b.png";
    std::vector<std::string> choices = {"Assets/Textures/a.png", "Assets/Textures/b.png"};
    bool picked = false;
    // Stays false until the test turns the probe on.
    bool show = false;
    ImVec2 comboCorner;
};

TEST_F(EditorContent, AssetPickerPicksClearsAndImportsWithoutPicking)
{
    auto* probe = static_cast<PickerProbe*>(&Start(qel::test::kSmallWindow, false, std::make_unique<PickerProbe>()));
    probe->world = qel::World();
    probe->show = true;
    harness.Frames(1);
    const auto openCombo = [&] {
        // A click 40 px into the combo, at half its height, opens it.
        harness.Click(probe->comboCorner.x + 40.0f, probe->comboCorner.y + 0.5f * ImGui::GetFrameHeight());
        harness.Frames(1);
        ImGuiWindow* list = OpenPopup();
        EXPECT_NE(list, nullptr);
        return list;
    };

    // (none), a.png, b.png, a separator, Import...
    ImVec2 item = PopupItem(openCombo(), 1);
    harness.Click(item.x, item.y);
    harness.Frames(1);
    EXPECT_TRUE(probe->picked);
    EXPECT_EQ(probe->value, "Assets/Textures/a.png");

    probe->picked = false;
    // "(none)" clears the value and still counts as a pick.
    item = PopupItem(openCombo(), 0);
    harness.Click(item.x, item.y);
    harness.Frames(1);
    EXPECT_TRUE(probe->picked);
    EXPECT_TRUE(probe->value.empty());

    // Opened and closed again without a choice.
    probe->picked = false;
    probe->value = "Assets/Textures/b.png";
    openCombo();
    // A second click on the combo closes the list without a choice.
    harness.Click(probe->comboCorner.x + 40.0f, probe->comboCorner.y + 0.5f * ImGui::GetFrameHeight());
    harness.Frames(2);
    EXPECT_EQ(OpenPopup(), nullptr);
    EXPECT_FALSE(probe->picked);

    // "Import..." brings the model in but neither places nor picks it.
    DialogAnswers(WriteObj("Stone.obj").string());
    ImGuiWindow* list = openCombo();
    const ImGuiStyle& style = ImGui::GetStyle();
    // The separator takes 1 px plus the item spacing, so "Import..." sits that far below the
    // fourth line slot.
    const float separator = 1.0f + style.ItemSpacing.y;
    item = PopupItem(list, 3);
    harness.Click(item.x, item.y + separator);
    harness.Frames(1);
    FramesWhileImporting();
    // The imported model is listed but not placed, and the value is not changed.
    EXPECT_FALSE(probe->picked);
    EXPECT_EQ(probe->value, "Assets/Textures/b.png");
    EXPECT_TRUE(fs::is_regular_file(Project() / "Assets" / "Models" / "Stone.qelmesh"));
    EXPECT_EQ(probe->project.modelFiles, std::vector<std::string>{"Assets/Models/Stone.qelmesh"});
    EXPECT_TRUE(probe->world.entities.empty());
}

// ---- Exports ------------------------------------------------------------------------

// The export's first step held on its thread until the export is asked to
// stop, so the frames can be watched while it runs.
class HeldStep
{
public:
    // The argument is the number of bytes written. The first call marks the step as reached and
    // loops until the watched progress asks to cancel.
    void operator()(std::uint64_t)
    {
        m_Reached = true;
        for (;;) {
            // The pointer is read again on every pass, because Watch may set it from the test
            // thread after the loop has started.
            const qel::ExportProgress* progress = m_Progress;
            if (progress != nullptr && progress->CancelRequested()) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    bool Reached() const { return m_Reached; }
    void Watch(const qel::ExportProgress& progress) { m_Progress = &progress; }

private:
    // Atomic, because the export thread writes it and the test thread reads it.
    std::atomic<bool> m_Reached{false};
    // Atomic, because the test thread sets it while the export thread is reading it.
    std::atomic<const qel::ExportProgress*> m_Progress{nullptr};
};

// Starts an export whose first step holds until it is cancelled; true once
// the export's thread holds there.
bool StartHeldExport(EditorScene& editor, const std::function<void()>& start)
{
    // The observer's lambda holds the shared pointer, which keeps the step alive on the export
    // thread after this function returns.
    auto held = std::make_shared<HeldStep>();
    editor.exporter.exports.SetObserver([held](std::uint64_t written) { (*held)(written); });
    start();
    // Cleared right after the start, so later exports run without the hold.
    editor.exporter.exports.SetObserver(nullptr);
    held->Watch(editor.exporter.exports.Job().Progress());
    // True once the export's thread is inside the step, within the harness's limit for background
    // work.
    return qel::test::WaitUntil([&] { return held->Reached(); }, qel::test::AppHarness::kBackgroundWorkLimit);
}

TEST_F(EditorContent, AnExportRunsBehindItsPopupWhileTheFramesGoOnAndCancelLeavesNothing)
{
    EditorScene& editor = StartEmpty();
    // 4 MiB of asset for the export to copy.
    WriteFile(Project() / "Assets" / "big.bin", std::string(4 * 1024 * 1024, 'b'));
    const fs::path game = dir / "exports" / "Game";
    const fs::path page = dir / "exports" / "game.html";
    const std::vector<fs::path> pages = qel::WebPlayerTemplateCandidates();
    // The web case is run only if a player page template exists.
    const bool havePlayer = std::any_of(pages.begin(), pages.end(), [](const fs::path& p) { return fs::exists(p); });
    enum class Stop { Escape, CancelButton, CloseWindow };
    struct Case
    {
        const char* name;
        bool web;
        Stop stop;
    };
    for (const Case c : {Case{"TestGame", false, Stop::Escape}, Case{"game.html", true, Stop::CancelButton},
                         Case{"TestGame", false, Stop::CloseWindow}}) {
        if (c.web && !havePlayer) continue;  // the page is built only where emscripten was
        // The case's name and the number of its stop, so a failure shows which case it is.
        SCOPED_TRACE(std::string(c.name) + " " + std::to_string(static_cast<int>(c.stop)));
        qel::ClearConsole();
        editor.world = qel::World();
        const std::uint32_t selected = editor.world.AddEntity(Entity{})->id;
        editor.selectedId = selected;
        ASSERT_TRUE(StartHeldExport(editor, [&] {
            if (c.web) editor.exporter.ExportWebGame(page.string(), "TestWebGame");
            else editor.exporter.ExportGame(game.string(), "TestGame");
        }));

        // Frames go on behind the popup; a shortcut changes nothing meanwhile.
        const int before = ImGui::GetFrameCount();
        harness.Key(GLFW_KEY_DELETE, true);
        harness.Frames(2);
        harness.Key(GLFW_KEY_DELETE, false);
        harness.Frames(2);
        EXPECT_EQ(ImGui::GetFrameCount(), before + 4);
        ASSERT_NE(OpenPopup(), nullptr);
        // The title is "Exporting", and the ID after "###" stays the same.
        EXPECT_EQ(std::string(OpenPopup()->Name), "Exporting###ExportProgress");
        EXPECT_EQ(editor.world.entities.size(), 1u);
        EXPECT_EQ(editor.selectedId, selected);

        if (c.stop == Stop::Escape) {
            harness.Key(GLFW_KEY_ESCAPE, true);
            harness.Frames(1);
            harness.Key(GLFW_KEY_ESCAPE, false);
        } else if (c.stop == Stop::CancelButton) {
            ImGuiWindow* popup = OpenPopup();
            const std::optional<ImRect> cancel = ItemRect(popup, popup->GetID("Cancel"));
            ASSERT_TRUE(cancel.has_value());
            harness.Click(cancel->GetCenter().x, cancel->GetCenter().y);
        } else {
            // The export stops before the unsaved-changes guard asks.
            editor.OnCloseRequested();
            EXPECT_FALSE(editor.exporter.exports.Running());
            // The test dismisses the unsaved-changes prompt the close raised, and its pending
            // action, so the next case starts without them.
            editor.popups.showUnsavedPopup = false;
            editor.popups.pendingAction = nullptr;
        }
        FinishExport(editor);
        EXPECT_TRUE(ConsoleHas(qel::kConsoleInfo, std::string("Export of ") + c.name + " cancelled"));
        EXPECT_FALSE(editor.popups.showErrorPopup);
        // A cancelled export leaves no exports folder behind.
        EXPECT_FALSE(fs::exists(dir / "exports"));
    }
}

TEST_F(EditorContent, BothExportsPutAnEntryTheyLeaveOutInTheConsoleAndCountItInThePopup)
{
    EditorScene& editor = StartEmpty();
    const fs::path gone = Project() / "Assets" / "gone.png";
    fs::create_directories(gone.parent_path());
    // A symlink whose target does not exist, so both exports skip it.
    fs::create_symlink(dir / "missing.png", gone);
    const std::string line = "Export: skipped " + gone.string() + ": its target does not exist";
    // The end of the popup's text after an export that left one entry out.
    const std::string note = "\n\n1 file or folder was left out (see Console).";
    const auto run = [&](const char* title, const std::function<void()>& exportNow) {
        qel::ClearConsole();
        exportNow();
        FinishExport(editor);
        EXPECT_EQ(editor.popups.errorTitle, title);
        EXPECT_TRUE(editor.popups.showErrorPopup);
        // The text must be at least as long as the note, so the substr below stays in range.
        ASSERT_GE(editor.popups.errorText.size(), note.size()) << editor.popups.errorText;
        EXPECT_EQ(editor.popups.errorText.substr(editor.popups.errorText.size() - note.size()), note)
            << editor.popups.errorText;
        // One console line for the skipped entry, at warning level.
        EXPECT_EQ(std::count_if(qel::g_Console.begin(), qel::g_Console.end(),
                                [&](const qel::ConsoleEntry& e) { return e.text == line; }),
                  1);
        EXPECT_TRUE(ConsoleHas(qel::kConsoleWarning, line));
    };
    run("Game exported!", [&] { editor.exporter.ExportGame((dir / "Game").string(), "TestGame"); });
    // The page is built only where emscripten was present at build time.
    const std::vector<fs::path> pages = qel::WebPlayerTemplateCandidates();
    if (std::none_of(pages.begin(), pages.end(), [](const fs::path& p) { return fs::exists(p); }))
        GTEST_SKIP() << "no web player page was built";
    run("Web game exported!", [&] { editor.exporter.ExportWebGame((dir / "page.html").string(), "TestWebGame"); });
}

TEST_F(EditorContent, AWebPageThatWouldOpenSlowlyIsWrittenOnlyOnceTheUserAgrees)
{
    const std::vector<fs::path> pages = qel::WebPlayerTemplateCandidates();
    if (std::none_of(pages.begin(), pages.end(), [](const fs::path& p) { return fs::exists(p); }))
        GTEST_SKIP() << "no web player page was built";
    EditorScene& editor = StartEmpty();
    // A sparse asset: the page's size without the bytes on disk.
    const fs::path asset = Project() / "Assets" / "big.bin";
    fs::create_directories(asset.parent_path());
    { std::ofstream(asset, std::ios::binary).put('x'); }
    // Three quarters of kWebPageSlowBytes plus one byte; the page it produces comes out larger
    // than kWebPageSlowBytes, as the last check shows.
    fs::resize_file(asset, qel::kWebPageSlowBytes / 4 * 3 + 1);
    const fs::path page = dir / "exports" / "page.html";

    editor.exporter.ExportWebGame(page.string(), "TestWebGame");
    FinishExport(editor);
    EXPECT_EQ(editor.popups.errorTitle, "Large web page");
    EXPECT_NE(editor.popups.errorText.find("MB"), std::string::npos) << editor.popups.errorText;
    // Anyway holds the "export anyway" action while the warning is up; until the user agrees, no
    // page is written.
    ASSERT_TRUE(editor.exporter.exports.Anyway());
    EXPECT_FALSE(fs::exists(page));

    // "Export anyway".
    const std::function<void()> agreed = editor.exporter.exports.Anyway();
    agreed();
    FinishExport(editor);
    EXPECT_EQ(editor.popups.errorTitle, "Web game exported!") << editor.popups.errorText;
    // Once the page is written, the action is cleared.
    EXPECT_FALSE(editor.exporter.exports.Anyway());
    EXPECT_GT(fs::file_size(page), qel::kWebPageSlowBytes);
}

// ---- The viewport behind a running import or export ---------------------------------

// The picture in the viewport's target, top row first.
qel::test::Image ViewportPicture(const EditorScene& editor)
{
    qel::test::Image picture;
    picture.width = editor.viewport->Width();
    picture.height = editor.viewport->Height();
    // RGBA, 4 bytes a pixel.
    const std::size_t row = static_cast<std::size_t>(picture.width) * 4;
    std::vector<std::uint8_t> raw(row * static_cast<std::size_t>(picture.height));
    glBindTexture(GL_TEXTURE_2D, editor.viewport->ResolveTexture());
    // An alignment of 1 packs the rows at exactly width * 4 bytes, which matches raw's size.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, raw.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    picture.rgba.resize(raw.size());
    // GL returns rows bottom first, so they are flipped to put the top row first.
    for (int y = 0; y < picture.height; ++y)
        std::copy_n(&raw[static_cast<std::size_t>(picture.height - 1 - y) * row], row,
                    &picture.rgba[static_cast<std::size_t>(y) * row]);
    return picture;
}

TEST_F(EditorContent, BehindAJobsPopupTheViewportKeepsItsPictureUntilTheLevelOrItsSizeChanges)
{
    constexpr double kLandingSeconds = 60.0;
    const fs::path slow = WriteObj("Slow.obj");
    EditorScene& editor = StartEmpty();
    qel::SpawnPlaceItem(editor.world, 0, editor.panels.placePanel.PlacementPoint(false));
    // The meshes the next frame draws into the viewport.
    const auto drawn = [&] {
        harness.Frames(1);
        return qel::Renderer3D::GetStats().meshes;
    };
    const auto pressEscape = [&] {
        harness.Key(GLFW_KEY_ESCAPE, true);
        harness.Frames(1);
        harness.Key(GLFW_KEY_ESCAPE, false);
    };
    ASSERT_GT(drawn(), 0u);
    const qel::test::Image level = ViewportPicture(editor);

    // An export's frames leave the picture as it was.
    ASSERT_TRUE(
        StartHeldExport(editor, [&] { editor.exporter.ExportGame((dir / "exports" / "Game").string(), "TestGame"); }));
    // The export's frames draw nothing, and the picture is the same to the last pixel.
    EXPECT_EQ(drawn(), 0u);
    EXPECT_EQ(drawn(), 0u);
    EXPECT_EQ(qel::test::CountDifferentPixels(ViewportPicture(editor), level, 0), 0);
    // A new window size is drawn as soon as the panel has it, and then kept.
    glfwSetWindowSize(harness.App().window->GetHandle(), 800, 600);
    std::uint32_t resizing = 0;
    // The new size is drawn within three frames, and the target takes the panel's width.
    for (int i = 0; i < 3; ++i) resizing += drawn();
    EXPECT_GT(resizing, 0u);
    EXPECT_EQ(editor.viewport->Width(), static_cast<int>(editor.panels.viewportPanel.viewportSize.x));
    // After that, frames draw nothing again.
    EXPECT_EQ(drawn(), 0u);
    ASSERT_TRUE(editor.exporter.exports.Running());
    pressEscape();
    FinishExport(editor);
    // Once the export has ended, the frames draw again.
    EXPECT_GT(drawn(), 0u);

    // A batch: the model that lands first is drawn once while the next
    // file imports, which is drawn again only once the batch ended.
    for (const fs::path& file : {WriteObj("Small.obj"), slow}) qel::g_DroppedFiles.push_back(file.string());
    harness.Frames(1);
    ASSERT_TRUE(editor.importer.Importing());
    // Begun once Small.obj's has landed, Slow.obj's import waits in its
    // reading until the Esc below: it runs on while the frames are counted.
    qel::test::ScopedEnv env;
    // The hold is set after the batch has begun; Slow.obj's import starts after Small.obj has
    // landed and finds it set.
    env.Set("QEL_TEST_IMPORT_HOLD", qel::ImportPhaseText(qel::ImportPhase::Reading));
    const auto start = std::chrono::steady_clock::now();
    while (FindByName(editor.world, "Small") == nullptr) {
        ASSERT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), kLandingSeconds);
        // Nothing is drawn while waiting for Small.obj to land.
        EXPECT_EQ(drawn(), 0u);
    }
    // One frame draws the cube and Small, then frames draw nothing again while Slow.obj is held.
    EXPECT_GT(drawn(), 1u);
    EXPECT_EQ(drawn(), 0u);
    ASSERT_TRUE(editor.importer.Importing());
    pressEscape();
    FramesWhileImporting();
    EXPECT_TRUE(ConsoleHas(qel::kConsoleWarning, "Import of Slow.obj cancelled"));
    // Once the batch has ended, the level is drawn again.
    EXPECT_GT(drawn(), 1u);
}


// Each tab of the Content panel keeps its own filter, and a filter that
// leaves no row says so on a line above the rows.
TEST_F(EditorContent, EachTabKeepsItsOwnFilterAndOneThatFindsNothingSaysSo)
{
    EditorScene& editor = StartEmpty(qel::test::kSmallWindow);
    // Three prefabs, two of which hold "cr" in their names.
    for (const char* name : {"Crate.qelprefab", "Crow.qelprefab", "Lamp.qelprefab"})
        WriteFile(Project() / "Prefabs" / name, "{}");
    editor.project.RefreshProjectFiles(true);
    harness.Frames(2);
    const ContentRows all = FindContentRows();
    ASSERT_NE(all.rows, nullptr);
    // The rows' top while no message line is shown above them.
    const float rowsTop = all.rows->Pos.y;

    std::snprintf(editor.panels.content.contentFilter, sizeof editor.panels.content.contentFilter, "zzz");
    harness.Frames(2);
    EXPECT_EQ(FindContentRows().count, 0);
    // The "nothing found" line pushes the rows down by at least half a line.
    EXPECT_GT(FindContentRows().rows->Pos.y, rowsTop + 0.5f * ImGui::GetTextLineHeight());  // the line saying so

    ImGuiTabBar* tabs = const_cast<ImGuiTabBar*>(ContentTabs());
    ASSERT_NE(tabs, nullptr);
    const auto show = [&](const char* tab) {
        // NextSelectedTabId switches the tab on the next frame, as a click on it would.
        tabs->NextSelectedTabId = qel::test::FindTab(tabs, tab)->ID;
        harness.Frames(2);
    };
    // Counts the prefab names that OutlinerShows matches with "cr", so the count follows the
    // panel's own matching.
    const auto holdingCr = [&] {
        return static_cast<int>(
            std::count_if(editor.project.prefabFiles.begin(), editor.project.prefabFiles.end(),
                          [](const auto& p) { return qel::OutlinerShows(fs::u8path(p).stem().u8string(), "cr"); }));
    };
    show("Prefabs");
    // The Prefabs tab starts with an empty filter, and its rows sit at the top with no message
    // line.
    EXPECT_STREQ(editor.panels.content.contentFilter, "");
    EXPECT_EQ(FindContentRows().count, static_cast<int>(editor.project.prefabFiles.size()));
    EXPECT_EQ(FindContentRows().rows->Pos.y, rowsTop);
    std::snprintf(editor.panels.content.contentFilter, sizeof editor.panels.content.contentFilter, "cr");
    harness.Frames(2);
    EXPECT_GE(holdingCr(), 2);
    EXPECT_EQ(FindContentRows().count, holdingCr());

    // Each tab gets its own filter back: "zzz" on Scripts and "cr" on Prefabs.
    show("Scripts");
    EXPECT_STREQ(editor.panels.content.contentFilter, "zzz");
    EXPECT_EQ(FindContentRows().count, 0);
    show("Prefabs");
    EXPECT_STREQ(editor.panels.content.contentFilter, "cr");
    EXPECT_EQ(FindContentRows().count, holdingCr());
}

} // namespace
