// Entity defaults, model matrix and facing direction.
#include "world/Entity.h"

#include <glm/geometric.hpp>
#include <gtest/gtest.h>

namespace {

void ExpectNear(const glm::vec3& actual, const glm::vec3& expected)
{
    constexpr float kTolerance = 1e-5f;
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(actual[i], expected[i], kTolerance) << "component " << i;
}

glm::vec3 Transform(const glm::mat4& m, const glm::vec3& p)
{
    return glm::vec3(m * glm::vec4(p, 1.0f));
}

TEST(Entity, Defaults)
{
    const qel::Entity e;
    EXPECT_EQ(e.id, 0u);
    EXPECT_EQ(e.name, "Entity");
    EXPECT_EQ(e.scale, glm::vec3(1.0f));
    EXPECT_TRUE(e.visible);
    EXPECT_FALSE(e.playerStart || e.mesh || e.light || e.terrain || e.grass || e.behaviour || e.water);
    EXPECT_TRUE(e.script.empty() && e.scriptProps.empty() && e.prefab.empty());
    EXPECT_FALSE(e.terrainMesh || e.grassField || e.waterSurface);
}

TEST(Entity, DefaultMatrixIsTranslation)
{
    qel::Entity e;
    e.position = {1, 2, 3};
    const glm::mat4 expected = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 2, 3, 1};
    EXPECT_EQ(e.ModelMatrix(), expected);
}

TEST(Entity, ZeroScaleBecomesTiny)
{
    qel::Entity e;
    e.scale = {0, 2, 1};
    const glm::mat4 m = e.ModelMatrix();
    EXPECT_FLOAT_EQ(glm::length(glm::vec3(m[0])), 0.001f);
    EXPECT_FLOAT_EQ(glm::length(glm::vec3(m[1])), 2.0f);
}

struct RotationCase
{
    glm::vec3 rotation;
    glm::vec3 forward;
    glm::vec3 localX;  // where the local point (1, 0, 0) goes
};

TEST(Entity, RotationTable)
{
    const RotationCase cases[] = {
        {{0, 0, 0}, {0, 0, -1}, {1, 0, 0}},
        {{-90, 0, 0}, {0, -1, 0}, {1, 0, 0}},
        {{0, 90, 0}, {-1, 0, 0}, {0, 0, -1}},
        {{90, 90, 0}, {0, 1, 0}, {0, 0, -1}},
        {{0, 0, 90}, {0, 0, -1}, {0, 1, 0}},
        // Z is applied last: X then Y then Z.
        {{0, 90, 90}, {0, -1, 0}, {0, 0, -1}},
    };
    for (const RotationCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rotation.x << " " << c.rotation.y << " " << c.rotation.z);
        qel::Entity e;
        e.rotation = c.rotation;
        e.position = {5, 6, 7};
        ExpectNear(e.Forward(), c.forward);
        ExpectNear(Transform(e.ModelMatrix(), {1, 0, 0}), c.localX + e.position);
    }
}

TEST(Entity, ScaleBeforeRotation)
{
    qel::Entity e;
    e.scale = {2, 3, 4};
    e.rotation = {0, 90, 0};
    ExpectNear(Transform(e.ModelMatrix(), {1, 1, 1}), {4, 3, -2});
}

TEST(Entity, CopySharesRuntimeObjects)
{
    qel::Entity e;
    auto owner = std::make_shared<int>(0);
    // Never dereferenced: only identity and ownership are checked.
    e.grassField = std::shared_ptr<qel::GrassField>(owner, reinterpret_cast<qel::GrassField*>(owner.get()));
    owner.reset();
    const qel::Entity copy = e;
    EXPECT_EQ(copy.grassField, e.grassField);
    EXPECT_EQ(e.grassField.use_count(), 2);
}

} // namespace
