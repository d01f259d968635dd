// GPU meshes: upload of vertex and index lists, and the primitive builders.
#include "render/Mesh.h"

#include <cmath>
#include <cstddef>

namespace qel {

namespace {

constexpr float kPi = 3.1415927f;
constexpr float kTwoPi = 6.2831855f;

// A count of 0 would divide by zero; it builds what a negative count builds.
int PositiveOrNone(int count)
{
    // GridData returns early on -1, while SphereData and CylinderData run loops that end at -1: a
    // sphere then gets no vertices and a cylinder gets only its two cap centres, with no indices
    // in either case.
    return count > 0 ? count : -1;
}

// Every caller passes a non-negative vertex position, so the cast keeps its value.
std::uint32_t Index(int value)
{
    return static_cast<std::uint32_t>(value);
}

void AddVertex(MeshData& data, const glm::vec3& position, const glm::vec3& normal, const glm::vec2& uv)
{
    // The colour is white, the same as MeshVertex's default, so the primitives look the same with
    // or without vertex colours.
    data.vertices.push_back({position, normal, uv, glm::vec3(1.0f)});
}

void AddTriangle(MeshData& data, std::uint32_t a, std::uint32_t b, std::uint32_t c)
{
    data.indices.insert(data.indices.end(), {a, b, c});
}

// Rock noise: hashed lattice values blended with a quintic fade.
float Lattice(int ix, int iy, std::uint32_t seed)
{
    // Unsigned multiplication wraps modulo 2^32, so negative lattice coordinates hash with defined
    // results.
    std::uint32_t h = static_cast<std::uint32_t>(ix) * 374761393u + static_cast<std::uint32_t>(iy) * 668265263u + seed;
    h = h ^ (h >> 13);
    h = h * 1274126177u;
    // Only the low 24 bits are kept, and dividing by 2^24 - 1 maps them onto 0..1, both ends
    // included.
    return static_cast<float>((h ^ (h >> 16)) & 0xFFFFFFu) / 16777215.0f;
}

float Fade(float t)
{
    // This is 6t^5 - 15t^4 + 10t^3: it is 0 at 0 and 1 at 1, with zero slope and curvature at both
    // ends, so cells join smoothly; t = 0.5 gives 0.5.
    return t * t * t * (t * (6.0f * t - 15.0f) + 10.0f);
}

float ValueNoise(float x, float y, std::uint32_t seed)
{
    // floor, not truncation, puts a negative coordinate in the cell below it: x = -0.3 lies in
    // cell -1 with fraction 0.7.
    const float fx0 = std::floor(x);
    const float fy0 = std::floor(y);
    const int ix = static_cast<int>(fx0);
    const int iy = static_cast<int>(fy0);
    const float sx = Fade(x - fx0);
    const float sy = Fade(y - fy0);
    const float v00 = Lattice(ix, iy, seed);
    const float v10 = Lattice(ix + 1, iy, seed);
    const float v01 = Lattice(ix, iy + 1, seed);
    const float v11 = Lattice(ix + 1, iy + 1, seed);
    // This is a bilinear blend of the four corners using the faded fractions, so the result stays
    // within 0..1.
    const float a = v00 + (v10 - v00) * sx;
    const float b = v01 + (v11 - v01) * sx;
    return a + (b - a) * sy;
}

// There are seven rings from pole to pole, at theta = pi * i / 6.
constexpr int kRockRings = 7;
constexpr int kRockColumns = 10;  // the last column repeats the first
constexpr float kRockSquash = 0.7f;
// Triangles with a smaller squared normal are degenerate (the poles).
constexpr float kDegenerateNormal = 1e-12f;

} // namespace

// The bounds come from the CPU list, because nothing is read back from the GPU.
Mesh::Mesh(const std::vector<MeshVertex>& vertices, const std::vector<std::uint32_t>& indices)
    : m_IndexCount(static_cast<std::uint32_t>(indices.size()))
{
    const MeshBounds bounds = BoundsOf(vertices);
    m_BoundsMin = bounds.min;
    m_BoundsMax = bounds.max;

    // The vertex array is bound before GL_ELEMENT_ARRAY_BUFFER, so the index buffer binding is
    // recorded in the vertex array and Draw needs nothing else bound.
    glGenVertexArrays(1, &m_Vao);
    glGenBuffers(1, &m_Vbo);
    glGenBuffers(1, &m_Ibo);
    glBindVertexArray(m_Vao);
    glBindBuffer(GL_ARRAY_BUFFER, m_Vbo);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices.size() * sizeof(MeshVertex)), vertices.data(),
                 GL_STATIC_DRAW);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m_Ibo);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices.size() * sizeof(std::uint32_t)),
                 indices.data(), GL_STATIC_DRAW);
    MakeLayout();
}

