// Tests of a skinned model in the ".qelmesh" file: the second version's
// skin block round trip, the first version still read, and damaged skins
// refused.
#include "world/MeshFile.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <limits>

namespace qel {
namespace {

namespace fs = std::filesystem;
using test::ReadFile;
using test::TempDir;
using test::WriteFile;

// Vertex i sits at (i, 1, 2), and every other field keeps MeshVertex's defaults, so the vertices
// differ only in x. The skin tests pass three of them to match the three vertex skins.
std::vector<MeshVertex> Corners(int count)
{
    std::vector<MeshVertex> vertices(count);
    for (int i = 0; i < count; ++i) vertices[i].position = {static_cast<float>(i), 1.0f, 2.0f};
    return vertices;
}

// Two joints, the second under the first, three vertices between them and a
// clip that moves and turns the second.
ModelSkin SampleSkin()
{
    ModelSkin skin;
    // glm::mat4(0.01f) puts 0.01 on the whole diagonal, including the w entry. The next line sets
    // w back to 1, which leaves a uniform scale of 0.01 for the root.
    skin.root = glm::mat4(0.01f);
    skin.root[3][3] = 1.0f;
    // glm::quat takes w first, so the Spine's rest rotation (0.7071068, 0, 0.7071068, 0) is cos
    // 45° with sin 45° on Y: a quarter turn about Y. Its inverse bind glm::mat4(2.0f) has 2 on the
    // whole diagonal. The two joints differ in every rest part and bind, so a swapped or dropped
    // field shows in the compare.
    skin.joints = {{"Hips", -1, {{0, 1, 0}, glm::quat(1, 0, 0, 0), {1, 1, 1}}, glm::mat4(1.0f)},
                   {"Spine", 0, {{0, 0.5f, 0}, glm::quat(0.7071068f, 0, 0.7071068f, 0), {2, 2, 2}}, glm::mat4(2.0f)}};
    for (int i = 0; i < 3; ++i) {
        VertexSkin v;
        v.joints = {0, 1, 0, 0};
        // For i = 0, 1, 2 the weights are (0, 1), (0.25, 0.75) and (0.5, 0.5). Each pair sums to 1
        // and no two vertices are alike, so a reordered or repeated vertex skin fails the byte
        // compare.
        v.weights = {0.25f * static_cast<float>(i), 1.0f - 0.25f * static_cast<float>(i), 0.0f, 0.0f};
        skin.vertices.push_back(v);
    }
    JointChannel channel;
    channel.joint = 1;
    channel.translation = {{0.0f, {0, 0.5f, 0}}, {1.5f, {0, 0.75f, 0}}};
    // With one rotation key and no scale keys, the round trip also covers key lists of different
    // lengths and an empty list.
    channel.rotation = {{0.5f, glm::quat(1, 0, 0, 0)}};
    // The second clip has zero length and no channels, an empty clip the file must carry. The
    // negative-length case below damages this clip.
    skin.clips = {{"Walk", 1.5f, true, {channel}}, {"Fall", 0.0f, false, {}}};
    return skin;
}

// Values are compared with exact equality and no tolerance, so every float must come back bit for
// bit. Size checks use ASSERT, so a mismatch ends the function before the loops index past the
// shorter list.
void ExpectSameSkin(const ModelSkin& a, const ModelSkin& b)
{
    EXPECT_EQ(a.root, b.root);
    ASSERT_EQ(a.vertices.size(), b.vertices.size());
    // Vertex skins are compared as raw bytes across the whole array.
    EXPECT_EQ(std::memcmp(a.vertices.data(), b.vertices.data(), a.vertices.size() * sizeof(VertexSkin)), 0);
    ASSERT_EQ(a.joints.size(), b.joints.size());
    for (std::size_t j = 0; j < a.joints.size(); ++j) {
        EXPECT_EQ(a.joints[j].name, b.joints[j].name);
        EXPECT_EQ(a.joints[j].parent, b.joints[j].parent);
        EXPECT_EQ(a.joints[j].rest.translation, b.joints[j].rest.translation);
        EXPECT_EQ(a.joints[j].rest.rotation, b.joints[j].rest.rotation);
        EXPECT_EQ(a.joints[j].rest.scale, b.joints[j].rest.scale);
        EXPECT_EQ(a.joints[j].inverseBind, b.joints[j].inverseBind);
    }
    ASSERT_EQ(a.clips.size(), b.clips.size());
    for (std::size_t c = 0; c < a.clips.size(); ++c) {
        EXPECT_EQ(a.clips[c].name, b.clips[c].name);
        EXPECT_EQ(a.clips[c].length, b.clips[c].length);
        EXPECT_EQ(a.clips[c].loops, b.clips[c].loops);
        ASSERT_EQ(a.clips[c].channels.size(), b.clips[c].channels.size());
        for (std::size_t k = 0; k < a.clips[c].channels.size(); ++k) {
            const JointChannel& x = a.clips[c].channels[k];
            const JointChannel& y = b.clips[c].channels[k];
            EXPECT_EQ(x.joint, y.joint);
            ASSERT_EQ(x.translation.size(), y.translation.size());
            ASSERT_EQ(x.rotation.size(), y.rotation.size());
            ASSERT_EQ(x.scale.size(), y.scale.size());
            for (std::size_t i = 0; i < x.translation.size(); ++i) {
                EXPECT_EQ(x.translation[i].time, y.translation[i].time);
                EXPECT_EQ(x.translation[i].value, y.translation[i].value);
            }
            for (std::size_t i = 0; i < x.rotation.size(); ++i) {
                EXPECT_EQ(x.rotation[i].time, y.rotation[i].time);
                EXPECT_EQ(x.rotation[i].value, y.rotation[i].value);
            }
        }
    }
}

// Gathers the outputs of one ReadMeshFile call. ok stays false unless the read succeeds.
struct Read
{
    MeshData mesh;
    std::string texture;
    ModelSkin skin;
    bool ok = false;
};

Read ReadWithSkin(const fs::path& path)
{
    Read r;
    // A stale joint is put in the skin before reading. Both the round-trip compare and the
    // first-version checks pass only if the reader does not keep it.
    r.skin.joints.resize(1);  // whatever was there is replaced
    r.ok = ReadMeshFile(path.string(), r.mesh.vertices, r.mesh.indices, r.texture, {}, &r.skin);
    return r;
}

std::uint32_t VersionOf(const fs::path& path)
{
    std::uint32_t version = 0;
    // The version is the 4-byte word right after the 4-byte magic, read in host byte order. memcpy
    // avoids an unaligned read from the string's bytes.
    std::memcpy(&version, ReadFile(path).data() + 4, sizeof version);
    return version;
}

TEST(SkinFile, ASkinnedModelIsVersionTwoAndComesBackWhole)
{
    TempDir dir;
    const fs::path path = dir / "walker.qelmesh";
    const ModelSkin skin = SampleSkin();
    ASSERT_TRUE(
        WriteMeshFile(path.string(), Corners(3), {0, 1, 2}, "Assets/Textures/skin.png", Durability::OnDisk, &skin));
    // A skin with joints makes the writer choose version 2.
    EXPECT_EQ(VersionOf(path), 2u);
    Read r = ReadWithSkin(path);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.mesh.indices, (std::vector<uint32_t>{0, 1, 2}));
    EXPECT_EQ(r.texture, "Assets/Textures/skin.png");
    ExpectSameSkin(r.skin, skin);

