// The scene that runs an exported game: the level file "game.qel" beside the
// executable, played full-window with its own world, play runtime and
// script host; scripts switch levels by path inside the game folder.
#pragma once

#include "app/Scene.h"
#include "gameplay/PlayRuntime.h"
#include "scripting/ScriptRuntime.h"
#include "world/World.h"

#include <string>

namespace qel {

class PlayerScene : public Scene
{
public:
    // Only stores the strings: the game is loaded when the scene is entered.
    PlayerScene(std::string gamePath, std::string name);
    // Stops the scripts while the world exists, then frees the GPU objects
    // while the GL context still exists.
    ~PlayerScene() override;

    const char* GetName() const override { return name.c_str(); }
    const char* GetHowToPlayText() const override;
    void OnEnter() override;
    void OnRestart() override;
    void OnQualityChanged() override;
    void OnUpdate(float dt) override;
    void OnRender() override;
    void OnUI() override;

private:
    // The game folder: the project root of every path the game stores.
    std::string GameFolder() const;
    int Quality() const;
    void SwitchLevel(const std::string& path);

    std::string gamePath;  // UTF-8 path of the level file
    std::string name;      // the game's name, also the window title
    World world;
    PlayRuntime play;
    ScriptRuntime scripts;
    bool primitivesReady = false;
};

} // namespace qel
