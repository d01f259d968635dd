// The particle emitters of a World in time: each frame's step of the live
// particles, for every emitter while a game runs and for the selected
// object's alone in the editor's preview.
#pragma once

#include <cstdint>

namespace qel {

struct World;

// Steps every visible emitter that has its runtime part (UpdateRuntime)
// dt seconds.
void StepParticles(const World& world, float dt);
// The editor's preview: steps the emitter of the entity with id selectedId
// (when it has one) and empties the others, so only the selection streams.
void PreviewParticles(const World& world, std::uint32_t selectedId, float dt);
// Whether the preview has something moving: the selection is visible and
// has a particles block (its particles are made at the next rebuild).
bool ParticlesPreviewing(const World& world, std::uint32_t selectedId);

} // namespace qel
