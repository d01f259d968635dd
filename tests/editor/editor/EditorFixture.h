// The editor scene run in-process in a real application, in a sandbox of
// its own: HOME, the project (QEL_PROJECT), the stub dialogs first on PATH
// and every start-up test hook unset; with ways to find the tab hosts' tabs,
// read back where an item was drawn and take a screenshot.
#pragma once

#include "AppHarness.h"
#include "TestSupport.h"
#include "core/Application.h"
#include "editor/EditorScene.h"

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace qel::test {

// Every frame draws the level into the viewport: a small window keeps the
// many frames of these tests quick.
inline constexpr const char* kSmallWindow = "640x480";

// The first object of that name, or null.
inline Entity* FindByName(World& world, const std::string& name)
{
    for (Entity& e : world.entities)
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

class EditorFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        env.Set("HOME", (dir / "home").string());
        env.Set("XDG_CONFIG_HOME", (dir / "home" / ".config").string());
        env.Set("QEL_PROJECT", Project().string());
        env.Set("QEL_STUB_LOG", (dir / "stub-log").string());
        env.Set("PATH", std::string(QEL_STUB_DIR) + ":" + std::getenv("PATH"));
        for (const char* hook : {"QEL_TEST_SELECT", "QEL_TEST_PLAY", "QEL_TEST_EXPORT", "QEL_TEST_CAMERA",
                                 "QEL_TEST_WEBEXPORT", "QEL_TEST_IMPORT"})
            env.Unset(hook);
    }

    std::filesystem::path Project() const { return dir / "project"; }

    // The editor as the program entry makes it, after its first frames, with
    // the Welcome window closed unless asked for.
    EditorScene& Start(const std::string& size = kSmallWindow, bool keepWelcome = false,
                       std::unique_ptr<EditorScene> scene = std::make_unique<EditorScene>())
    {
        AppConfig config;
        config.title = "Qel Editor";
        config.showHome = false;
        config.showMenus = false;
        config.docking = true;
        config.fontSize = 16.0f;
        harness.Start(config, {"--size", size});
        EditorScene* editor = scene.get();
        harness.Add(std::move(scene));
        harness.Frames(1);
        if (!keepWelcome) editor->welcomeOpen = false;
        harness.Frames(2);
        return *editor;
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

    // The stub file dialog's next answer: this path, chosen.
    void DialogAnswers(const std::string& path)
    {
        env.Set("QEL_STUB_ZENITY_OUTPUT", path);
        env.Set("QEL_STUB_ZENITY_EXIT", "0");
    }

    TempDir dir;
    ScopedEnv env;
    AppHarness harness;
};

} // namespace qel::test
