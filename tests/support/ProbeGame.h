// The probe game, one level for the editor's Play, the exported game and
// the web page alike: its scripts cast a ray, keep a run counter in saved
// data, count timers, log the touches of a gliding object and ride a
// platform, and print lines that do not depend on the frame rate.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace qel::test {

// Writes the probe's scripts under project and returns the level's scene text.
std::string WriteProbeGame(const std::filesystem::path& project);

// The lines the probe prints on its `run`th run with the same saved data
// (1 for the first), kProbeDone last.
std::vector<std::string> ProbeGameLines(int run);

// The probe lines in text, each from kProbePrefix to its line's end, in order.
std::vector<std::string> ProbeLinesIn(const std::string& text);

inline constexpr const char* kProbePrefix = "probe: ";
inline constexpr const char* kProbeDone = "probe: done";

} // namespace qel::test
