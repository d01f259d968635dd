// Writing and reading the skin block of a model file.
#include "world/SkinBlock.h"

#include <glm/gtc/type_ptr.hpp>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <utility>

namespace qel {

namespace {

// Numbers are copied byte for byte between memory and the block, so its layout matches only on
// little-endian hosts; others fail to compile.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the block stores numbers as they lie in memory");

// Joint and clip names longer than this make the block invalid.
constexpr std::uint32_t kMaxNameLength = 1024;
// Takes the place of parent -1 in the unsigned parent field.
constexpr std::uint32_t kNoParent = 0xFFFFFFFFu;

// ---- Writing -----------------------------------------------------------------

class BlockWriter
{
public:
    template <typename T>
    void Put(const T& value)
    {
        // Copies the object's bytes as they lie in memory, with no conversion.
        m_Bytes.append(reinterpret_cast<const char*>(&value), sizeof value);
    }
    void Floats(const float* values, std::size_t count)
    {
        m_Bytes.append(reinterpret_cast<const char*>(values), count * sizeof(float));
    }
    void Count(std::size_t count) { Put(static_cast<std::uint32_t>(count)); }
    // A 32-bit length, then the bytes, with no terminator.
    void Text(const std::string& text)
    {
        Count(text.size());
        m_Bytes += text;
    }
    // Stored as x, y, z, w; glm's quat constructor takes w first, so the reader reorders the
    // values.
    void Quat(const glm::quat& q) { Floats(std::array<float, 4>{q.x, q.y, q.z, q.w}.data(), 4); }
    template <typename Value>
    void Keys(const std::vector<Key<Value>>& keys)
    {
        Count(keys.size());
        for (const Key<Value>& key : keys) {
            // Each key is its time, then three or four floats: 16 or 20 bytes, the sizes
            // BlockReader::Keys expects.
            Put(key.time);
            if constexpr (std::is_same_v<Value, glm::quat>) Quat(key.value);
            else Floats(glm::value_ptr(key.value), 3);
        }
    }
    std::string Take() { return std::move(m_Bytes); }

private:
    std::string m_Bytes;
};

// ---- Reading -----------------------------------------------------------------

// Reads from the front of the bytes; every read fails once one has.
class BlockReader
{
public:
    explicit BlockReader(std::string_view bytes) : m_Rest(bytes) {}

