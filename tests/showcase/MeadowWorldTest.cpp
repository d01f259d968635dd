// The meadow's shape functions and its props, without a GL context.
#include "MeadowScene.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace qel::showcase;

TEST(MeadowWorld, HeightAtChosenPoints)
{
    const struct
    {
        float x, z, height;
    } cases[] = {{0.0f, 0.0f, -8.72399616241455f},
                 {21.301552f, 22.0f, -5.643993854522705f},
                 {50.0f, -30.0f, -2.3192381858825684f},
                 {-70.0f, 10.0f, -1.5236594676971436f},
                 {95.0f, 0.0f, 17.252178192138672f}};
    // Reference heights with a tolerance of 1e-4, so any change to the noise, its constants or the
    // rim shows here.
    for (const auto& c : cases) EXPECT_NEAR(MeadowHeight(c.x, c.z), c.height, 1e-4f) << c.x << "," << c.z;
}

// The height minus its two fbm hill terms.
float Rim(float x, float z)
{
    // The broad five-octave term at frequency 0.01 has amplitude 22 and the three-octave detail at
    // 0.045, offset by 30 in x, has amplitude 2, both centred on 0.5; what remains is the rim.
    const float hills = (Fbm(0.01f * x, 0.01f * z, 5, 0) - 0.5f) * 22.0f +
                        (Fbm(0.045f * x + 30.0f, 0.045f * z, 3, 0) - 0.5f) * 2.0f;
    return MeadowHeight(x, z) - hills;
}

TEST(MeadowWorld, RimRisesSmoothlyFrom68To90)
{
    const struct
    {
        float x, z, rim;
    } cases[] = {{0.0f, 0.0f, 0.0f}, {60.0f, -50.0f, 0.0f}, {68.0f, 3.0f, 0.0f},  {-79.0f, 10.0f, 11.0f},
                 {5.0f, 90.0f, 22.0f}, {120.0f, 5.0f, 22.0f}, {-95.0f, 95.0f, 22.0f}};
    // The rim goes by the larger of |x| and |z|: (60, -50) is 78 from the origin yet flat, 79 lies
    // halfway and rises to 11, and from 90 on the rim holds at 22.
    for (const auto& c : cases) EXPECT_NEAR(Rim(c.x, c.z), c.rim, 1e-3f) << c.x << "," << c.z;
    EXPECT_NEAR(Rim(68.01f, 0.0f), 0.0f, 1e-4f) << "continuous where it starts";
    EXPECT_LT(Rim(70.0f, 0.0f), Rim(75.0f, 0.0f));
}

TEST(MeadowWorld, PathDistance)
{
    EXPECT_EQ(MeadowScene::PathDistance(21.301552f, 22.0f), 0.0f) << "the walker's start is on the centre line";
    // The centre line is x = 14 sin(0.045 z) + 10 sin(0.013 z + 1); at z = 0 it lies at 10 sin 1 ≈
    // 8.41, so the origin is 8.41 from it and x = -5 is 13.41.
    EXPECT_NEAR(MeadowScene::PathDistance(0.0f, 0.0f), 10.0f * std::sin(1.0f), 1e-5f);
    EXPECT_NEAR(MeadowScene::PathDistance(-5.0f, 0.0f), 5.0f + 10.0f * std::sin(1.0f), 1e-5f);
    const float centre = 14.0f * std::sin(0.045f * -40.0f) + 10.0f * std::sin(0.013f * -40.0f + 1.0f);
    // The distance is measured along x on the same z, here 2.5 to the right of the centre.
    EXPECT_NEAR(MeadowScene::PathDistance(centre + 2.5f, -40.0f), 2.5f, 1e-5f);
}

