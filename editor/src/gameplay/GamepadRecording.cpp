// The recording's parser and the source that plays it back.
#include "gameplay/GamepadRecording.h"

#include "core/FileRead.h"
#include "core/Log.h"
#include "gameplay/GamepadNames.h"

#include <cstdlib>
#include <sstream>
#include <utility>

namespace qel {

namespace {

// One word of a "connected" line into `pad`; false when it names nothing.
bool ReadItem(const std::string& item, GamepadState& pad)
{
    // A word without '=' is a pressed button, such as "A"; a word with one is an axis and its
    // value, such as "LeftX=-0.5".
    const std::size_t equals = item.find('=');
    if (equals == std::string::npos) {
        const int button = GamepadButtonFromName(item);
        if (button < 0) return false;
        pad.buttons[static_cast<std::size_t>(button)] = true;
        return true;
    }
    const int axis = GamepadAxisFromName(item.substr(0, equals));
    const std::string number = item.substr(equals + 1);
    char* end = nullptr;
    const float value = std::strtof(number.c_str(), &end);
    // number.empty is checked because strtof on "" stops at once, leaving end on the terminator,
    // which would pass the end test. "LeftX=0.5x" fails because end stops on the 'x'.
    if (axis < 0 || number.empty() || *end != '\0') return false;
    pad.axes[static_cast<std::size_t>(axis)] = value;
    return true;
}

} // namespace

bool ParseGamepadRecording(const std::string& text, std::vector<RecordedPadChange>& changes, std::string& error)
{
    std::istringstream lines(text);
    std::string line;
    // number counts every line, blank and comment lines too, so the line number in an error
    // matches the file.
    for (int number = 1; std::getline(lines, line); ++number) {
        std::istringstream words(line);
        std::string first;
        if (!(words >> first) || first[0] == '#') continue;
        const auto fail = [&](const std::string& why) {
            error = Format("line {}: {}", number, why);
            return false;
        };
        char* end = nullptr;
        const long long frame = std::strtoll(first.c_str(), &end, 10);
        // The first word must be a whole non-negative integer, so "12a" and "-3" fail.
        if (*end != '\0' || frame < 0) return fail("a frame number must come first");
        // Equal frames are allowed. The comparison is with the last entry already in changes,
        // including any entries the vector held before the call.
        if (!changes.empty() && frame < changes.back().frame) return fail("frames must not go back");
        RecordedPadChange change;
        change.frame = frame;
        std::string state;
        // A line with a frame and nothing after it leaves state empty, and that fails below.
        words >> state;
        if (state == "connected") {
            change.state.connected = true;
            change.state.slot = 0;
            change.state.name = kRecordedGamepadName;
            for (std::string item; words >> item;)
                if (!ReadItem(item, change.state)) return fail("unknown button or axis \"" + item + "\"");
        } else if (state != "disconnected") {
            return fail("\"connected\" or \"disconnected\" must follow the frame");
        }
        // A "disconnected" line keeps a default GamepadState, and any words after "disconnected"
        // are not read.
        changes.push_back(std::move(change));
    }
    return true;
}

GamepadSource RecordedGamepad(std::vector<RecordedPadChange> changes)
{
    return [changes = std::move(changes), frame = std::int64_t{0}]() mutable {
        GamepadState state;
        // Every read scans all changes and keeps the last one whose frame has come. With changes
        // at 0 (connected) and 10 (disconnected), reads 0 to 9 give the pad and reads from 10 on
        // give none.
        for (const RecordedPadChange& change : changes)
            if (change.frame <= frame) state = change.state;
        ++frame;
        return state;
    };
}

void UseRecordedGamepadIfAsked()
{
    const char* path = std::getenv("QEL_TEST_GAMEPAD");
    // Without the variable, the gamepad's source is left as it is. A read or parse failure is
    // logged and likewise leaves the source unchanged.
    if (path == nullptr) return;
    const FileRead file = ReadFileBytes(path);
    std::vector<RecordedPadChange> changes;
    std::string error;
    if (!file.ok) {
        LogError("Gamepad recording {} could not be read", path);
        return;
    }
    if (!ParseGamepadRecording(file.text, changes, error)) {
        LogError("Gamepad recording {}: {}", path, error);
        return;
    }
    Gamepad::SetSource(RecordedGamepad(std::move(changes)));
}

} // namespace qel
