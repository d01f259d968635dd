// Tests of an entity's clip player: time advanced by speed, looping clips
// that never end, one-shots that end once and hold, crossfades, stop.
#include "world/AnimationPlayer.h"

#include <gtest/gtest.h>

namespace qel {
namespace {

// One joint and a 2 s clip "Rise" that lifts it 2 m, and "Stay" that keeps it.
ModelSkin Riser()
{
    ModelSkin skin;
    skin.joints.push_back(Joint{"root", -1, JointPose{}, glm::mat4(1.0f)});
    Clip rise{"Rise", 2.0f, true, {}};
    JointChannel channel;
    channel.translation = {{0.0f, glm::vec3(0.0f)}, {2.0f, glm::vec3(0.0f, 2.0f, 0.0f)}};
    rise.channels.push_back(channel);
    skin.clips.push_back(rise);
    skin.clips.push_back(Clip{"Stay", 1.0f, true, {}});
    return skin;
}

float Height(const ModelSkin& skin, const AnimationPlayer& player)
{
    return AnimationPose(skin, player).front().translation.y;
}

TEST(AnimationPlayer, AdvancesByItsSpeedAndEndsOnlyAOneShot)
{
    const ModelSkin skin = Riser();
    struct Case
    {
        bool loop;
        float speed;
        float endedAfter;  // seconds; negative: never within the steps
        float heightAfter3s;
    };
    // Ten steps of 0.3 s.
    const Case cases[] = {{true, 1.0f, -1.0f, 1.0f}, {false, 1.0f, 2.1f, 2.0f}, {false, 2.0f, 1.2f, 2.0f},
                          {true, 0.5f, -1.0f, 1.5f}};
    for (const Case& c : cases) {
        AnimationPlayer player;
        PlayAnimation(player, *FindClip(skin, "Rise"), AnimationOptions{c.loop, c.speed, 0.0f});
        float endedAt = -1.0f;
        int ends = 0;
        for (int step = 1; step <= 10; ++step) {
            if (AdvanceAnimation(player, 0.3f)) {
                endedAt = 0.3f * static_cast<float>(step);
                ++ends;
            }
        }
        EXPECT_NEAR(endedAt, c.endedAfter, 1e-4f) << c.loop << " " << c.speed;
        EXPECT_LE(ends, 1);
        EXPECT_NEAR(Height(skin, player), c.heightAfter3s, 1e-4f) << c.loop << " " << c.speed;
    }
}

TEST(AnimationPlayer, BlendFadesFromThePlayingClipAndStopRests)
{
    const ModelSkin skin = Riser();
    AnimationPlayer player;
    EXPECT_EQ(FindClip(skin, "Walk"), nullptr);
    PlayAnimation(player, *FindClip(skin, "Rise"), AnimationOptions{});
    AdvanceAnimation(player, 1.0f);
    EXPECT_NEAR(Height(skin, player), 1.0f, 1e-4f);
    PlayAnimation(player, *FindClip(skin, "Stay"), AnimationOptions{true, 1.0f, 1.0f});
    EXPECT_NEAR(Height(skin, player), 1.0f, 1e-4f) << "all of the old clip at the start of the fade";
    AdvanceAnimation(player, 0.5f);
    EXPECT_NEAR(Height(skin, player), 0.75f, 1e-4f) << "half of Rise at 1.5 s";
    AdvanceAnimation(player, 0.5f);
    EXPECT_NEAR(Height(skin, player), 0.0f, 1e-4f) << "the fade is over";
    EXPECT_EQ(player.current.clip, "Stay");
    StopAnimation(player);
    EXPECT_FALSE(player.Playing());
    EXPECT_NEAR(Height(skin, player), 0.0f, 1e-4f);
}

} // namespace
} // namespace qel
