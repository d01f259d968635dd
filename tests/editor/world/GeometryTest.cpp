// The march along a ray that picking, placement and the game's rays share:
// where its looks fall, what counts as meeting the ground, and the halvings.
#include "world/Geometry.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using qel::GroundCrossing;
using qel::GroundMarch;
using qel::MarchUnderGround;

// A ground the ray is under on [from, to).
struct Band
{
    float from;
    float to;
    bool operator()(float t) const { return t >= from && t < to; }
};

// Two hills along the ray.
struct Hills
{
    Band first;
    Band second;
    bool operator()(float t) const { return first(t) || second(t); }
};

GroundMarch Looks(float first, float step, float limit, bool lookAtLimit, bool fromAbove, int halvings = 0)
{
    GroundMarch m;
    m.first = first;
    m.step = step;
    m.limit = limit;
    m.lookAtLimit = lookAtLimit;
    m.fromAbove = fromAbove;
    m.halvings = halvings;
    return m;
}

TEST(MarchUnderGround, MeetsTheGroundAtTheLooksItsRulesMake)
{
    const struct
    {
        const char* name;
        GroundMarch march;
        Hills ground;
        bool meets;
        GroundCrossing crossing;
    } cases[] = {
        {"the first look under",
         Looks(0.0f, 0.5f, 10.0f, false, false),
         {{1.2f, 5.0f}, {0.0f, 0.0f}},
         true,
         {1.0f, 1.5f}},
        {"from under: met at once",
         Looks(0.0f, 0.5f, 10.0f, false, false),
         {{-1.0f, 3.0f}, {0.0f, 0.0f}},
         true,
         {0.0f, 0.0f}},
        {"from under, never above: not met",
         Looks(0.0f, 0.5f, 10.0f, false, true),
         {{-1.0f, 3.0f}, {0.0f, 0.0f}},
         false,
         {}},
        {"from under, then a second hill",
         Looks(0.0f, 0.5f, 10.0f, false, true),
         {{-1.0f, 3.0f}, {6.2f, 7.0f}},
         true,
         {6.0f, 6.5f}},
        {"no look at the limit", Looks(0.0f, 0.5f, 10.0f, false, false), {{10.0f, 11.0f}, {0.0f, 0.0f}}, false, {}},
        {"a last look at the limit",
         Looks(0.0f, 0.5f, 10.0f, true, false),
         {{10.0f, 11.0f}, {0.0f, 0.0f}},
         true,
         {9.5f, 10.0f}},
        {"looks start at first",
         Looks(0.5f, 0.25f, 3.0f, false, false),
         {{0.0f, 0.6f}, {0.0f, 0.0f}},
         true,
         {0.5f, 0.5f}},
        {"a step of zero looks once",
         Looks(2.0f, 0.0f, 3.0f, true, false),
         {{2.5f, 4.0f}, {0.0f, 0.0f}},
         true,
         {2.0f, 3.0f}},
    };
    for (const auto& c : cases) {
        const std::optional<GroundCrossing> got = MarchUnderGround(c.march, c.ground);
        ASSERT_EQ(got.has_value(), c.meets) << c.name;
        if (!got) continue;
        EXPECT_FLOAT_EQ(got->above, c.crossing.above) << c.name;
        EXPECT_FLOAT_EQ(got->under, c.crossing.under) << c.name;
    }
}

// Halvings narrow the bracket round the crossing and keep above on or
// above the ground, under under it.
TEST(MarchUnderGround, HalvingsNarrowTheCrossing)
{
    const Band ground{3.1f, 9.0f};
    const std::optional<GroundCrossing> c = MarchUnderGround(Looks(0.0f, 1.0f, 10.0f, true, true, 16), ground);
    ASSERT_TRUE(c);
    EXPECT_FALSE(ground(c->above));
    EXPECT_TRUE(ground(c->under));
    EXPECT_NEAR(c->above, 3.1f, 1e-4f);
    EXPECT_LE(c->under - c->above, 1.0f / 65536.0f + 1e-6f);
}

}  // namespace
