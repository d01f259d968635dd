// Reading and writing the player-facing settings file.
#include "core/Settings.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace {

using qel::AppSettings;

// Parses text with qel::ReadSettings into a default-constructed AppSettings, so a key the text
// lacks or rejects keeps its default value.
AppSettings Read(const std::string& text)
{
    AppSettings s;
    std::istringstream in(text);
    qel::ReadSettings(in, s);
    return s;
}

// Serialises settings to a string with qel::WriteSettings. Several tests compare two Write
// results, which checks every field at once and shows which line differs.
std::string Write(const AppSettings& s)
{
    std::ostringstream out;
    qel::WriteSettings(out, s);
    return out.str();
}

// One row of the read table: a label streamed into each failure, the file text, and the settings
// the reader must produce from it.
struct SettingsCase
{
    const char* name;
    const char* text;
    AppSettings expected;
};

// Builds the defaults and then applies the lambda's changes, so each case states only its
// differences. A capture-free lambda converts to this function pointer.
AppSettings With(void (*change)(AppSettings&))
{
    AppSettings s;
    change(s);
    return s;
}

TEST(Settings, ReadTable)
{
    // Rows that expect AppSettings{} must leave every field at its default. Every value, bools
    // included, is read as a number: fullscreen=true is rejected, and quality=1.9 truncates to 1.
    // Keys match exactly, with no case folding and no blanks around '='. A later line overrides an
    // earlier one unless its value is not finite, and then the earlier value stays.
    const SettingsCase cases[] = {
        {"empty file keeps defaults", "", AppSettings{}},
        {"valid values",
         "fullscreen=1\nvsync=0\nquality=2\nmouse_sensitivity=1.5\nui_scale=1.25\nshow_fps=1\ndev_tools=1\nshow_"
         "welcome=0\n",
         AppSettings{true, false, 2, 1.5f, 1.25f, true, true, false}},
        {"out of range clamped", "quality=7\nui_scale=0.5\nmouse_sensitivity=9\n", With([](AppSettings& s) {
             // quality=7 lands on the top of its range, 2; ui_scale=0.5 rises to its floor of
             // 0.75; mouse_sensitivity=9 falls to its ceiling of 5.
             s.quality = 2;
             s.uiScale = 0.75f;
             s.mouseSensitivity = 5.0f;
         })},
        {"low clamps", "quality=-1\nui_scale=3\nmouse_sensitivity=0\n", With([](AppSettings& s) {
             // These are the lower bounds: quality -1 becomes 0 and sensitivity 0 becomes 0.1.
             // ui_scale=3 shows its ceiling of 2.
             s.quality = 0;
             s.uiScale = 2.0f;
             s.mouseSensitivity = 0.1f;
         })},
        {"quality truncates toward zero", "quality=1.9\n", With([](AppSettings& s) { s.quality = 1; })},
        {"huge quality clamps before conversion", "quality=1e30\n", With([](AppSettings& s) { s.quality = 2; })},
        {"blanks around = match no key", "vsync = 0\n", AppSettings{}},
        {"word is not a number", "fullscreen=true\n", AppSettings{}},
        {"garbage lines skipped", "no equals here\n\n=1\nunknown=3\nVSYNC=0\n", AppSettings{}},
        {"trailing text ignored", "show_fps=1abc\nmouse_sensitivity= 2.5x\n", With([](AppSettings& s) {
             // show_fps=1abc reads the leading 1. The blank after '=' in "mouse_sensitivity= 2.5x"
             // is accepted, unlike a blank before '='.
             s.showFps = true;
             s.mouseSensitivity = 2.5f;
         })},
        {"later line wins", "quality=0\nquality=2\n", With([](AppSettings& s) { s.quality = 2; })},
        {"non-finite values keep defaults",
         "quality=nan\nui_scale=inf\nmouse_sensitivity=-inf\nfullscreen=nan\nvsync=1e999\nshow_fps=1e300\n",
         AppSettings{}},
        {"non-finite keeps an earlier valid line", "quality=2\nquality=nan\n",
         With([](AppSettings& s) { s.quality = 2; })},
        {"windows line ends", "show_fps=1\r\nquality=0\r\n", With([](AppSettings& s) {
             // A carriage return before each line end does not stop either key from being read.
             s.showFps = true;
             s.quality = 0;
         })},
        {"volumes", "music_volume=0.25\neffects_volume=0.5\n", With([](AppSettings& s) {
             s.musicVolume = 0.25f;
             s.effectsVolume = 0.5f;
         })},
        {"volumes clamped", "music_volume=3\neffects_volume=-1\n", With([](AppSettings& s) {
             // Volumes clamp to 0..1, so 3 becomes 1 and -1 becomes 0.
             s.musicVolume = 1.0f;
             s.effectsVolume = 0.0f;
         })},
        {"non-finite volume keeps its default", "music_volume=nan\neffects_volume=inf\n", AppSettings{}},
        {"camera shake off", "camera_shake=0\n", With([](AppSettings& s) { s.cameraShake = false; })},
        {"non-finite camera shake keeps its default", "camera_shake=nan\n", AppSettings{}},
    };
    // All eleven fields are checked for every row, and the row's name is attached to each failure.
    // Floats use EXPECT_FLOAT_EQ.
    for (const SettingsCase& c : cases) {
        const AppSettings s = Read(c.text);
        EXPECT_EQ(s.fullscreen, c.expected.fullscreen) << c.name;
        EXPECT_EQ(s.vsync, c.expected.vsync) << c.name;
        EXPECT_EQ(s.quality, c.expected.quality) << c.name;
        EXPECT_FLOAT_EQ(s.mouseSensitivity, c.expected.mouseSensitivity) << c.name;
        EXPECT_FLOAT_EQ(s.uiScale, c.expected.uiScale) << c.name;
        EXPECT_EQ(s.showFps, c.expected.showFps) << c.name;
        EXPECT_EQ(s.devTools, c.expected.devTools) << c.name;
        EXPECT_EQ(s.showWelcome, c.expected.showWelcome) << c.name;
        EXPECT_FLOAT_EQ(s.musicVolume, c.expected.musicVolume) << c.name;
        EXPECT_FLOAT_EQ(s.effectsVolume, c.expected.effectsVolume) << c.name;
        EXPECT_EQ(s.cameraShake, c.expected.cameraShake) << c.name;
    }
}

