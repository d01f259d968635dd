// The water surface: lake, river and ocean meshes, their upload and the draw.
#include "render/WaterSurface.h"

#include "render/Renderer3D.h"
#include "render/Shader.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace qel {

namespace {

// Sample counts handed to SmoothPath, for the closed lake outline and the open river path.
constexpr int kLakeSamples = 8;
constexpr int kRiverSamples = 10;
constexpr int kRiverColumns = 7;
// Ocean grid cells per side stay in [32, 220]; at 220 the grid has 221 * 221 = 48841 vertices.
constexpr int kOceanMinCells = 32;
constexpr int kOceanMaxCells = 220;
// Ears clipped from one lake at most; the rest of an outline that needs
// more stays open.
constexpr int kMaxLakeEars = 100000;

// Lake geometry is worked out in the horizontal plane, so the outline's heights are dropped here.
glm::vec2 XZ(const glm::vec3& p)
{
    return glm::vec2(p.x, p.z);
}

// Twice the signed area: positive when the outline turns counter-clockwise
// in (x, z).
float SignedArea(const std::vector<glm::vec2>& points)
{
    // Shoelace sum; the halving below makes the result the area itself, e.g. the square
    // (0,0),(1,0),(1,1),(0,1) sums to 2 and returns 1. Callers only test its sign, and an empty
    // list returns 0.
    float sum = 0.0f;
    const size_t n = points.size();
    for (size_t i = 0; i < n; ++i) {
        const glm::vec2& prev = points[(i + n - 1) % n];
        sum += prev.x * points[i].y - prev.y * points[i].x;
    }
    return 0.5f * sum;
}

// Z of (a - origin) x (b - origin): positive when b lies left of origin->a. For example origin
// (0,0), a (1,0), b (0,1) gives 1.
float Cross(const glm::vec2& origin, const glm::vec2& a, const glm::vec2& b)
{
    return (a.x - origin.x) * (b.y - origin.y) - (a.y - origin.y) * (b.x - origin.x);
}

// Triangulates the counter-clockwise ring by ear clipping, appending ring
// indices offset by `base`.
void ClipEars(const std::vector<glm::vec2>& ring, uint32_t base, std::vector<uint32_t>& indices)
{
    // Positions in ring that are not clipped yet; each clipped ear is erased from here.
    std::vector<uint32_t> list(ring.size());
    for (size_t i = 0; i < list.size(); ++i) list[i] = static_cast<uint32_t>(i);
    const auto emit = [&](uint32_t a, uint32_t b, uint32_t c) {
        indices.insert(indices.end(), {base + a, base + b, base + c});
    };

    int ears = 0;
    while (list.size() > 3) {
        if (ears == kMaxLakeEars) return;
        const size_t count = list.size();
        bool clipped = false;
        for (size_t i = 0; i < count && !clipped; ++i) {
            const uint32_t prev = list[(i + count - 1) % count];
            const uint32_t cur = list[i];
            const uint32_t next = list[(i + 1) % count];
            const glm::vec2 &a = ring[prev], &b = ring[cur], &c = ring[next];
            // Written as a negation so a NaN cross also skips the vertex; collinear and reflex
            // corners are never ears.
            if (!(Cross(a, b, c) > 1e-9f)) continue;
            bool blocked = false;
            for (uint32_t other : list) {
                if (other == prev || other == cur || other == next) continue;
                const glm::vec2& p = ring[other];
                // Inclusive test, so a vertex lying on an edge or sitting on a corner of the
                // candidate also blocks it.
                if (Cross(a, b, p) >= 0.0f && Cross(b, c, p) >= 0.0f && Cross(c, a, p) >= 0.0f) {
                    blocked = true;
                    break;
                }
            }
            if (blocked) continue;
            emit(prev, cur, next);
            // Setting clipped ends the for loop, so the next while pass rescans the shortened list
            // from index 0.
            list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
            ++ears;
            clipped = true;
        }
        if (!clipped) {
            // No ear left (a degenerate ring): fan what remains.
            for (size_t j = 1; j + 1 < list.size(); ++j) emit(list[0], list[j], list[j + 1]);
            return;
        }
    }
    // A ring of fewer than 3 points never enters the loop and emits nothing.
    if (list.size() == 3) emit(list[0], list[1], list[2]);
}

} // namespace

