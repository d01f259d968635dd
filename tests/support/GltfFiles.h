// glTF 2.0 files written from scratch for model import tests: one triangle
// with texture coordinates, a material's base colour and, when asked, a
// texture, with its binary data carried in each of the ways the format
// allows; and a skinned strip with its joints and clips.
#pragma once

#include <array>
#include <filesystem>
#include <string>
#include <vector>

namespace qel::test {

enum class GltfData
{
    Embedded,    // a ".gltf" whose buffer and image are base64 data: URIs
    SideBySide,  // a ".gltf" naming a ".bin" and an image file beside it
    Glb,         // a ".glb" container: the JSON and one binary chunk holding buffer and image
};

struct GltfModel
{
    std::array<float, 4> baseColour{1.0f, 1.0f, 1.0f, 1.0f};
    std::string image;  // the texture's file bytes; empty: no texture
    // SideBySide: the URIs of the buffer and the image, "<name>.bin" and
    // "<name>.png" when empty; each file is written where its URI leads
    // from the model's folder.
    std::string bufferUri;
    std::string imageUri;
};

// The triangle's corners: (0,0,0), (2,0,0), (0,1,0).
constexpr int kGltfTriangles = 1;

// Writes folder/name + ".gltf" (".glb" for Glb) and the files it names;
// answers the model file's path.
std::filesystem::path WriteGltf(const std::filesystem::path& folder, const std::string& name, GltfData data,
                                const GltfModel& model = {});

// One clip that moves one joint: times in seconds, values three floats a
// key for "translation" and "scale", four (x, y, z, w) for "rotation".
struct GltfClip
{
    std::string name;
    int joint = 0;
    std::string path = "translation";
    std::vector<float> times;
    std::vector<float> values;
};

// A chain of joints, joint 0 at the origin and each next one 1 m above
// (+Y) its parent, bound where they stand, and a strip of one triangle a
// joint: triangle i has corners (0, i, 0), (1, i, 0), (0, i + 0.5, 0).
struct GltfSkinnedModel
{
    int joints = 3;
    // Each vertex of triangle i follows joints i, i + 1, ... (around the
    // chain), this many (at most 8), with the weights of kGltfWeights from
    // the first on scaled to add up to 1: the file lists them weakest first.
    int weightsPerVertex = 1;
    bool lastJointIdle = false;  // no vertex follows the last joint
    std::vector<GltfClip> clips;
};

// The weights of a vertex's joints in a skinned model, strongest first.
constexpr std::array<float, 8> kGltfWeights{0.3f, 0.25f, 0.2f, 0.15f, 0.05f, 0.03f, 0.01f, 0.01f};

// Writes folder/name + ".gltf" with its buffer as a data: URI (".glb" for
// Glb); answers its path.
std::filesystem::path WriteSkinnedGltf(const std::filesystem::path& folder, const std::string& name,
                                       const GltfSkinnedModel& model, GltfData data = GltfData::Embedded);

} // namespace qel::test