// The eight lines older builds wrote come first, as they were; the volumes
// follow, then the camera shake.
TEST(Settings, WritesElevenLinesInOrder)
{
    // Bools and quality are written as integers, and floats in short form such as 1, 0.85 and 1.5.
    // Each key=value line ends in \n.
    EXPECT_EQ(
        Write(AppSettings{}),
        "fullscreen=0\nvsync=1\nquality=1\nmouse_sensitivity=1\nui_scale=1\nshow_fps=0\ndev_tools=0\nshow_welcome=1\n"
        "music_volume=1\neffects_volume=1\ncamera_shake=1\n");
    // Aggregate order: fullscreen, vsync, quality, mouse sensitivity, ui scale, show fps, dev
    // tools, show welcome, music volume, effects volume, camera shake.
    EXPECT_EQ(Write(AppSettings{true, false, 2, 0.85f, 1.5f, true, true, false, 0.5f, 0.25f, false}),
              "fullscreen=1\nvsync=0\nquality=2\nmouse_sensitivity=0.85\nui_scale=1.5\nshow_fps=1\ndev_tools=1\nshow_"
              "welcome=0\n"
              "music_volume=0.5\neffects_volume=0.25\ncamera_shake=0\n");
}

// What an older build did with a file: its reader knew the eight keys alone,
// skipped any other key and read each line on its own. It reads a new
// file's eight settings as the new reader does, and skips the volumes and
// the camera shake.
TEST(Settings, AnOlderReaderIgnoresTheLinesAfterItsEight)
{
    // Mostly non-default values, including the three newer fields, so a reader that dropped or
    // swapped a line would be caught.
    const AppSettings saved{true, false, 0, 2.5f, 1.25f, true, false, false, 0.5f, 0.25f, false};
    const std::string text = Write(saved);
    const char* const kOlderKeys[] = {"fullscreen", "vsync",    "quality",   "mouse_sensitivity",
                                      "ui_scale",   "show_fps", "dev_tools", "show_welcome"};
    std::string known;
    std::vector<std::string> skipped;
    std::istringstream in(text);
    // Imitates the older reader. Each line's key is the text before the first '=', and only lines
    // with the eight older keys are kept for a second reading.
    for (std::string line; std::getline(in, line);) {
        const std::string key = line.substr(0, line.find('='));
        const bool older = std::find(std::begin(kOlderKeys), std::end(kOlderKeys), key) != std::end(kOlderKeys);
        if (older) known += line + "\n";
        else skipped.push_back(key);
    }
    // The newer keys are skipped in the order the writer emits them.
    EXPECT_EQ(skipped, (std::vector<std::string>{"music_volume", "effects_volume", "camera_shake"}));
    // The older reader's eight lines, read alone, give the saved settings with the later ones' defaults.
    AppSettings older = saved;
    // The expected result for the older reader is the saved values with the three newer fields
    // back at their defaults.
    older.musicVolume = AppSettings{}.musicVolume;
    older.effectsVolume = AppSettings{}.effectsVolume;
    older.cameraShake = AppSettings{}.cameraShake;
    EXPECT_EQ(Write(Read(known)), Write(older));
    // Reading today's file and writing it again gives back the same text, byte for byte.
    EXPECT_EQ(Write(Read(text)), text);
    // And today's reader skips a key it does not know, as older ones did.
    EXPECT_EQ(Write(Read(text + "reverb=1\n")), text);
}

