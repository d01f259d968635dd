// Skinned model import over glTF files the tests write (and FBX made from
// them by the loader's own exporter): joints with parents and bind poses,
// vertex weights, clips and the joint limit, read back from the model file.
#include "content/ModelImport.h"

#include "GltfFiles.h"
#include "ImportFolders.h"
#include "world/AssetCache.h"
#include "world/MeshFile.h"

#include <assimp/Exporter.hpp>
#include <assimp/Importer.hpp>
#include <assimp/scene.h>
#include <gtest/gtest.h>

#include <glm/gtc/matrix_transform.hpp>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <numeric>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

using qel::ImportModel;
using qel::ImportResult;
using qel::Joint;
using qel::ModelFileData;
using qel::ModelSkin;
using qel::test::GltfClip;
using qel::test::GltfData;
using qel::test::GltfSkinnedModel;
using qel::test::ImportFolders;

// Absolute tolerance for every float and matrix comparison; it absorbs the rounding from
// quaternion and matrix conversions through import and the written file.
constexpr float kTolerance = 1e-4f;

// Keeps both forms of one import, so each check can run on what ImportModel hands back and on what
// ReadMeshFile reads from the asset it wrote.
struct Imported
{
    ImportResult result;
    ModelFileData model;  // as the import hands it over
    ModelFileData file;   // as the engine reads the written file
    // Set only when the written file was read back; it stays false after a failed import, so Whole
    // is false too.
    bool read = false;

    bool Whole() const { return result.ok && read; }
};

Imported Import(const ImportFolders& f, const fs::path& source)
{
    Imported in;
    in.result = ImportModel(source.string(), f.project, nullptr, &in.model);
    EXPECT_TRUE(in.result.ok) << in.result.message;
    // The asset is read only after a successful import, when assetPath names a file; a failed
    // import fails both expectations.
    if (in.result.ok)
        in.read = qel::ReadMeshFile(f.InProject(in.result.assetPath).string(), in.file.mesh.vertices,
                                    in.file.mesh.indices, in.file.texture, {}, &in.file.skin);
    EXPECT_TRUE(in.read) << in.result.assetPath;
    return in;
}

// Linear search by name, -1 when absent; callers assert the index is not negative before they use
// it as an index.
int JointNamed(const ModelSkin& skin, const std::string& name)
{
    for (std::size_t j = 0; j < skin.joints.size(); ++j)
        if (skin.joints[j].name == name) return static_cast<int>(j);
    return -1;
}

// Joint j's place in the model at rest: its rest poses down from the root.
glm::mat4 RestGlobal(const ModelSkin& skin, int j)
{
    glm::mat4 global(1.0f);
    // Climbs parents until the index goes negative, left-multiplying each joint's
    // translate*rotate*scale, so the product runs from the top joint down to j; joints translated
    // by (0,1,0) and then (0,2,0) give (0,3,0), and skin.root is applied last.
    for (; j >= 0; j = skin.joints[j].parent) {
        const qel::JointPose& p = skin.joints[j].rest;
        global = glm::translate(glm::mat4(1.0f), p.translation) * glm::mat4_cast(p.rotation) *
                 glm::scale(glm::mat4(1.0f), p.scale) * global;
    }
    return skin.root * global;
}

void ExpectNearMatrix(const glm::mat4& a, const glm::mat4& b, const std::string& what)
{
    // glm is column-major, so a[c][r] is column c, row r, which is how a failure reports it.
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r) EXPECT_NEAR(a[c][r], b[c][r], kTolerance) << what << " [" << c << "][" << r << "]";
}