// Vertex arrays are not shared between GL contexts, so only a new one is made here over the given
// buffers. The destructor deletes those buffers, so the mesh owns them from then on.
Mesh::Mesh(GLuint vbo, GLuint ibo, std::uint32_t indexCount, const MeshBounds& bounds)
    : m_Vbo(vbo), m_Ibo(ibo), m_IndexCount(indexCount), m_BoundsMin(bounds.min), m_BoundsMax(bounds.max)
{
    glGenVertexArrays(1, &m_Vao);
    glBindVertexArray(m_Vao);
    glBindBuffer(GL_ARRAY_BUFFER, m_Vbo);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m_Ibo);
    MakeLayout();
}

MeshBounds Mesh::BoundsOf(const std::vector<MeshVertex>& vertices)
{
    MeshBounds bounds;
    if (vertices.empty()) return bounds;
    // Seeding from the first vertex rather than from zero keeps the origin out of the box of a
    // mesh that lies away from it.
    bounds.min = bounds.max = vertices.front().position;
    for (const MeshVertex& v : vertices) {
        bounds.min = glm::min(bounds.min, v.position);
        bounds.max = glm::max(bounds.max, v.position);
    }
    return bounds;
}

void Mesh::MakeLayout()
{
    struct Attribute { GLint size; std::size_t offset; };
    // The locations 0..3 take 3, 3, 2 and 3 floats, which is 11 floats and the 44-byte stride of
    // MeshVertex.
    const Attribute attributes[] = {{3, offsetof(MeshVertex, position)},
                                    {3, offsetof(MeshVertex, normal)},
                                    {2, offsetof(MeshVertex, uv)},
                                    {3, offsetof(MeshVertex, color)}};
    for (GLuint location = 0; location < 4; ++location) {
        glEnableVertexAttribArray(location);
        glVertexAttribPointer(location, attributes[location].size, GL_FLOAT, GL_FALSE, sizeof(MeshVertex),
                              reinterpret_cast<const void*>(attributes[location].offset));
    }
    // Unbinding means later GL_ELEMENT_ARRAY_BUFFER binds elsewhere cannot change this mesh's
    // vertex array.
    glBindVertexArray(0);
}

Mesh::Mesh(const MeshData& data) : Mesh(data.vertices, data.indices) {}

void Mesh::AttachSkin(const std::vector<VertexSkin>& skin)
{
    constexpr GLuint kJointsLocation = 11;
    constexpr GLuint kWeightsLocation = 12;
    // A second call reuses the same buffer, and glBufferData replaces its contents. The list
    // should hold one record per vertex, in vertex order.
    if (m_SkinVbo == 0) glGenBuffers(1, &m_SkinVbo);
    glBindVertexArray(m_Vao);
    glBindBuffer(GL_ARRAY_BUFFER, m_SkinVbo);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(skin.size() * sizeof(VertexSkin)), skin.data(),
                 GL_STATIC_DRAW);
    // Joint numbers reach the shader as whole floats: WebGL2 and GL 4.1 both take them.
    glEnableVertexAttribArray(kJointsLocation);
    // Normalisation is off, so joint byte 7 arrives as 7.0 rather than 7/255.
    glVertexAttribPointer(kJointsLocation, kMaxJointWeights, GL_UNSIGNED_BYTE, GL_FALSE, sizeof(VertexSkin),
                          reinterpret_cast<const void*>(offsetof(VertexSkin, joints)));
    glEnableVertexAttribArray(kWeightsLocation);
    glVertexAttribPointer(kWeightsLocation, kMaxJointWeights, GL_FLOAT, GL_FALSE, sizeof(VertexSkin),
                          reinterpret_cast<const void*>(offsetof(VertexSkin, weights)));
    glBindVertexArray(0);
}

