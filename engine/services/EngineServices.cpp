// QelEngine's application services.
#include "services/EngineServices.h"

#include "services/Audio.h"
#include "services/PostFX.h"

namespace qel {

// Post-processing registers no per-frame update; audio adds Audio::Update and
// Audio::ApplySettings, so the player's volumes reach it.
void AddEngineServices(AppConfig& config)
{
    config.services.push_back({PostFX::Init, PostFX::Shutdown, nullptr});
    config.services.push_back({Audio::Init, Audio::Shutdown, Audio::Update, Audio::ApplySettings});
}

} // namespace qel
