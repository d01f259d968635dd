// The start-up configuration the program entry fills, and the overlay
// states shared by the application and its command line.
#pragma once

#include "core/Settings.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qel {

// A service a program starts beside the core renderers (QelEngine:
// post-processing and audio, see EngineServices.h; the showcase has none).
struct AppService
{
    void (*init)() = nullptr;
    void (*shutdown)() = nullptr;
    void (*update)() = nullptr;  // once a frame after the input snapshot; may be null
    // At start and whenever the player changes a setting; may be null.
    void (*applySettings)(const AppSettings& settings) = nullptr;
};

// Which engine core a program runs: QelEngine's, or the showcase's older
// one (3D renderer without sun shadows or PBR, the plain frame-rate
// counter and the green theme).
enum class AppVariant : std::int32_t
{
    Engine = 0,
    Showcase = 1,
};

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
    AppVariant variant = AppVariant::Engine;
    // Started after the 3D renderer in list order, shut down in reverse.
    std::vector<AppService> services;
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
