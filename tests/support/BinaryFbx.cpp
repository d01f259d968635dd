// The one-triangle binary FBX of the memory tests, through the FBX writer.
#include "BinaryFbx.h"

#include "FbxWriter.h"

#include <cstring>
#include <sstream>

namespace qel::test {

namespace {

// Copies each value's bytes in host order, so three doubles make 24 bytes, the form FbxZlibArray
// takes its data in.
template <typename T>
std::string BytesOf(std::initializer_list<T> values)
{
    std::string bytes;
    for (const T v : values) {
        char b[sizeof v];
        std::memcpy(b, &v, sizeof v);
        bytes.append(b, sizeof v);
    }
    return bytes;
}

} // namespace

std::string TriangleFbxClaimingVertices(std::uint32_t claimedDoubles)
{
    std::ostringstream out;
    FbxWriter fbx(out, FbxWriter::Form::Binary);
    fbx.Begin("FBXHeaderExtension");
    fbx.Leaf("FBXHeaderVersion", {FbxInt(1003)});
    fbx.Leaf("FBXVersion", {FbxInt(7400)});
    fbx.End();
    fbx.BeginMesh("Triangle");
    // The nine doubles are the corners (0,0,0), (100,0,0) and (0,100,0); only the header's count
    // follows claimedDoubles.
    fbx.Leaf("Vertices",
             {FbxZlibArray('d', claimedDoubles, BytesOf<double>({0.0, 0.0, 0.0, 100.0, 0.0, 0.0, 0.0, 100.0, 0.0}))});
    // By FBX convention a polygon's last index is stored as -(index + 1), so -3 closes the
    // triangle at corner 2.
    fbx.Leaf("PolygonVertexIndex", {FbxZlibArray('i', 3, BytesOf<std::int32_t>({0, 1, -3}))});
    fbx.FinishMesh("Triangle");
    return out.str();
}

} // namespace qel::test
