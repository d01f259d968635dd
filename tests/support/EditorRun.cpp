// Starting the editor in-process in its sandbox.
#include "EditorRun.h"

#include "app/Application.h"

#include <cstdlib>
#include <utility>

namespace qel::test {

void EnterEditorSandbox(ScopedEnv& env, const std::filesystem::path& dir)
{
    // Each Set lasts only while env lives, after which the outer environment is back.
    env.Set("HOME", (dir / "home").string());
    env.Set("XDG_CONFIG_HOME", (dir / "home" / ".config").string());
    env.Set("QEL_PROJECT", (dir / "project").string());
    env.Set("QEL_STUB_LOG", (dir / "stub-log").string());
    // The stub folder goes first, so its programs are found before any of the same name later on
    // PATH.
    env.Set("PATH", std::string(QEL_STUB_DIR) + ":" + std::getenv("PATH"));
    // Unsetting the hooks keeps one left in the outer environment from changing how the editor
    // starts.
    for (const char* hook : {"QEL_TEST_SELECT", "QEL_TEST_PLAY", "QEL_TEST_EXPORT", "QEL_TEST_CAMERA",
                             "QEL_TEST_WEBEXPORT", "QEL_TEST_IMPORT"})
        env.Unset(hook);
}

EditorScene& StartEditor(AppHarness& harness, const std::string& size, bool keepWelcome,
                         std::unique_ptr<EditorScene> scene)
{
    AppConfig config;
    config.title = "Qel Editor";
    config.showHome = false;
    config.showMenus = false;
    config.docking = true;
    config.fontSize = 16.0f;
    harness.Start(config, {"--size", size});
    // The pointer is taken before the scene moves into the harness, which holds it from then on,
    // so the returned reference is good while the harness is.
    EditorScene* editor = scene.get();
    harness.Add(std::move(scene));
    harness.Frames(1);
    // The flag is cleared only after one frame has run; two more frames then run with the window
    // closed.
    if (!keepWelcome) editor->panels.help.welcomeOpen = false;
    harness.Frames(2);
    return *editor;
}

} // namespace qel::test
