// Tests of skeleton poses: clips sampled between keys, looping or held,
// crossfades and the joint matrices of a chain.
#include "world/SkeletonPose.h"

#include <gtest/gtest.h>

#include <glm/gtc/matrix_transform.hpp>

#include <cmath>
#include <string>

namespace qel {
namespace {

constexpr float kTolerance = 1e-5f;

glm::quat TurnY(float degrees) { return glm::angleAxis(glm::radians(degrees), glm::vec3(0, 1, 0)); }

void ExpectNear(const glm::vec3& a, const glm::vec3& b, const std::string& what)
{
    EXPECT_NEAR(glm::length(a - b), 0.0f, kTolerance) << what;
}

// The same rotation, whichever sign the quaternion has.
void ExpectSameTurn(const glm::quat& a, const glm::quat& b, const std::string& what)
{
    EXPECT_NEAR(std::abs(glm::dot(a, b)), 1.0f, kTolerance) << what;
}

void ExpectNear(const glm::mat4& a, const glm::mat4& b, const std::string& what)
{
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r) EXPECT_NEAR(a[c][r], b[c][r], kTolerance) << what << " [" << c << "][" << r << "]";
}

// A chain of two joints, the second 1 m above the first and bound where it
// stands, and a 2 s clip: the second rises 1 m over the first second, turns
// 90 degrees about Y over 2 s and doubles in size from 1 s on.
ModelSkin Chain()
{
    ModelSkin skin;
    skin.joints = {{"Hips", -1, {}, glm::mat4(1.0f)},
                   {"Head",
                    0,
                    {{0, 1, 0}, glm::quat(1, 0, 0, 0), {1, 1, 1}},
                    glm::translate(glm::mat4(1.0f), glm::vec3(0, -1, 0))}};
    JointChannel head;
    head.joint = 1;
    head.translation = {{0.0f, {0, 1, 0}}, {1.0f, {0, 2, 0}}};
    head.rotation = {{0.0f, TurnY(0)}, {2.0f, TurnY(90)}};
    head.scale = {{1.0f, {1, 1, 1}}, {2.0f, {2, 2, 2}}};
    skin.clips = {{"Nod", 2.0f, true, {head}}};
    return skin;
}

TEST(SkeletonPose, ClipsInterpolateBetweenKeysAndHoldBeyondThem)
{
    const ModelSkin skin = Chain();
    struct Case
    {
        float time;
        glm::vec3 translation;
        float degrees;
        float scale;
    };
    const Case cases[] = {
        {0.0f, {0, 1, 0}, 0.0f, 1.0f},  {0.25f, {0, 1.25f, 0}, 11.25f, 1.0f}, {1.0f, {0, 2, 0}, 45.0f, 1.0f},
        {1.5f, {0, 2, 0}, 67.5f, 1.5f}, {1.999f, {0, 2, 0}, 89.955f, 1.999f},
    };
    for (const Case& c : cases) {
        const std::string what = "at " + std::to_string(c.time) + " s";
        const SkeletonPose pose = SampleClip(skin, skin.clips[0], c.time, false);
        ASSERT_EQ(pose.size(), 2u);
        ExpectNear(pose[1].translation, c.translation, what);
        ExpectSameTurn(pose[1].rotation, TurnY(c.degrees), what);
        ExpectNear(pose[1].scale, glm::vec3(c.scale), what);
        // The clip moves no other joint.
        ExpectNear(pose[0].translation, glm::vec3(0.0f), what);
        ExpectSameTurn(pose[0].rotation, glm::quat(1, 0, 0, 0), what);
    }
}

TEST(SkeletonPose, LoopingWrapsTheTimeAndHoldingClampsIt)
{
    const ModelSkin skin = Chain();
    struct Case
    {
        float time;
        bool loop;
        float heightOfHead;  // the head's rise follows the clip's time over its first second
    };
    const Case cases[] = {
        {2.5f, true, 1.5f},  {4.25f, true, 1.25f}, {-0.5f, true, 2.0f},  // -0.5 is 1.5 s into the loop
        {2.5f, false, 2.0f}, {-0.5f, false, 1.0f}, {0.5f, false, 1.5f},
    };
    for (const Case& c : cases) {
        const std::string what = std::to_string(c.time) + (c.loop ? " s, looping" : " s, held");
        const SkeletonPose pose = SampleClip(skin, skin.clips[0], c.time, c.loop);
        EXPECT_NEAR(pose[1].translation.y, c.heightOfHead, kTolerance) << what;
    }
    // A clip of no length, or a time that is no number, gives its start.
    Clip still = skin.clips[0];
    still.length = 0.0f;
    EXPECT_NEAR(SampleClip(skin, still, 0.5f, true)[1].translation.y, 1.0f, kTolerance);
    EXPECT_NEAR(SampleClip(skin, skin.clips[0], std::nanf(""), true)[1].translation.y, 1.0f, kTolerance);
}

TEST(SkeletonPose, RotationsTakeTheShorterArc)
{
    ModelSkin skin = Chain();
    // The same end turn stored with the other sign: halfway is still 45 degrees.
    skin.clips[0].channels[0].rotation[1].value = -TurnY(90);
    const SkeletonPose pose = SampleClip(skin, skin.clips[0], 1.0f, false);
    ExpectSameTurn(pose[1].rotation, TurnY(45), "halfway");
}

TEST(SkeletonPose, CrossfadeBlendsEveryPartAndHoldsTheWeightInRange)
{
    const ModelSkin skin = Chain();
    const SkeletonPose from = SampleClip(skin, skin.clips[0], 0.0f, false);  // rest, upright
    const SkeletonPose to = SampleClip(skin, skin.clips[0], 2.0f, false);    // risen, turned, doubled
    struct Case
    {
        float weight;
        float height;
        float degrees;
        float scale;
    };
    const Case cases[] = {
        {0.0f, 1.0f, 0.0f, 1.0f},  {0.5f, 1.5f, 45.0f, 1.5f}, {1.0f, 2.0f, 90.0f, 2.0f},
        {-1.0f, 1.0f, 0.0f, 1.0f}, {3.0f, 2.0f, 90.0f, 2.0f},
    };
    for (const Case& c : cases) {
        const std::string what = "weight " + std::to_string(c.weight);
        const SkeletonPose pose = BlendPoses(from, to, c.weight);
        ASSERT_EQ(pose.size(), 2u);
        ExpectNear(pose[1].translation, {0, c.height, 0}, what);
        ExpectSameTurn(pose[1].rotation, TurnY(c.degrees), what);
        ExpectNear(pose[1].scale, glm::vec3(c.scale), what);
    }
}

TEST(SkeletonPose, JointMatricesAreGlobalTimesInverseBind)
{
    ModelSkin skin = Chain();
    // Bound where they stand, the rest pose leaves every vertex in place.
    for (const glm::mat4& m : JointMatrices(skin, RestPose(skin))) ExpectNear(m, glm::mat4(1.0f), "at rest");

    // Turning the hips turns the head with them: a vertex bound to the head
    // at (1, 1, 0) swings about Y through the hips.
    SkeletonPose pose = RestPose(skin);
    pose[0].rotation = TurnY(90);
    const std::vector<glm::mat4> turned = JointMatrices(skin, pose);
    ExpectNear(glm::vec3(turned[1] * glm::vec4(1, 1, 0, 1)), {0, 1, -1}, "the head follows the hips");

    // The root's change of units scales everything after the pose.
    skin.root = glm::scale(glm::mat4(1.0f), glm::vec3(0.01f));
    for (Joint& joint : skin.joints)
        joint.inverseBind = joint.inverseBind * glm::scale(glm::mat4(1.0f), glm::vec3(100.0f));
    const std::vector<glm::mat4> scaled = JointMatrices(skin, RestPose(skin));
    for (const glm::mat4& m : scaled) ExpectNear(m, glm::mat4(1.0f), "root and bind cancel at rest");
}

} // namespace
} // namespace qel
