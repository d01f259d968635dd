// glTF 2.0 files written from scratch for model import tests: one triangle
// with texture coordinates, a material's base colour and, when asked, a
// texture, with its binary data carried in each of the ways the format
// allows.
#pragma once

#include <array>
#include <filesystem>
#include <string>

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

} // namespace qel::test
