// The start-up configuration the program entry fills, and the overlay
// states shared by the application and its command line.
#pragma once

#include <cstdint>
#include <string>

namespace qel {

struct AppConfig
{
    std::string name = "Qel Engine";
    std::int32_t width = 1600;
    std::int32_t height = 900;
    // Not consulted: the swap interval follows the persisted setting.
    bool vsync = true;
    std::int32_t samples = 4;
    std::string title = "Qel Engine";
    std::string subtitle = "Lightweight 2D + 3D mini-game engine";
    bool showHome = true;
    bool showMenus = true;
    bool docking = false;
    float fontSize = 18.0f;
    std::int32_t argc = 0;
    char** argv = nullptr;
};

// The one modal overlay that may be open.
enum class Overlay : std::int32_t
{
    None = 0,
    Settings = 1,
    HowToPlay = 2,
    QuitConfirm = 3,
};

} // namespace qel
