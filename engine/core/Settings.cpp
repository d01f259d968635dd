// Reading and writing "qel_settings.ini" (in the web page, the game's entry of the browser's storage).
#include "core/Settings.h"

#include "core/Assets.h"
#include "core/FileRead.h"
#include "core/Log.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <istream>
#include <ostream>
#include <sstream>

#ifdef __EMSCRIPTEN__
#include "core/Platform.h"

#include <emscripten.h>
#endif

namespace qel {

namespace {

constexpr float kMinQuality = 0.0f;
constexpr float kMaxQuality = 2.0f;
constexpr float kMinMouseSensitivity = 0.1f;
constexpr float kMaxMouseSensitivity = 5.0f;
constexpr float kMinUiScale = 0.75f;
constexpr float kMaxUiScale = 2.0f;
constexpr float kMaxVolume = 1.0f;

void ApplySetting(const std::string& key, float value, AppSettings& s)
{
    if (key == "fullscreen") s.fullscreen = value != 0.0f;
    else if (key == "vsync") s.vsync = value != 0.0f;
    else if (key == "quality")
        // Clamped as a float first: a huge value must never reach the int conversion.
        s.quality = static_cast<std::int32_t>(std::clamp(std::trunc(value), kMinQuality, kMaxQuality));
    else if (key == "mouse_sensitivity")
        s.mouseSensitivity = std::clamp(value, kMinMouseSensitivity, kMaxMouseSensitivity);
    else if (key == "ui_scale") s.uiScale = std::clamp(value, kMinUiScale, kMaxUiScale);
    else if (key == "show_fps") s.showFps = value != 0.0f;
    else if (key == "dev_tools") s.devTools = value != 0.0f;
    else if (key == "show_welcome") s.showWelcome = value != 0.0f;
    else if (key == "music_volume") s.musicVolume = std::clamp(value, 0.0f, kMaxVolume);
    else if (key == "effects_volume") s.effectsVolume = std::clamp(value, 0.0f, kMaxVolume);
    else if (key == "camera_shake") s.cameraShake = value != 0.0f;
}

} // namespace

void ReadSettings(std::istream& in, AppSettings& settings)
{
    for (std::string line; std::getline(in, line);) {
        const std::size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        const float value = static_cast<float>(std::atof(line.c_str() + eq + 1));
        // "nan", "inf" or a number beyond float range keeps what is there.
        if (!std::isfinite(value)) continue;
        ApplySetting(line.substr(0, eq), value, settings);
    }
}

void WriteSettings(std::ostream& out, const AppSettings& s)
{
    out << "fullscreen=" << (s.fullscreen ? 1 : 0) << '\n'
        << "vsync=" << (s.vsync ? 1 : 0) << '\n'
        << "quality=" << s.quality << '\n'
        << "mouse_sensitivity=" << s.mouseSensitivity << '\n'
        << "ui_scale=" << s.uiScale << '\n'
        << "show_fps=" << (s.showFps ? 1 : 0) << '\n'
        << "dev_tools=" << (s.devTools ? 1 : 0) << '\n'
        << "show_welcome=" << (s.showWelcome ? 1 : 0) << '\n'
        << "music_volume=" << s.musicVolume << '\n'
        << "effects_volume=" << s.effectsVolume << '\n'
        << "camera_shake=" << (s.cameraShake ? 1 : 0) << '\n';
}

#ifdef __EMSCRIPTEN__
// In the web page the settings file is an entry of the browser's storage, so
// the settings survive a reload of the page. Every page opened from disk
// shares that storage: the key is the file's name after the game's, which is
// the executable's name that the page's loader gives it.

namespace {

std::string StorageKey(const std::string& path)
{
    return std::filesystem::path(Platform::GetExePath()).filename().string() + "/" + path;
}

} // namespace

void LoadSettingsFile(const std::string& path, AppSettings& settings)
{
    // A wasm32 pointer is an int.
    char* text = reinterpret_cast<char*>(EM_ASM_INT({
        var value = null;
        try { value = window.localStorage.getItem(UTF8ToString($0)); } catch (e) {}
        return value === null ? 0 : allocateUTF8(value);
    }, StorageKey(path).c_str()));
    if (text == nullptr) return;
    std::istringstream in(text);
    std::free(text);
    ReadSettings(in, settings);
}

void SaveSettingsFile(const std::string& path, const AppSettings& settings)
{
    std::ostringstream out;
    WriteSettings(out, settings);
    EM_ASM({
        try { window.localStorage.setItem(UTF8ToString($0), UTF8ToString($1)); } catch (e) {}
    }, StorageKey(path).c_str(), out.str().c_str());
}
#else
void LoadSettingsFile(const std::string& path, AppSettings& settings)
{
    // A missing file keeps the defaults quietly; a file that fails to read says why.
    const FileRead file = ReadFileBytes(path);
    if (!file.ok) {
        if (file.opened) LogWarn("{}", file.error);
        return;
    }
    std::istringstream in(file.text);
    ReadSettings(in, settings);
}

void SaveSettingsFile(const std::string& path, const AppSettings& settings)
{
    // Anything but a regular file in its place (a folder, a named pipe that
    // would block) is left alone.
    std::error_code ec;
    if (std::filesystem::exists(path, ec) && !IsRegularFile(path)) return;
    std::ofstream out(path, std::ios::trunc);
    if (out) WriteSettings(out, settings);
}
#endif

} // namespace qel
