// The particles block of a level's object: defaults for what is missing,
// clamps for hostile values and the round trips with and without it.
#include "world/DefaultWorld.h"
#include "world/EntityJson.h"
#include "world/SceneFile.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

namespace {

using qel::Entity;
using qel::Json;
using qel::ParticlesComponent;

Entity Read(const std::string& text)
{
    return qel::EntityFromJson(Json::parse(text));
}

struct ReadCase
{
    const char* record;
    std::function<void(const ParticlesComponent&)> check;
};

TEST(ParticlesFromJson, DefaultsAndClampsTable)
{
    const ParticlesComponent d;
    const ReadCase cases[] = {
        {R"({"particles": {}})",
         [&](const ParticlesComponent& p) {
             // The empty block must give the defaults, which d supplies, and a stream that can
             // actually be seen.
             EXPECT_EQ(p.rate, d.rate);
             EXPECT_EQ(p.lifetime, d.lifetime);
             EXPECT_GT(p.rate * p.lifetime, 10.0f);  // a visible stream
             EXPECT_GT(p.speed, 0.0f);
             EXPECT_GT(p.startSize, 0.0f);
             EXPECT_GT(p.startAlpha, 0.0f);
             EXPECT_TRUE(p.emitting);
             EXPECT_EQ(p.startColor, d.startColor);
             EXPECT_EQ(p.maxParticles, d.maxParticles);
         }},
        {R"({"particles": null})", [&](const ParticlesComponent& p) { EXPECT_EQ(p.rate, d.rate); }},
        {R"({"particles": {"rate": 5, "emitting": false, "endColor": [0, 0.5, 1], "burst": 12}})",
         [](const ParticlesComponent& p) {
             EXPECT_EQ(p.rate, 5.0f);
             EXPECT_FALSE(p.emitting);
             EXPECT_EQ(p.endColor, glm::vec3(0.0f, 0.5f, 1.0f));
             EXPECT_EQ(p.burst, 12);
         }},
        {R"({"particles": {"rate": 1e300, "maxParticles": 1e300, "burst": 4294967296, "lifetime": -3}})",
         [&](const ParticlesComponent& p) {
             EXPECT_EQ(p.rate, d.rate);  // beyond a float: the default
             EXPECT_EQ(p.maxParticles, qel::kMaxParticlesPerEmitter);
             EXPECT_EQ(p.burst, qel::kMaxParticlesPerEmitter);
             EXPECT_EQ(p.lifetime, 0.01f);
         }},
        {R"({"particles": {"rate": 1e30, "spread": -90, "startAlpha": 3, "maxParticles": -5, "speed": null}})",
         [&](const ParticlesComponent& p) {
             EXPECT_EQ(p.rate, 10000.0f);
             EXPECT_EQ(p.spread, 0.0f);
             EXPECT_EQ(p.startAlpha, 1.0f);
             EXPECT_EQ(p.maxParticles, 0);
             EXPECT_EQ(p.speed, d.speed);
         }},
        {R"({"particles": {"rate": "many", "gravity": [1], "startColor": "red"}})",
         [&](const ParticlesComponent& p) {
             EXPECT_EQ(p.rate, d.rate);
             EXPECT_EQ(p.gravity, d.gravity);
             EXPECT_EQ(p.startColor, d.startColor);
         }},
    };
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.record);
        const Entity e = Read(c.record);
        // Every case has a block, so every case must produce a component.
        ASSERT_TRUE(e.particles);
        c.check(*e.particles);
    }
    // Without the key, no component is made.
    EXPECT_FALSE(Read("{}").particles);
}

TEST(ParticlesToJson, TheBlockRoundTripsAndIsWrittenOnlyWhenPresent)
{
    Entity e;
    EXPECT_FALSE(qel::EntityToJson(e).contains("particles"));
    e.particles.emplace();
    e.particles->rate = 75.5f;
    e.particles->endAlpha = 0.25f;
    e.particles->emitting = false;
    e.particles->maxParticles = 321;
    const Json saved = qel::EntityToJson(e);
    ASSERT_TRUE(saved.contains("particles"));
    // One key is written for each of the 14 values the block holds.
    EXPECT_EQ(saved["particles"].size(), 14u);
    const Entity back = qel::EntityFromJson(Json::parse(saved.dump()));
    ASSERT_TRUE(back.particles);
    // The values read back write out to exactly the same JSON.
    EXPECT_EQ(qel::EntityToJson(back), saved);
    EXPECT_EQ(back.particles->rate, 75.5f);
    EXPECT_FALSE(back.particles->emitting);
    EXPECT_EQ(back.particles->maxParticles, 321);
}

TEST(ParticlesLevel, ALevelWithoutTheBlockSavesAsBeforeAndOneWithItRoundTrips)
{
    const std::string before =
        qel::test::ReadFile(std::filesystem::path(QEL_SOURCE_DIR) / "tests/editor/world/golden/default_world.qel");
    qel::World plain;
    ASSERT_TRUE(qel::SceneFromJson(plain, before, nullptr));
    // Saving an unchanged golden level must reproduce it byte for byte, so levels without the
    // block are unaffected.
    EXPECT_EQ(qel::SceneToJson(plain), before);
    EXPECT_EQ(before.find("particles"), std::string::npos);

    qel::World w = qel::MakeDefaultWorld();
    Entity* fire = w.CreateEntity("Fire");
    fire->particles.emplace();
    fire->particles->startColor = {1.0f, 0.5f, 0.1f};
    fire->particles->burst = 30;
    const std::string text = qel::SceneToJson(w);
    qel::World back;
    ASSERT_TRUE(qel::SceneFromJson(back, text, nullptr));
    EXPECT_EQ(qel::SceneToJson(back), text);
    // The entity created last is at the back of the list.
    const Entity& read = back.entities.back();
    ASSERT_TRUE(read.particles);
    EXPECT_EQ(read.particles->burst, 30);
    EXPECT_EQ(read.particles->startColor, glm::vec3(1.0f, 0.5f, 0.1f));
}

} // namespace