Mesh::~Mesh()
{
    // GL silently ignores name 0, so a mesh that never had a skin attached deletes nothing extra
    // here.
    glDeleteBuffers(1, &m_SkinVbo);
    glDeleteBuffers(1, &m_Ibo);
    glDeleteBuffers(1, &m_Vbo);
    glDeleteVertexArrays(1, &m_Vao);
}

void Mesh::Draw() const
{
    glBindVertexArray(m_Vao);
    // The vertex array stays bound after the draw.
    glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(m_IndexCount), GL_UNSIGNED_INT, nullptr);
}

void Mesh::DrawInstanced(GLuint instances, std::uint32_t count, bool lit) const
{
    // The matrix columns at 4..7, then the normal matrix columns at 8..10.
    constexpr GLuint kFirstLocation = 4;
    constexpr GLuint kMatrixColumns = 4;
    constexpr GLuint kNormalColumns = 3;
    // When unlit, only the four matrix columns are fed, with a 64-byte mat4 stride; when lit,
    // seven columns are fed with the 100-byte MeshInstance stride.
    const GLuint columns = lit ? kMatrixColumns + kNormalColumns : kMatrixColumns;
    const GLsizei stride = lit ? sizeof(MeshInstance) : sizeof(glm::mat4);
    glBindVertexArray(m_Vao);
    glBindBuffer(GL_ARRAY_BUFFER, instances);
    for (GLuint column = 0; column < columns; ++column) {
        const bool normal = column >= kMatrixColumns;
        // For example, column 5 (the normal matrix's second column) is at offsetof(normal) 64 + 1
        // * 12 = 76, and column 2 is at 2 * 16 = 32.
        const std::size_t offset = normal ? offsetof(MeshInstance, normal) + (column - kMatrixColumns) * sizeof(glm::vec3)
                                          : column * sizeof(glm::vec4);
        glEnableVertexAttribArray(kFirstLocation + column);
        glVertexAttribPointer(kFirstLocation + column, normal ? 3 : 4, GL_FLOAT, GL_FALSE, stride,
                              reinterpret_cast<const void*>(offset));
        // A divisor of 1 advances these attributes once per copy instead of once per vertex.
        glVertexAttribDivisor(kFirstLocation + column, 1);
    }
    glDrawElementsInstanced(GL_TRIANGLES, static_cast<GLsizei>(m_IndexCount), GL_UNSIGNED_INT, nullptr,
                            static_cast<GLsizei>(count));
    // Single draws leave the matrices to uniforms: the arrays go off again.
    for (GLuint column = 0; column < columns; ++column) glDisableVertexAttribArray(kFirstLocation + column);
}

// The normal matrix comes from the upper 3x3 only, because translation does not move a normal.
MeshInstance::MeshInstance(const glm::mat4& placement)
    : model(placement), normal(glm::transpose(glm::inverse(glm::mat3(placement))))
{
}

