// Models of any size for import benchmarks and tests: a gently waved grid
// with a normal and texture coordinates at every point, written straight to
// a file in each shape exporters use.
#pragma once

#include <cstdint>
#include <filesystem>

namespace qel::test {

enum class GridShape
{
    WeldedObj,     // each grid point's position, UV and normal once, shared by its corners
    PerCornerObj,  // a position, UV and normal of its own for every corner (split normals, UV seams)
    BinaryFbx,     // positions per point, normals per corner, UVs per point with a per-corner index
    TextFbx,       // the same as text (ASCII) FBX
};

// Writes a grid of exactly `triangles` triangles (rows of quad pairs, the
// last row cut short) in the given shape. Memory use stays small whatever
// the size.
void WriteGridModel(const std::filesystem::path& path, GridShape shape, std::uint64_t triangles);

} // namespace qel::test
