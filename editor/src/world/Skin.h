// A skinned model's skeleton and clips as a model file keeps them: the
// joint weights of each vertex, the joints with their parents, rest poses
// and inverse bind matrices, and the keyframed clips.
#pragma once

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace qel {

// The joints a vertex follows at most; an import keeps the largest weights.
constexpr std::size_t kMaxJointWeights = 4;

// The joints a model may animate: a uniform block of this many mat4s (8 KiB)
// fits the 16 KiB WebGL2 guarantees for a block, with room for the rest.
constexpr std::size_t kMaxJoints = 128;

// ---- Types -------------------------------------------------------------------

// The joints one vertex follows and how much; weights add up to 1, or all
// are 0 for a vertex that follows none (drawn where it is).
struct VertexSkin
{
    std::array<std::uint8_t, kMaxJointWeights> joints{};
    std::array<float, kMaxJointWeights> weights{};
};
static_assert(sizeof(VertexSkin) == 20, "VertexSkin is a 20-byte GPU and file record");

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