    // The import renames a moved texture in place; the skin stays.
    ASSERT_TRUE(ReplaceMeshFileTexture(path.string(), "Assets/Textures/skin_2.png"));
    // Reading again after the texture change shows that the skin block survived the rewrite
    // intact.
    r = ReadWithSkin(path);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.texture, "Assets/Textures/skin_2.png");
    ExpectSameSkin(r.skin, skin);

    // A reader that asks for no skin still gets the model.
    std::vector<MeshVertex> vertices;
    std::vector<uint32_t> indices;
    std::string texture;
    // Called with no skin pointer, the read of a version 2 file still succeeds and returns all
    // three vertices.
    EXPECT_TRUE(ReadMeshFile(path.string(), vertices, indices, texture));
    EXPECT_EQ(vertices.size(), 3u);
}

TEST(SkinFile, AStaticModelStaysVersionOneAndAFirstVersionFileReadsWithoutSkin)
{
    TempDir dir;
    const ModelSkin none;
    // A pointer to an empty skin still gives version 1. The version follows whether the skin has
    // content, not whether one was passed.
    ASSERT_TRUE(WriteMeshFile((dir / "rock.qelmesh").string(), Corners(3), {0, 1, 2}, "", Durability::OnDisk, &none));
    EXPECT_EQ(VersionOf(dir / "rock.qelmesh"), 1u);

    // A first-version file as the writer before skins made it, byte by byte.
    const std::vector<MeshVertex> corners = Corners(3);
    // The hand-built layout is: the magic; then version 1, vertex count 3 and index count 3 as
    // 4-byte words; the raw vertex bytes; the indices 0, 1, 2; the length 8 of "rock.png"; and the
    // name with no terminator.
    std::string bytes = "QELM";
    for (const std::uint32_t word : {1u, 3u, 3u}) bytes.append(reinterpret_cast<const char*>(&word), 4);
    bytes.append(reinterpret_cast<const char*>(corners.data()), corners.size() * sizeof(MeshVertex));
    for (const std::uint32_t word : {0u, 1u, 2u, 8u}) bytes.append(reinterpret_cast<const char*>(&word), 4);
    bytes += "rock.png";
    WriteFile(dir / "old.qelmesh", bytes);
    const Read r = ReadWithSkin(dir / "old.qelmesh");
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.mesh.vertices.size(), 3u);
    EXPECT_EQ(r.texture, "rock.png");
    // A first-version file leaves the skin empty, and that includes the stale joint that
    // ReadWithSkin put there.
    EXPECT_FALSE(r.skin.Skinned());
    EXPECT_TRUE(r.skin.vertices.empty());
}

