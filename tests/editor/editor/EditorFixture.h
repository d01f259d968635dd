// A test fixture with the editor scene run in-process in a real
// application, in a sandbox of its own (EditorRun.h), with ways to find
// objects, the Outliner's list and the tab hosts' tabs, read back where an
// item was drawn and take a screenshot.
#pragma once

#include "AppHarness.h"
#include "EditorRun.h"
#include "TestSupport.h"
#include "app/Application.h"
#include "editor/EditorScene.h"

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>

namespace qel::test {

// Every frame draws the level into the viewport: a small window keeps the
// many frames of these tests quick.
inline constexpr const char* kSmallWindow = "640x480";

// The first object of that name, or null.
inline Entity* FindByName(World& world, const std::string& name)
{
    for (Entity& e : world.EditEntities())
        if (e.name == name) return &e;
    return nullptr;
}

// The tab bar of one of the editor's tab hosts, or null.
inline const ImGuiTabBar* TabBarOf(const char* host)
{
    ImGuiWindow* window = ImGui::FindWindowByName(host);
    if (window == nullptr) return nullptr;
    return ImGui::GetCurrentContext()->TabBars.GetByKey(window->GetID("##tabs"));
}

// A tab's shown label: its name without the "###" part.
inline std::string TabLabel(const ImGuiTabBar* bar, const ImGuiTabItem& tab)
{
    const std::string name = bar->GetTabName(&tab);
    return name.substr(0, name.find("###"));
}

// The tab whose label starts with `label`, or null.
inline const ImGuiTabItem* FindTab(const ImGuiTabBar* bar, const std::string& label)
{
    if (bar == nullptr) return nullptr;
    for (const ImGuiTabItem& tab : bar->Tabs)
        if (TabLabel(bar, tab).rfind(label, 0) == 0) return &tab;
    return nullptr;
}

// The child window a host's tab scrolls in: the one drawn in the last frame.
inline ImGuiWindow* ShownTabChild(const char* host)
{
    const ImGuiWindow* parent = ImGui::FindWindowByName(host);
    for (ImGuiWindow* w : ImGui::GetCurrentContext()->Windows)
        if (w->ParentWindow == parent && w->Active && std::string(w->Name).find("##tab") != std::string::npos)
            return w;
    return nullptr;
}

// The Outliner's list, where the object rows start, or null.
inline const ImGuiWindow* OutlinerList()
{
    for (const ImGuiWindow* w : GImGui->Windows)
        if (w->ParentWindow != nullptr && std::string(w->ParentWindow->Name) == "Outliner") return w;
    return nullptr;
}

class EditorFixture : public ::testing::Test
{
protected:
    void SetUp() override { EnterEditorSandbox(env, dir.Path()); }

    std::filesystem::path Project() const { return dir / "project"; }

    EditorScene& Start(const std::string& size = kSmallWindow, bool keepWelcome = false,
                       std::unique_ptr<EditorScene> scene = std::make_unique<EditorScene>())
    {
        started = &StartEditor(harness, size, keepWelcome, std::move(scene));
        return *started;
    }

    // Where an item of `window` is drawn in the next frame: Dear ImGui
    // records the rectangle of the item it navigates to, even out of view.
    std::optional<ImRect> ItemRect(ImGuiWindow* window, ImGuiID id)
    {
        ImGuiContext& g = *ImGui::GetCurrentContext();
        g.NavWindow = window;
        g.NavId = id;
        harness.Frames(1);
        if (g.NavId != id || !g.NavIdIsAlive) return std::nullopt;
        return ImGui::WindowRectRelToAbs(g.NavWindow, g.NavWindow->NavRectRel[g.NavLayer]);
    }

    // The next frame's picture of the whole window.
    Image Screenshot(const std::string& name)
    {
        const std::filesystem::path path = dir / name;
        harness.App().RequestScreenshot(path.string());
        harness.Frames(1);
        return LoadPng(path);
    }

    // Frames until the editor's running import has ended; a test fails
    // after a minute of them.
    void FramesWhileImporting()
    {
        ASSERT_TRUE(harness.FramesUntil([&] { return !started->importer.Importing(); })) << "the import did not end";
    }

    // The stub file dialog's next answer: this path, chosen.
    void DialogAnswers(const std::string& path)
    {
        env.Set("QEL_STUB_ZENITY_OUTPUT", path);
        env.Set("QEL_STUB_ZENITY_EXIT", "0");
    }

    TempDir dir;
    ScopedEnv env;
    AppHarness harness;
    EditorScene* started = nullptr;  // by Start
};

} // namespace qel::test