MeshData Mesh::CubeData()
{
    struct Face { glm::vec3 n, u, v; };
    // Each face lists its normal and two in-plane axes u and v with u x v = n, so the corners
    // listed in order wind counter-clockwise when seen from outside.
    const Face faces[6] = {
        {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}},  {{0, 0, -1}, {-1, 0, 0}, {0, 1, 0}},
        {{1, 0, 0}, {0, 0, -1}, {0, 1, 0}}, {{-1, 0, 0}, {0, 0, 1}, {0, 1, 0}},
        {{0, 1, 0}, {1, 0, 0}, {0, 0, -1}}, {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}},
    };
    const glm::vec2 corners[4] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};

    MeshData data;
    for (std::uint32_t f = 0; f < 6; ++f) {
        const Face& face = faces[f];
        for (const glm::vec2& c : corners) {
            // Corners sit at 0.5n +/- 0.5u +/- 0.5v, forming a unit cube about the origin. Faces
            // share no vertices, so each keeps its own normal: 24 vertices and 36 indices in all.
            AddVertex(data, 0.5f * face.n + 0.5f * c.x * face.u + 0.5f * c.y * face.v, face.n,
                      {0.5f * c.x + 0.5f, 0.5f * c.y + 0.5f});
        }
        const std::uint32_t b = 4 * f;
        AddTriangle(data, b, b + 1, b + 2);
        AddTriangle(data, b, b + 2, b + 3);
    }
    return data;
}

MeshData Mesh::SphereData(int segments, int rings)
{
    segments = PositiveOrNone(segments);
    rings = PositiveOrNone(rings);
    MeshData data;
    // This makes (rings + 1) * (segments + 1) vertices. Column j = segments repeats column 0's
    // position with u = 1, so the texture does not wrap backwards across the seam. Each pole row
    // holds segments + 1 copies of one point.
    for (int i = 0; i <= rings; ++i) {
        const float v = static_cast<float>(i) / static_cast<float>(rings);
        // theta 0 is the top (y = +0.5), which gets uv y = 1.
        const float theta = kPi * v;
        for (int j = 0; j <= segments; ++j) {
            const float u = static_cast<float>(j) / static_cast<float>(segments);
            const float phi = kTwoPi * u;
            const glm::vec3 normal(std::cos(phi) * std::sin(theta), std::cos(theta), std::sin(phi) * std::sin(theta));
            AddVertex(data, 0.5f * normal, normal, {u, 1.0f - v});
        }
    }
    for (int i = 0; i < rings; ++i) {
        for (int j = 0; j < segments; ++j) {
            // a is vertex j of ring i and b is the vertex beneath it in ring i + 1. With segments
            // = 4 the row width is 5, so i = 1, j = 2 gives a = 7 and b = 12.
            const std::uint32_t a = Index(i * (segments + 1) + j);
            const std::uint32_t b = a + Index(segments + 1);
            // In the first and last rings one of these two triangles has two vertices at the pole,
            // so it has no area.
            AddTriangle(data, a, a + 1, b);
            AddTriangle(data, b, a + 1, b + 1);
        }
    }
    return data;
}

MeshData Mesh::CylinderData(int segments)
{
    segments = PositiveOrNone(segments);
    auto angle = [segments](int j) { return kTwoPi * static_cast<float>(j) / static_cast<float>(segments); };

    MeshData data;
    // Each column adds a bottom vertex and then a top one, so column j sits at 2j and 2j + 1.
    // These side vertices carry horizontal normals, kept apart from the caps' vertical ones.
    for (int j = 0; j <= segments; ++j) {
        const float a = angle(j);
        const float c = std::cos(a), s = std::sin(a);
        const float u = static_cast<float>(j) / static_cast<float>(segments);
        AddVertex(data, {0.5f * c, -0.5f, 0.5f * s}, {c, 0.0f, s}, {u, 0.0f});
        AddVertex(data, {0.5f * c, 0.5f, 0.5f * s}, {c, 0.0f, s}, {u, 1.0f});
    }
    for (int j = 0; j < segments; ++j) {
        const std::uint32_t k = Index(2 * j);
        // k and k + 1 are column j's bottom and top, and k + 2 and k + 3 are column j + 1's.
        AddTriangle(data, k, k + 1, k + 2);
        AddTriangle(data, k + 2, k + 1, k + 3);
    }

    // Caps: a centre and a rim; the top winds the other way to face up.
    for (const float y : {-0.5f, 0.5f}) {
        // The centre takes the next free index, so rim vertex j is centre + 1 + j.
        const std::uint32_t centre = Index(static_cast<int>(data.vertices.size()));
        const glm::vec3 normal(0.0f, y > 0.0f ? 1.0f : -1.0f, 0.0f);
        AddVertex(data, {0.0f, y, 0.0f}, normal, {0.5f, 0.5f});
        for (int j = 0; j <= segments; ++j) {
            const float a = angle(j);
            const float c = std::cos(a), s = std::sin(a);
            AddVertex(data, {0.5f * c, y, 0.5f * s}, normal, {0.5f * c + 0.5f, 0.5f * s + 0.5f});
        }
        for (int j = 0; j < segments; ++j) {
            const std::uint32_t rim = centre + 1 + Index(j);
            if (y < 0.0f) AddTriangle(data, centre, rim, rim + 1);
            else AddTriangle(data, centre, rim + 1, rim);
        }
    }
    return data;
}

