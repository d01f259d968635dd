// A level with a particle emitter ahead of the player and a measure of its
// pictures, shared by the exported game's and the page's tests: the same
// level must draw the same stream there.
#pragma once

#include "world/World.h"

#include "TestSupport.h"

namespace qel::test {

enum class ParticleEmitter { None, Default, OffWithScript };

// The pictures' size: the stream fills much of the sky above the middle.
inline constexpr int kParticleShotWidth = 480;
inline constexpr int kParticleShotHeight = 360;
// The object script OffWithScript gives the emitter.
inline constexpr const char* kParticleScriptPath = "Scripts/Fountain.lua";

// Flat ground seen from a player start at the origin facing -Z, with an
// object ahead above the eyes that has no particles (None), the block
// alone (Default) or an emitter turned off with kParticleScriptPath, whose
// bursts stay still where they are born.
World ParticleLevel(ParticleEmitter emitter);

// Pixels of the sky above the emitter whose colour differs between two
// pictures of kParticleShotWidth x kParticleShotHeight.
int StreamPixelsApart(const Image& a, const Image& b);

}  // namespace qel::test
