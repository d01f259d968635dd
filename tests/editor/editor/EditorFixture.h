// A test fixture with the editor scene run in-process in a real
// application, in a sandbox of its own (EditorRun.h), and helpers to find
// objects and the Outliner's list.
#pragma once

#include "AppHarness.h"
#include "EditorRun.h"
#include "TestSupport.h"
#include "core/Application.h"
#include "editor/EditorScene.h"

#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <filesystem>
#include <memory>
#include <string>
#include <utility>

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
    void SetUp() override { EnterEditorSandbox(env, dir.Path()); }

    std::filesystem::path Project() const { return dir / "project"; }

    EditorScene& Start(const std::string& size = kSmallWindow, bool keepWelcome = false,
                       std::unique_ptr<EditorScene> scene = std::make_unique<EditorScene>())
    {
        return StartEditor(harness, size, keepWelcome, std::move(scene));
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