MeshData Mesh::RockData(std::uint32_t seed, float displacement)
{
    std::uint32_t octaveSeeds[3];
    // Each of the three octaves gets its own seed derived from the one given.
    for (std::uint32_t k = 0; k < 3; ++k) octaveSeeds[k] = (seed + 131u * k) * 0x85EBCA77u;

    glm::vec3 points[kRockRings][kRockColumns];
    for (int i = 0; i < kRockRings; ++i) {
        // The divisor 6 is kRockRings - 1, so ring 6 reaches the bottom pole.
        const float theta = kPi * static_cast<float>(i) / 6.0f;
        for (int j = 0; j < kRockColumns; ++j) {
            // j % 9 gives column 9 the same angle as column 0, so the seam closes. At the poles
            // sin(theta) is 0, so every column has the same direction and the same noise, and the
            // poles stay closed.
            const float phi = kTwoPi * static_cast<float>(j % 9) / 9.0f;
            const glm::vec3 d(std::cos(phi) * std::sin(theta), std::cos(theta), std::sin(phi) * std::sin(theta));
            const float x = 1.7f * d.x + 0.3f * d.y + 10.0f;
            const float y = 1.7f * d.z + 1.1f * d.y;
            // The octave weights add up to 0.875, so dividing by it keeps n within 0..1.
            const float n = (0.5f * ValueNoise(x, y, octaveSeeds[0]) + 0.25f * ValueNoise(2.0f * x, 2.0f * y, octaveSeeds[1]) +
                             0.125f * ValueNoise(4.0f * x, 4.0f * y, octaveSeeds[2])) /
                            0.875f;
            // The radius is 0.5 * (1 + (2n - 1) * displacement): n = 0.5 gives 0.5, and with
            // displacement 0.2, n = 1 gives 0.6 and n = 0 gives 0.4.
            const float r = ((n - 0.5f) * 2.0f * displacement + 1.0f) * 0.5f;
            points[i][j] = glm::vec3(d.x * r, kRockSquash * d.y * r, d.z * r);
        }
    }

    MeshData data;
    // For flat shading each kept triangle gets three vertices of its own, carrying the face
    // normal. The pole triangles with two coincident points are dropped, so there are fewer than
    // the 6 * 9 * 2 = 108 triangles the loops visit.
    auto addFlat = [&data](const glm::vec3& a, const glm::vec3& b, const glm::vec3& c) {
        const glm::vec3 normal = glm::cross(b - a, c - a);
        if (glm::dot(normal, normal) < kDegenerateNormal) return;
        const glm::vec3 unit = glm::normalize(normal);
        const std::uint32_t k = Index(static_cast<int>(data.vertices.size()));
        AddVertex(data, a, unit, {0.0f, 0.0f});
        AddVertex(data, b, unit, {1.0f, 0.0f});
        AddVertex(data, c, unit, {0.0f, 1.0f});
        AddTriangle(data, k, k + 1, k + 2);
    };
    for (int i = 0; i + 1 < kRockRings; ++i) {
        for (int j = 0; j + 1 < kRockColumns; ++j) {
            const glm::vec3& p0 = points[i][j];
            const glm::vec3& p1 = points[i][j + 1];
            const glm::vec3& p2 = points[i + 1][j];
            const glm::vec3& p3 = points[i + 1][j + 1];
            addFlat(p0, p1, p2);
            addFlat(p2, p1, p3);
        }
    }
    return data;
}