// Returns a copy with river waves capped at 0.15, and wave length, ripple scale and foam width
// floored for every kind; Draw sends only these clamped values.
WaterParams ClampWaterParams(int kind, const WaterParams& params)
{
    constexpr float kMaxRiverWaveHeight = 0.15f;
    constexpr float kMinWaveLength = 1.0f;
    constexpr float kMinRippleScale = 0.05f;
    constexpr float kMinFoamWidth = 0.05f;
    WaterParams sent = params;
    if (kind == kWaterRiver) sent.waveHeight = std::min(sent.waveHeight, kMaxRiverWaveHeight);
    sent.waveLength = std::max(sent.waveLength, kMinWaveLength);
    sent.rippleScale = std::max(sent.rippleScale, kMinRippleScale);
    sent.foamWidth = std::max(sent.foamWidth, kMinFoamWidth);
    return sent;
}

// Builds a water band along a closed outline plus a fill inside it; fewer than 3 points gives an
// empty mesh, which Upload turns into an indexCount of 0, so Draw then skips.
WaterMesh MakeLakeMesh(const std::vector<glm::vec3>& outline, float level)
{
    WaterMesh mesh;
    if (outline.size() < 3) return mesh;

    const std::vector<glm::vec3> smooth = SmoothPath(outline, true, kLakeSamples);
    std::vector<glm::vec2> points;
    points.reserve(smooth.size());
    for (const glm::vec3& p : smooth) points.push_back(XZ(p));
    // Forces counter-clockwise order, which ClipEars needs and which makes the left normal m point
    // inward.
    if (SignedArea(points) < 0.0f) std::reverse(points.begin(), points.end());
    const size_t n = points.size();

    float perimeter = 0.0f;
    for (size_t i = 0; i < n; ++i) perimeter += glm::length(points[(i + 1) % n] - points[i]);
    // The band is 2% of the perimeter, capped at 2: a perimeter of 40 gives 0.8, and one of 500
    // gives 2.
    const float band = std::min(0.02f * perimeter, 2.0f);

    // The inner ring, mitred so the band keeps its width around corners.
    std::vector<glm::vec2> ring(n);
    // Nudges each edge so normalize never sees a zero vector when two consecutive points coincide.
    const glm::vec2 separate(1e-6f, 1e-6f);
    for (size_t k = 0; k < n; ++k) {
        const glm::vec2& a = points[(k + n - 1) % n];
        const glm::vec2& p = points[k];
        const glm::vec2& b = points[(k + 1) % n];
        const glm::vec2 e1 = glm::normalize(p - a + separate);
        const glm::vec2 e2 = glm::normalize(b - p + separate);
        const glm::vec2 s = e1 + e2;
        const float sLength = glm::length(s);
        const glm::vec2 left1(-e1.y, e1.x);
        // Left perpendicular of the corner's bisector; when the two edges turn straight back, s
        // vanishes and the incoming edge's left normal is used instead.
        const glm::vec2 m = sLength > 1e-4f ? glm::vec2(-s.y, s.x) / sLength : left1;
        const float c = glm::dot(m, left1);
        // Stretches the offset by 1/cos so the band's perpendicular width stays band. A 90-degree
        // corner gives c of about 0.707 and a miter of about 1.414; for c at or below 0.35 the
        // miter is 2.5.
        const float miter = c > 0.35f ? std::clamp(1.0f / c, 1.0f, 2.5f) : 2.5f;
        ring[k] = p + m * band * miter;
    }

    mesh.vertices.reserve(2 * n);
    // Outline vertices take indices 0..n-1 with shore 0, and ring vertices take n..2n-1 with shore
    // equal to band.
    for (const glm::vec2& p : points) mesh.vertices.push_back({glm::vec3(p.x, level, p.y), glm::vec2(0.0f), 0.0f, 0.0f});
    for (const glm::vec2& p : ring) mesh.vertices.push_back({glm::vec3(p.x, level, p.y), glm::vec2(0.0f), band, 0.0f});

    const uint32_t un = static_cast<uint32_t>(n);
    // One quad per outline edge, joining outline k and b to ring un+k and un+b.
    for (uint32_t k = 0; k < un; ++k) {
        const uint32_t b = (k + 1) % un;
        mesh.indices.insert(mesh.indices.end(), {k, b, un + b, k, un + b, un + k});
    }
    // A ring that folded over itself keeps only the band.
    if (SignedArea(ring) > 0.0f) ClipEars(ring, un, mesh.indices);
    return mesh;
}

