// A particle emitter's settings and its CPU simulation: spawning at a rate,
// in bursts and on request, ageing, gravity and the cap, and the frame's
// instances sorted back to front for the blended draw (ParticleBatch).
#pragma once

#include "render/GrassField.h"

#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include <cstdint>
#include <utility>
#include <vector>

namespace qel {

// No emitter holds more particles than this, whatever its settings or its
// scripts ask: it bounds the memory and the work of one emitter.
inline constexpr int kMaxParticlesPerEmitter = 10000;

// An emitter's look and flow. The defaults alone give a visible, moving
// stream of warm sparks rising from the emitter.
struct ParticleParams
{
    float rate = 40.0f;      // particles per second while emitting
    float lifetime = 1.5f;   // seconds
    float speed = 2.0f;      // metres per second, along the emitter's up axis
    float spread = 20.0f;    // degrees: the half-angle of the cone they leave in
    float gravity = -1.0f;   // metres per second squared along world Y
    float startSize = 0.3f;  // metres, at birth
    float endSize = 0.05f;   // metres, at death
    glm::vec3 startColor{1.0f, 0.85f, 0.4f};
    float startAlpha = 1.0f;
    glm::vec3 endColor{1.0f, 0.35f, 0.1f};
    float endAlpha = 0.0f;
    int burst = 0;  // particles sent at once when the emitter starts
    bool emitting = true;
    int maxParticles = 1000;  // this emitter's cap, at most kMaxParticlesPerEmitter
};

// The settings kept to what the simulation can use: values that are not
// numbers take their default, the rest are held within their ranges.
ParticleParams ClampParticleParams(ParticleParams params);

struct Particle
{
    glm::vec3 position{0.0f};
    float age = 0.0f;
    glm::vec3 velocity{0.0f};
    float life = 1.0f;
};

// One particle as the instance buffer holds it (two vec4 attributes).
struct ParticleInstance
{
    glm::vec4 positionSize;  // centre x, y, z; side in metres
    glm::vec4 color;         // straight alpha
};
static_assert(sizeof(ParticleInstance) == 32, "the instance layout is read by particles.vert");

class ParticleSystem
{
public:
    explicit ParticleSystem(std::uint32_t seed);

    // Moves the particles dt seconds, removes the expired, then adds those
    // due: the first step's burst, the requested ones and, while emitting,
    // the rate's share of dt; never more than the params' cap live at once.
    // They leave origin in a cone about up (a unit vector).
    void Step(const ParticleParams& params, const glm::vec3& origin, const glm::vec3& up, float dt);
    // count more at the next step (kept within kMaxParticlesPerEmitter).
    void Emit(int count);
    // Every particle and request gone; the next step starts afresh.
    void Clear();

    const std::vector<Particle>& Particles() const { return m_Particles; }

    // The frame's instances, farthest from eye first.
    void Instances(const ParticleParams& params, const glm::vec3& eye, std::vector<ParticleInstance>& out) const;

private:
    void Spawn(const ParticleParams& params, const glm::vec3& origin, const glm::vec3& up);

    std::vector<Particle> m_Particles;
    Pcg32 m_Random;
    float m_Carry = 0.0f;  // the part of a particle the rate owes
    int m_Requested = 0;
    bool m_Started = false;
    // Reused each frame by Instances: distance and index.
    mutable std::vector<std::pair<float, std::uint32_t>> m_Order;
};

} // namespace qel
