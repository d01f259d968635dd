// The immutable GPU triangle mesh (vertex array, vertex and index buffers)
// and the deterministic primitive builders that produce its lists.
#pragma once

#include <glad/gl.h>
#include <glm/glm.hpp>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace qel {

// GPU and file format: eleven packed floats at attribute locations 0..3.
// Instanced draws add a matrix per copy at locations 4..7 and, when lit, its
// normal matrix at 8..10.
struct MeshVertex
{
    glm::vec3 position{0.0f};
    glm::vec3 normal{0.0f, 1.0f, 0.0f};
    glm::vec2 uv{0.0f};
    glm::vec3 color{1.0f};
};
static_assert(sizeof(MeshVertex) == 44, "MeshVertex is a 44-byte GPU and file record");

// The joints a vertex follows at most; an import keeps the largest weights.
constexpr std::size_t kMaxJointWeights = 4;

// The joints a model may animate: a uniform block of this many mat4s (8 KiB)
// fits the 16 KiB WebGL2 guarantees for a block, with room for the rest.
constexpr std::size_t kMaxJoints = 128;

// GPU and file format of a skinned vertex's joints and how much it follows
// each, at attribute locations 11 and 12; weights add up to 1, or all are 0
// for a vertex that follows none (drawn where it is).
struct VertexSkin
{
    std::array<std::uint8_t, kMaxJointWeights> joints{};
    std::array<float, kMaxJointWeights> weights{};
};
static_assert(sizeof(VertexSkin) == 20, "VertexSkin is a 20-byte GPU and file record");

// One copy of a lit instanced draw: its model matrix and the inverse
// transpose of that matrix's 3x3 part, which keeps normals perpendicular
// under non-uniform scale. Made once on the CPU, so the vertex stage inverts
// no matrix per vertex.
struct MeshInstance
{
    MeshInstance() = default;
    explicit MeshInstance(const glm::mat4& placement);

    glm::mat4 model{1.0f};
    glm::mat3 normal{1.0f};
};
static_assert(sizeof(MeshInstance) == 100, "MeshInstance is a packed 25-float GPU record");

// The CPU lists a builder produces before upload.
struct MeshData
{
    std::vector<MeshVertex> vertices;
    std::vector<std::uint32_t> indices;
};

// The box of a list of positions; (0, 0, 0) for none.
struct MeshBounds
{
    glm::vec3 min{0.0f};
    glm::vec3 max{0.0f};
};

class Mesh
{
public:
    using HeightFn = std::function<float(float x, float z)>;
    using ColorFn = std::function<glm::vec3(float x, float z, float height, const glm::vec3& normal)>;

    Mesh(const std::vector<MeshVertex>& vertices, const std::vector<std::uint32_t>& indices);
    explicit Mesh(const MeshData& data);
    // Takes buffers already filled (by another context that shares with
    // this one): vertex records and 32-bit indices.
    Mesh(GLuint vbo, GLuint ibo, std::uint32_t indexCount, const MeshBounds& bounds);
    ~Mesh();
    Mesh(const Mesh&) = delete;
    Mesh& operator=(const Mesh&) = delete;

    // Gives each vertex its joints and weights (one record per vertex), for
    // the skinned programs; the plain ones ignore them.
    void AttachSkin(const std::vector<VertexSkin>& skin);
    bool Skinned() const { return m_SkinVbo != 0; }

    // One indexed draw; the caller binds the program first. The vertex array
    // stays bound.
    void Draw() const;
    // count copies in one draw; copy i takes its data from element i of
    // instances, a buffer of MeshInstance when lit, else of glm::mat4 (the
    // matrix alone). The caller binds the program first.
    void DrawInstanced(GLuint instances, std::uint32_t count, bool lit) const;

    // Builders; each returns a new mesh, never null. A count of 0 behaves like
    // a negative one (empty or nearly empty mesh).
    static std::unique_ptr<Mesh> Cube();
    static std::unique_ptr<Mesh> Sphere(int segments, int rings);
    static std::unique_ptr<Mesh> Cylinder(int segments);
    static std::unique_ptr<Mesh> Rock(std::uint32_t seed, float displacement);
    static std::unique_ptr<Mesh> Grid(float size, int resolution, HeightFn height, ColorFn color);
    static std::unique_ptr<Mesh> Plane(float size, int subdivisions);

    // The same lists without a GL context (tests, file writers).
    static MeshData CubeData();
    static MeshData SphereData(int segments, int rings);
    static MeshData CylinderData(int segments);
    static MeshData RockData(std::uint32_t seed, float displacement);
    static MeshData GridData(float size, int resolution, const HeightFn& height, const ColorFn& color);
    static MeshData PlaneData(float size, int subdivisions);

    static MeshBounds BoundsOf(const std::vector<MeshVertex>& vertices);

    GLuint Vao() const { return m_Vao; }
    std::uint32_t IndexCount() const { return m_IndexCount; }
    // (0, 0, 0) for a mesh without vertices.
    const glm::vec3& BoundsMin() const { return m_BoundsMin; }
    const glm::vec3& BoundsMax() const { return m_BoundsMax; }

private:
    // The vertex array over the two buffers, which are bound to it.
    void MakeLayout();

    GLuint m_Vao = 0;
    GLuint m_Vbo = 0;
    GLuint m_Ibo = 0;
    GLuint m_SkinVbo = 0;  // 0 for a mesh without joints
    std::uint32_t m_IndexCount = 0;
    glm::vec3 m_BoundsMin{0.0f};
    glm::vec3 m_BoundsMax{0.0f};
};

} // namespace qel