TEST(Settings, FileRoundTripAndMissingFiles)
{
    qel::test::TempDir dir;
    const std::string path = (dir / "qel_settings.ini").string();

    AppSettings loaded;
    qel::LoadSettingsFile(path, loaded);  // missing: defaults stay
    EXPECT_EQ(Write(loaded), Write(AppSettings{}));

    // The fields after the eighth take their defaults in this aggregate, so the round trip also
    // covers the default volumes and camera shake.
    const AppSettings saved{false, false, 0, 2.5f, 1.75f, true, false, false};
    qel::SaveSettingsFile(path, saved);
    qel::LoadSettingsFile(path, loaded);
    EXPECT_EQ(Write(loaded), Write(saved));

    // A folder in the file's place is neither read nor replaced.
    const auto folder = dir / "folder.ini";
    std::filesystem::create_directory(folder);
    AppSettings fromFolder;
    qel::LoadSettingsFile(folder.string(), fromFolder);
    // Saving is tried as well, and afterwards the path must still be a directory. The load before
    // it must leave the defaults.
    qel::SaveSettingsFile(folder.string(), saved);
    EXPECT_EQ(Write(fromFolder), Write(AppSettings{}));
    EXPECT_TRUE(std::filesystem::is_directory(folder));

    // Neither is a named pipe: opening it would block start-up for good.
    const qel::test::Fifo pipe(dir / "pipe.ini");
    AppSettings fromPipe;
    qel::LoadSettingsFile(pipe.String(), fromPipe);
    // The load must not have opened the pipe. ASSERT stops the test here otherwise, before the
    // save tries the same path.
    ASSERT_EQ(pipe.Opens(), 0);
    qel::SaveSettingsFile(pipe.String(), saved);
    EXPECT_EQ(Write(fromPipe), Write(AppSettings{}));
    EXPECT_TRUE(std::filesystem::is_fifo(pipe.Path()));
}

TEST(Settings, AFileThatFailsToReadKeepsTheDefaultsAndSaysWhy)
{
    AppSettings loaded;
    testing::internal::CaptureStderr();
    qel::LoadSettingsFile("/proc/self/mem", loaded);  // opens, and every read fails
    // The warning goes to stderr in the [Qel][warn] form and gives the path and the system's error
    // text.
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "[Qel][warn] Could not read /proc/self/mem: Input/output error\n");
    EXPECT_EQ(Write(loaded), Write(AppSettings{}));
}

} // namespace