MeshData Mesh::GridData(float size, int resolution, const HeightFn& height, const ColorFn& color)
{
    // A resolution of 0 or less returns an empty list below. step is computed first, but it is not
    // used on that path.
    resolution = PositiveOrNone(resolution);
    const float half = 0.5f * size;
    const float step = size / static_cast<float>(resolution);
    // The heights are sampled half a step each way, so each central difference spans exactly one
    // step.
    const float l = 0.5f * step;

    MeshData data;
    if (resolution < 0) return data;
    data.vertices.reserve(static_cast<std::size_t>(resolution + 1) * static_cast<std::size_t>(resolution + 1));
    for (int e = 0; e <= resolution; ++e) {
        const float z = step * static_cast<float>(e) - half;
        for (int i = 0; i <= resolution; ++i) {
            const float x = step * static_cast<float>(i) - half;
            const float h = height(x, z);
            const float left = height(x - l, z);
            const float right = height(x + l, z);
            const float back = height(x, z - l);
            const float front = height(x, z + l);
            // This equals step * (-dh/dx, 1, -dh/dz) from the central differences. A flat height
            // gives (0, 1, 0), and a height rising toward +x tilts the normal toward -x.
            const glm::vec3 normal = glm::normalize(glm::vec3(left - right, step, back - front));
            MeshVertex vertex;
            vertex.position = {x, h, z};
            vertex.normal = normal;
            vertex.uv = {static_cast<float>(i) / static_cast<float>(resolution),
                         static_cast<float>(e) / static_cast<float>(resolution)};
            // An empty ColorFn leaves the vertex white.
            vertex.color = color ? color(x, z, h, normal) : glm::vec3(1.0f);
            data.vertices.push_back(vertex);
        }
    }
    for (int e = 0; e < resolution; ++e) {
        for (int i = 0; i < resolution; ++i) {
            // Rows run along z: a is vertex (i, e) and b is the vertex one row further in +z.
            const std::uint32_t a = Index(e * (resolution + 1) + i);
            const std::uint32_t b = a + Index(resolution + 1);
            // With a at (x, z), b at (x, z + step) and a + 1 at (x + step, z), cross(b - a, a + 1
            // - a) points up in +y, so the grid faces up.
            AddTriangle(data, a, b, a + 1);
            AddTriangle(data, a + 1, b, b + 1);
        }
    }
    return data;
}

MeshData Mesh::PlaneData(float size, int subdivisions)
{
    // Unlike Grid, a plane is never empty: subdivisions of 0 or less become 1, which gives 4
    // vertices and 6 indices.
    return GridData(size, subdivisions > 0 ? subdivisions : 1, [](float, float) { return 0.0f; }, ColorFn());
}

// Each builder uploads on whichever GL context is current.
std::unique_ptr<Mesh> Mesh::Cube() { return std::make_unique<Mesh>(CubeData()); }
std::unique_ptr<Mesh> Mesh::Sphere(int segments, int rings) { return std::make_unique<Mesh>(SphereData(segments, rings)); }
std::unique_ptr<Mesh> Mesh::Cylinder(int segments) { return std::make_unique<Mesh>(CylinderData(segments)); }

std::unique_ptr<Mesh> Mesh::Rock(std::uint32_t seed, float displacement)
{
    return std::make_unique<Mesh>(RockData(seed, displacement));
}

std::unique_ptr<Mesh> Mesh::Grid(float size, int resolution, HeightFn height, ColorFn color)
{
    return std::make_unique<Mesh>(GridData(size, resolution, height, color));
}

std::unique_ptr<Mesh> Mesh::Plane(float size, int subdivisions)
{
    return std::make_unique<Mesh>(PlaneData(size, subdivisions));
}

} // namespace qel
