// A game of one platform ride, for the exported game and the web page
// alike: the scripting guide's platform recipe moves a platform the player
// starts on, and a probe prints whether he kept his place on it.
#pragma once

#include <filesystem>
#include <string>

namespace qel::test {

// The guide's platform recipe: its Lua block that defines Platform.
std::string GuidePlatformRecipe();

// Writes Scripts/Platform.lua (the recipe) and Scripts/RideProbe.lua
// under project and returns the level's scene text: terrain, a platform
// (a lift when upDown) with the player start on it, and the probe. After
// kRideFrames frames the probe prints kRideKept, or how far he strayed.
std::string WritePlatformRideGame(const std::filesystem::path& project, bool upDown);

inline constexpr int kRideFrames = 90;
inline constexpr const char* kRideKept = "ride kept within 1 cm";

} // namespace qel::test
