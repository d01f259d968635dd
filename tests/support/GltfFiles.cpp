// glTF 2.0 test models: the JSON built as a document, the binary data as
// little-endian floats, the container as its header and two chunks.
#include "GltfFiles.h"

#include "TestSupport.h"
#include "content/WebExport.h"

#include <nlohmann/json.hpp>

#include <cstdint>

namespace fs = std::filesystem;

namespace qel::test {

namespace {

constexpr int kFloat = 5126;                      // accessor component type
constexpr std::uint32_t kGlbMagic = 0x46546C67;   // "glTF"
constexpr std::uint32_t kJsonChunk = 0x4E4F534A;  // "JSON"
constexpr std::uint32_t kBinChunk = 0x004E4942;   // "BIN\0"
constexpr std::size_t kChunkAlign = 4;
constexpr std::size_t kGlbHeaderBytes = 12;
constexpr std::size_t kChunkHeaderBytes = 8;
constexpr std::uint32_t kGlbVersion = 2;

const float kPositions[] = {0, 0, 0, 2, 0, 0, 0, 1, 0};
const float kUvs[] = {0, 0, 1, 0, 0, 1};

std::string Bytes(const void* data, std::size_t size) { return std::string(static_cast<const char*>(data), size); }

void Little32(std::string& out, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

// A chunk's data padded to its alignment with pad.
std::string Padded(std::string data, char pad)
{
    data.append((kChunkAlign - data.size() % kChunkAlign) % kChunkAlign, pad);
    return data;
}

nlohmann::json View(std::size_t offset, std::size_t length)
{
    return {{"buffer", 0}, {"byteOffset", offset}, {"byteLength", length}};
}

} // namespace

fs::path WriteGltf(const fs::path& folder, const std::string& name, GltfData data, const GltfModel& model)
{
    const bool textured = !model.image.empty();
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
    const std::string bufferUri = model.bufferUri.empty() ? name + ".bin" : model.bufferUri;
    const std::string imageUri = model.imageUri.empty() ? name + ".png" : model.imageUri;
    if (textured) {
        material["pbrMetallicRoughness"]["baseColorTexture"] = {{"index", 0}};
        doc["textures"] = {{{"source", 0}}};
        nlohmann::json image;
        if (data == GltfData::Glb) {
            views.push_back(View(buffer.size(), model.image.size()));
            image = {{"bufferView", 2}, {"mimeType", "image/png"}};
            buffer += model.image;
        } else if (data == GltfData::Embedded) {
            image = {{"uri", "data:image/png;base64," + Base64Encode(model.image)}};
        } else {
            image = {{"uri", imageUri}};
            WriteFile(folder / imageUri, model.image);
        }
        doc["images"] = {image};
    }
    doc["materials"] = {material};
    doc["bufferViews"] = views;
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
    const std::string json = Padded(doc.dump(), ' ');
    const std::string bin = Padded(buffer, '\0');
    std::string glb;
    Little32(glb, kGlbMagic);
    Little32(glb, kGlbVersion);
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

} // namespace qel::test
