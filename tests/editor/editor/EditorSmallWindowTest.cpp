// The editor in a small window: every menu, toolbar item, status text and
// value stays inside the window and clear of its neighbours, Stop shows
// over the game's HUD, a click on a tab's or a section's title selects or
// folds it instead of closing it, Outliner rows show their names, markers
// stay under the toolbar and the Content panel shows several rows. Item
// rectangles are read back from the frames the editor really drew.
#include "editor/EditorScene.h"

#include "EditorFixture.h"
#include "TestSupport.h"
#include "core/Window.h"
#include "gameplay/ConsoleLog.h"

#include <GLFW/glfw3.h>
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace {

using qel::EditorScene;
using qel::test::FindTab;
using qel::test::OutlinerList;
using qel::test::ShownTabChild;
using qel::test::TabBarOf;
using qel::test::TabLabel;

constexpr float kWidth = 640.0f;

std::string Describe(const ImRect& r)
{
    return "(" + std::to_string(r.Min.x) + ", " + std::to_string(r.Min.y) + ") - (" + std::to_string(r.Max.x) +
           ", " + std::to_string(r.Max.y) + ")";
}

bool Inside(const ImRect& inner, const ImRect& outer)
{
    return inner.Min.x >= outer.Min.x && inner.Max.x <= outer.Max.x && inner.Min.y >= outer.Min.y &&
           inner.Max.y <= outer.Max.y;
}

bool Overlap(const ImRect& a, const ImRect& b)
{
    return a.Min.x < b.Max.x && b.Min.x < a.Max.x && a.Min.y < b.Max.y && b.Min.y < a.Max.y;
}

ImGuiWindow* Window(const char* name)
{
    ImGuiWindow* window = ImGui::FindWindowByName(name);
    EXPECT_NE(window, nullptr) << name;
    return window;
}

// Glyph quads in a window's draw list: four corners with texture
// coordinates inside the font atlas, drawn as two triangles.
std::vector<ImRect> Glyphs(const ImGuiWindow* window)
{
    std::vector<ImRect> glyphs;
    const ImDrawList* list = window->DrawList;
    const ImVec2 white = ImGui::GetCurrentContext()->DrawListSharedData.TexUvWhitePixel;
    for (int i = 0; i + 5 < list->IdxBuffer.Size; i += 6) {
        const ImDrawIdx* idx = &list->IdxBuffer[i];
        const ImDrawIdx k = idx[0];
        if (idx[1] != k + 1 || idx[2] != k + 2 || idx[3] != k || idx[4] != k + 2 || idx[5] != k + 3) continue;
        const ImDrawVert* v = &list->VtxBuffer[k];
        if (v[0].uv.x == white.x && v[0].uv.y == white.y) continue;
        const bool rect = v[0].pos.y == v[1].pos.y && v[1].pos.x == v[2].pos.x && v[2].pos.y == v[3].pos.y &&
                          v[3].pos.x == v[0].pos.x && v[0].pos.x < v[2].pos.x && v[0].pos.y < v[2].pos.y;
        if (rect) glyphs.emplace_back(v[0].pos, v[2].pos);
    }
    return glyphs;
}

class SmallWindow : public qel::test::EditorFixture
{
protected:
    // The editor on an empty level, for quick frames.
    EditorScene& StartEmpty(const std::string& size = qel::test::kSmallWindow)
    {
        EditorScene& editor = Start(size);
        editor.world = qel::World();
        editor.document.ResetUndoHistory();
        harness.Frames(2);
        return editor;
    }

    // Clicks an item where it was drawn in the last frame.
    void ClickItem(ImGuiWindow* window, ImGuiID id)
    {
        const std::optional<ImRect> r = ItemRect(window, id);
        ASSERT_TRUE(r.has_value());
        harness.Click(r->GetCenter().x, r->GetCenter().y);
        harness.Frames(1);
    }

    // A user's click at window pixel (x, y): real X events, the pointer
    // arriving first, each step seen by its own frames.
    void XClick(float x, float y)
    {
        harness.XInput("mousemove --sync " + std::to_string(static_cast<int>(x)) + " " +
                       std::to_string(static_cast<int>(y)));
        harness.Frames(2);
        harness.XInput("mousedown 1");
        harness.Frames(2);
        harness.XInput("mouseup 1");
        harness.Frames(2);
    }

    // Waits until a host's tab bar has stopped scrolling.
    void SettleTabs(const char* host)
    {
        const ImGuiTabBar* bar = TabBarOf(host);
        for (int i = 0; i < 120 && bar->ScrollingAnim != bar->ScrollingTarget; ++i) harness.Frames(1);
    }

    // Brings a tab to the front, as code does, and waits until the tab bar
    // has scrolled to it.
    void Front(const char* host, const char* label)
    {
        ImGuiTabBar* bar = const_cast<ImGuiTabBar*>(TabBarOf(host));
        ASSERT_NE(FindTab(bar, label), nullptr) << label;
        bar->NextSelectedTabId = FindTab(bar, label)->ID;
        for (int i = 0; i < 120; ++i) {
            harness.Frames(1);
            if (bar->ScrollingAnim == bar->ScrollingTarget) break;
        }
        ASSERT_EQ(bar->SelectedTabId, FindTab(bar, label)->ID);
    }

    // A point on the part of a tab's title that shows, `at` of the way
    // along it (0 its first pixel, 1 its last); none when none shows.
    static std::optional<ImVec2> TitlePoint(const ImGuiTabBar* bar, const ImGuiTabItem& tab, float at)
    {
        const float start = bar->BarRect.Min.x + tab.Offset - bar->ScrollingAnim + bar->FramePadding.x;
        const float left = std::max(start, bar->ScrollingRectMinX);
        const float right = std::min(start + ImGui::CalcTextSize(TabLabel(bar, tab).c_str()).x, bar->ScrollingRectMaxX);
        if (right - left < 4.0f) return std::nullopt;
        return ImVec2(left + 1.0f + (right - left - 2.0f) * at, bar->BarRect.GetCenter().y);
    }
};

TEST_F(SmallWindow, EveryMenuLiesInTheBarClearOfThePlayButton)
{
    StartEmpty();
    ImGuiWindow* bar = Window("##MainMenuBar");
    ASSERT_NE(bar, nullptr);
    const ImGuiID menus = ImHashStr("##menubar", 0, bar->ID);
    const std::optional<ImRect> play = ItemRect(bar, ImHashStr("  >  Play  ", 0, menus));
    ASSERT_TRUE(play.has_value());
    EXPECT_TRUE(Inside(*play, bar->Rect())) << Describe(*play);
    EXPECT_GE(play->GetWidth(), ImGui::CalcTextSize("  >  Play  ").x);
    float previousEnd = 0.0f;
    for (const char* menu : {"File", "Edit", "Add", "View", "Play", "Help"}) {
        SCOPED_TRACE(menu);
        const std::optional<ImRect> r = ItemRect(bar, ImHashStr(menu, 0, menus));
        ASSERT_TRUE(r.has_value());
        EXPECT_TRUE(Inside(*r, bar->Rect())) << Describe(*r);
        EXPECT_FALSE(Overlap(*r, *play)) << Describe(*r) << " under the Play button " << Describe(*play);
        EXPECT_GE(r->Min.x, previousEnd);
        previousEnd = r->Max.x;
    }
}

TEST_F(SmallWindow, EveryToolbarItemLiesOnThePictureClearOfTheViewCube)
{
    EditorScene& editor = StartEmpty();
    ImGuiWindow* viewport = Window("Viewport");
    ASSERT_NE(viewport, nullptr);
    const ImRect picture(editor.panels.viewportPanel.viewportPos.x, editor.panels.viewportPanel.viewportPos.y,
                         editor.panels.viewportPanel.viewportPos.x + editor.panels.viewportPanel.viewportSize.x,
                         editor.panels.viewportPanel.viewportPos.y + editor.panels.viewportPanel.viewportSize.y);
    // The view cube's square in the picture's top right corner.
    const float u = ImGui::GetFontSize() / 16.0f;
    const ImRect cube(picture.Max.x - 96.0f * u - 8.0f, picture.Min.y + 40.0f * u, picture.Max.x - 8.0f,
                      picture.Min.y + 136.0f * u);
    std::vector<ImRect> seen;
    for (const char* item : {"Move", "Rotate", "Scale", "World", "Snap", "Grid", "FPS", "##speed"}) {
        SCOPED_TRACE(item);
        const std::optional<ImRect> r = ItemRect(viewport, viewport->GetID(item));
        ASSERT_TRUE(r.has_value());
        EXPECT_TRUE(Inside(*r, picture)) << Describe(*r) << " outside " << Describe(picture);
        EXPECT_FALSE(Overlap(*r, cube)) << Describe(*r);
        for (const ImRect& other : seen) EXPECT_FALSE(Overlap(*r, other)) << Describe(*r);
        seen.push_back(*r);
    }
    // The slider still shows its "Cam 10 m/s" whole.
    EXPECT_GE(seen.back().GetWidth(), ImGui::CalcTextSize("Cam 100 m/s").x);
    // A tooltip shown over a button moves nothing.
    harness.Hover(seen.front().GetCenter().x, seen.front().GetCenter().y);
    const std::optional<ImRect> slider = ItemRect(viewport, viewport->GetID("##speed"));
    ASSERT_TRUE(slider.has_value());
    EXPECT_EQ(slider->Min.x, seen.back().Min.x);
    EXPECT_EQ(slider->Min.y, seen.back().Min.y);
}

TEST_F(SmallWindow, EveryValueOfDetailsAndWorldSettingsLiesInsideItsPanel)
{
    EditorScene& editor = StartEmpty();
    editor.world.settings.bloom = true;  // all rows shown
    qel::Entity* cube = editor.world.CreateEntity("Cube");
    cube->mesh.emplace();
    editor.selectedId = cube->id;
    harness.Frames(1);  // the new selection has brought Details forward
    const float box = ImGui::GetFrameHeight();
    // Wide enough for a value such as "0.0060", or the label "Sunset".
    const float field = ImGui::CalcTextSize("0.0060").x + 2.0f * ImGui::GetStyle().FramePadding.x;
    const float shown = -1.0f;  // a part that may give way to another: inside when drawn
    struct Value
    {
        std::vector<const char*> path;  // the ID scopes the item lies in, then its own label
        float minWidth;
    };
    const auto colour = [&](const char* id) {
        return std::vector<Value>{{{id, "##ColorButton"}, box},
                                  {{id, "##X"}, shown},
                                  {{id, "##Y"}, shown},
                                  {{id, "##Z"}, shown}};
    };
    const auto vector = [&](const char* label) {
        return std::vector<Value>{{{label, "##x"}, box}, {{label, "##y"}, box}, {{label, "##z"}, box}, {{label, "R"}, box}};
    };
    struct Case
    {
        const char* tab;
        std::vector<std::vector<Value>> rows;
    };
    const Case cases[] = {
        {"World Settings",
         {colour("##sky"), colour("##hor"), colour("##gb"), {{{"##amb"}, field}}, {{{"##fog"}, field}},
          {{{"##exposure"}, field}}, {{{"##bloom"}, box}}, {{{"##bloomstr"}, field}}, {{{"##bloomthr"}, field}},
          {{{"##vignette"}, field}}, {{{"Day"}, field}, {{"Sunset"}, field}, {{"Night"}, field}},
          {{{"##gamemode"}, field}}, {{{"##gameinst"}, field}}, {{{"##autowin"}, box}}, {{{"##goal"}, field}},
          {{{"##win"}, field}}, {{{"##walk"}, field}}, {{{"##jump"}, field}}}},
        {"Details",
         {{{{"##name"}, field}}, {{{"Visible"}, box}}, vector("Position"), vector("Rotation"), vector("Scale"),
          {{{"##shape"}, field}}, {{{"##tex"}, field}}, colour("##col"), {{{"##glow"}, field}},
          {{{"##rough"}, field}}, {{{"##metal"}, field}}, {{{"##normalmap"}, field}}, {{{"##solid"}, box}},
          {{{"##castshadows"}, box}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tab);
        ASSERT_NO_FATAL_FAILURE(Front("###DetailsHost", c.tab));
        ImGuiWindow* panel = ShownTabChild("###DetailsHost");
        ASSERT_NE(panel, nullptr);
        const ImRect inner = panel->InnerRect;
        for (const std::vector<Value>& row : c.rows)
            for (const Value& value : row) {
                SCOPED_TRACE(std::string(value.path.front()) + " " + value.path.back());
                ImGuiID id = panel->ID;
                for (const char* label : value.path) id = ImHashStr(label, 0, id);
                const std::optional<ImRect> r = ItemRect(panel, id);
                if (value.minWidth == shown && !r) continue;
                ASSERT_TRUE(r.has_value());
                EXPECT_GE(r->Min.x, inner.Min.x) << Describe(*r) << " in " << Describe(inner);
                EXPECT_LE(r->Max.x, inner.Max.x) << Describe(*r) << " in " << Describe(inner);
                EXPECT_GE(r->GetWidth(), value.minWidth);
            }
    }
}

TEST_F(SmallWindow, InPlayTheToolbarsStopShowsOverTheHud)
{
    EditorScene& editor = StartEmpty();
    editor.world.settings.goalText = "Collect every coin and then find the door out";  // wider than the picture
    editor.playMode.StartPlay();
    harness.Frames(2);
    ImGuiWindow* viewport = Window("Viewport");
    ASSERT_NE(viewport, nullptr);
    const std::optional<ImRect> stop = ItemRect(viewport, viewport->GetID("Stop"));
    ASSERT_TRUE(stop.has_value());
    const qel::test::Image shot = Screenshot("play.png");
    editor.playMode.StopPlay();
    // The button's face, clear of its label, has the Stop colour.
    const std::vector<double> face = shot.Mean(static_cast<int>(stop->Min.x) + 3, static_cast<int>(stop->Min.y) + 2,
                                               static_cast<int>(stop->GetWidth()) - 6, 4);
    EXPECT_NEAR(face[0], 0.65 * 255, 12.0);
    EXPECT_NEAR(face[1], 0.22 * 255, 12.0);
    EXPECT_NEAR(face[2], 0.20 * 255, 12.0);
}

TEST_F(SmallWindow, StatusBarTextsNeverOverlap)
{
    EditorScene& editor = StartEmpty();
    struct Case
    {
        const char* what;
        bool playing;
        int errors;
    };
    const Case cases[] = {
        {"editing", false, 0},
        {"editing with script errors", false, 3},
        {"playing with script errors", true, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        qel::ClearConsole();
        for (int i = 0; i < c.errors; ++i) qel::ConsoleLog(qel::kConsoleError, "boom");
        editor.document.dirty = true;
        if (c.playing) editor.playMode.StartPlay();
        harness.Frames(2);
        const ImGuiWindow* status = Window("##status");
        ASSERT_NE(status, nullptr);
        const std::vector<ImRect> glyphs = Glyphs(status);
        ASSERT_GT(glyphs.size(), 20u);
        // Letters of one text touch at most by a pixel; text over text overlaps by more.
        constexpr float kTouch = 2.0f;
        for (std::size_t i = 0; i < glyphs.size(); ++i) {
            EXPECT_GE(glyphs[i].Min.x, 0.0f);
            EXPECT_LE(glyphs[i].Max.x, kWidth);
            for (std::size_t j = i + 1; j < glyphs.size(); ++j) {
                const float shared = std::min(glyphs[i].Max.x, glyphs[j].Max.x) -
                                     std::max(glyphs[i].Min.x, glyphs[j].Min.x);
                EXPECT_LE(shared, kTouch) << Describe(glyphs[i]) << " and " << Describe(glyphs[j]);
            }
        }
        if (c.playing) editor.playMode.StopPlay();
    }
    qel::ClearConsole();
}

TEST_F(SmallWindow, AClickOnATabsTitleSelectsItAndNeverClosesIt)
{
    EditorScene& editor = StartEmpty();
    qel::ClearConsole();
    for (int i = 0; i < 3; ++i) qel::ConsoleLog(qel::kConsoleError, "boom");  // the longer Console title
    harness.Frames(2);
    struct Case
    {
        const char* host;
        const char* tab;
        const char* other;
        bool* open;
    };
    const Case cases[] = {
        {"###DetailsHost", "Details", "World Settings", &editor.panels.details.showDetails},
        {"###DetailsHost", "World Settings", "Details", &editor.panels.worldSettings.showWorldSettings},
        {"###ContentHost", "Content", "Console", &editor.panels.content.showContent},
        {"###ContentHost", "Console", "Content", &editor.panels.console.showConsole},
    };
    const auto selected = [](const char* host) { return TabBarOf(host)->SelectedTabId; };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tab);
        ASSERT_NE(FindTab(TabBarOf(c.host), c.tab), nullptr);
        const ImGuiID id = FindTab(TabBarOf(c.host), c.tab)->ID;
        // Each point of the title that shows, first from the other tab, so
        // the pointer comes onto an unselected tab, then on the selected one.
        // A closed tab ends the case: it can be clicked no more.
        for (float at : {0.0f, 0.5f, 1.0f}) {
            SCOPED_TRACE(at);
            ASSERT_NO_FATAL_FAILURE(Front(c.host, c.other));
            const ImGuiTabBar* bar = TabBarOf(c.host);
            const std::optional<ImVec2> p = TitlePoint(bar, *FindTab(bar, c.tab), at);
            if (!p) {
                // Out of view: the scroll arrow towards it brings it.
                const bool right = FindTab(bar, c.tab)->Offset > FindTab(bar, c.other)->Offset;
                ClickItem(ImGui::FindWindowByName(c.host), ImHashStr(right ? "##>" : "##<", 0, bar->ID));
                ASSERT_TRUE(*c.open);
                EXPECT_EQ(selected(c.host), id);
                continue;
            }
            harness.Click(p->x, p->y);
            harness.Frames(1);
            ASSERT_TRUE(*c.open);
            EXPECT_EQ(selected(c.host), id);
        }
        for (float at : {0.0f, 0.5f, 1.0f})
            for (int button : {GLFW_MOUSE_BUTTON_LEFT, GLFW_MOUSE_BUTTON_MIDDLE}) {
                SCOPED_TRACE(std::to_string(at) + " button " + std::to_string(button));
                ASSERT_NO_FATAL_FAILURE(Front(c.host, c.tab));
                const ImGuiTabBar* bar = TabBarOf(c.host);
                const std::optional<ImVec2> p = TitlePoint(bar, *FindTab(bar, c.tab), at);
                ASSERT_TRUE(p.has_value());
                harness.Click(p->x, p->y, button);
                harness.Frames(1);
                ASSERT_TRUE(*c.open);
                EXPECT_EQ(selected(c.host), id);
            }
    }
    qel::ClearConsole();
}

// ---- Rows, sections, tabs and markers ------------------------------------------

TEST_F(SmallWindow, OutlinerRowsShowTheirNamesAndEveryPartSelects)
{
    EditorScene& editor = StartEmpty();
    qel::Entity* sun = editor.world.CreateEntity("Zebra Quokka");
    sun->light.emplace();
    sun->light->type = qel::kLightSun;
    editor.world.CreateEntity("Crate")->mesh.emplace();
    harness.Frames(2);
    const ImGuiWindow* list = OutlinerList();
    ASSERT_NE(list, nullptr);
    const ImGuiStyle& style = ImGui::GetStyle();
    const float fh = ImGui::GetFrameHeight();
    const float box = ImGui::GetFontSize() + 4.0f;  // the check box, padded by 2
    const float iconLeft = list->DC.CursorStartPos.x + box + style.ItemSpacing.x;
    const float iconRight = iconLeft + fh + 4.0f;
    const float nameX = iconRight + style.ItemSpacing.x;
    const std::vector<ImRect> glyphs = Glyphs(list);
    const std::uint32_t ids[2] = {editor.world.entities[0].id, editor.world.entities[1].id};
    for (int row = 0; row < 2; ++row) {
        const qel::Entity& e = editor.world.entities[static_cast<std::size_t>(row)];
        SCOPED_TRACE(e.name);
        const float top = list->DC.CursorStartPos.y + static_cast<float>(row) * (fh + style.ItemSpacing.y);
        // Its first five letters stand after the icon; nothing is written over the icon.
        const float fiveLetters = ImGui::CalcTextSize(e.name.substr(0, 5).c_str()).x;
        int letters = 0;
        for (const ImRect& g : glyphs) {
            if (g.Min.y < top || g.Max.y > top + fh) continue;
            EXPECT_TRUE(g.Max.x <= iconLeft || g.Min.x >= iconRight) << Describe(g);
            if (g.Min.x >= nameX - 1.0f && g.Max.x <= nameX + fiveLetters + 1.0f) ++letters;
        }
        EXPECT_EQ(letters, 5);
        // A click on the icon, on the name or at the row's right end selects it.
        for (const float x : {iconLeft + 0.5f * fh, nameX + 4.0f, list->InnerRect.Max.x - 24.0f}) {
            SCOPED_TRACE(x);
            editor.selectedId = 0;
            XClick(x, top + 0.5f * fh);
            EXPECT_EQ(editor.selectedId, ids[row]);
        }
    }
    // The check box over the row keeps its own click.
    editor.selectedId = 0;
    XClick(list->DC.CursorStartPos.x + 0.5f * box, list->DC.CursorStartPos.y + 0.5f * box);
    EXPECT_FALSE(editor.world.entities[0].visible);
    EXPECT_EQ(editor.selectedId, 0u);
}

TEST_F(SmallWindow, AClickOnASectionTitleOpensOrClosesItAndKeepsTheComponent)
{
    EditorScene& editor = StartEmpty();
    qel::Entity* lamp = editor.world.CreateEntity("Lamp");
    lamp->mesh.emplace();
    lamp->light.emplace();
    const std::uint32_t id = lamp->id;
    editor.selectedId = id;
    harness.Frames(2);
    ASSERT_NO_FATAL_FAILURE(Front("###DetailsHost", "Details"));
    const auto has = [&](const char* section) {
        const qel::Entity* e = editor.world.FindEntity(id);
        return std::string(section) == "Mesh" ? e->mesh.has_value() : e->light.has_value();
    };
    for (const char* section : {"Mesh", "Light"}) {
        SCOPED_TRACE(section);
        ImGuiWindow* panel = ShownTabChild("###DetailsHost");
        ASSERT_NE(panel, nullptr);
        const ImGuiID header = ImHashStr(section, 0, panel->ID);
        std::optional<ImRect> title = ItemRect(panel, header);
        ASSERT_TRUE(title.has_value());
        // Scrolled to the panel's top.
        ImGui::SetScrollY(panel, panel->Scroll.y + title->Min.y - panel->InnerRect.Min.y);
        harness.Frames(2);
        title = ItemRect(panel, header);
        ASSERT_TRUE(title.has_value());
        ASSERT_GE(title->Min.y, panel->InnerRect.Min.y);
        const std::optional<ImRect> close = ItemRect(panel, ImHashStr("#CLOSE", 0, header));
        ASSERT_TRUE(close.has_value());
        EXPECT_LE(title->Max.x, close->Min.x) << Describe(*title) << " and " << Describe(*close);
        // Every point of the header, its title's last letters included, only folds it.
        for (float at : {0.3f, 1.0f}) {
            SCOPED_TRACE(at);
            const bool wasOpen = panel->StateStorage.GetInt(header, 1) != 0;
            title = ItemRect(panel, header);  // a folded section may scroll the panel
            ASSERT_TRUE(title.has_value());
            XClick(title->Min.x + (title->GetWidth() - 2.0f) * at, title->GetCenter().y);
            EXPECT_TRUE(has(section));
            EXPECT_NE(panel->StateStorage.GetInt(header, 1) != 0, wasOpen);
        }
        // Its own button still removes the component.
        const std::optional<ImRect> button = ItemRect(panel, ImHashStr("#CLOSE", 0, header));
        ASSERT_TRUE(button.has_value());
        XClick(button->GetCenter().x, button->GetCenter().y);
        EXPECT_FALSE(has(section));
    }
}

TEST_F(SmallWindow, NoTabsCloseButtonHidesUnderTheScrollArrows)
{
    StartEmpty();
    struct Case
    {
        const char* host;
        const char* tab;
    };
    const Case cases[] = {
        {"###DetailsHost", "Details"},
        {"###DetailsHost", "World Settings"},
        {"###ContentHost", "Content"},
        {"###ContentHost", "Console"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tab);
        ASSERT_NO_FATAL_FAILURE(Front(c.host, c.tab));
        const ImGuiTabBar* bar = TabBarOf(c.host);
        const ImGuiTabItem& tab = *FindTab(bar, c.tab);
        if (tab.Flags & ImGuiTabItemFlags_NoCloseButton) continue;
        // A tab with a close button shows whole, its button clear of the arrows.
        const float start = bar->BarRect.Min.x + tab.Offset - bar->ScrollingAnim;
        EXPECT_GE(start, bar->ScrollingRectMinX);
        EXPECT_LE(start + tab.Width, bar->ScrollingRectMaxX);
    }
}

TEST_F(SmallWindow, ResetLayoutShowsTheTabItSelects)
{
    EditorScene& editor = StartEmpty();
    struct Case
    {
        const char* host;
        const char* first;
        const char* other;
        bool* open;
    };
    const Case cases[] = {
        {"###DetailsHost", "Details", "World Settings", &editor.panels.details.showDetails},
        {"###ContentHost", "Content", "Console", &editor.panels.content.showContent},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.first);
        *c.open = false;
        harness.Frames(2);
        // View > Reset layout.
        editor.panels.rebuildLayout = true;
        *c.open = true;
        harness.Frames(2);
        SettleTabs(c.host);
        const ImGuiTabBar* bar = TabBarOf(c.host);
        ASSERT_NE(FindTab(bar, c.first), nullptr);
        EXPECT_EQ(bar->SelectedTabId, FindTab(bar, c.first)->ID);
        EXPECT_TRUE(TitlePoint(bar, *FindTab(bar, c.first), 0.5f).has_value());
    }
}

TEST_F(SmallWindow, ObjectMarkersStayUnderTheToolbar)
{
    EditorScene& editor = StartEmpty();
    qel::Entity* sun = editor.world.CreateEntity("Sun");
    sun->light.emplace();
    sun->light->type = qel::kLightSun;
    harness.Frames(1);
    ImGuiWindow* viewport = Window("Viewport");
    ASSERT_NE(viewport, nullptr);
    const std::optional<ImRect> move = ItemRect(viewport, viewport->GetID("Move"));
    ASSERT_TRUE(move.has_value());
    // The sun's disc right behind the button's face, above its label.
    const ImVec2 face(move->GetCenter().x, move->Min.y + 4.0f);
    const std::optional<qel::Ray> ray = editor.panels.viewportPanel.ViewportRay(glm::vec2(face.x, face.y));
    ASSERT_TRUE(ray.has_value());
    sun->position = ray->origin + ray->direction * 8.0f;
    harness.Frames(2);
    const qel::test::Image shot = Screenshot("markers.png");
    // "Move" is the current tool: its face has the accent colour.
    const std::vector<double> mean = shot.Mean(static_cast<int>(move->Min.x) + 8, static_cast<int>(move->Min.y) + 2,
                                               static_cast<int>(move->GetWidth()) - 16, 4);
    EXPECT_NEAR(mean[0], 0.08 * 255, 12.0);
    EXPECT_NEAR(mean[1], 0.40 * 255, 12.0);
    EXPECT_NEAR(mean[2], 0.46 * 255, 12.0);
}

TEST_F(SmallWindow, TheContentPanelListsSeveralRowsAtEverySize)
{
    EditorScene& editor = StartEmpty("1600x900");
    for (int i = 0; i < 12; ++i)
        qel::test::WriteFile(Project() / "Scripts" / ("Script" + std::to_string(i) + ".lua"), "return {}\n");
    editor.project.RefreshProjectFiles(true);
    ASSERT_NO_FATAL_FAILURE(Front("###ContentHost", "Content"));
    const float badge = ImGui::GetFontSize();  // a row's badge is about a font size tall
    struct Case
    {
        int width;
        int height;
    };
    for (const Case c : {Case{1600, 900}, Case{1100, 700}, Case{640, 480}}) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        glfwSetWindowSize(harness.App().window->GetHandle(), c.width, c.height);
        harness.Frames(3);
        const qel::test::Image shot = Screenshot("content.png");
        ASSERT_EQ(shot.width, c.width);
        const ImGuiWindow* panel = ShownTabChild("###ContentHost");
        ASSERT_NE(panel, nullptr);
        // Whole "lua" badges down one column of the list: runs of the badge's colour.
        const auto isBadge = [&](int x, int y) {
            const auto p = shot.At(x, y);
            return std::abs(p[0] - 46) < 14 && std::abs(p[1] - 82) < 14 && std::abs(p[2] - 179) < 14;
        };
        int most = 0;
        for (int x = static_cast<int>(panel->InnerRect.Min.x); x < static_cast<int>(panel->InnerRect.Min.x) + 40; ++x) {
            int rows = 0;
            int run = 0;
            for (int y = static_cast<int>(panel->InnerRect.Min.y); y < static_cast<int>(panel->InnerRect.Max.y); ++y) {
                if (isBadge(x, y)) {
                    ++run;
                    continue;
                }
                if (run >= static_cast<int>(badge) - 2) ++rows;
                run = 0;
            }
            most = std::max(most, rows);
        }
        EXPECT_GE(most, 3);
    }
}

} // namespace
