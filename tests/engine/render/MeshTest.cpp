// Primitive builders (counts, bounds, winding, determinism) and GPU upload.
#include "render/Mesh.h"

#include "RenderTestSupport.h"
#include "render/Shader.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

using qel::Mesh;
using qel::MeshData;

// Component-wise minimum over all vertex positions; front() requires at least one vertex.
glm::vec3 Min(const MeshData& d)
{
    glm::vec3 m = d.vertices.front().position;
    for (const auto& v : d.vertices) m = glm::min(m, v.position);
    return m;
}

// Component-wise maximum, with the same precondition as Min.
glm::vec3 Max(const MeshData& d)
{
    glm::vec3 m = d.vertices.front().position;
    for (const auto& v : d.vertices) m = glm::max(m, v.position);
    return m;
}

bool SameLists(const MeshData& a, const MeshData& b)
{
    // Indices must match by value and vertices byte for byte. The size check runs first, so memcmp
    // only compares arrays of equal length.
    return a.indices == b.indices && a.vertices.size() == b.vertices.size() &&
           std::memcmp(a.vertices.data(), b.vertices.data(), a.vertices.size() * sizeof(qel::MeshVertex)) == 0;
}

// Every non-degenerate triangle winds counter-clockwise seen from the side
// its vertex normals point to.
void ExpectOutwardWinding(const MeshData& d)
{
    // t + 2 < size stops at the last whole triangle; a trailing partial triple is ignored.
    for (std::size_t t = 0; t + 2 < d.indices.size(); t += 3) {
        const auto& a = d.vertices[d.indices[t]];
        const auto& b = d.vertices[d.indices[t + 1]];
        const auto& c = d.vertices[d.indices[t + 2]];
        // By the right-hand rule the edge cross product points to the side from which the triangle
        // winds counter-clockwise.
        const glm::vec3 n = glm::cross(b.position - a.position, c.position - a.position);
        // A squared length under 1e-12 marks a collapsed triangle, such as one at a sphere pole,
        // whose facing is undefined.
        if (glm::dot(n, n) < 1e-12f) continue;
        // The summed vertex normals give the side the triangle should face.
        EXPECT_GT(glm::dot(n, a.normal + b.normal + c.normal), 0.0f) << "triangle " << t / 3;
    }
}

void ExpectIndicesInRange(const MeshData& d)
{
    // ASSERT in a void helper returns from it at the first out-of-range index.
    for (std::uint32_t i : d.indices) ASSERT_LT(i, d.vertices.size());
}

