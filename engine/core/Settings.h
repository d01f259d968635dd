// The player-facing settings and their text file of key=value lines.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>

namespace qel {

struct AppSettings
{
    bool fullscreen = false;
    bool vsync = true;
    std::int32_t quality = 1;  // 0 Low, 1 Medium, 2 High
    float mouseSensitivity = 1.0f;
    float uiScale = 1.0f;
    bool showFps = false;
    bool devTools = false;
    bool showWelcome = true;
    // Written after the eight above, which older builds read alone: they
    // skip keys they do not know.
    float musicVolume = 1.0f;  // 0 silent .. 1 full
    float effectsVolume = 1.0f;
    // After the volumes, skipped by the builds that wrote only those ten.
    bool cameraShake = true;  // off: scripts' camera shakes do nothing
};

inline constexpr const char* kSettingsFileName = "qel_settings.ini";

// Applies every known key=value line of the stream in order. Unknown keys,
// lines without "=", and values that are not finite numbers are skipped;
// numbers are clamped to their ranges.
void ReadSettings(std::istream& in, AppSettings& settings);

// Writes all eleven settings, one key=value line each: the first eight as
// older builds wrote them, then the volumes, then the camera shake.
void WriteSettings(std::ostream& out, const AppSettings& settings);

// The file forms: a file that cannot be opened leaves the settings (or the
// file) untouched, silently.
void LoadSettingsFile(const std::string& path, AppSettings& settings);
void SaveSettingsFile(const std::string& path, const AppSettings& settings);

} // namespace qel
