// The skin block of a ".qelmesh" file: a skinned model's vertex weights,
// joints and clips as bytes, little-endian, and back with every count,
// index and number checked.
#pragma once

#include "world/Skin.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace qel {

std::string EncodeSkin(const ModelSkin& skin);

// False when the bytes are not a skin for a model of vertexCount vertices
// (skin then holds partial data). Counts are checked against the bytes
// before anything is allocated.
bool DecodeSkin(std::string_view bytes, std::size_t vertexCount, ModelSkin& skin);

} // namespace qel
