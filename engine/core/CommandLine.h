// The command line shared by the programs: "--scene", "--frames",
// "--screenshot", "--size" and "--ui". Unknown arguments ("--editor" among
// them) are skipped; a later occurrence of an option overrides an earlier one.
#pragma once

#include "core/AppConfig.h"

#include <cstdint>
#include <optional>
#include <string>

namespace qel {

struct CommandLineOptions
{
    std::optional<std::int32_t> scene;        // "--scene" index (atoi)
    std::optional<std::int64_t> frames;       // "--frames" count
    std::optional<std::string> screenshot;    // "--screenshot" path
    std::optional<std::int32_t> width;        // "--size" W, only when at least 1
    std::optional<std::int32_t> height;       // "--size" H, only when at least 1
    std::optional<Overlay> overlay;           // "--ui settings" / "--ui help"
    bool startPaused = false;                 // "--ui pause", only with the menus on
};

// argv[0] is the program and is skipped. Without the menus nothing could
// unpause, so "--ui pause" is then ignored.
CommandLineOptions ParseCommandLine(int argc, char** argv, bool menusOn);

} // namespace qel
