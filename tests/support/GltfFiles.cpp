// glTF 2.0 test models: the JSON built as a document, the binary data as
// little-endian numbers, the container as its header and two chunks.
#include "GltfFiles.h"

#include "TestSupport.h"
#include "content/WebExport.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <numeric>

namespace fs = std::filesystem;

namespace qel::test {

namespace {

constexpr int kFloat = 5126;  // accessor component types
constexpr int kUnsignedShort = 5123;
constexpr std::uint32_t kGlbMagic = 0x46546C67;   // "glTF"
constexpr std::uint32_t kJsonChunk = 0x4E4F534A;  // "JSON"
constexpr std::uint32_t kBinChunk = 0x004E4942;   // "BIN\0"
// Chunks and buffer views start on four-byte boundaries.
constexpr std::size_t kChunkAlign = 4;
// Magic, version and total length, 32 bits each; a chunk header is its length and type.
constexpr std::size_t kGlbHeaderBytes = 12;
constexpr std::size_t kChunkHeaderBytes = 8;
constexpr std::uint32_t kGlbVersion = 2;

// The triangle (0,0,0), (2,0,0), (0,1,0), whose bounds the POSITION accessor's min and max repeat.
const float kPositions[] = {0, 0, 0, 2, 0, 0, 0, 1, 0};
const float kUvs[] = {0, 0, 1, 0, 0, 1};

std::string Bytes(const void* data, std::size_t size) { return std::string(static_cast<const char*>(data), size); }

// Writes the least significant byte first, whatever the host's byte order.
void Little32(std::string& out, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

// A chunk's data padded to its alignment with pad.
std::string Padded(std::string data, char pad)
{
    // Pads to the next multiple of four: 10 bytes gain 2, 8 bytes gain none because the outer
    // modulo turns 4 into 0.
    data.append((kChunkAlign - data.size() % kChunkAlign) % kChunkAlign, pad);
    return data;
}

nlohmann::json View(std::size_t offset, std::size_t length)
{
    return {{"buffer", 0}, {"byteOffset", offset}, {"byteLength", length}};
}

// The binary buffer and the accessors over it, one view each.
class Accessors
{
public:
    // The view starts at the buffer's current end with the unpadded length; the padding then puts
    // the next view on a four-byte boundary. Returns the new accessor's index, 0 for the first
    // Add.
    template <typename T>
    int Add(const std::vector<T>& items, int componentType, std::size_t count, const char* type)
    {
        m_Views.push_back(View(m_Buffer.size(), items.size() * sizeof(T)));
        m_Buffer += Padded(Bytes(items.data(), items.size() * sizeof(T)), '\0');
        m_Accessors.push_back(
            {{"bufferView", m_Views.size() - 1}, {"componentType", componentType}, {"count", count}, {"type", type}});
        return static_cast<int>(m_Accessors.size()) - 1;
    }
    // Lets a caller add min and max to the accessor Add just made.
    nlohmann::json& Last() { return m_Accessors.back(); }
    void Into(nlohmann::json& doc) const
    {
        doc["accessors"] = m_Accessors;
        doc["bufferViews"] = m_Views;
    }
    const std::string& Buffer() const { return m_Buffer; }

private:
    std::string m_Buffer;
    nlohmann::json m_Views = nlohmann::json::array();
    nlohmann::json m_Accessors = nlohmann::json::array();
};

// Writes the document with buffer carried as data asks (SideBySide in a
// file named bufferUri); answers the model file's path.
fs::path WriteDocument(const fs::path& folder, const std::string& name, GltfData data, nlohmann::json doc,
                       const std::string& buffer, const std::string& bufferUri)
{
    // byteLength is the unpadded size. Embedded carries the buffer as a base64 data URI,
    // SideBySide as the file bufferUri, and Glb without a uri, as its BIN chunk.
    nlohmann::json bufferEntry = {{"byteLength", buffer.size()}};
    if (data == GltfData::Embedded) bufferEntry["uri"] = "data:application/octet-stream;base64," + Base64Encode(buffer);
    if (data == GltfData::SideBySide) {
        bufferEntry["uri"] = bufferUri;
        WriteFile(folder / bufferUri, buffer);
    }
    doc["buffers"] = {bufferEntry};

    if (data != GltfData::Glb) {
        WriteFile(folder / (name + ".gltf"), doc.dump());
        return folder / (name + ".gltf");
    }
    // The JSON chunk pads with spaces and the BIN chunk with zeros, so both end on a four-byte
    // boundary.
    const std::string json = Padded(doc.dump(), ' ');
    const std::string bin = Padded(buffer, '\0');
    std::string glb;
    Little32(glb, kGlbMagic);
    Little32(glb, kGlbVersion);
    // The total counts the 12-byte header, two 8-byte chunk headers and both padded chunks: 500
    // bytes of JSON and 72 of data make 600.
    Little32(glb, static_cast<std::uint32_t>(kGlbHeaderBytes + 2 * kChunkHeaderBytes + json.size() + bin.size()));
    Little32(glb, static_cast<std::uint32_t>(json.size()));
    Little32(glb, kJsonChunk);
    glb += json;
    Little32(glb, static_cast<std::uint32_t>(bin.size()));
    Little32(glb, kBinChunk);
    glb += bin;
    WriteFile(folder / (name + ".glb"), glb);
    return folder / (name + ".glb");
}

// The strip's corners, and the joints and weights each follows.
struct Strip
{
    std::vector<float> positions;
    std::array<std::vector<std::uint16_t>, 2> joints;
    std::array<std::vector<float>, 2> weights;
};

Strip SkinnedStrip(const GltfSkinnedModel& model)
{
    // With lastJointIdle the modulo below leaves out the last joint, so it weighs on no corner;
    // total sums the weights in use, so each corner's weights are scaled to add to 1.
    const int followed = model.lastJointIdle ? model.joints - 1 : model.joints;
    const float total = std::accumulate(kGltfWeights.begin(), kGltfWeights.begin() + model.weightsPerVertex, 0.0f);
    Strip strip;
    for (int i = 0; i < model.joints; ++i) {
        // Joint i's triangle sits at height i: (0,i,0), (1,i,0), (0,i+0.5,0).
        const float y = static_cast<float>(i);
        for (const float corner : {0.0f, y, 0.0f, 1.0f, y, 0.0f, 0.0f, y + 0.5f, 0.0f})
            strip.positions.push_back(corner);
        for (int corner = 0; corner < 3; ++corner) {
            // Weakest first, four a set; unused slots are joint 0 with weight 0.
            for (int slot = 0; slot < 8; ++slot) {
                // Slot s takes weight index weightsPerVertex - 1 - s and joint (i + w) mod
                // followed; with three weights, three joints followed and i = 2, slots 0 to 2 get
                // joints 1, 0 and 2, and slots 3 to 7 stay empty.
                const int w = model.weightsPerVertex - 1 - slot;
                strip.joints[slot / 4].push_back(w >= 0 ? static_cast<std::uint16_t>((i + w) % followed) : 0);
                strip.weights[slot / 4].push_back(w >= 0 ? kGltfWeights[w] / total : 0.0f);
            }
        }
    }
    return strip;
}

// Bound where they stand: joint j's inverse bind moves j metres down.
std::vector<float> InverseBinds(int joints)
{
    std::vector<float> matrices;
    // Indices 0, 5, 10 and 15 are the diagonal; index 13 is the y translation in glTF's
    // column-major order, so joint 2's matrix is the identity moved 2 down.
    for (int j = 0; j < joints; ++j)
        for (int i = 0; i < 16; ++i) matrices.push_back(i == 13 ? -static_cast<float>(j) : i % 5 == 0 ? 1.0f : 0.0f);
    return matrices;
}

} // namespace

fs::path WriteGltf(const fs::path& folder, const std::string& name, GltfData data, const GltfModel& model)
{
    // Only a non-empty image makes the model textured.
    const bool textured = !model.image.empty();
    // 36 bytes of positions then 24 of UVs, both multiples of four, so view 1 starts at 36 with no
    // padding.
    std::string buffer = Bytes(kPositions, sizeof kPositions) + Bytes(kUvs, sizeof kUvs);
    nlohmann::json views = nlohmann::json::array({View(0, sizeof kPositions), View(sizeof kPositions, sizeof kUvs)});
    nlohmann::json material = {{"pbrMetallicRoughness", {{"baseColorFactor", model.baseColour}}}};
    nlohmann::json doc = {
        {"asset", {{"version", "2.0"}}},
        {"scene", 0},
        {"scenes", {{{"nodes", {0}}}}},
        {"nodes", {{{"mesh", 0}}}},
        {"meshes", {{{"primitives", {{{"attributes", {{"POSITION", 0}, {"TEXCOORD_0", 1}}}, {"material", 0}}}}}}},
        {"accessors",
         {{{"bufferView", 0},
           {"componentType", kFloat},
           {"count", 3},
           {"type", "VEC3"},
           {"min", {0, 0, 0}},
           {"max", {2, 1, 0}}},
          {{"bufferView", 1}, {"componentType", kFloat}, {"count", 3}, {"type", "VEC2"}}}},
    };
    // An empty bufferUri or imageUri falls back to the model's name with ".bin" or ".png".
    const std::string bufferUri = model.bufferUri.empty() ? name + ".bin" : model.bufferUri;
    const std::string imageUri = model.imageUri.empty() ? name + ".png" : model.imageUri;
    if (textured) {
        material["pbrMetallicRoughness"]["baseColorTexture"] = {{"index", 0}};
        doc["textures"] = {{{"source", 0}}};
        nlohmann::json image;
        // In a GLB the image joins the buffer as view 2, right after the UVs at offset 60.
        if (data == GltfData::Glb) {
            views.push_back(View(buffer.size(), model.image.size()));
            image = {{"bufferView", 2}, {"mimeType", "image/png"}};
            buffer += model.image;
        } else if (data == GltfData::Embedded) {
            image = {{"uri", "data:image/png;base64," + Base64Encode(model.image)}};
        } else {
            // Any other form writes the image beside the model under imageUri.
            image = {{"uri", imageUri}};
            WriteFile(folder / imageUri, model.image);
        }
        doc["images"] = {image};
    }
    doc["materials"] = {material};
    doc["bufferViews"] = views;
    return WriteDocument(folder, name, data, doc, buffer, bufferUri);
}

fs::path WriteSkinnedGltf(const fs::path& folder, const std::string& name, const GltfSkinnedModel& model, GltfData data)
{
    const Strip strip = SkinnedStrip(model);
    // Three corners per joint, so corners is 3 * joints.
    const std::size_t corners = strip.positions.size() / 3;
    Accessors accessors;
    nlohmann::json attributes = {{"POSITION", accessors.Add(strip.positions, kFloat, corners, "VEC3")}};
    accessors.Last()["min"] = {0, 0, 0};
    // The top of the last joint's triangle is at joints - 1 + 0.5.
    accessors.Last()["max"] = {1, model.joints - 0.5f, 0};
    // A second JOINTS/WEIGHTS set is added only past four weights per vertex.
    for (int set = 0; set < (model.weightsPerVertex > 4 ? 2 : 1); ++set) {
        attributes["JOINTS_" + std::to_string(set)] = accessors.Add(strip.joints[set], kUnsignedShort, corners, "VEC4");
        attributes["WEIGHTS_" + std::to_string(set)] = accessors.Add(strip.weights[set], kFloat, corners, "VEC4");
    }
    const int inverseBinds = accessors.Add(InverseBinds(model.joints), kFloat, model.joints, "MAT4");

    // Node 0 holds the mesh; node 1 + j is joint j.
    nlohmann::json nodes = {{{"mesh", 0}, {"skin", 0}}};
    nlohmann::json jointNodes = nlohmann::json::array();
    // Joint j is node j + 1 and parent of node j + 2; every joint but the first sits one metre
    // above its parent, so joint j stands at height j, where its inverse bind puts it.
    for (int j = 0; j < model.joints; ++j) {
        nlohmann::json node = {{"name", "Joint" + std::to_string(j)}, {"translation", {0, j == 0 ? 0 : 1, 0}}};
        if (j + 1 < model.joints) node["children"] = {j + 2};
        nodes.push_back(node);
        jointNodes.push_back(j + 1);
    }
    nlohmann::json animations = nlohmann::json::array();
    for (const GltfClip& clip : model.clips) {
        // A rotation takes four values a key, any other path three; the output count is values
        // divided by that width.
        const int width = clip.path == "rotation" ? 4 : 3;
        const int input = accessors.Add(clip.times, kFloat, clip.times.size(), "SCALAR");
        // Needs at least one key time: the first and last give the input accessor's bounds.
        accessors.Last()["min"] = {clip.times.front()};
        accessors.Last()["max"] = {clip.times.back()};
        const int output = accessors.Add(clip.values, kFloat, clip.values.size() / width, width == 4 ? "VEC4" : "VEC3");
        // Each clip is its own animation, one linear sampler driving node clip.joint + 1.
        animations.push_back(
            {{"name", clip.name},
             {"samplers", {{{"input", input}, {"output", output}, {"interpolation", "LINEAR"}}}},
             {"channels", {{{"sampler", 0}, {"target", {{"node", clip.joint + 1}, {"path", clip.path}}}}}}});
    }
    // The scene's roots are the mesh node and joint 0's node.
    nlohmann::json doc = {
        {"asset", {{"version", "2.0"}}},
        {"scene", 0},
        {"scenes", {{{"nodes", {0, 1}}}}},
        {"nodes", nodes},
        {"skins", {{{"joints", jointNodes}, {"inverseBindMatrices", inverseBinds}}}},
        {"meshes", {{{"primitives", {{{"attributes", attributes}}}}}}},
    };
    // The animations key is left out when there are no clips.
    if (!animations.empty()) doc["animations"] = animations;
    accessors.Into(doc);
    // A SideBySide buffer here is always named after the model.
    return WriteDocument(folder, name, data, doc, accessors.Buffer(), name + ".bin");
}

} // namespace qel::test
