// Parsing of the start-up options.
#include "core/CommandLine.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace qel {

CommandLineOptions ParseCommandLine(int argc, char** argv, bool menusOn)
{
    CommandLineOptions o;
    // Each option takes the next word as its value, so the loop stops one short of the end and an
    // option given last without a value is ignored.
    for (int i = 1; i + 1 < argc; ++i) {
        const char* option = argv[i];
        const char* value = argv[i + 1];
        if (std::strcmp(option, "--scene") == 0) {
            // A value that is not a number gives 0.
            o.scene = std::atoi(value);
        } else if (std::strcmp(option, "--frames") == 0) {
            o.frames = std::strtoll(value, nullptr, 10);
        } else if (std::strcmp(option, "--screenshot") == 0) {
            o.screenshot = value;
        } else if (std::strcmp(option, "--size") == 0) {
            int w = 0;
            int h = 0;
            // "1280x720" matches two fields and sets both sides; "1280" matches one and sets only
            // the width; "x720" matches none.
            const int matched = std::sscanf(value, "%dx%d", &w, &h);
            // A size below one pixel would only make the window fail to open.
            if (matched >= 1 && w >= 1) o.width = w;
            if (matched >= 2 && h >= 1) o.height = h;
        } else if (std::strcmp(option, "--ui") == 0) {
            if (std::strcmp(value, "settings") == 0) o.overlay = Overlay::Settings;
            else if (std::strcmp(value, "help") == 0) o.overlay = Overlay::HowToPlay;
            else if (std::strcmp(value, "pause") == 0 && menusOn) o.startPaused = true;
        } else {
            // An unknown word moves on by one, so the word after it is still read as a possible
            // option.
            continue;
        }
        ++i;  // the value was consumed
    }
    return o;
}

} // namespace qel
