// The scene that runs an exported game: the level file "game.qel" beside the
// executable, played full-window.
#pragma once

#include "core/Scene.h"

#include <string>

namespace qel {

class PlayerScene : public Scene
{
public:
    // Only stores the strings: the game is loaded when the scene is entered.
    PlayerScene(std::string gamePath, std::string name);

    const char* GetName() const override { return name.c_str(); }
    const char* GetHowToPlayText() const override;
    void OnEnter() override;
    void OnRestart() override;
    void OnQualityChanged() override;
    void OnUpdate(float dt) override;
    void OnRender() override;
    void OnUI() override;

private:
    std::string gamePath;  // UTF-8 path of the level file
    std::string name;      // the game's name, also the window title
};

} // namespace qel