TEST(SkinFile, DamagedSkinsAreRefused)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        const char* what;
        std::function<void(ModelSkin&)> damage;
    };
    // The rules checked are these. Parents come before their children. No joint is its own parent.
    // Joint indices in weights and channels stay below the joint count of 2. Weights are not
    // negative. Rest poses and keys are numbers. Key times do not decrease. Lengths are not
    // negative. The joint count is capped at kMaxJoints, which here is exceeded with copies of the
    // Spine.
    const Case cases[] = {
        {"a parent after its child", [](ModelSkin& s) { s.joints[0].parent = 1; }},
        {"a joint its own parent", [](ModelSkin& s) { s.joints[1].parent = 1; }},
        {"a weight on a joint that is not there", [](ModelSkin& s) { s.vertices[1].joints[1] = 2; }},
        {"a negative weight", [](ModelSkin& s) { s.vertices[0].weights[2] = -0.5f; }},
        {"a channel for a joint that is not there", [](ModelSkin& s) { s.clips[0].channels[0].joint = 2; }},
        {"a NaN in a rest pose", [nan](ModelSkin& s) { s.joints[1].rest.translation.y = nan; }},
        {"a NaN in a key", [nan](ModelSkin& s) { s.clips[0].channels[0].rotation[0].value.w = nan; }},
        {"keys going back in time", [](ModelSkin& s) { s.clips[0].channels[0].translation[1].time = -1.0f; }},
        {"a negative length", [](ModelSkin& s) { s.clips[1].length = -1.0f; }},
        {"too many joints", [](ModelSkin& s) { s.joints.resize(kMaxJoints + 1, s.joints[1]); }},
    };
    TempDir dir;
    const fs::path path = dir / "m.qelmesh";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ModelSkin skin = SampleSkin();
        c.damage(skin);
        // Each damaged skin is written without complaint, and only the reader refuses it. The one
        // path is overwritten for every case.
        ASSERT_TRUE(WriteMeshFile(path.string(), Corners(3), {0, 1, 2}, "", Durability::OnDisk, &skin));
        EXPECT_FALSE(ReadWithSkin(path).ok);
    }

    // Cut anywhere inside the skin block, or one vertex's skin short.
    const ModelSkin skin = SampleSkin();
    ASSERT_TRUE(WriteMeshFile(path.string(), Corners(3), {0, 1, 2}, "", Durability::OnDisk, &skin));
    const std::string whole = ReadFile(path);
    // The skin block is taken to start after a 20-byte header, three vertices and three 4-byte
    // indices. Cuts step by 7 from there, so they land at varied offsets within fields, and every
    // one must make the read fail.
    const std::size_t skinStart = 20 + 3 * sizeof(MeshVertex) + 3 * 4;
    for (std::size_t cut = skinStart; cut < whole.size() - 4; cut += 7) {
        WriteFile(path, whole.substr(0, cut));
        EXPECT_FALSE(ReadWithSkin(path).ok) << "cut at " << cut;
    }
    ModelSkin fewer = SampleSkin();
    fewer.vertices.pop_back();
    // Three vertices with only two vertex skins is a mismatch the writer catches itself: it
    // returns false.
    EXPECT_FALSE(WriteMeshFile(path.string(), Corners(3), {0, 1, 2}, "", Durability::OnDisk, &fewer));
}

} // namespace
} // namespace qel