    bool Raw(void* out, std::size_t size)
    {
        // Failure is sticky: once m_Ok is false, every later read fails, even a read of zero
        // bytes.
        if (!m_Ok || m_Rest.size() < size) return m_Ok = false;
        std::memcpy(out, m_Rest.data(), size);
        m_Rest.remove_prefix(size);
        return true;
    }
    // Finite numbers only: a NaN in a pose would spread through every child.
    bool Floats(float* out, std::size_t count)
    {
        // The floats are copied before the check, so out holds them even when one is not finite.
        if (!Raw(out, count * sizeof(float))) return false;
        for (std::size_t i = 0; i < count; ++i)
            if (!std::isfinite(out[i])) return m_Ok = false;
        return true;
    }
    // A count of items of at least itemBytes each that the rest can hold.
    bool Count(std::size_t itemBytes, std::uint32_t& count)
    {
        // Bounding the count by the bytes left keeps a corrupt count from sizing a huge vector:
        // with 100 bytes left and 16-byte keys, at most 6 are accepted.
        return Raw(&count, sizeof count) && (count <= m_Rest.size() / itemBytes || (m_Ok = false));
    }
    bool Text(std::string& text)
    {
        std::uint32_t length = 0;
        // Count(1, ...) guarantees the length fits in the bytes left, so substr takes exactly
        // length bytes.
        if (!Count(1, length) || length > kMaxNameLength) return m_Ok = false;
        text.assign(m_Rest.substr(0, length));
        m_Rest.remove_prefix(length);
        return true;
    }
    bool Quat(glm::quat& q)
    {
        float xyzw[4];
        if (!Floats(xyzw, 4)) return false;
        // glm::quat takes w first; the block stores it last.
        q = glm::quat(xyzw[3], xyzw[0], xyzw[1], xyzw[2]);
        return true;
    }
    // Keys in time order, none before the clip's start.
    template <typename Value>
    bool Keys(std::vector<Key<Value>>& keys)
    {
        constexpr bool kQuat = std::is_same_v<Value, glm::quat>;
        // A key is its time plus four floats for a rotation, or plus three for a translation or
        // scale.
        constexpr std::size_t kKeyBytes = (kQuat ? 5 : 4) * sizeof(float);
        std::uint32_t count = 0;
        if (!Count(kKeyBytes, count)) return false;
        keys.resize(count);
        // Starting from zero rejects a first key at a negative time; equal times are allowed.
        float previous = 0.0f;
        for (Key<Value>& key : keys) {
            if (!Floats(&key.time, 1) || key.time < previous) return m_Ok = false;
            previous = key.time;
            if constexpr (kQuat) {
                if (!Quat(key.value)) return false;
            } else if (!Floats(glm::value_ptr(key.value), 3)) {
                return false;
            }
        }
        return true;
    }
    // Bytes left over make the block invalid, as does any earlier failure.
    bool AtEnd() const { return m_Ok && m_Rest.empty(); }

private:
    std::string_view m_Rest;
    bool m_Ok = true;
};

// The smallest joint, clip and channel: empty names and lists.
constexpr std::size_t kMinJointBytes = 4 + 4 + 10 * sizeof(float) + 16 * sizeof(float);
// Name length, clip length, loop byte and channel count: 13 bytes.
constexpr std::size_t kMinClipBytes = 4 + sizeof(float) + 1 + 4;
constexpr std::size_t kMinChannelBytes = 4 * 4;

bool ReadJoint(BlockReader& in, std::size_t index, Joint& joint)
{
    std::uint32_t parent = 0;
    if (!in.Text(joint.name) || !in.Raw(&parent, sizeof parent)) return false;
    // Parents come first, so a pose is built in one pass.
    if (parent != kNoParent && parent >= index) return false;
    // The first joint can pass only with kNoParent, since no earlier index exists.
    joint.parent = parent == kNoParent ? -1 : static_cast<int>(parent);
    // Rest translation, rotation and scale, then the inverse bind matrix, in the order EncodeSkin
    // writes them.
    return in.Floats(glm::value_ptr(joint.rest.translation), 3) && in.Quat(joint.rest.rotation) &&
           in.Floats(glm::value_ptr(joint.rest.scale), 3) && in.Floats(glm::value_ptr(joint.inverseBind), 16);
}

bool ReadClip(BlockReader& in, std::size_t jointCount, Clip& clip)
{
    std::uint8_t loops = 0;
    std::uint32_t channels = 0;
    // A clip length must be finite and not negative, and the loop byte must be 0 or 1.
    if (!in.Text(clip.name) || !in.Floats(&clip.length, 1) || clip.length < 0.0f || !in.Raw(&loops, 1) || loops > 1 ||
        !in.Count(kMinChannelBytes, channels))
        return false;
    clip.loops = loops == 1;
    clip.channels.resize(channels);
    for (JointChannel& channel : clip.channels) {
        // Each channel must name a joint already read; several channels naming the same joint are
        // not rejected here.
        if (!in.Raw(&channel.joint, sizeof channel.joint) || channel.joint >= jointCount ||
            !in.Keys(channel.translation) || !in.Keys(channel.rotation) || !in.Keys(channel.scale))
            return false;
    }
    return true;
}

bool ValidWeights(const VertexSkin& v, std::size_t jointCount)
{
    for (std::size_t i = 0; i < kMaxJointWeights; ++i)
        if (!std::isfinite(v.weights[i]) || v.weights[i] < 0.0f || (v.weights[i] > 0.0f && v.joints[i] >= jointCount))
            return false;
    return true;
}

} // namespace

// ---- Public ------------------------------------------------------------------

std::string EncodeSkin(const ModelSkin& skin)
{
    BlockWriter out;
    // Layout: vertex count and raw records, the root matrix, the joints, then the clips;
    // DecodeSkin reads them in the same order.
    out.Count(skin.vertices.size());
    for (const VertexSkin& v : skin.vertices) out.Put(v);
    out.Floats(glm::value_ptr(skin.root), 16);
    out.Count(skin.joints.size());
    for (const Joint& joint : skin.joints) {
        out.Text(joint.name);
        out.Put(joint.parent < 0 ? kNoParent : static_cast<std::uint32_t>(joint.parent));
        out.Floats(glm::value_ptr(joint.rest.translation), 3);
        out.Quat(joint.rest.rotation);
        out.Floats(glm::value_ptr(joint.rest.scale), 3);
        out.Floats(glm::value_ptr(joint.inverseBind), 16);
    }
    out.Count(skin.clips.size());
    for (const Clip& clip : skin.clips) {
        out.Text(clip.name);
        out.Put(clip.length);
        out.Put(static_cast<std::uint8_t>(clip.loops ? 1 : 0));
        out.Count(clip.channels.size());
        for (const JointChannel& channel : clip.channels) {
            out.Put(channel.joint);
            out.Keys(channel.translation);
            out.Keys(channel.rotation);
            out.Keys(channel.scale);
        }
    }
    return out.Take();
}

bool DecodeSkin(std::string_view bytes, std::size_t vertexCount, ModelSkin& skin)
{
    BlockReader in(bytes);
    std::uint32_t count = 0;
    // The vertex count must equal the model's, which the caller gives, so each model vertex has
    // exactly one record.
    if (!in.Count(sizeof(VertexSkin), count) || count != vertexCount) return false;
    skin.vertices.resize(count);
    if (!in.Raw(skin.vertices.data(), count * sizeof(VertexSkin)) || !in.Floats(glm::value_ptr(skin.root), 16) ||
        !in.Count(kMinJointBytes, count) || count > kMaxJoints)
        return false;
    skin.joints.resize(count);
    for (std::size_t i = 0; i < skin.joints.size(); ++i)
        if (!ReadJoint(in, i, skin.joints[i])) return false;
    // Weights are checked only after the joints, since whether an index is valid depends on how
    // many joints were read.
    for (const VertexSkin& v : skin.vertices)
        if (!ValidWeights(v, skin.joints.size())) return false;
    if (!in.Count(kMinClipBytes, count)) return false;
    skin.clips.resize(count);
    for (Clip& clip : skin.clips)
        if (!ReadClip(in, skin.joints.size(), clip)) return false;
    // On false, skin may already hold the parts read before the failure.
    return in.AtEnd();
}

} // namespace qel
