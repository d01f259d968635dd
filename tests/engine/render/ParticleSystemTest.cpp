// The particle simulation: settings clamps, spawning by rate, burst and
// request, ageing, gravity, the cap and the back-to-front instances.
#include "render/ParticleSystem.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

namespace {

using qel::ParticleInstance;
using qel::ParticleParams;
using qel::ParticleSystem;

// Non-finite inputs for the clamp table and for Step's time step; kInf is also negated to give
// negative infinity.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();
const glm::vec3 kUp(0.0f, 1.0f, 0.0f);

// One table row: set changes a default-constructed ParticleParams, and check receives the clamped
// result; name is shown through SCOPED_TRACE when a check fails.
struct ClampCase
{
    const char* name;
    std::function<void(ParticleParams&)> set;
    std::function<void(const ParticleParams&)> check;
};

TEST(ClampParticleParams, HostileValuesTable)
{
    // The defaults that non-finite fields are compared against after clamping.
    const ParticleParams d;
    const ClampCase cases[] = {
        {"defaults kept", [](ParticleParams&) {},
         [&](const ParticleParams& p) {
             EXPECT_EQ(p.rate, d.rate);
             EXPECT_EQ(p.maxParticles, d.maxParticles);
             EXPECT_EQ(p.startColor, d.startColor);
         }},
        {"not numbers take the default",
         [](ParticleParams& p) {
             p.rate = kNaN;
             p.lifetime = kInf;
             p.speed = -kInf;
             // Colours are clamped per component: only the NaN and infinite components return to
             // the default, so y keeps 0.5.
             p.startColor = {kNaN, 0.5f, kInf};
             p.endAlpha = kNaN;
         },
         [&](const ParticleParams& p) {
             EXPECT_EQ(p.rate, d.rate);
             EXPECT_EQ(p.lifetime, d.lifetime);
             EXPECT_EQ(p.speed, d.speed);
             EXPECT_EQ(p.startColor, glm::vec3(d.startColor.x, 0.5f, d.startColor.z));
             EXPECT_EQ(p.endAlpha, d.endAlpha);
         }},
        {"huge values held",
         [](ParticleParams& p) {
             // Upper bounds: rate 10000, lifetime 60, spread 180 degrees, size 100, alpha 1, and
             // both counts at kMaxParticlesPerEmitter.
             p.rate = 1e30f;
             p.lifetime = 1e9f;
             p.spread = 720.0f;
             p.startSize = 1e20f;
             p.burst = std::numeric_limits<int>::max();
             p.maxParticles = std::numeric_limits<int>::max();
             p.startAlpha = 7.0f;
         },
         [](const ParticleParams& p) {
             EXPECT_EQ(p.rate, 10000.0f);
             EXPECT_EQ(p.lifetime, 60.0f);
             EXPECT_EQ(p.spread, 180.0f);
             EXPECT_EQ(p.startSize, 100.0f);
             EXPECT_EQ(p.burst, qel::kMaxParticlesPerEmitter);
             EXPECT_EQ(p.maxParticles, qel::kMaxParticlesPerEmitter);
             EXPECT_EQ(p.startAlpha, 1.0f);
         }},
        {"negative values held",
         [](ParticleParams& p) {
             p.rate = -5.0f;
             p.lifetime = -1.0f;
             p.burst = -3;
             p.maxParticles = -1;
             // Colour is held only below, at 0; the 2.0 component stays, while alpha has an upper
             // bound of 1.
             p.endColor = {-1.0f, 0.0f, 2.0f};
         },
         [](const ParticleParams& p) {
             EXPECT_EQ(p.rate, 0.0f);
             // Lifetime has a floor of 0.01 rather than 0.
             EXPECT_EQ(p.lifetime, 0.01f);
             EXPECT_EQ(p.burst, 0);
             EXPECT_EQ(p.maxParticles, 0);
             EXPECT_EQ(p.endColor, glm::vec3(0.0f, 0.0f, 2.0f));
         }},
    };
    for (const ClampCase& c : cases) {
        SCOPED_TRACE(c.name);
        ParticleParams p;
        c.set(p);
        // The check sees ClampParticleParams' return value, not p.
        c.check(qel::ClampParticleParams(p));
    }
}

TEST(ParticleSystem, RateSpawnsItsShareAndTheBurstComesFirst)
{
    ParticleParams p;
    p.rate = 10.0f;
    p.burst = 5;
    p.lifetime = 100.0f;
    ParticleSystem system(1);
    // A zero-length step spawns the whole burst at once, and the rate adds nothing for zero time.
    system.Step(p, glm::vec3(0.0f), kUp, 0.0f);
    EXPECT_EQ(system.Particles().size(), 5u);
    // A tenth of a second owes one particle; the fractions carry over.
    for (int i = 0; i < 10; ++i) system.Step(p, glm::vec3(0.0f), kUp, 0.05f);
    // Ten steps of 0.05 s at rate 10 owe half a particle each, so 5 spawn and join the 5 from the
    // burst; the lifetime of 100 means none expire.
    EXPECT_EQ(system.Particles().size(), 10u);
    p.emitting = false;
    // With emitting off, 0.2 s at rate 10 would owe 2, yet none spawn and the burst does not
    // repeat.
    system.Step(p, glm::vec3(0.0f), kUp, 0.2f);
    EXPECT_EQ(system.Particles().size(), 10u);
}

TEST(ParticleSystem, ParticlesAgeMoveUnderGravityAndExpire)
{
    ParticleParams p;
    p.rate = 0.0f;
    p.burst = 1;
    p.speed = 2.0f;
    p.spread = 0.0f;
    p.gravity = -4.0f;
    p.lifetime = 1.0f;
    ParticleSystem system(7);
    const glm::vec3 origin(1.0f, 2.0f, 3.0f);
    // The burst particle starts at the emitter position.
    system.Step(p, origin, kUp, 0.0f);
    ASSERT_EQ(system.Particles().size(), 1u);
    EXPECT_EQ(system.Particles()[0].position, origin);
    system.Step(p, origin, kUp, 0.25f);
    const qel::Particle& moved = system.Particles()[0];
    EXPECT_FLOAT_EQ(moved.age, 0.25f);
    // Velocity first: 2 + (-4 × 0.25) = 1.
    EXPECT_FLOAT_EQ(moved.velocity.y, 1.0f);
    // Position then moves with the new velocity, 2 + 1 × 0.25 = 2.25, not 2.5 as it would with the
    // old velocity of 2.
    EXPECT_FLOAT_EQ(moved.position.y, 2.25f);
    EXPECT_NEAR(moved.position.x, 1.0f, 1e-6f);
    // Three more steps bring the age to exactly 1.0, equal to the lifetime, and the particle is
    // removed, so reaching the lifetime is enough to expire.
    for (int i = 0; i < 3; ++i) system.Step(p, origin, kUp, 0.25f);
    EXPECT_EQ(system.Particles().size(), 0u);
}

TEST(ParticleSystem, TheCapHoldsAgainstRateBurstAndRequests)
{
    ParticleParams p;
    p.rate = 10000.0f;
    p.burst = 10000;
    p.lifetime = 60.0f;
    p.maxParticles = 50;
    ParticleSystem system(3);
    // Two maximum-int requests must not overflow the pending count; the cap of 50 still holds.
    system.Emit(std::numeric_limits<int>::max());
    system.Emit(std::numeric_limits<int>::max());
    for (int i = 0; i < 5; ++i) system.Step(p, glm::vec3(0.0f), kUp, 1.0f);
    EXPECT_EQ(system.Particles().size(), 50u);
    // A hostile cap is held to the emitter's limit.
    p.maxParticles = std::numeric_limits<int>::max();
    // Rate, burst and the cap are all clamped to kMaxParticlesPerEmitter, so the count stops
    // there.
    for (int i = 0; i < 10; ++i) system.Step(p, glm::vec3(0.0f), kUp, 1.0f);
    EXPECT_EQ(system.Particles().size(), static_cast<std::size_t>(qel::kMaxParticlesPerEmitter));
}

TEST(ParticleSystem, StepsThatAreNotNumbersOrTooLongAreHeld)
{
    ParticleParams p;
    p.rate = 100.0f;
    p.lifetime = 60.0f;
    ParticleSystem system(4);
    // None of these spawn anything, not even infinity; they count as no time at all.
    for (float dt : {kNaN, kInf, -1.0f}) system.Step(p, glm::vec3(0.0f), kUp, dt);
    EXPECT_EQ(system.Particles().size(), 0u);
    // A stalled frame of an hour counts as a quarter of a second.
    system.Step(p, glm::vec3(0.0f), kUp, 3600.0f);
    // 100 per second × 0.25 s = 25.
    EXPECT_EQ(system.Particles().size(), 25u);
}

TEST(ParticleSystem, RequestsSpawnEvenWhenNotEmittingAndClearForgetsThem)
{
    ParticleParams p;
    p.emitting = false;
    ParticleSystem system(5);
    system.Emit(12);
    // A negative request neither spawns nor cancels: exactly 12 appear.
    system.Emit(-4);
    // Requests spawn even though emitting is false.
    system.Step(p, glm::vec3(0.0f), kUp, 0.1f);
    EXPECT_EQ(system.Particles().size(), 12u);
    system.Emit(3);
    // Clear also drops the 3 pending requests, so the next step spawns none.
    system.Clear();
    system.Step(p, glm::vec3(0.0f), kUp, 0.1f);
    EXPECT_EQ(system.Particles().size(), 0u);
}

TEST(ParticleSystem, SpreadKeepsDirectionsInTheCone)
{
    ParticleParams p;
    p.rate = 0.0f;
    p.burst = 500;
    p.spread = 30.0f;
    p.speed = 1.0f;
    ParticleSystem system(9);
    // A tilted axis, so the cone test does not depend on the y axis.
    const glm::vec3 up = glm::normalize(glm::vec3(1.0f, 1.0f, 0.0f));
    system.Step(p, glm::vec3(0.0f), up, 0.0f);
    const float minCos = std::cos(glm::radians(30.0f)) - 1e-5f;
    for (const qel::Particle& particle : system.Particles()) {
        // Speed 1 gives unit velocity, so the dot product with up is the cosine of the angle from
        // the axis.
        EXPECT_NEAR(glm::length(particle.velocity), 1.0f, 1e-5f);
        EXPECT_GE(glm::dot(particle.velocity, up), minCos);
    }
}

TEST(ParticleSystem, InstancesGoBackToFrontWithSizeAndColourByAge)
{
    ParticleParams p;
    p.rate = 0.0f;
    p.burst = 200;
    // A spread of 180 degrees lets particles go in any direction, at many different distances from
    // the eye.
    p.spread = 180.0f;
    p.speed = 3.0f;
    p.gravity = 0.0f;
    p.lifetime = 2.0f;
    p.startSize = 1.0f;
    p.endSize = 0.0f;
    p.startColor = glm::vec3(1.0f, 0.0f, 0.0f);
    p.endColor = glm::vec3(0.0f, 0.0f, 1.0f);
    p.startAlpha = 1.0f;
    p.endAlpha = 0.0f;
    ParticleSystem system(11);
    // After 0.5 s every particle is a quarter of the way through its 2 s life.
    for (float dt : {0.0f, 0.25f, 0.25f}) system.Step(p, glm::vec3(0.0f), kUp, dt);
    const glm::vec3 eye(0.0f, 0.0f, 10.0f);
    std::vector<ParticleInstance> instances;
    system.Instances(p, eye, instances);
    ASSERT_EQ(instances.size(), 200u);
    for (std::size_t i = 1; i < instances.size(); ++i) {
        const float before = glm::distance(glm::vec3(instances[i - 1].positionSize), eye);
        const float after = glm::distance(glm::vec3(instances[i].positionSize), eye);
        // Distances must not increase (far to near), with 1e-4 of slack for rounding.
        EXPECT_GE(before + 1e-4f, after) << i;
    }
    // At t = 0.25: size 1→0 gives 0.75, red→blue gives (0.75, 0, 0.25), alpha 1→0 gives 0.75; all
    // particles share this age.
    EXPECT_FLOAT_EQ(instances[0].positionSize.w, 0.75f);
    EXPECT_EQ(instances[0].color, glm::vec4(0.75f, 0.0f, 0.25f, 0.75f));
}

} // namespace
