// The particle test level and its picture measure.
#include "ParticleLevels.h"

#include "WalkProbe.h"

#include <cstdlib>

namespace qel::test {

namespace {

// Channel steps below this are the same colour.
constexpr int kTolerance = 16;
// The sky around the emitter, where the stream rises: below the HUD's
// lines at the top and above the horizon at the middle row.
constexpr int kStreamTop = 95;
constexpr int kStreamBottom = kParticleShotHeight / 2 - 5;
constexpr int kStreamLeft = kParticleShotWidth / 2 - 60;
constexpr int kStreamWidth = 120;
constexpr glm::vec3 kEmitterPosition{0.0f, 2.2f, -5.0f};
// Metres across a particle of the scripted emitter's bursts.
constexpr float kStillBurstSize = 0.6f;

} // namespace

World ParticleLevel(ParticleEmitter emitter)
{
    World level = FlatWalkLevel("");
    level.CreateEntity("Start")->playerStart = true;
    Entity* source = level.CreateEntity("Source");
    source->position = kEmitterPosition;
    if (emitter == ParticleEmitter::None) return level;
    source->particles.emplace();
    if (emitter == ParticleEmitter::OffWithScript) {
        source->particles->emitting = false;
        source->script = kParticleScriptPath;
        // Bursts that stay where they are born, as large and bright all
        // their life: the picture then does not hang on how long the
        // frames took, since a burst lives longer than the recipe waits
        // between two.
        ParticleParams& p = *source->particles;
        p.speed = 0.0f;
        p.gravity = 0.0f;
        p.startSize = p.endSize = kStillBurstSize;
        p.endColor = p.startColor;
        p.endAlpha = p.startAlpha;
    }
    return level;
}

int StreamPixelsApart(const Image& a, const Image& b)
{
    int count = 0;
    for (int y = kStreamTop; y < kStreamBottom; ++y)
        for (int x = kStreamLeft; x < kStreamLeft + kStreamWidth; ++x)
            for (int c = 0; c < 3; ++c)
                if (std::abs(a.At(x, y)[c] - b.At(x, y)[c]) > kTolerance) {
                    ++count;
                    break;
                }
    return count;
}

}  // namespace qel::test
