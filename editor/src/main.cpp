// QelEngine's entry: the editor, or the runtime of an exported game when a
// "game.qel" lies beside the executable. The web page runs the same entry on
// its virtual file system, where the executable is "/game/<game name>"; it
// plays its game only (the editor is not built for the web).
#include "app/Application.h"
#include "core/Gamepad.h"
#include "core/Platform.h"
#include "core/Process.h"
#ifndef __EMSCRIPTEN__
#include "editor/EditorScene.h"
#endif
#include "gameplay/ConsoleLog.h"
#include "gameplay/GamepadRecording.h"
#include "player/PlayerScene.h"
#include "services/EngineServices.h"
#ifdef __EMSCRIPTEN__
#include "LuaWarmUp.h"
#endif

#include <csignal>
#include <cstring>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

namespace {

namespace fs = std::filesystem;

bool HasEditorFlag(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--editor") == 0) return true;
    return false;
}

// The game's name: the executable's whole file name without a trailing ".exe".
std::string GameName(const fs::path& exe)
{
    constexpr std::string_view kExeSuffix = ".exe";
    std::string name = exe.filename().string();
    if (name.size() > kExeSuffix.size() && name.compare(name.size() - kExeSuffix.size(), kExeSuffix.size(), kExeSuffix) == 0)
        name.resize(name.size() - kExeSuffix.size());
    return name;
}

// Any entry named "game.qel", a folder included, means game mode; an error
// other than a missing entry is thrown.
bool GameFileExists(const fs::path& gameFile)
{
    const fs::file_type type = fs::status(gameFile).type();
    return type != fs::file_type::not_found && type != fs::file_type::none;
}

// The application with its one scene; what this throws is a start-up failure.
std::unique_ptr<qel::Application> BuildProgram(int argc, char** argv)
{
    const fs::path exe = qel::Platform::GetExePath();
    const fs::path gameFile = exe.parent_path() / "game.qel";

    qel::AppConfig config;
    config.argc = argc;
    config.argv = argv;
    const bool editorMode = HasEditorFlag(argc, argv) || !GameFileExists(gameFile);
    const std::string gameName = editorMode ? std::string() : GameName(exe);
    config.title = editorMode ? "Qel Editor" : gameName;
    config.showHome = false;
    config.showMenus = !editorMode;
    config.docking = editorMode;
    config.fontSize = editorMode ? 16.0f : 18.0f;
    qel::AddEngineServices(config);

    auto app = std::make_unique<qel::Application>(config);
    // A pad taken or dropped is told in the Console, as the player sees it.
    qel::Gamepad::Enable([](const std::string& text) { qel::ConsoleLog(qel::kConsoleInfo, text); });
    qel::UseRecordedGamepadIfAsked();
    std::unique_ptr<qel::Scene> scene;
#ifdef __EMSCRIPTEN__
    if (editorMode) throw std::runtime_error("The page holds no game");
#else
    if (editorMode) scene = std::make_unique<qel::EditorScene>();
    else
#endif
        scene = std::make_unique<qel::PlayerScene>(gameFile.string(), gameName);
    scene->app = app.get();
    app->scenes.push_back(std::move(scene));
    return app;
}

} // namespace

int main(int argc, char** argv)
{
#ifdef __EMSCRIPTEN__
    qel::WarmUpLuaInterpreter();
#else
    // A start as the editor's import child runs only its work.
    qel::RunChildWorkIfAsked(argc, argv);
#endif
    // A closed pipe on stdout must not kill the program.
    std::signal(SIGPIPE, SIG_IGN);
    return qel::RunApplication([&] { return BuildProgram(argc, argv); });
}