TEST(MeshBuilders, CountsAndBounds)
{
    struct Case { const char* name; MeshData data; std::size_t vertices, indices; glm::vec3 min, max; };
    // A sphere has (segments + 1) × (rings + 1) vertices and six indices per quad: 29 × 19 = 551
    // and 28 × 18 × 6 = 3024. The cylinder has 2 × 29 side vertices plus 2 × 30 cap vertices, so
    // 118, with 168 side and 168 cap indices. The plane and grid have (n + 1)² vertices and 6n²
    // indices.
    const Case cases[] = {
        {"cube", Mesh::CubeData(), 24, 36, {-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f}},
        {"sphere 28x18", Mesh::SphereData(28, 18), 551, 3024, {-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f}},
        {"cylinder 28", Mesh::CylinderData(28), 118, 336, {-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f}},
        {"plane 1x1", Mesh::PlaneData(1, 1), 4, 6, {-0.5f, 0, -0.5f}, {0.5f, 0, 0.5f}},
        {"plane 4x3", Mesh::PlaneData(4, 3), 16, 54, {-2, 0, -2}, {2, 0, 2}},
        {"grid 10x8", Mesh::GridData(10, 8, [](float x, float) { return x; }, {}), 81, 384, {-5, -5, -5}, {5, 5, 5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.data.vertices.size(), c.vertices);
        EXPECT_EQ(c.data.indices.size(), c.indices);
        const glm::vec3 lo = Min(c.data), hi = Max(c.data);
        for (int k = 0; k < 3; ++k) {
            EXPECT_NEAR(lo[k], c.min[k], 1e-5f);
            EXPECT_NEAR(hi[k], c.max[k], 1e-5f);
        }
        ExpectIndicesInRange(c.data);
        ExpectOutwardWinding(c.data);
    }
}

TEST(MeshBuilders, CubeTopFace)
{
    const MeshData cube = Mesh::CubeData();
    // Vertices 16..19 form the fourth face of four vertices each, the top.
    for (int k = 16; k < 20; ++k) EXPECT_EQ(cube.vertices[k].normal, glm::vec3(0, 1, 0));
    EXPECT_EQ(cube.vertices[16].uv, glm::vec2(0, 0));
    EXPECT_EQ(cube.vertices[16].position, glm::vec3(-0.5f, 0.5f, 0.5f));
    // Builders without a colour input leave every vertex white.
    for (const auto& v : cube.vertices) EXPECT_EQ(v.color, glm::vec3(1.0f));
}

TEST(MeshBuilders, SphereStartsAtTheTopPole)
{
    const MeshData sphere = Mesh::SphereData(28, 18);
    // The first vertex is the top pole, with v = 1; the last lies at the bottom pole.
    EXPECT_EQ(sphere.vertices[0].position, glm::vec3(0, 0.5f, 0));
    EXPECT_EQ(sphere.vertices[0].uv, glm::vec2(0, 1));
    EXPECT_NEAR(sphere.vertices.back().position.y, -0.5f, 1e-6f);
}

TEST(MeshBuilders, CylinderNormals)
{
    const MeshData cylinder = Mesh::CylinderData(28);
    // The side uses two rings of 29 vertices, one more than the segment count.
    const std::size_t side = 2 * 29;
    for (std::size_t k = 0; k < cylinder.vertices.size(); ++k) {
        const glm::vec3& n = cylinder.vertices[k].normal;
        EXPECT_NEAR(glm::length(n), 1.0f, 1e-5f);
        // Side normals are horizontal, and cap normals point exactly up or down.
        if (k < side) EXPECT_EQ(n.y, 0.0f);
        else EXPECT_EQ(std::abs(n.y), 1.0f);
    }
    // The bottom cap's centre follows the side vertices, and 30 vertices later, after that centre
    // and its 29 rim vertices, comes the top cap's centre.
    EXPECT_EQ(cylinder.vertices[side].position, glm::vec3(0, -0.5f, 0));
    EXPECT_EQ(cylinder.vertices[side + 30].position, glm::vec3(0, 0.5f, 0));
}

TEST(MeshBuilders, CountsOfZeroBehaveLikeNegative)
{
    struct Case { const char* name; MeshData zero, negative; std::size_t vertices; };
    const Case cases[] = {
        {"sphere segments", Mesh::SphereData(0, 18), Mesh::SphereData(-1, 18), 0},
        {"sphere rings", Mesh::SphereData(28, 0), Mesh::SphereData(28, -4), 0},
        {"cylinder", Mesh::CylinderData(0), Mesh::CylinderData(-2), 2},
        {"grid", Mesh::GridData(4, 0, [](float, float) { return 1.0f; }, {}),
         Mesh::GridData(4, -3, [](float, float) { return 1.0f; }, {}), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Zero and negative counts must build the same lists, with no indices in either.
        EXPECT_TRUE(SameLists(c.zero, c.negative));
        EXPECT_EQ(c.zero.vertices.size(), c.vertices);
        EXPECT_TRUE(c.zero.indices.empty());
    }
}

TEST(MeshBuilders, PlaneSubdivisionsBelowOneMeanOne)
{
    const MeshData one = Mesh::PlaneData(1, 1);
    // Subdivisions of 0 or below are treated as 1, giving the same four-vertex quad.
    EXPECT_TRUE(SameLists(one, Mesh::PlaneData(1, 0)));
    EXPECT_TRUE(SameLists(one, Mesh::PlaneData(1, -3)));
    for (const auto& v : one.vertices) EXPECT_EQ(v.normal, glm::vec3(0, 1, 0));
    EXPECT_EQ(one.vertices[0].position, glm::vec3(-0.5f, 0, -0.5f));
    EXPECT_EQ(one.vertices[0].uv, glm::vec2(0, 0));
    // Vertex 3 is the corner opposite vertex 0, at uv (1, 1).
    EXPECT_EQ(one.vertices[3].uv, glm::vec2(1, 1));
}

TEST(MeshBuilders, GridHeightNormalsAndColours)
{
    // An empty colour callback leaves colours white, and a constant height gives straight-up
    // normals.
    const MeshData flat = Mesh::GridData(6, 5, [](float, float) { return 2.0f; }, {});
    for (const auto& v : flat.vertices) {
        EXPECT_EQ(v.normal, glm::vec3(0, 1, 0));
        EXPECT_EQ(v.color, glm::vec3(1.0f));
        EXPECT_EQ(v.position.y, 2.0f);
    }
    // A slope rising along +x tilts the normal towards -x.
    int calls = 0;
    const MeshData slope = Mesh::GridData(
        4, 2, [&calls](float x, float) { ++calls; return x; },
        [](float, float, float h, const glm::vec3&) { return glm::vec3(h, 0, 0); });
    // 45 height calls for the (2 + 1)² = 9 vertices, five samples each.
    EXPECT_EQ(calls, 5 * 9);
    for (const auto& v : slope.vertices) {
        // A slope of 1 along x gives the normal (-1, 1, 0) / √2, so x = -√0.5.
        EXPECT_NEAR(v.normal.x, -std::sqrt(0.5f), 1e-5f);
        // The colour callback receives the vertex height as its third argument, so red here equals
        // y.
        EXPECT_EQ(v.color, glm::vec3(v.position.y, 0, 0));
    }
}

TEST(MeshBuilders, RocksAreDeterministicAndDistinct)
{
    std::vector<MeshData> rocks;
    for (std::uint32_t k = 0; k < 8; ++k) {
        // Eight seeds spaced 37 apart: 100, 137, 174 and so on.
        const std::uint32_t seed = 100 + 37 * k;
        MeshData rock = Mesh::RockData(seed, 0.35f);
        SCOPED_TRACE(seed);
        // One vertex per index, so no vertex is shared between triangles.
        EXPECT_EQ(rock.vertices.size(), 270u);
        EXPECT_EQ(rock.indices.size(), 270u);
        EXPECT_TRUE(SameLists(rock, Mesh::RockData(seed, 0.35f)));
        for (const auto& v : rock.vertices) {
            // Dividing y by 0.7 undoes the rock's vertical squash. The radius must then lie within
            // 0.5 × (1 ∓ 0.35), which is 0.325..0.675.
            const glm::vec3 p(v.position.x, v.position.y / 0.7f, v.position.z);
            EXPECT_GE(glm::length(p), 0.325f - 1e-4f);
            EXPECT_LE(glm::length(p), 0.675f + 1e-4f);
        }
        ExpectOutwardWinding(rock);
        // Each rock must differ from all earlier seeds' rocks.
        for (const MeshData& other : rocks) EXPECT_FALSE(SameLists(rock, other));
        rocks.push_back(std::move(rock));
    }
}

class MeshGl : public qel::test::GlTest
{
};

TEST_F(MeshGl, EmptyMeshHasZeroBoundsAndDrawsNothing)
{
    // Even an empty mesh gets a VAO, and its bounds are zero rather than left unset.
    Mesh empty(std::vector<qel::MeshVertex>{}, std::vector<std::uint32_t>{});
    EXPECT_EQ(empty.IndexCount(), 0u);
    EXPECT_EQ(empty.BoundsMin(), glm::vec3(0));
    EXPECT_EQ(empty.BoundsMax(), glm::vec3(0));
    EXPECT_NE(empty.Vao(), 0u);
    // Drawing zero indices must raise no GL error.
    empty.Draw();
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(MeshGl, UploadKeepsBoundsAndCounts)
{
    // Uploading keeps the builder's index count and bounds: 336 indices for 28 segments, as in the
    // builder test.
    const auto cylinder = Mesh::Cylinder(28);
    EXPECT_EQ(cylinder->IndexCount(), 336u);
    EXPECT_EQ(cylinder->BoundsMin(), glm::vec3(-0.5f));
    EXPECT_EQ(cylinder->BoundsMax(), glm::vec3(0.5f));
    const auto rock = Mesh::Rock(100, 0.35f);
    EXPECT_EQ(rock->IndexCount(), 270u);
}

// Draws a plane seen from above with its uv as colour: every attribute
// location must line up with the 44-byte layout.
TEST_F(MeshGl, DrawnPlaneShowsItsAttributes)
{
    // Red and green carry uv, and blue is normal.y × colour.b × 0.5, which is 0.5 for an up-facing
    // white plane. x maps to clip x and -z to clip y, with no camera.
    qel::test::WriteAsset("shaders/test_mesh.vert", R"(#version 410 core
layout(location = 0) in vec3 a_Position;
layout(location = 1) in vec3 a_Normal;
layout(location = 2) in vec2 a_UV;
layout(location = 3) in vec3 a_Color;
out vec3 v_Color;
void main()
{
    v_Color = vec3(a_UV, a_Normal.y * a_Color.b * 0.5);
    gl_Position = vec4(a_Position.x, -a_Position.z, 0.0, 1.0);
}
)");
    qel::test::WriteAsset("shaders/test_mesh.frag", R"(#version 410 core
in vec3 v_Color;
out vec4 o_Color;
void main() { o_Color = vec4(v_Color, 1.0); }
)");
    const auto shader = qel::Shader::Load("shaders/test_mesh.vert", "shaders/test_mesh.frag");
    ASSERT_NE(shader->Program(), 0u);
    // A plane of size 2 spans -1..1, filling clip space edge to edge.
    const auto plane = Mesh::Plane(2.0f, 4);
    const qel::test::Image image = Render(64, [&] {
        shader->Bind();
        plane->Draw();
    });
    // uv (0, 0) lies at x = -1, z = -1: the top-left of the image.
    EXPECT_TRUE(qel::test::MeanNear(image, 0, 0, 4, 4, 4, 4, 128, 8));
    // The bottom-right patch is near uv (1, 1).
    EXPECT_TRUE(qel::test::MeanNear(image, 60, 60, 4, 4, 251, 251, 128, 8));
    // The centre patch is uv (0.5, 0.5), so red and green are near 128, like blue.
    EXPECT_TRUE(qel::test::MeanNear(image, 30, 30, 4, 4, 128, 128, 128, 8));
}

} // namespace
