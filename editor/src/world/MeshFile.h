// The ".qelmesh" model file: one baked model (vertices, triangle indices and
// its texture path) stored as the in-memory arrays, little-endian. Version 1
// holds a static model; version 2, written for a skinned one only, adds its
// skin block (world/SkinBlock.h) before the texture path.
#pragma once

#include "render/Mesh.h"
#include "world/AtomicFile.h"
#include "world/Skin.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace qel {

// The largest model the reader accepts; model import refuses bigger ones.
constexpr uint32_t kMaxMeshVertices = 20000000;
constexpr uint32_t kMaxMeshIndices = 60000000;

// Writes the file through a temporary file in the same folder that replaces
// path only once every byte is written (and on disk, unless its mover syncs
// it); creates missing parent folders. False when a count does not fit the
// header or anything fails (no message). A skin with joints is kept in the
// file (one VertexSkin per vertex).
bool WriteMeshFile(const std::string& path, const std::vector<MeshVertex>& vertices,
                   const std::vector<uint32_t>& indices, const std::string& texture,
                   Durability durability = Durability::OnDisk, const ModelSkin* skin = nullptr);

// Reads the file into the outputs; false when it is not a valid model (no
// message), in which case the outputs hold partial data. Counts are checked
// against the file's size before anything is allocated; allocation failure
// of a genuinely huge model is raised as std::bad_alloc. progress, when
// given, is called between pieces of at most kMeshReadPiece bytes with the
// share of the arrays read so far; when it answers false the read stops
// and fails. skin, when given, receives the model's skin (none for a static
// model); a damaged skin block makes the file invalid either way.
using MeshReadProgress = std::function<bool(float fraction)>;
constexpr std::size_t kMeshReadPiece = std::size_t{8} << 20;
bool ReadMeshFile(const std::string& path, std::vector<MeshVertex>& vertices, std::vector<uint32_t>& indices,
                  std::string& texture, const MeshReadProgress& progress = {}, ModelSkin* skin = nullptr);

// Replaces the texture path of a file ReadMeshFile accepts, in place and
// without reading the arrays: only for a file nobody reads yet (a reader
// could see it half changed), such as an import's staged model. Not synced
// here: a staged file is synced as it moves in. False when anything fails
// (no message).
bool ReplaceMeshFileTexture(const std::string& path, const std::string& texture);

} // namespace qel
