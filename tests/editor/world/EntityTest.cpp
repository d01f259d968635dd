// Entity defaults, model matrix, facing direction and the placement record.
#include "world/Entity.h"

#include <glm/geometric.hpp>
#include <gtest/gtest.h>

#include <cmath>

namespace {

void ExpectNear(const glm::vec3& actual, const glm::vec3& expected)
{
    constexpr float kTolerance = 1e-5f;
    // A tolerance is needed because rotations by degrees leave rounding error in components that
    // should be 0 or 1.
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(actual[i], expected[i], kTolerance) << "component " << i;
}

glm::vec3 Transform(const glm::mat4& m, const glm::vec3& p)
{
    // w = 1 makes the matrix's translation apply to the point.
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
    // The runtime objects built from components start out empty.
    EXPECT_FALSE(e.terrainMesh || e.grassField || e.waterSurface);
}

TEST(Entity, DefaultMatrixIsTranslation)
{
    qel::Entity e;
    e.position = {1, 2, 3};
    // glm matrices are column-major, so the last four values are the translation column.
    const glm::mat4 expected = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 2, 3, 1};
    EXPECT_EQ(e.ModelMatrix(), expected);
}

TEST(Entity, ZeroScaleBecomesTiny)
{
    qel::Entity e;
    e.scale = {0, 2, 1};
    const glm::mat4 m = e.ModelMatrix();
    // A zero scale component comes out as 0.001 in the length of its matrix column, while non-zero
    // components are kept.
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
    // Angles are in degrees, and with no rotation forward is -Z. Turning Y by 90 sends forward to
    // -X and local +X to -Z.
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
        // The expected point adds the position, because the matrix also translates.
        ExpectNear(Transform(e.ModelMatrix(), {1, 0, 0}), c.localX + e.position);
    }
}

TEST(Entity, ScaleBeforeRotation)
{
    qel::Entity e;
    e.scale = {2, 3, 4};
    e.rotation = {0, 90, 0};
    // Scale comes first: (1, 1, 1) → (2, 3, 4). Y 90 then maps (x, y, z) → (z, y, -x), which gives
    // (4, 3, -2).
    ExpectNear(Transform(e.ModelMatrix(), {1, 1, 1}), {4, 3, -2});
}

TEST(Entity, CopySharesRuntimeObjects)
{
    qel::Entity e;
    auto owner = std::make_shared<int>(0);
    // Never dereferenced: only identity and ownership are checked.
    e.grassField = std::shared_ptr<qel::GrassField>(owner, reinterpret_cast<qel::GrassField*>(owner.get()));
    // After the reset only e holds the object, so a count of 2 after copying shows the copy shares
    // it rather than cloning it.
    owner.reset();
    const qel::Entity copy = e;
    EXPECT_EQ(copy.grassField, e.grassField);
    EXPECT_EQ(e.grassField.use_count(), 2);
}

// The record is made once and reused while its inputs stay; any change of
// transform or box makes a new one.
TEST(Entity, MeshPlacementIsReusedUntilItsInputsChange)
{
    qel::Entity e;
    e.position = {1.0f, 2.0f, 3.0f};
    e.rotation = {0.0f, 45.0f, 0.0f};
    e.scale = {2.0f, 1.0f, 1.0f};
    const glm::vec3 lo(-0.5f), hi(0.5f);
    const qel::MeshPlacement& first = qel::MeshPlacementOf(e, lo, hi);
    // The record lives in the entity itself, and the reference returned points at e.placement.
    EXPECT_EQ(&first, &e.placement);
    EXPECT_EQ(first.copy.model, e.ModelMatrix());
    const qel::Bounds expected = qel::TransformedBounds(e.ModelMatrix(), lo, hi);
    ExpectNear(first.box.min, expected.min);
    ExpectNear(first.box.max, expected.max);
    // Cube of half-width 0.5 stretched 2x along X, then turned 45 degrees.
    ExpectNear(first.box.max - e.position, glm::vec3(1.5f * std::sqrt(0.5f), 0.5f, 1.5f * std::sqrt(0.5f)));

    // Unchanged inputs: the record is used as it stands (a marked box stays).
    e.placement.box.min = glm::vec3(-99.0f);
    // The -99 mark surviving shows nothing was recomputed.
    EXPECT_EQ(qel::MeshPlacementOf(e, lo, hi).box.min, glm::vec3(-99.0f));

    struct Change
    {
        const char* name;
        void (*apply)(qel::Entity&, glm::vec3& lo, glm::vec3& hi);
    };
    const Change changes[] = {
        {"position", [](qel::Entity& x, glm::vec3&, glm::vec3&) { x.position.y += 1.0f; }},
        {"rotation", [](qel::Entity& x, glm::vec3&, glm::vec3&) { x.rotation.x += 10.0f; }},
        {"scale", [](qel::Entity& x, glm::vec3&, glm::vec3&) { x.scale.z = 3.0f; }},
        {"local box", [](qel::Entity&, glm::vec3&, glm::vec3& max) { max.y = 2.0f; }},
    };
    // Changes pile up on e one after another. Each is checked against a matrix and box computed
    // fresh from the current inputs.
    for (const Change& c : changes) {
        glm::vec3 min = lo, max = hi;
        c.apply(e, min, max);
        // The box is marked again before each lookup, so a stale record would show -99.
        e.placement.box.min = glm::vec3(-99.0f);
        const qel::MeshPlacement& placement = qel::MeshPlacementOf(e, min, max);
        const qel::Bounds box = qel::TransformedBounds(e.ModelMatrix(), min, max);
        EXPECT_EQ(placement.copy.model, e.ModelMatrix()) << c.name;
        // The cached normal matrix must equal what MeshInstance computes from the same model
        // matrix.
        EXPECT_EQ(placement.copy.normal, qel::MeshInstance(e.ModelMatrix()).normal) << c.name;
        EXPECT_EQ(placement.box.min, box.min) << c.name;
        EXPECT_EQ(placement.box.max, box.max) << c.name;
    }

    // A position that is not a number never matches: it is placed anew each time.
    e.position.x = std::nanf("");
    qel::MeshPlacementOf(e, lo, hi);
    e.placement.box.max = glm::vec3(-99.0f);
    EXPECT_NE(qel::MeshPlacementOf(e, lo, hi).box.max, glm::vec3(-99.0f));
}

} // namespace