// Builds a strip of 7 columns per smoothed path point; fewer than 2 points gives an empty mesh.
WaterMesh MakeRiverMesh(const std::vector<glm::vec3>& path, float width)
{
    WaterMesh mesh;
    if (path.size() < 2) return mesh;

    const std::vector<glm::vec3> points = SmoothPath(path, false, kRiverSamples);
    const size_t count = points.size();
    mesh.vertices.reserve(count * kRiverColumns);
    for (size_t k = 0; k < count; ++k) {
        // Central difference, one-sided at the two ends of the path.
        const glm::vec3& prev = points[k > 0 ? k - 1 : 0];
        const glm::vec3& next = points[std::min(k + 1, count - 1)];
        const glm::vec2 tangent(next.x - prev.x, next.z - prev.z);
        float length = glm::length(tangent);
        glm::vec2 dir(1.0f, 0.0f);
        // A degenerate tangent keeps dir at (1,0) and length at 0.01, so the slope division stays
        // finite.
        if (length > 1e-5f) {
            dir = tangent / length;
            length = std::max(length, 0.01f);
        } else {
            length = 0.01f;
        }
        // Water runs faster downhill.
        const float slope = (prev.y - next.y) / length;
        // Drop over horizontal run: uphill or flat gives 1, a slope of 0.5 gives 2, and slopes of
        // 1 or more give 3.
        const float rush = slope < 0.0f ? 1.0f : (slope > 1.0f ? 3.0f : 1.0f + 2.0f * slope);

        const glm::vec3& p = points[k];
        for (int i = 0; i < kRiverColumns; ++i) {
            // h runs 0, 1/6, ..., 1 across the river. At the banks speed is 0.55*rush and shore is
            // 0; in the middle speed is rush and shore is width/2. across stores h.
            const float h = static_cast<float>(i) / static_cast<float>(kRiverColumns - 1);
            const float offset = width * (h - 0.5f);
            const float fromMiddle = std::fabs(h - 0.5f);
            const float speed = ((1.0f - 2.0f * fromMiddle) * 0.45f + 0.55f) * rush;
            // Offset along the left perpendicular (-dir.y, dir.x) in xz; every column keeps the
            // centre point's height.
            mesh.vertices.push_back({glm::vec3(p.x - dir.y * offset, p.y, p.z + dir.x * offset), dir * speed,
                                     (0.5f - fromMiddle) * width, h});
        }
    }

    const uint32_t columns = kRiverColumns;
    for (uint32_t r = 0; r + 1 < count; ++r) {
        for (uint32_t c = 0; c + 1 < columns; ++c) {
            // Row-major layout with 7 vertices per row and two triangles per cell.
            const uint32_t a = columns * r + c;
            mesh.indices.insert(mesh.indices.end(), {a, a + columns, a + 1, a + 1, a + columns, a + columns + 1});
        }
    }
    return mesh;
}

WaterMesh MakeOceanMesh(const glm::vec3& centre, float size)
{
    WaterMesh mesh;
    // Clamped before the conversion so a huge or non-finite size stays defined.
    const float wanted = size / 1.5f;
    // For example, size 300 gives 200 cells, size 30 gives 32 and size 600 gives 220. A NaN size
    // fails both comparisons and gets 32.
    const int cells = wanted >= static_cast<float>(kOceanMaxCells)
                          ? kOceanMaxCells
                          : (wanted > static_cast<float>(kOceanMinCells) ? static_cast<int>(wanted) : kOceanMinCells);
    const float half = size / 2.0f;
    const uint32_t side = static_cast<uint32_t>(cells) + 1;

    mesh.vertices.reserve(static_cast<size_t>(side) * side);
    for (int r = 0; r <= cells; ++r) {
        for (int c = 0; c <= cells; ++c) {
            const float lx = static_cast<float>(c) * size / static_cast<float>(cells) - half;
            const float lz = static_cast<float>(r) * size / static_cast<float>(cells) - half;
            // Distance to the nearest border: 0 on the border and half at the centre, so shore
            // runs from 1000 to 1000 + half.
            const float edge = std::min(half - std::fabs(lx), half - std::fabs(lz));
            mesh.vertices.push_back(
                {glm::vec3(centre.x + lx, centre.y, centre.z + lz), glm::vec2(0.0f), 1000.0f + edge, 0.0f});
        }
    }
    mesh.indices.reserve(static_cast<size_t>(cells) * cells * 6);
    for (uint32_t r = 0; r + 1 < side; ++r) {
        for (uint32_t c = 0; c + 1 < side; ++c) {
            const uint32_t a = r * side + c;
            mesh.indices.insert(mesh.indices.end(), {a, a + side, a + 1, a + 1, a + side, a + side + 1});
        }
    }
    return mesh;
}

