// Reading skeletons, bind poses, clips and vertex weights from Assimp's scene.
#include "content/SkinImport.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

namespace qel {

namespace {

// Assimp leaves a clip's rate 0 when the file names none.
constexpr double kDefaultTicksPerSecond = 25.0;

// ---- Joints ------------------------------------------------------------------

const aiNode* NodeNamed(const aiScene& scene, const aiString& name) { return scene.mRootNode->FindNode(name); }

// The nodes that must be joints: the bones and the moved nodes, with every
// node above them.
std::unordered_map<const aiNode*, bool> JointNodes(const aiScene& scene, const std::vector<Placement>& placed)
{
    // Every entry is set true as soon as it is inserted, so a node is a joint exactly when it has
    // an entry.
    std::unordered_map<const aiNode*, bool> marked;
    const auto mark = [&](const aiNode* node) {
        // The loop climbs toward the root and stops at the first node already marked, since
        // everything above that node was marked then. A name that matches no node gives null and
        // marks nothing.
        for (; node != nullptr && !marked[node]; node = node->mParent) marked[node] = true;
    };
    for (const Placement& p : placed)
        for (unsigned b = 0; b < p.mesh->mNumBones; ++b) mark(NodeNamed(scene, p.mesh->mBones[b]->mName));
    for (unsigned a = 0; a < scene.mNumAnimations; ++a)
        for (unsigned c = 0; c < scene.mAnimations[a]->mNumChannels; ++c)
            mark(NodeNamed(scene, scene.mAnimations[a]->mChannels[c]->mNodeName));
    return marked;
}

// Splits the local matrix into translation, rotation and scale. glm::quat takes w first, and the
// rotation is normalised to unit length.
JointPose PoseOf(const aiMatrix4x4& local)
{
    aiVector3D scale, translation;
    aiQuaternion rotation;
    local.Decompose(scale, rotation, translation);
    return {{translation.x, translation.y, translation.z},
            glm::normalize(glm::quat(rotation.w, rotation.x, rotation.y, rotation.z)),
            {scale.x, scale.y, scale.z}};
}

// The marked nodes in depth-first order, so parents come first; each one's
// inverse bind is where it stands.
void AddJoints(const aiScene& scene, const glm::dmat4& sceneToEngine,
               const std::unordered_map<const aiNode*, bool>& marked, SceneSkeleton& skeleton)
{
    struct Pending
    {
        const aiNode* node;
        int parent;
        glm::dmat4 parentToModel;
    };
    // Each pending node carries its parent's joint index (-1 for the root) and the parent's model
    // matrix, which already begins with sceneToEngine.
    std::vector<Pending> pending{{scene.mRootNode, -1, sceneToEngine}};
    while (!pending.empty()) {
        const Pending at = pending.back();
        pending.pop_back();
        const auto found = marked.find(at.node);
        // An unmarked node's whole subtree is skipped. Every marked node's ancestors are marked,
        // so nothing below an unmarked node can be a joint.
        if (found == marked.end() || !found->second) continue;
        const glm::dmat4 toModel = at.parentToModel * ToGlm(at.node->mTransformation);
        // Joints are numbered in visit order, so a parent's index is always below its children's.
        const int index = static_cast<int>(skeleton.skin.joints.size());
        skeleton.jointOf[at.node] = skeleton.skin.joints.size();
        skeleton.skin.joints.push_back(
            {at.node->mName.C_Str(), at.parent, PoseOf(at.node->mTransformation), glm::mat4(glm::inverse(toModel))});
        for (unsigned i = at.node->mNumChildren; i-- > 0;)
            if (at.node->mChildren[i] != nullptr) pending.push_back({at.node->mChildren[i], index, toModel});
    }
}

// A bone's offset maps its mesh's space to the joint's; the model's
// vertices are the mesh's carried by the placement.
void AddBoneBinds(const aiScene& scene, const std::vector<Placement>& placed, SceneSkeleton& skeleton)
{
    for (const Placement& p : placed) {
        // inverse(toWorld) takes a model-space vertex back into its mesh's own space, where the
        // bone's offset applies. A joint that is a bone of several placements keeps the last
        // placement's bind.
        const glm::dmat4 modelToMesh = glm::inverse(p.toWorld);
        for (unsigned b = 0; b < p.mesh->mNumBones; ++b) {
            const aiBone& bone = *p.mesh->mBones[b];
            // Every bone was marked by JointNodes and numbered by AddJoints, so this lookup finds
            // it.
            const std::size_t joint = skeleton.jointOf.at(NodeNamed(scene, bone.mName));
            skeleton.skin.joints[joint].inverseBind = glm::mat4(ToGlm(bone.mOffsetMatrix) * modelToMesh);
        }
    }
}

// ---- Clips -------------------------------------------------------------------

// Seconds from ticks; a key before the start counts as at the start, and
// keys never go back in time.
template <typename Value, typename AssimpKey, typename Convert>
std::vector<Key<Value>> KeysOf(const AssimpKey* keys, unsigned count, double ticksPerSecond, Convert convert)
{
    std::vector<Key<Value>> out;
    float previous = 0.0f;
    for (unsigned i = 0; i < count; ++i) {
        // At 25 ticks per second, a key at tick 50 lands at 2.0 s.
        const float time = static_cast<float>(keys[i].mTime / ticksPerSecond);
        if (!std::isfinite(time)) continue;
        // previous starts at 0 and only grows, so key times -1, 2, 1 come out as 0, 2, 2. A
        // non-finite time drops its key without moving previous.
        previous = std::max(previous, time);
        out.push_back({previous, convert(keys[i].mValue)});
    }
    return out;
}

glm::vec3 Vec(const aiVector3D& v) { return {v.x, v.y, v.z}; }
glm::quat Quat(const aiQuaternion& q) { return glm::normalize(glm::quat(q.w, q.x, q.y, q.z)); }

// Where the clip ends: its stated length, or its last key when later.
float ClipLength(const Clip& clip, float stated)
{
    // A non-finite or negative stated length starts at 0. With a stated 1.5 s and a last key at
    // 2.0 s, the clip is 2.0 s long.
    float length = std::isfinite(stated) ? std::max(stated, 0.0f) : 0.0f;
    for (const JointChannel& c : clip.channels) {
        if (!c.translation.empty()) length = std::max(length, c.translation.back().time);
        if (!c.rotation.empty()) length = std::max(length, c.rotation.back().time);
        if (!c.scale.empty()) length = std::max(length, c.scale.back().time);
    }
    return length;
}

Clip ClipOf(const aiScene& scene, const aiAnimation& animation, std::size_t index, const SceneSkeleton& skeleton)
{
    // A rate of zero or below falls back to the default, so every later division by rate is by a
    // positive number.
    const double rate = animation.mTicksPerSecond > 0.0 ? animation.mTicksPerSecond : kDefaultTicksPerSecond;
    Clip clip;
    // An unnamed clip takes its one-based position, so the third animation becomes "Clip 3".
    clip.name = animation.mName.length > 0 ? animation.mName.C_Str() : "Clip " + std::to_string(index + 1);
    for (unsigned c = 0; c < animation.mNumChannels; ++c) {
        const aiNodeAnim& channel = *animation.mChannels[c];
        const std::size_t joint = skeleton.jointOf.at(NodeNamed(scene, channel.mNodeName));
        const auto same = [&](const JointChannel& kept) { return kept.joint == joint; };
        // A second channel for the same joint is dropped, so only the first channel's keys are
        // kept.
        if (std::any_of(clip.channels.begin(), clip.channels.end(), same)) continue;
        // A clip that holds its last pose says so; the rest repeat.
        if (channel.mPostState == aiAnimBehaviour_CONSTANT) clip.loops = false;
        clip.channels.push_back({static_cast<std::uint32_t>(joint),
                                 KeysOf<glm::vec3>(channel.mPositionKeys, channel.mNumPositionKeys, rate, Vec),
                                 KeysOf<glm::quat>(channel.mRotationKeys, channel.mNumRotationKeys, rate, Quat),
                                 KeysOf<glm::vec3>(channel.mScalingKeys, channel.mNumScalingKeys, rate, Vec)});
    }
    // mDuration is in ticks and is converted with the same rate as the keys.
    clip.length = ClipLength(clip, static_cast<float>(animation.mDuration / rate));
    return clip;
}

// ---- Weights -----------------------------------------------------------------

// The joint that places node: its own, or the nearest above it.
std::size_t PlacingJoint(const aiNode* node, const SceneSkeleton& skeleton)
{
    // Walks up from the mesh's node. If neither that node nor any node above it is a joint, joint
    // 0 is used.
    for (; node != nullptr; node = node->mParent)
        if (const auto found = skeleton.jointOf.find(node); found != skeleton.jointOf.end()) return found->second;
    return 0;
}

VertexSkin Following(std::size_t joint)
{
    VertexSkin v;
    // Only slot 0 is set; the other slots keep VertexSkin's defaults.
    v.joints[0] = static_cast<std::uint8_t>(joint);
    v.weights[0] = 1.0f;
    return v;
}

// The strongest kMaxJointWeights influences, scaled to add up to 1.
VertexSkin Strongest(std::vector<std::pair<float, std::size_t>>& influences)
{
    // Only the first kept entries are sorted, strongest first; the rest stay in any order.
    const std::size_t kept = std::min(influences.size(), kMaxJointWeights);
    std::partial_sort(influences.begin(), influences.begin() + static_cast<std::ptrdiff_t>(kept), influences.end(),
                      [](const auto& a, const auto& b) { return a.first > b.first; });
    float total = 0.0f;
    // Every weight reaching here passed MeshSkin's positive, finite check, so total is above 0.
    // Two influences of 0.6 and 0.2, both kept, become 0.75 and 0.25.
    for (std::size_t i = 0; i < kept; ++i) total += influences[i].first;
    VertexSkin v;
    for (std::size_t i = 0; i < kept; ++i) {
        v.joints[i] = static_cast<std::uint8_t>(influences[i].second);
        v.weights[i] = influences[i].first / total;
    }
    return v;
}

} // namespace

// ---- Public ------------------------------------------------------------------

SceneSkeleton FindSkeleton(const aiScene& scene, const glm::dmat4& sceneToEngine, const std::vector<Placement>& placed)
{
    SceneSkeleton skeleton;
    const std::unordered_map<const aiNode*, bool> marked = JointNodes(scene, placed);
    // With no bones and no clips, the skeleton stays empty, with no joints and overLimit 0.
    if (marked.empty()) return skeleton;
    AddJoints(scene, sceneToEngine, marked, skeleton);
    // Too many joints clears the skin and the joint map and records the count, so bone binds and
    // clips are never read.
    if (skeleton.skin.joints.size() > kMaxJoints) {
        skeleton.overLimit = skeleton.skin.joints.size();
        skeleton.skin = ModelSkin();
        skeleton.jointOf.clear();
        return skeleton;
    }
    AddBoneBinds(scene, placed, skeleton);
    for (unsigned a = 0; a < scene.mNumAnimations; ++a)
        skeleton.skin.clips.push_back(ClipOf(scene, *scene.mAnimations[a], a, skeleton));
    // The root keeps sceneToEngine, which every joint's model matrix already begins with.
    skeleton.skin.root = glm::mat4(sceneToEngine);
    return skeleton;
}

std::vector<VertexSkin> MeshSkin(const aiScene& scene, const Placement& placed, const SceneSkeleton& skeleton)
{
    const aiMesh& mesh = *placed.mesh;
    // Holds one list of (weight, joint) pairs per vertex of this mesh.
    std::vector<std::vector<std::pair<float, std::size_t>>> influences(mesh.mNumVertices);
    for (unsigned b = 0; b < mesh.mNumBones; ++b) {
        const aiBone& bone = *mesh.mBones[b];
        const std::size_t joint = skeleton.jointOf.at(NodeNamed(scene, bone.mName));
        for (unsigned w = 0; w < bone.mNumWeights; ++w) {
            const aiVertexWeight& weight = bone.mWeights[w];
            // Weights for a vertex index past the mesh are ignored, and so are zero, negative and
            // non-finite weights. Strongest therefore sees only positive, finite weights.
            if (weight.mVertexId < mesh.mNumVertices && weight.mWeight > 0.0f && std::isfinite(weight.mWeight))
                influences[weight.mVertexId].push_back({weight.mWeight, joint});
        }
    }
    // The rigid skin is computed once and copied to every vertex left without weights.
    const VertexSkin rigid = Following(PlacingJoint(placed.node, skeleton));
    std::vector<VertexSkin> skins;
    skins.reserve(mesh.mNumVertices);
    for (auto& list : influences) skins.push_back(list.empty() ? rigid : Strongest(list));
    return skins;
}

} // namespace qel