// The joint names a vertex follows, with weights, strongest first.
std::vector<std::pair<std::string, float>> Follows(const ModelSkin& skin, std::size_t vertex)
{
    std::vector<std::pair<std::string, float>> follows;
    const qel::VertexSkin& v = skin.vertices[vertex];
    // Slots with zero weight are skipped, so the size of the result is the number of joints that
    // really move the vertex; std::sort is not stable, so equal weights come in no fixed order.
    for (std::size_t i = 0; i < qel::kMaxJointWeights; ++i)
        if (v.weights[i] > 0.0f) follows.emplace_back(skin.joints[v.joints[i]].name, v.weights[i]);
    std::sort(follows.begin(), follows.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    return follows;
}

GltfSkinnedModel Walker()
{
    GltfSkinnedModel model;
    // Three joints, one triangle each; Walk moves joint 1 through keys at 0, 0.5 and 1 s, and Turn
    // takes joint 2 from the identity to (x,y,z,w) = (0, 0.7071, 0, 0.7071), a quarter turn about
    // y, over 2 s.
    model.joints = 3;
    model.clips = {{"Walk", 1, "translation", {0.0f, 0.5f, 1.0f}, {0, 1, 0, 0, 1, 0.5f, 0, 1, 0}},
                   {"Turn", 2, "rotation", {0.0f, 2.0f}, {0, 0, 0, 1, 0, 0.7071068f, 0, 0.7071068f}}};
    return model;
}

// The checks every form of the walker passes: the chain, one joint a
// triangle, both clips with their keys.
void ExpectWalker(const ModelSkin& skin, const std::string& what)
{
    ASSERT_TRUE(skin.Skinned()) << what;
    const int j0 = JointNamed(skin, "Joint0"), j1 = JointNamed(skin, "Joint1"), j2 = JointNamed(skin, "Joint2");
    ASSERT_TRUE(j0 >= 0 && j1 >= 0 && j2 >= 0) << what;
    EXPECT_EQ(skin.joints[j1].parent, j0) << what;
    EXPECT_EQ(skin.joints[j2].parent, j1) << what;
    for (int j : {j0, j1, j2}) {
        // A parent's index below its own lets poses be built in one pass from the front; the
        // root's negative parent passes as well.
        EXPECT_LT(skin.joints[j].parent, j) << what << ": parents come first";
        // The rest pose times the inverse bind must give the identity: each joint is bound exactly
        // where it stands at rest.
        ExpectNearMatrix(RestGlobal(skin, j) * skin.joints[j].inverseBind, glm::mat4(1.0f),
                         what + ": bound where it stands, " + skin.joints[j].name);
    }
    // Nine vertices: three triangles that share no corners.
    ASSERT_EQ(skin.vertices.size(), 9u) << what;
    for (std::size_t k = 0; k < 9; ++k) {
        const auto follows = Follows(skin, k);
        ASSERT_EQ(follows.size(), 1u) << what << " vertex " << k;
        EXPECT_FLOAT_EQ(follows[0].second, 1.0f) << what;
    }

    ASSERT_EQ(skin.clips.size(), 2u) << what;
    const qel::Clip& walk = skin.clips[0];
    const qel::Clip& turn = skin.clips[1];
    EXPECT_EQ(walk.name, "Walk") << what;
    EXPECT_EQ(turn.name, "Turn") << what;
    EXPECT_NEAR(walk.length, 1.0f, kTolerance) << what;
    EXPECT_NEAR(turn.length, 2.0f, kTolerance) << what;
    ASSERT_EQ(walk.channels.size(), 1u) << what;
    ASSERT_EQ(turn.channels.size(), 1u) << what;
    EXPECT_EQ(walk.channels[0].joint, static_cast<std::uint32_t>(j1)) << what;
    EXPECT_EQ(turn.channels[0].joint, static_cast<std::uint32_t>(j2)) << what;
    // The middle key at 0.5 s holds the second triple of the Walk values, (0, 1, 0.5).
    const auto& moves = walk.channels[0].translation;
    ASSERT_EQ(moves.size(), 3u) << what;
    EXPECT_NEAR(moves[1].time, 0.5f, kTolerance) << what;
    EXPECT_NEAR(glm::length(moves[1].value - glm::vec3(0, 1, 0.5f)), 0.0f, kTolerance) << what;
    const auto& turns = turn.channels[0].rotation;
    ASSERT_EQ(turns.size(), 2u) << what;
    // The absolute value of the dot product is compared because q and -q are the same rotation; 1
    // means the two keys agree up to sign.
    EXPECT_NEAR(std::abs(glm::dot(turns[1].value, glm::angleAxis(glm::radians(90.0f), glm::vec3(0, 1, 0)))), 1.0f,
                kTolerance)
        << what;
}

TEST(SkinImport, JointsWeightsAndClipsSurviveImportInEveryGltfForm)
{
    // Each storage form gets its own ImportFolders, so neither import sees the other's files.
    for (const GltfData data : {GltfData::Embedded, GltfData::Glb}) {
        const std::string what = data == GltfData::Glb ? "a .glb" : "a .gltf";
        ImportFolders f;
        const Imported in = Import(f, qel::test::WriteSkinnedGltf(f.source, "Walker", Walker(), data));
        ASSERT_TRUE(in.Whole());
        EXPECT_NE(in.result.message.find(", 2 clips"), std::string::npos) << in.result.message;
        ExpectWalker(in.file.skin, what + ", read back");
        ExpectWalker(in.model.skin, what + ", handed over");
        // Vertex k of triangle i follows joint i.
        for (std::size_t k = 0; k < 9; ++k)
            EXPECT_EQ(Follows(in.file.skin, k)[0].first, "Joint" + std::to_string(k / 3)) << what;
    }
}

TEST(SkinImport, AJointNoVertexFollowsKeepsItsBindPose)
{
    ImportFolders f;
    GltfSkinnedModel model;
    model.joints = 4;
    model.lastJointIdle = true;
    const Imported in = Import(f, qel::test::WriteSkinnedGltf(f.source, "Idle", model));
    ASSERT_TRUE(in.Whole());
    const ModelSkin& skin = in.file.skin;
    const int idle = JointNamed(skin, "Joint3");
    ASSERT_GE(idle, 0);
    EXPECT_EQ(skin.joints[idle].parent, JointNamed(skin, "Joint2"));
    // The idle joint still gets its inverse bind from the skin, the translation (0, -3, 0), and
    // not an identity.
    ExpectNearMatrix(skin.joints[idle].inverseBind, glm::translate(glm::mat4(1.0f), glm::vec3(0, -3, 0)),
                     "the idle joint's inverse bind");
    for (std::size_t k = 0; k < skin.vertices.size(); ++k)
        for (const auto& [name, weight] : Follows(skin, k)) EXPECT_NE(name, "Joint3") << "vertex " << k;
}

TEST(SkinImport, MoreThanFourWeightsKeepTheFourLargestScaledToOne)
{
    for (const int count : {5, 8}) {
        ImportFolders f;
        GltfSkinnedModel model;
        model.joints = 8;
        model.weightsPerVertex = count;
        const Imported in = Import(f, qel::test::WriteSkinnedGltf(f.source, "Crowd", model));
        ASSERT_TRUE(in.Whole());
        // kept is the sum of the first four entries of kGltfWeights, which the check takes as the
        // largest; each kept weight divided by it makes the four sum to 1, so if they were 0.4,
        // 0.2, 0.1 and 0.1, 0.4 would become 0.5.
        const float kept = std::accumulate(qel::test::kGltfWeights.begin(), qel::test::kGltfWeights.begin() + 4, 0.0f);
        for (std::size_t k = 0; k < in.file.skin.vertices.size(); ++k) {
            const auto follows = Follows(in.file.skin, k);
            ASSERT_EQ(follows.size(), 4u) << count << " weights, vertex " << k;
            for (std::size_t i = 0; i < 4; ++i) {
                // The joints wrap modulo 8 from the triangle's index, strongest first; vertex 7 of
                // triangle 2 keeps Joint2 to Joint5.
                EXPECT_EQ(follows[i].first, "Joint" + std::to_string((k / 3 + i) % 8)) << count << " weights";
                EXPECT_NEAR(follows[i].second, qel::test::kGltfWeights[i] / kept, kTolerance) << count << " weights";
            }
        }
    }
}

TEST(SkinImport, BeyondTheJointLimitImportsStillWithoutTheSkeletonAndSaysSo)
{
    ImportFolders f;
    GltfSkinnedModel model;
    model.joints = 200;
    // A clip on joint 100, so that dropping the skeleton has to drop its clips as well.
    model.clips = {{"Wave", 100, "translation", {0.0f, 1.0f}, {0, 1, 0, 0, 2, 0}}};
    const Imported in = Import(f, qel::test::WriteSkinnedGltf(f.source, "Centipede", model));
    ASSERT_TRUE(in.Whole());
    EXPECT_NE(in.result.message.find("more than the " + std::to_string(qel::kMaxJoints) + " Qel animates"),
              std::string::npos)
        << in.result.message;
    // The skeleton and its clips go while the geometry stays: 200 triangles give 600 indices.
    EXPECT_FALSE(in.file.skin.Skinned());
    EXPECT_TRUE(in.file.skin.clips.empty());
    EXPECT_EQ(in.file.mesh.indices.size(), 3u * 200);
}

TEST(SkinImport, AModelWithoutBonesOrClipsIsStatic)
{
    ImportFolders f;
    const Imported in = Import(f, qel::test::WriteGltf(f.source, "Box", GltfData::Embedded));
    ASSERT_TRUE(in.Whole());
    EXPECT_FALSE(in.file.skin.Skinned());
    // A model with no skeleton gets no message about joints.
    EXPECT_EQ(in.result.message.find("joints"), std::string::npos) << in.result.message;
}

// The exporter writes key times as seconds whatever the clip's rate: the
// scene's clips are given a rate of one tick a second first.
void KeysInSeconds(aiScene& scene)
{
    // Divides each key time and the duration by the clip's ticks per second, then sets the rate to
    // 1, so a key at tick 50 with a rate of 25 becomes 2 s.
    for (unsigned a = 0; a < scene.mNumAnimations; ++a) {
        aiAnimation& clip = *scene.mAnimations[a];
        const double rate = clip.mTicksPerSecond;
        for (unsigned c = 0; c < clip.mNumChannels; ++c) {
            aiNodeAnim& channel = *clip.mChannels[c];
            for (unsigned k = 0; k < channel.mNumPositionKeys; ++k) channel.mPositionKeys[k].mTime /= rate;
            for (unsigned k = 0; k < channel.mNumRotationKeys; ++k) channel.mRotationKeys[k].mTime /= rate;
            for (unsigned k = 0; k < channel.mNumScalingKeys; ++k) channel.mScalingKeys[k].mTime /= rate;
        }
        clip.mDuration /= rate;
        clip.mTicksPerSecond = 1.0;
    }
}

// FBX written by the loader's exporter (as text: its binary FBX is one its
// reader refuses) from the glTF walker.
TEST(SkinImport, FbxKeepsJointsWeightsAndClips)
{
    ImportFolders f;
    const fs::path gltf = qel::test::WriteSkinnedGltf(f.source, "Walker", Walker());
    Assimp::Importer importer;
    // Flags 0 read the scene without post-processing, so what goes to the exporter is as the glTF
    // reader built it.
    ASSERT_NE(importer.ReadFile(gltf.string(), 0), nullptr) << importer.GetErrorString();
    // GetOrphanedScene takes the scene from the importer, which would otherwise free it; the
    // unique_ptr deletes it after the export.
    const std::unique_ptr<aiScene> scene(importer.GetOrphanedScene());
    KeysInSeconds(*scene);
    Assimp::Exporter exporter;
    const fs::path fbx = f.source / "Walker.fbx";
    // "fbxa" is the exporter's ASCII FBX format.
    ASSERT_EQ(exporter.Export(scene.get(), "fbxa", fbx.string()), AI_SUCCESS) << exporter.GetErrorString();

    const Imported in = Import(f, fbx);
    ASSERT_TRUE(in.Whole());
    ExpectWalker(in.file.skin, "FBX");
}

} // namespace
