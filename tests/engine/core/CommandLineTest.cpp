// The start-up options of the command line.
#include "core/CommandLine.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using qel::CommandLineOptions;
using qel::Overlay;

CommandLineOptions Parse(std::vector<std::string> args, bool menusOn = true)
{
    // Prepends a program name as argv[0] and appends a null pointer, as a real argv has; argc
    // counts the strings only.
    args.insert(args.begin(), "QelEngine");
    std::vector<char*> argv;
    // Points into the strings of args, which is a by-value copy alive for the whole call.
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    return qel::ParseCommandLine(static_cast<int>(args.size()), argv.data(), menusOn);
}

// One row of expectations. An empty optional means the option must stay unset, and name labels any
// failure.
struct CommandLineCase
{
    const char* name;
    std::vector<std::string> args;
    bool menusOn;
    std::optional<int> scene;
    std::optional<long long> frames;
    std::optional<std::string> screenshot;
    std::optional<int> width;
    std::optional<int> height;
    std::optional<Overlay> overlay;
    bool paused;
};

TEST(CommandLine, OptionTable)
{
    // As the rows expect: a later option overrides an earlier one, and an option with no value
    // left is ignored. A value is taken even when it looks like an option. Non-numbers read as 0.
    // In --size, each side below 1 is dropped on its own. "help" selects HowToPlay, and "pause"
    // sets startPaused only when menus are on.
    const CommandLineCase cases[] = {
        {"nothing", {}, true, {}, {}, {}, {}, {}, {}, false},
        {"all options", {"--scene", "1", "--frames", "5", "--screenshot", "shot.png", "--size", "1280x720", "--ui", "help"},
         true, 1, 5, "shot.png", 1280, 720, Overlay::HowToPlay, false},
        {"editor flag is skipped", {"--editor", "--frames", "3"}, true, {}, 3, {}, {}, {}, {}, false},
        {"later occurrence wins", {"--frames", "3", "--frames", "9"}, true, {}, 9, {}, {}, {}, {}, false},
        {"last option without value", {"--frames", "2", "--ui"}, true, {}, 2, {}, {}, {}, {}, false},
        {"frames is 64-bit", {"--frames", "5000000000"}, true, {}, 5000000000LL, {}, {}, {}, {}, false},
        {"frames zero and negative kept as given", {"--frames", "-5"}, true, {}, -5, {}, {}, {}, {}, false},
        {"scene word reads as zero", {"--scene", "two"}, true, 0, {}, {}, {}, {}, {}, false},
        {"size with one number sets width", {"--size", "800"}, true, {}, {}, {}, 800, {}, {}, false},
        {"size below one ignored", {"--size", "0x720"}, true, {}, {}, {}, {}, 720, {}, false},
        {"negative size ignored", {"--size", "-4x-3"}, true, {}, {}, {}, {}, {}, {}, false},
        {"size garbage", {"--size", "big"}, true, {}, {}, {}, {}, {}, {}, false},
        {"ui settings", {"--ui", "settings"}, true, {}, {}, {}, {}, {}, Overlay::Settings, false},
        {"ui pause", {"--ui", "pause"}, true, {}, {}, {}, {}, {}, {}, true},
        {"ui pause without menus ignored", {"--ui", "pause"}, false, {}, {}, {}, {}, {}, {}, false},
        {"ui unknown ignored", {"--ui", "quit"}, true, {}, {}, {}, {}, {}, {}, false},
        {"value is consumed", {"--screenshot", "--frames", "4"}, true, {}, {}, "--frames", {}, {}, {}, false},
    };
    for (const CommandLineCase& c : cases) {
        // Every field is checked on every row, so a case also proves that the options it leaves
        // out stay empty.
        const CommandLineOptions o = Parse(c.args, c.menusOn);
        EXPECT_EQ(o.scene, c.scene) << c.name;
        EXPECT_EQ(o.frames, c.frames) << c.name;
        EXPECT_EQ(o.screenshot, c.screenshot) << c.name;
        EXPECT_EQ(o.width, c.width) << c.name;
        EXPECT_EQ(o.height, c.height) << c.name;
        EXPECT_EQ(o.overlay, c.overlay) << c.name;
        EXPECT_EQ(o.startPaused, c.paused) << c.name;
    }
}

} // namespace
