// The editor at the edges of its input, driven as a user would: a typed
// value no float can hold, shortcuts pressed while a field or the gizmo is
// held, Details brought forward by a new selection, the import dialog's
// filter and the Game Mode picker's order.
#include "EditorFixture.h"
#include "content/AssetImport.h"
#include "editor/EditorScene.h"
#include "editor/Gizmo.h"
#include "world/SceneFile.h"

#include <GLFW/glfw3.h>
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <filesystem>
#include <fnmatch.h>
#include <initializer_list>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

using qel::EditorScene;
using qel::test::FindTab;
using qel::test::ShownTabChild;
using qel::test::TabBarOf;

class EditorEdges : public qel::test::EditorFixture
{
protected:
    // The editor on a level of one selected crate, saved as Edge.qel.
    EditorScene& StartOnCrate()
    {
        EditorScene& editor = Start();
        editor.world = qel::World();
        qel::Entity* crate = editor.world.CreateEntity("Crate");
        crate->mesh.emplace();
        crate->position = glm::vec3(1.0f, 2.0f, 3.0f);
        editor.selectedId = crate->id;
        editor.document.scenePath = (Project() / "Levels" / "Edge.qel").string();
        editor.document.ResetUndoHistory();
        harness.Frames(2);
        return editor;
    }

    qel::Entity& Crate() { return started->world.EditEntityAt(0); }

    // Where an item of the shown tab of a host is drawn, scrolled into view:
    // its ID scopes, then its own label.
    std::optional<ImRect> TabItem(const char* host, std::initializer_list<const char*> path)
    {
        ImGuiWindow* panel = ShownTabChild(host);
        if (panel == nullptr) return std::nullopt;
        ImGuiID id = panel->ID;
        for (const char* label : path) id = ImHashStr(label, 0, id);
        // Scrolled into view first: a click goes where the item shows.
        const std::optional<ImRect> at = ItemRect(panel, id);
        if (!at || (at->Min.y >= panel->InnerRect.Min.y && at->Max.y <= panel->InnerRect.Max.y)) return at;
        ImGui::SetScrollY(panel, panel->Scroll.y + at->Min.y - panel->InnerRect.Min.y - ImGui::GetFrameHeight());
        harness.Frames(2);
        return ItemRect(panel, id);
    }

    // Brings a host's tab to the front, as a click on it does.
    void Front(const char* host, const char* label)
    {
        ImGuiTabBar* bar = const_cast<ImGuiTabBar*>(TabBarOf(host));
        ASSERT_NE(FindTab(bar, label), nullptr) << label;
        bar->NextSelectedTabId = FindTab(bar, label)->ID;
        harness.Frames(2);
        ASSERT_EQ(bar->SelectedTabId, FindTab(bar, label)->ID);
    }

    bool InFront(const char* host, const char* label)
    {
        const ImGuiTabBar* bar = TabBarOf(host);
        return FindTab(bar, label) != nullptr && bar->SelectedTabId == FindTab(bar, label)->ID;
    }

    // Ctrl with a key, held over a frame.
    void Chord(int key)
    {
        harness.Key(GLFW_KEY_LEFT_CONTROL, true);
        harness.Key(key, true);
        harness.Frames(1);
        harness.Key(key, false);
        harness.Key(GLFW_KEY_LEFT_CONTROL, false);
        harness.Frames(1);
    }

    std::string Level() { return qel::SceneToJson(started->world); }
};

