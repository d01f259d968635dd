// Poses of a skinned model's skeleton: a clip sampled at a time (looping or
// held at its ends), two poses crossfaded, and the joint matrices a skinned
// draw takes. Pure logic over the model's ModelSkin.
#pragma once

#include "world/Skin.h"

#include <glm/glm.hpp>

#include <vector>

namespace qel {

// One local transform per joint of the skin, in its joint order.
using SkeletonPose = std::vector<JointPose>;

// Every joint where it stands when no clip moves it.
SkeletonPose RestPose(const ModelSkin& skin);

// The clip at time seconds: a looping clip wraps the time into its length,
// any other holds its first and last pose beyond its ends. Between two keys
// translations and scales are interpolated linearly and rotations along
// the shorter arc; before the first key or after the last a channel holds
// that key. A part no channel moves stays at rest.
SkeletonPose SampleClip(const ModelSkin& skin, const Clip& clip, float time, bool loop);

// The crossfade from one pose to another: weight 0 is from, 1 is to (the
// weight is held to that range). Both poses are of the same skin.
SkeletonPose BlendPoses(const SkeletonPose& from, const SkeletonPose& to, float weight);

// Each joint's skinning matrix: from the model's space at the bind pose to
// where the pose carries it, the root's change of axes and units included.
std::vector<glm::mat4> JointMatrices(const ModelSkin& skin, const SkeletonPose& pose);

} // namespace qel