TEST(MeadowWorld, TerrainColourOfPathMeadowAndSlope)
{
    const glm::vec3 up(0.0f, 1.0f, 0.0f);
    const float x0 = 21.301552f;
    const float z0 = 22.0f;
    // On the centre line: dirt, between its two browns.
    const glm::vec3 dirt = MeadowScene::TerrainColor(x0, z0, up);
    // On the centre line the colour is dirt, with red between 0.42 and 0.52 and above green.
    EXPECT_GE(dirt.r, 0.42f - 1e-6f);
    EXPECT_LE(dirt.r, 0.52f + 1e-6f);
    EXPECT_GT(dirt.r, dirt.g);
    // Two calls with the same inputs give the same colour, so the colour keeps no state between
    // calls.
    EXPECT_EQ(MeadowScene::TerrainColor(x0 + 0.9f, z0, up), MeadowScene::TerrainColor(x0 + 0.9f, z0, up));
    // Far from it: meadow green.
    const glm::vec3 meadow = MeadowScene::TerrainColor(50.0f, -30.0f, up);
    EXPECT_GT(meadow.g, meadow.r);
    EXPECT_LE(meadow.g, 0.3f + 1e-6f);
    EXPECT_GE(meadow.g, 0.22f - 1e-6f);
    // Steep ground is pure rock grey whatever lies there.
    const glm::vec3 steep = glm::normalize(glm::vec3(1.0f, 0.7f, 0.0f));
    // A normal with y ≈ 0.57 counts as steep, and rock grey replaces both dirt and meadow.
    for (const glm::vec2 p : {glm::vec2(x0, z0), glm::vec2(50.0f, -30.0f)})
        EXPECT_EQ(MeadowScene::TerrainColor(p.x, p.y, steep), glm::vec3(0.38f, 0.37f, 0.35f));
}

TEST(MeadowWorld, GrassDensity)
{
    const float x0 = 21.301552f;
    const float z0 = 22.0f;
    // Within 1.19 of the centre line the density is 0, leaving a bare path, and grass starts by 2
    // units off.
    for (float dx : {0.0f, 0.5f, 1.19f, -1.19f}) EXPECT_EQ(MeadowScene::GrassDensity(x0 + dx, z0), 0.0f) << dx;
    EXPECT_GT(MeadowScene::GrassDensity(x0 + 2.0f, z0), 0.0f);
    for (int i = 0; i < 100; ++i) {
        const float x = -70.0f + 1.4f * i;
        // A row of samples across the meadow stays within [0, 1].
        const float d = MeadowScene::GrassDensity(x, -55.0f);
        EXPECT_GE(d, 0.0f);
        EXPECT_LE(d, 1.0f);
    }
}

TEST(MeadowWorld, PropsForSeed42)
{
    const std::vector<MeadowProp> props = MeadowScene::PlaceProps();
    // 77 rocks and 39 trees of four parts.
    ASSERT_EQ(props.size(), 77u + 39u * 4u);
    const struct
    {
        std::size_t index;
        glm::vec3 position;
        int mesh;
    } cases[] = {{0, {3.7533109f, -1.5771142f, -51.591385f}, 2},
                 {1, {28.425348f, -1.5299511f, -47.592537f}, 6},
                 {77, {45.066528f, -1.7086978f, 52.605427f}, 0}};
    for (const auto& c : cases) {
        const MeadowProp& p = props[c.index];
        EXPECT_NEAR(p.model[3].x, c.position.x, 1e-4f) << c.index;
        EXPECT_NEAR(p.model[3].y, c.position.y, 1e-3f) << c.index;
        EXPECT_NEAR(p.model[3].z, c.position.z, 1e-4f) << c.index;
        EXPECT_EQ(p.meshIndex, c.mesh) << c.index;
    }
    EXPECT_NEAR(props[0].material.color.r, 0.4854656f, 1e-6f);
    EXPECT_EQ(props[77].material.color, glm::vec4(0.3f, 0.21f, 0.14f, 1.0f));
    for (std::size_t i = 78; i < 81; ++i) EXPECT_EQ(props[i].meshIndex, 1) << "three crowns follow the trunk";
    EXPECT_EQ(props[78].material.color, props[80].material.color);

    for (const MeadowProp& p : props) {
        // Rock meshes keep 3 units from the path and trunks 5, while crowns are exempt.
        const float clearance = p.meshIndex >= 2 ? 3.0f : (p.meshIndex == 0 ? 5.0f : 0.0f);
        EXPECT_GE(MeadowScene::PathDistance(p.model[3].x, p.model[3].z), clearance);
        EXPECT_EQ(p.material.emissive, 0.0f);
        EXPECT_EQ(p.material.texture, nullptr);
    }
    // A second placement yields the same number of props.
    EXPECT_EQ(MeadowScene::PlaceProps().size(), props.size()) << "the same every time";
}

} // namespace
