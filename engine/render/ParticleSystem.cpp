// The particle simulation: settings clamps, spawning, ageing and the
// back-to-front instance list.
#include "render/ParticleSystem.h"

#include <glm/geometric.hpp>
#include <glm/gtc/constants.hpp>
#include <glm/trigonometric.hpp>

#include <algorithm>
#include <cmath>
#include <limits>

namespace qel {

namespace {

// A step longer than this (a stalled frame) is taken as this long, so a
// pause never releases a flood of particles at once.
constexpr float kMaxStepSeconds = 0.25f;
// Ranges for ClampParticleParams; a spread of 180 degrees opens the cone to the whole sphere.
constexpr float kMaxRate = 10000.0f;
constexpr float kMinLifetime = 0.01f;
constexpr float kMaxLifetime = 60.0f;
constexpr float kMaxSpeed = 1000.0f;
constexpr float kMaxSpread = 180.0f;
constexpr float kMaxGravity = 1000.0f;
constexpr float kMaxSize = 100.0f;
// Colours above 1 glow through the post-processing's bloom.
constexpr float kMaxColor = 16.0f;

// A value that is not finite takes the fallback, not a bound: Clamped(NaN, 40, 0, 10000) gives 40,
// and Clamped(-5, 40, 0, 10000) gives 0.
float Clamped(float value, float fallback, float low, float high)
{
    return std::isfinite(value) ? std::clamp(value, low, high) : fallback;
}

glm::vec3 ClampedColor(const glm::vec3& value, const glm::vec3& fallback)
{
    return {Clamped(value.x, fallback.x, 0.0f, kMaxColor), Clamped(value.y, fallback.y, 0.0f, kMaxColor),
            Clamped(value.z, fallback.z, 0.0f, kMaxColor)};
}

// Two unit vectors square to up and each other.
void Basis(const glm::vec3& up, glm::vec3& side, glm::vec3& front)
{
    // The helper is world Y unless up lies near it, so its cross product with up never nears zero;
    // for up (0, 1, 0) the helper is X, side is (0, 0, 1) and front is (1, 0, 0).
    const glm::vec3 helper = std::fabs(up.y) < 0.9f ? glm::vec3(0.0f, 1.0f, 0.0f) : glm::vec3(1.0f, 0.0f, 0.0f);
    side = glm::normalize(glm::cross(helper, up));
    front = glm::cross(up, side);
}

} // namespace

// ---- Settings ----------------------------------------------------------------

ParticleParams ClampParticleParams(ParticleParams p)
{
    // The defaults come from a fresh ParticleParams, so a field that is not a number returns to
    // its declared value.
    const ParticleParams d;
    p.rate = Clamped(p.rate, d.rate, 0.0f, kMaxRate);
    p.lifetime = Clamped(p.lifetime, d.lifetime, kMinLifetime, kMaxLifetime);
    p.speed = Clamped(p.speed, d.speed, 0.0f, kMaxSpeed);
    p.spread = Clamped(p.spread, d.spread, 0.0f, kMaxSpread);
    p.gravity = Clamped(p.gravity, d.gravity, -kMaxGravity, kMaxGravity);
    p.startSize = Clamped(p.startSize, d.startSize, 0.0f, kMaxSize);
    p.endSize = Clamped(p.endSize, d.endSize, 0.0f, kMaxSize);
    p.startColor = ClampedColor(p.startColor, d.startColor);
    p.endColor = ClampedColor(p.endColor, d.endColor);
    p.startAlpha = Clamped(p.startAlpha, d.startAlpha, 0.0f, 1.0f);
    p.endAlpha = Clamped(p.endAlpha, d.endAlpha, 0.0f, 1.0f);
    p.burst = std::clamp(p.burst, 0, kMaxParticlesPerEmitter);
    p.maxParticles = std::clamp(p.maxParticles, 0, kMaxParticlesPerEmitter);
    return p;
}

// ---- Simulation --------------------------------------------------------------

ParticleSystem::ParticleSystem(std::uint32_t seed) : m_Random(seed) {}

void ParticleSystem::Emit(int count)
{
    // The inner clamp keeps a negative count from cancelling earlier requests and keeps the sum
    // within int: 9000 requested plus 5000 gives 10000.
    m_Requested = std::clamp(m_Requested + std::clamp(count, 0, kMaxParticlesPerEmitter), 0, kMaxParticlesPerEmitter);
}

void ParticleSystem::Clear()
{
    m_Particles.clear();
    m_Carry = 0.0f;
    m_Requested = 0;
    m_Started = false;
}

void ParticleSystem::Step(const ParticleParams& params, const glm::vec3& origin, const glm::vec3& up, float dt)
{
    // A step that is not finite, or is negative, counts as 0; a longer one counts as
    // kMaxStepSeconds.
    dt = std::isfinite(dt) ? std::clamp(dt, 0.0f, kMaxStepSeconds) : 0.0f;
    // Velocity takes gravity before the move: with gravity -1 and dt 0.1, the vertical speed drops
    // by 0.1, then the particle moves by the new speed times 0.1.
    const glm::vec3 fall(0.0f, params.gravity * dt, 0.0f);
    for (Particle& p : m_Particles) {
        p.age += dt;
        p.velocity += fall;
        p.position += p.velocity * dt;
    }
    m_Particles.erase(
        std::remove_if(m_Particles.begin(), m_Particles.end(), [](const Particle& p) { return p.age >= p.life; }),
        m_Particles.end());

    // Requests and the burst are used up in this step; any that find no room below the cap are
    // dropped, not kept for later.
    int due = m_Requested;
    m_Requested = 0;
    if (!m_Started) {
        m_Started = true;
        due += params.burst;
    }
    if (params.emitting) {
        // The fraction carries between steps: at rate 40 and dt 1/60, the first step owes 0.667
        // and spawns none; the second owes 1.333, spawns one and keeps 0.333.
        m_Carry += params.rate * dt;
        const float whole = std::floor(m_Carry);
        m_Carry -= whole;
        due += static_cast<int>(std::min(whole, static_cast<float>(kMaxParticlesPerEmitter)));
    }
    const int cap = std::clamp(params.maxParticles, 0, kMaxParticlesPerEmitter);
    // When the cap is below the live count, room is 0: nothing spawns and no particle is removed.
    const int room = std::max(cap - static_cast<int>(m_Particles.size()), 0);
    const int count = std::min(due, room);
    m_Particles.reserve(m_Particles.size() + static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) Spawn(params, origin, up);
}

void ParticleSystem::Spawn(const ParticleParams& params, const glm::vec3& origin, const glm::vec3& up)
{
    glm::vec3 side, front;
    Basis(up, side, front);
    // Uniform over the cap of the sphere within the cone.
    const float cosSpread = std::cos(glm::radians(params.spread));
    // Drawing the cosine evenly between cosSpread and 1 spreads directions evenly over the cap's
    // area: spread 0 gives cosine 1, straight along up, and spread 180 lets it reach -1.
    const float cosAngle = 1.0f - m_Random.NextFloat() * (1.0f - cosSpread);
    // The max stops rounding from handing sqrt a small negative number.
    const float sinAngle = std::sqrt(std::max(1.0f - cosAngle * cosAngle, 0.0f));
    const float turn = glm::two_pi<float>() * m_Random.NextFloat();
    // The direction is a unit vector when up is one, since up, side and front are then unit
    // vectors square to each other.
    const glm::vec3 direction = up * cosAngle + (side * std::cos(turn) + front * std::sin(turn)) * sinAngle;
    Particle p;
    p.position = origin;
    p.velocity = direction * params.speed;
    p.life = params.lifetime;
    m_Particles.push_back(p);
}

void ParticleSystem::Instances(const ParticleParams& params, const glm::vec3& eye,
                               std::vector<ParticleInstance>& out) const
{
    m_Order.clear();
    m_Order.reserve(m_Particles.size());
    for (std::uint32_t i = 0; i < m_Particles.size(); ++i) {
        const glm::vec3 offset = m_Particles[i].position - eye;
        const float distance = glm::dot(offset, offset);
        // A place that is not a number counts as farthest, keeping the order strict.
        m_Order.emplace_back(std::isnan(distance) ? std::numeric_limits<float>::infinity() : distance, i);
    }
    // Farthest first; equal distances keep their index order.
    std::sort(m_Order.begin(), m_Order.end(), [](const auto& a, const auto& b) {
        return a.first > b.first || (a.first == b.first && a.second < b.second);
    });
    out.clear();
    out.reserve(m_Order.size());
    const glm::vec4 startColor(params.startColor, params.startAlpha);
    const glm::vec4 endColor(params.endColor, params.endAlpha);
    for (const auto& [distance, index] : m_Order) {
        const Particle& p = m_Particles[index];
        // t runs from 0 at birth to 1 at death: life 1.5 and age 0.75 give t 0.5 and, with the
        // default sizes, a side of 0.3 + (0.05 - 0.3) * 0.5 = 0.175.
        const float t = std::clamp(p.age / p.life, 0.0f, 1.0f);
        const float size = params.startSize + (params.endSize - params.startSize) * t;
        // Colour and alpha blend together as one vec4; with the defaults, t 0.5 gives alpha 0.5.
        out.push_back({glm::vec4(p.position, size), startColor + (endColor - startColor) * t});
    }
}

} // namespace qel
