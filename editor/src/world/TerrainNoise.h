// The procedural ground: lattice value noise and the terrain height
// function built on it (TerrainComponent::HeightAt). The terrain mesh, its
// colouring, grass placement and the player all use these, so they must
// agree to the bit.
#pragma once

#include <cstdint>

namespace qel {

// Octave offset step: octave o of the terrain uses -o times this (mod 2^32).
constexpr std::uint32_t kNoiseOctaveOffset = 2018993435u;

// Pseudo-random value in 0..1 at the integer lattice point (ix, iz), given
// as the two's-complement bits of the signed coordinates.
float LatticeValue(std::uint32_t ix, std::uint32_t iz, std::uint32_t offset);

// Smoothly interpolated lattice values at (px, pz).
float ValueNoise(float px, float pz, std::uint32_t offset);

} // namespace qel
