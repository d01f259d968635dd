// The services QelEngine adds to the engine core: post-processing and
// audio, handed to the application through its configuration.
#pragma once

#include "core/AppConfig.h"

namespace qel {

// Appends post-processing and audio to config.services, in that order.
void AddEngineServices(AppConfig& config);

} // namespace qel