// Typed into Position X (Ctrl+click, the text, Enter): a value a float
// holds is taken, any other leaves the field as it was and records no step.
// Every level made prints, reads and prints the same, saves as it prints,
// and Ctrl+Z then Ctrl+Y come back to it exactly.
TEST_F(EditorEdges, ATypedValueNoFloatHoldsLeavesTheFieldAndTheLevelRoundTrips)
{
    EditorScene& editor = StartOnCrate();
    struct Case
    {
        const char* typed;
        std::optional<float> taken;  // none: refused
    };
    const Case cases[] = {
        {"1e39", std::nullopt}, {"-1e39", std::nullopt}, {"1e400", std::nullopt}, {"inf", std::nullopt},
        {"nan", std::nullopt},  {"3.5e38", std::nullopt}, {"3e38", 3e38f},       {"-0.25", -0.25f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        const std::optional<ImRect> x = TabItem("###DetailsHost", {"Position", "##x"});
        ASSERT_TRUE(x.has_value());
        const std::string before = Level();
        const float oldX = Crate().position.x;
        const std::size_t steps = editor.document.undoStack.size();
        harness.Key(GLFW_KEY_LEFT_CONTROL, true);
        harness.Click(x->GetCenter().x, x->GetCenter().y);
        harness.Key(GLFW_KEY_LEFT_CONTROL, false);
        harness.Frames(1);
        ASSERT_TRUE(ImGui::GetIO().WantTextInput);
        harness.Type(c.typed);
        harness.Frames(1);
        harness.Key(GLFW_KEY_ENTER, true);
        harness.Key(GLFW_KEY_ENTER, false);
        harness.Frames(3);
        ASSERT_FALSE(ImGui::GetIO().WantTextInput);

        const std::string after = Level();
        EXPECT_EQ(after.find("null"), std::string::npos);
        qel::World read;
        ASSERT_TRUE(qel::SceneFromJson(read, after, nullptr));
        EXPECT_EQ(qel::SceneToJson(read), after);
        if (!c.taken) {
            EXPECT_EQ(Crate().position.x, oldX);
            EXPECT_EQ(after, before);
            EXPECT_EQ(editor.document.undoStack.size(), steps);
            continue;
        }
        EXPECT_EQ(Crate().position.x, *c.taken);
        ASSERT_EQ(editor.document.undoStack.size(), steps + 1);
        Chord(GLFW_KEY_S);
        EXPECT_EQ(qel::test::ReadFile(editor.document.scenePath), after);
        Chord(GLFW_KEY_Z);
        EXPECT_EQ(Level(), before);
        Chord(GLFW_KEY_Y);
        EXPECT_EQ(Level(), after);
        EXPECT_TRUE(editor.document.redoStack.empty());
    }
}

// Ctrl+Z and Ctrl+S pressed while Position X or the gizmo is held wait for
// the release: the drag becomes its step, Ctrl+Z undoes that step (so its
// redo is kept) and Ctrl+S saves the level as it then is.
TEST_F(EditorEdges, ShortcutsPressedDuringAHeldDragActOnTheReleasedState)
{
    struct Hold
    {
        const char* what;
        std::function<std::optional<glm::vec2>(EditorScene&)> grab;  // where the drag starts
    };
    const Hold holds[] = {
        {"Position X",
         [this](EditorScene&) -> std::optional<glm::vec2> {
             const std::optional<ImRect> x = TabItem("###DetailsHost", {"Position", "##x"});
             if (!x) return std::nullopt;
             return glm::vec2(x->GetCenter().x, x->GetCenter().y);
         }},
        {"the gizmo's X arrow",
         [](EditorScene& editor) -> std::optional<glm::vec2> {
             const qel::Entity& crate = editor.world.entities.at(0);
             editor.camera.position = crate.position + glm::vec3(0.0f, 0.0f, 10.0f);
             editor.camera.yaw = -90.0f;
             editor.camera.pitch = 0.0f;
             const qel::GizmoView view{
                 editor.camera, {editor.panels.viewportPanel.viewportPos, editor.panels.viewportPanel.viewportSize}};
             const qel::GizmoGeometry g = qel::ComputeGizmoGeometry(view, crate.ModelMatrix(),
                                                                   qel::GizmoOperation::Translate, false);
             return qel::ProjectToViewport(view.camera, view.image, g.origin + g.axes[0] * g.length * 0.7f);
         }},
    };
    for (const Hold& hold : holds) {
        SCOPED_TRACE(hold.what);
        EditorScene& editor = StartOnCrate();
        std::filesystem::remove(editor.document.scenePath);
        harness.Frames(2);
        const std::optional<glm::vec2> grab = hold.grab(editor);
        ASSERT_TRUE(grab.has_value());
        harness.Frames(1);
        const std::string before = Level();

        harness.Hover(grab->x, grab->y);
        harness.MouseButton(GLFW_MOUSE_BUTTON_LEFT, true);
        harness.Frames(1);
        for (int i = 1; i <= 6; ++i) harness.Hover(grab->x + 10.0f * static_cast<float>(i), grab->y);
        ASSERT_TRUE(editor.panels.viewportPanel.dragging || ImGui::IsAnyItemActive());
        const std::string dragged = Level();
        ASSERT_NE(dragged, before);
        Chord(GLFW_KEY_Z);
        Chord(GLFW_KEY_S);
        harness.Frames(2);
        // Inside the drag nothing happened.
        EXPECT_EQ(Level(), dragged);
        EXPECT_TRUE(editor.document.undoStack.empty());
        EXPECT_FALSE(std::filesystem::exists(editor.document.scenePath));

        harness.MouseButton(GLFW_MOUSE_BUTTON_LEFT, false);
        harness.Frames(4);
        EXPECT_FALSE(editor.panels.viewportPanel.dragging || ImGui::IsAnyItemActive());
        EXPECT_EQ(Level(), before);
        EXPECT_TRUE(editor.document.undoStack.empty());
        ASSERT_EQ(editor.document.redoStack.size(), 1u);
        ASSERT_TRUE(std::filesystem::exists(editor.document.scenePath));
        EXPECT_EQ(qel::test::ReadFile(editor.document.scenePath), before);
        Chord(GLFW_KEY_Y);
        EXPECT_EQ(Level(), dragged);
        harness.Stop();
    }
}

// An object added (from the Add menu's command) or selected while World
// Settings is in front brings Details forward; while the selection stays,
// the tab the user chose stays.
TEST_F(EditorEdges, AnAddedOrSelectedObjectBringsDetailsToTheFront)
{
    EditorScene& editor = StartOnCrate();
    const std::uint32_t crate = editor.selectedId;
    Front("###DetailsHost", "World Settings");
    harness.Frames(2);
    EXPECT_TRUE(InFront("###DetailsHost", "World Settings"));

    editor.selectedId = editor.panels.placePanel.SpawnPlaceItem(0, glm::vec3(0.0f))->id;
    harness.Frames(2);
    EXPECT_TRUE(InFront("###DetailsHost", "Details"));

    Front("###DetailsHost", "World Settings");
    harness.Frames(2);
    EXPECT_TRUE(InFront("###DetailsHost", "World Settings"));
    editor.selectedId = crate;
    harness.Frames(2);
    EXPECT_TRUE(InFront("###DetailsHost", "Details"));
}

// The import dialog (the Content panel's "Import...", as File > Import)
// offers every kind of file the importer takes in its first filter, and
// sounds in a filter of their own.
TEST_F(EditorEdges, TheImportDialogsFilterListsEveryFormatTheImporterTakes)
{
    StartOnCrate();
    ImGuiWindow* content = ShownTabChild("###ContentHost");
    ASSERT_NE(content, nullptr);
    ImGuiTabBar* tabs = GImGui->TabBars.GetByKey(content->GetID("##contenttabs"));
    ASSERT_NE(tabs, nullptr);
    ASSERT_NE(FindTab(tabs, "Assets"), nullptr);
    const ImGuiID assets = FindTab(tabs, "Assets")->ID;
    tabs->NextSelectedTabId = assets;
    harness.Frames(2);
    const std::optional<ImRect> import = ItemRect(content, ImHashStr("Import...", 0, assets));
    ASSERT_TRUE(import.has_value());
    harness.Click(import->GetCenter().x, import->GetCenter().y);
    harness.Frames(2);

    const auto calls = qel::test::StubCalls(dir / "stub-log", "zenity");
    ASSERT_EQ(calls.size(), 1u);
    std::vector<std::string> filters;
    for (const std::string& arg : calls[0])
        if (arg.rfind("--file-filter=", 0) == 0) filters.push_back(arg.substr(14));
    ASSERT_FALSE(filters.empty());
    // The dialog shows a name when one of the filter's patterns matches it,
    // in any letter case, as import reads it.
    std::vector<std::string> patterns;
    std::istringstream words(filters[0].substr(filters[0].find(" | ") + 3));
    for (std::string pattern; words >> pattern;) patterns.push_back(pattern);
    const auto shown = [&](const std::string& name) {
        return std::any_of(patterns.begin(), patterns.end(),
                           [&](const std::string& p) { return ::fnmatch(p.c_str(), name.c_str(), 0) == 0; });
    };
    for (const char* name : {"file.fbx", "file.obj", "file.gltf", "file.glb", "file.png", "file.jpg", "file.jpeg",
                             "file.tga", "file.bmp", "file.wav", "file.mp3", "file.flac", "X.TGA", "X.Png", "X.JPEG",
                             "Y.FBX", "Y.GLB", "Z.Mp3", "file.gif", "file.psd", "file.ogg", "file.qel", "file.lua",
                             "file.txt", "fbx"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(shown(name), qel::IsImportableExtension(name));
    }
    EXPECT_NE(std::find(filters.begin(), filters.end(),
                        "Sounds (*.wav;*.mp3;*.flac) | *.[wW][aA][vV] *.[mM][pP]3 *.[fF][lL][aA][cC]"),
              filters.end());
}

// The Game Mode picker lists the level's scripts (those without
// `self.entity`) first and the object scripts after them, marked.
TEST_F(EditorEdges, TheGameModePickerListsLevelScriptsFirstAndMarksTheRest)
{
    EditorScene& editor = StartOnCrate();
    qel::test::WriteFile(Project() / "Scripts" / "Aaa.lua",
                         "local A = {}\nfunction A:Update(dt) self.entity:Rotate(0, dt, 0) end\nreturn A\n");
    qel::test::WriteFile(Project() / "Scripts" / "Rules.lua",
                         "local R = {}\nfunction R:Start() self.count = Qel.CountCollectibles() end\nreturn R\n");
    editor.project.RefreshProjectFiles(true);
    Front("###DetailsHost", "World Settings");
    const std::optional<ImRect> picker = TabItem("###DetailsHost", {"##gamemode"});
    ASSERT_TRUE(picker.has_value());
    harness.Click(picker->GetCenter().x, picker->GetCenter().y);
    harness.Frames(1);
    ASSERT_FALSE(GImGui->OpenPopupStack.empty());
    ImGuiWindow* list = GImGui->OpenPopupStack.back().Window;
    ASSERT_NE(list, nullptr);

    ASSERT_FALSE(editor.panels.details.levelScriptChoices.empty());
    bool objectScripts = false;
    for (const qel::ScriptChoice& choice : editor.panels.details.levelScriptChoices) {
        EXPECT_FALSE(objectScripts && !choice.objectScript) << choice.path << " after an object script";
        objectScripts = objectScripts || choice.objectScript;
    }
    const auto row = [&](const std::string& label) { return ItemRect(list, list->GetID(label.c_str())); };
    const std::optional<ImRect> rules = row("Rules");
    const std::optional<ImRect> gameMode = row("GameMode");
    const std::optional<ImRect> aaa = row("Aaa  (object script)");
    const std::optional<ImRect> spinner = row("Spinner  (object script)");
    ASSERT_TRUE(rules && gameMode && aaa && spinner);
    EXPECT_LT(rules->Min.y, aaa->Min.y);
    EXPECT_LT(gameMode->Min.y, aaa->Min.y);
    EXPECT_LT(aaa->Min.y, spinner->Min.y);
    EXPECT_FALSE(row("Aaa").has_value());
}

} // namespace
