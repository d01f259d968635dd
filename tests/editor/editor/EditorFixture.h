// The editor scene run in-process in a real application, in a sandbox of
// its own: HOME, the project (QEL_PROJECT), the stub dialogs first on PATH
// and every start-up test hook unset.
#pragma once

#include "AppHarness.h"
#include "TestSupport.h"
#include "core/Application.h"
#include "editor/EditorScene.h"

#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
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