// The element buffer binding is recorded in the VAO, so Draw only has to bind vao. Attributes 0 to
// 3 are position, flow, shore and across, with 3, 2, 1 and 1 floats.
WaterSurface::WaterSurface()
    : shader(Shader::Load("shaders/water.vert", "shaders/water.frag"))
{
    glGenVertexArrays(1, &vao);
    glGenBuffers(1, &vbo);
    glGenBuffers(1, &ibo);
    glBindVertexArray(vao);
    glBindBuffer(GL_ARRAY_BUFFER, vbo);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ibo);
    const GLint sizes[] = {3, 2, 1, 1};
    const size_t offsets[] = {offsetof(WaterVertex, position), offsetof(WaterVertex, flow),
                              offsetof(WaterVertex, shore), offsetof(WaterVertex, across)};
    for (GLuint i = 0; i < 4; ++i) {
        glVertexAttribPointer(i, sizes[i], GL_FLOAT, GL_FALSE, sizeof(WaterVertex),
                              reinterpret_cast<const void*>(offsets[i]));
        glEnableVertexAttribArray(i);
    }
    glBindVertexArray(0);
}

WaterSurface::~WaterSurface()
{
    glDeleteBuffers(1, &ibo);
    glDeleteBuffers(1, &vbo);
    glDeleteVertexArrays(1, &vao);
}

// Each Build call replaces both buffers whole, so a surface holds one mesh at a time.
void WaterSurface::BuildLake(const std::vector<glm::vec3>& outline, float level)
{
    const WaterMesh mesh = MakeLakeMesh(outline, level);
    Upload(mesh.vertices, mesh.indices);
}

void WaterSurface::BuildRiver(const std::vector<glm::vec3>& path, float width)
{
    const WaterMesh mesh = MakeRiverMesh(path, width);
    Upload(mesh.vertices, mesh.indices);
}

void WaterSurface::BuildOcean(const glm::vec3& centre, float size)
{
    const WaterMesh mesh = MakeOceanMesh(centre, size);
    Upload(mesh.vertices, mesh.indices);
}

void WaterSurface::Upload(const std::vector<WaterVertex>& vertices, const std::vector<uint32_t>& indices)
{
    // An empty index list leaves indexCount at 0, which turns Draw into a no-op.
    indexCount = static_cast<uint32_t>(indices.size());
    glBindVertexArray(vao);
    glBindBuffer(GL_ARRAY_BUFFER, vbo);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices.size() * sizeof(WaterVertex)), vertices.data(),
                 GL_STATIC_DRAW);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ibo);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices.size() * sizeof(uint32_t)), indices.data(),
                 GL_STATIC_DRAW);
    glBindVertexArray(0);
}

void WaterSurface::Draw(int kind, const WaterParams& params)
{
    // Nothing has been uploaded yet, or the last mesh was empty.
    if (indexCount == 0) return;

    shader->Bind();
    Renderer3D::ApplyEnvironment(*shader);
    const WaterParams sent = ClampWaterParams(kind, params);
    // windAngle is in degrees and is sent as a unit vector; 90 gives (0,1).
    const float wind = glm::radians(sent.windAngle);
    shader->SetInt("u_Kind", kind);
    shader->SetVec3("u_Shallow", sent.shallowColor);
    shader->SetVec3("u_Deep", sent.deepColor);
    shader->SetFloat("u_Opacity", sent.opacity);
    shader->SetFloat("u_WaveHeight", sent.waveHeight);
    shader->SetFloat("u_WaveLength", sent.waveLength);
    shader->SetFloat("u_WaveSpeed", sent.waveSpeed);
    shader->SetFloat("u_Ripple", sent.rippleStrength);
    shader->SetFloat("u_RippleScale", sent.rippleScale);
    shader->SetFloat("u_FlowSpeed", sent.flowSpeed);
    shader->SetFloat("u_Foam", sent.foam);
    shader->SetFloat("u_FoamWidth", sent.foamWidth);
    shader->SetVec2("u_Wind", glm::vec2(std::cos(wind), std::sin(wind)));

    // Blends without writing depth and draws both faces; afterwards culling and depth writes are
    // switched on and blending off, whatever they were before the call.
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glDepthMask(GL_FALSE);
    glDisable(GL_CULL_FACE);
    glBindVertexArray(vao);
    glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(indexCount), GL_UNSIGNED_INT, nullptr);
    glBindVertexArray(0);
    glEnable(GL_CULL_FACE);
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
    Renderer3D::GetStats().drawCalls += 1;
}

} // namespace qel
