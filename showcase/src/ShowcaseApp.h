// QelShowcase's start-up: its application configuration and its three
// scenes, shared by the program entry and the tests.
#pragma once

#include "core/AppConfig.h"

namespace qel {
class Application;
}

namespace qel::showcase {

// The showcase's configuration: home menu on, menus on, no audio or
// post-processing, the showcase's engine variant.
AppConfig ShowcaseConfig(int argc, char** argv);

// Creates the three scenes in home-card order (Vudivar Ovodid, Vodire Ruzev,
// Divavu Dodiv) and hands them to the application.
void AddShowcaseScenes(Application& app);

} // namespace qel::showcase
