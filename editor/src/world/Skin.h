// A skinned model's skeleton and clips as a model file keeps them: the
// joint weights of each vertex, the joints with their parents, rest poses
// and inverse bind matrices, and the keyframed clips. The per-vertex
// record and the joint limit are the renderer's (render/Mesh.h).
#pragma once

#include "render/Mesh.h"

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include <cstdint>
#include <string>
#include <vector>

namespace qel {

// ---- Types -------------------------------------------------------------------

// A joint's transform relative to its parent.
struct JointPose
{
    glm::vec3 translation{0.0f};
    glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
    glm::vec3 scale{1.0f};
};

struct Joint
{
    std::string name;
    int parent = -1;              // an earlier joint, or -1 for one under the model's root
    JointPose rest;               // where it stands when no clip moves it
    glm::mat4 inverseBind{1.0f};  // from the model's space to the joint's at the bind pose
};

template <typename Value>
struct Key
{
    float time = 0.0f;  // seconds from the clip's start
    Value value{};
};

// The keys of one joint in one clip; a list left empty keeps the rest pose's part.
struct JointChannel
{
    std::uint32_t joint = 0;
    std::vector<Key<glm::vec3>> translation;
    std::vector<Key<glm::quat>> rotation;
    std::vector<Key<glm::vec3>> scale;
};

struct Clip
{
    std::string name;
    float length = 0.0f;  // seconds
    bool loops = true;
    std::vector<JointChannel> channels;
};

// Joints come parents first. A model without joints is not skinned.
struct ModelSkin
{
    std::vector<VertexSkin> vertices;  // one per model vertex
    std::vector<Joint> joints;
    std::vector<Clip> clips;
    glm::mat4 root{1.0f};  // from the file's axes and units to the model's, above every joint

    bool Skinned() const { return !joints.empty(); }
};

} // namespace qel
