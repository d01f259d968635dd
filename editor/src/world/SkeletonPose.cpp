// Sampling, blending and composing skeleton poses.
#include "world/SkeletonPose.h"

#include <glm/gtc/matrix_transform.hpp>

#include <algorithm>
#include <cmath>

namespace qel {

namespace {

// ---- Keys --------------------------------------------------------------------

glm::vec3 Between(const glm::vec3& a, const glm::vec3& b, float t) { return glm::mix(a, b, t); }

// glm's slerp takes the shorter arc.
glm::quat Between(const glm::quat& a, const glm::quat& b, float t) { return glm::normalize(glm::slerp(a, b, t)); }

// The channel's value at time, or fallback when it has no keys.
template <typename Value>
Value ValueAt(const std::vector<Key<Value>>& keys, float time, const Value& fallback)
{
    if (keys.empty()) return fallback;
    // upper_bound finds the first key strictly later than time, so a key exactly at time becomes
    // before and its value is used as is: keys at 0, 1 and 2 with time 1 give after at 2 and a
    // factor of 0.
    const auto after =
        std::upper_bound(keys.begin(), keys.end(), time, [](float t, const Key<Value>& key) { return t < key.time; });
    // Before the first key, and after the last below, the channel holds that end key's value.
    if (after == keys.begin()) return keys.front().value;
    if (after == keys.end()) return keys.back().value;
    const Key<Value>& before = *(after - 1);
    const float span = after->time - before.time;
    // The factor is the part of the span already passed: keys at 1 s and 3 s with time 2 give 0.5.
    return Between(before.value, after->value, span > 0.0f ? (time - before.time) / span : 1.0f);
}

// The time inside the clip that time stands for.
float ClipTime(float time, float length, bool loop)
{
    // The negated test also catches a NaN length; a zero-length clip or a non-finite time samples
    // at the start.
    if (!(length > 0.0f) || !std::isfinite(time)) return 0.0f;
    if (!loop) return std::clamp(time, 0.0f, length);
    // fmod keeps the sign of time, so negatives are shifted up: time -0.5 in a 2 s clip gives
    // -0.5, then 1.5.
    const float wrapped = std::fmod(time, length);
    return wrapped < 0.0f ? wrapped + length : wrapped;
}

glm::mat4 LocalMatrix(const JointPose& pose)
{
    // Scale acts first, then rotation, then translation, all relative to the parent.
    return glm::translate(glm::mat4(1.0f), pose.translation) * glm::mat4_cast(pose.rotation) *
           glm::scale(glm::mat4(1.0f), pose.scale);
}

} // namespace

// ---- Public ------------------------------------------------------------------

SkeletonPose RestPose(const ModelSkin& skin)
{
    SkeletonPose pose;
    pose.reserve(skin.joints.size());
    for (const Joint& joint : skin.joints) pose.push_back(joint.rest);
    return pose;
}

SkeletonPose SampleClip(const ModelSkin& skin, const Clip& clip, float time, bool loop)
{
    // Starting from rest and passing each joint's current part as the fallback keeps joints and
    // parts without keys at rest.
    SkeletonPose pose = RestPose(skin);
    const float t = ClipTime(time, clip.length, loop);
    for (const JointChannel& channel : clip.channels) {
        // A channel naming a joint the skin lacks is skipped rather than indexed.
        if (channel.joint >= pose.size()) continue;
        JointPose& joint = pose[channel.joint];
        joint.translation = ValueAt(channel.translation, t, joint.translation);
        joint.rotation = ValueAt(channel.rotation, t, joint.rotation);
        joint.scale = ValueAt(channel.scale, t, joint.scale);
    }
    return pose;
}

SkeletonPose BlendPoses(const SkeletonPose& from, const SkeletonPose& to, float weight)
{
    const float w = std::clamp(weight, 0.0f, 1.0f);
    // Only joints both poses have are blended; JointMatrices uses the rest pose for any joint past
    // the result's end.
    SkeletonPose pose(std::min(from.size(), to.size()));
    for (std::size_t j = 0; j < pose.size(); ++j)
        pose[j] = {Between(from[j].translation, to[j].translation, w), Between(from[j].rotation, to[j].rotation, w),
                   Between(from[j].scale, to[j].scale, w)};
    return pose;
}

std::vector<glm::mat4> JointMatrices(const ModelSkin& skin, const SkeletonPose& pose)
{
    // Parents come first, so each global is its parent's times its own.
    std::vector<glm::mat4> globals(skin.joints.size());
    for (std::size_t j = 0; j < skin.joints.size(); ++j) {
        const int parent = skin.joints[j].parent;
        const JointPose& local = j < pose.size() ? pose[j] : skin.joints[j].rest;
        // Reading globals[parent] relies on parents preceding children, as DecodeSkin requires; a
        // joint without a parent starts from skin.root.
        globals[j] = (parent >= 0 ? globals[parent] : skin.root) * LocalMatrix(local);
    }
    // The inverse bind is applied only after every global is built, since children multiply by
    // their parent's global without it.
    for (std::size_t j = 0; j < globals.size(); ++j) globals[j] *= skin.joints[j].inverseBind;
    return globals;
}

} // namespace qel
