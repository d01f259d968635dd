// A binary FBX file written from scratch for model import tests: one
// triangle whose "Vertices" array is zlib data, with an element count of
// the test's choosing in its header (the loader sizes its buffer from it).
#pragma once

#include <cstdint>
#include <string>

namespace qel::test {

// The file's bytes (FBX 7400). claimedDoubles is the element count the
// Vertices array's header states; the zlib data holds the triangle's nine.
std::string TriangleFbxClaimingVertices(std::uint32_t claimedDoubles);

} // namespace qel::test
