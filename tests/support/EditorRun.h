// The editor scene run in-process in a real application, in a sandbox of
// its own: HOME, the project (QEL_PROJECT), the stub dialogs first on PATH
// and every start-up test hook unset. The editor's tests and benchmarks
// start it this way.
#pragma once

#include "AppHarness.h"
#include "TestSupport.h"
#include "editor/EditorScene.h"

#include <filesystem>
#include <memory>
#include <string>

namespace qel::test {

// The sandbox in `dir` for as long as `env` lives: HOME in "home", the
// project in "project", the stub dialogs' call log in "stub-log".
void EnterEditorSandbox(ScopedEnv& env, const std::filesystem::path& dir);

// The editor as the program entry makes it, in a window of `size` ("WxH"),
// after its first frames, with the Welcome window closed unless asked for.
EditorScene& StartEditor(AppHarness& harness, const std::string& size, bool keepWelcome = false,
                         std::unique_ptr<EditorScene> scene = std::make_unique<EditorScene>());

} // namespace qel::test
