// The water surface: lake, river and ocean meshes, their upload and the draw.
#include "services/WaterSurface.h"

#include "render/Renderer3D.h"
#include "render/Shader.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>

namespace qel {

namespace {

// Spline samples per lake outline segment: a 4-point outline becomes 32 points.
constexpr int kLakeSamples = 8;
constexpr int kRiverSamples = 10;
// Vertices across the river: h steps 0, 1/6, ..., 1 from one bank to the other.
constexpr int kRiverColumns = 7;
// Bounds on the ocean grid's cells per side; MakeOceanMesh explains how the count is chosen.
constexpr int kOceanMinCells = 32;
constexpr int kOceanMaxCells = 220;
// Ears clipped from one lake at most; the rest of an outline that needs
// more stays open.
constexpr int kMaxLakeEars = 100000;

// Maps a world point onto the plane used below, where the 2D y holds the world z.
glm::vec2 XZ(const glm::vec3& p)
{
    return glm::vec2(p.x, p.z);
}

// Twice the signed area: positive when the outline turns counter-clockwise
// in (x, z).
float SignedArea(const std::vector<glm::vec2>& points)
{
    // Shoelace sum over each edge (prev, i). Callers use only its sign.
    float sum = 0.0f;
    const size_t n = points.size();
    for (size_t i = 0; i < n; ++i) {
        const glm::vec2& prev = points[(i + n - 1) % n];
        sum += prev.x * points[i].y - prev.y * points[i].x;
    }
    return 0.5f * sum;
}

// The z of the 2D cross product of (a - origin) and (b - origin). It is positive when origin, a
// and b turn counter-clockwise.
float Cross(const glm::vec2& origin, const glm::vec2& a, const glm::vec2& b)
{
    return (a.x - origin.x) * (b.y - origin.y) - (a.y - origin.y) * (b.x - origin.x);
}

// The ring's points bucketed on a grid of about one cell per point, so an
// ear's containment test visits only the points in cells its triangle
// crosses instead of every point left. The test itself is unchanged, so the
// triangles are the same as testing every point.
class PointGrid
{
public:
    // Bounds only the finite points. The side is ceil(sqrt(count)): for example, 1000 points give
    // a 32 by 32 grid of square cells, each as wide as the larger extent divided by 32.
    explicit PointGrid(const std::vector<glm::vec2>& points) : m_Points(points), m_Alive(points.size(), 1)
    {
        glm::vec2 lo(0.0f), hi(0.0f);
        bool any = false;
        for (const glm::vec2& p : points) {
            if (!Finite(p)) continue;
            lo = any ? glm::min(lo, p) : p;
            hi = any ? glm::max(hi, p) : p;
            any = true;
        }
        const glm::vec2 extent = hi - lo;
        m_Side = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(points.size()))));
        m_Side = std::clamp(m_Side, 1, kMaxGridSide);
        const float cell = std::max(extent.x, extent.y) / static_cast<float>(m_Side);
        // An extent too large for float arithmetic puts every point in one cell.
        if (!(cell > 0.0f) || !std::isfinite(cell) || !std::isfinite(extent.x) || !std::isfinite(extent.y)) m_Side = 1;
        m_Origin = lo;
        // With one side, m_InvCell is 0, so every cell coordinate is 0 and Clamp sends each point
        // to cell 0.
        m_InvCell = m_Side > 1 ? 1.0f / cell : 0.0f;

        // Counting sort into cells; points that are not finite are tested
        // for every triangle, as before.
        m_Start.assign(static_cast<size_t>(m_Side) * m_Side + 1, 0);
        for (uint32_t i = 0; i < points.size(); ++i)
            if (Finite(points[i])) ++m_Start[CellOf(points[i]) + 1];
        for (size_t c = 1; c < m_Start.size(); ++c) m_Start[c] += m_Start[c - 1];
        m_Cells.resize(m_Start.back());
        // A write cursor per cell, starting at each cell's offset.
        std::vector<uint32_t> fill(m_Start.begin(), m_Start.end() - 1);
        for (uint32_t i = 0; i < points.size(); ++i) {
            if (Finite(points[i]))
                m_Cells[fill[CellOf(points[i])]++] = i;
            else
                m_Everywhere.push_back(i);
        }
    }

    static constexpr uint32_t kNone = UINT32_MAX;

    // Only marks the point as dead. Its index stays in its cell, and Blocker's `inside` skips it.
    void Remove(uint32_t i) { m_Alive[i] = 0; }
    bool Alive(uint32_t i) const { return m_Alive[i] != 0; }

    // A point left, other than a, b and c themselves, in the closed triangle
    // (a, b, c); kNone when there is none.
    uint32_t Blocker(uint32_t ia, uint32_t ib, uint32_t ic) const
    {
        const glm::vec2 &a = m_Points[ia], &b = m_Points[ib], &c = m_Points[ic];
        const auto inside = [&](uint32_t other) {
            if (!m_Alive[other] || other == ia || other == ib || other == ic) return false;
            const glm::vec2& p = m_Points[other];
            // A closed test: a point on an edge counts, because each cross product may be 0. It
            // relies on a, b and c turning counter-clockwise, which ClipEars checks before
            // calling.
            return Cross(a, b, p) >= 0.0f && Cross(b, c, p) >= 0.0f && Cross(c, a, p) >= 0.0f;
        };
        for (uint32_t other : m_Everywhere)
            if (inside(other)) return other;
        if (m_Side == 1) return FirstInCell(0, inside);

        const float yLo = std::min({a.y, b.y, c.y}), yHi = std::max({a.y, b.y, c.y});
        // The rows that the triangle's y range spans, widened by kPad cell widths and clamped to
        // the grid.
        const int rowLo = Clamp((yLo - m_Origin.y) * m_InvCell - kPad), rowHi = Clamp((yHi - m_Origin.y) * m_InvCell + kPad);
        for (int row = rowLo; row <= rowHi; ++row) {
            // The triangle's x extent within this row's band of y.
            const float y0 = m_Origin.y + (static_cast<float>(row) - kPad) / m_InvCell;
            const float y1 = m_Origin.y + (static_cast<float>(row + 1) + kPad) / m_InvCell;
            float xLo = INFINITY, xHi = -INFINITY;
            ExtendInBand(a, b, y0, y1, xLo, xHi);
            ExtendInBand(b, c, y0, y1, xLo, xHi);
            ExtendInBand(c, a, y0, y1, xLo, xHi);
            // No edge reaches this band, so the row holds no candidate.
            if (xLo > xHi) continue;
            const int colLo = Clamp((xLo - m_Origin.x) * m_InvCell - kPad), colHi = Clamp((xHi - m_Origin.x) * m_InvCell + kPad);
            for (int col = colLo; col <= colHi; ++col) {
                const uint32_t found = FirstInCell(static_cast<size_t>(row) * m_Side + col, inside);
                if (found != kNone) return found;
            }
        }
        return kNone;
    }

private:
    // Cells a side at most: 4 million cells hold any ring that fits in memory.
    static constexpr int kMaxGridSide = 2048;
    // Cell widths added around a triangle's range: a point on the triangle's
    // edge may round into the next cell.
    static constexpr float kPad = 0.01f;

    static bool Finite(const glm::vec2& p) { return std::isfinite(p.x) && std::isfinite(p.y); }

    // Turns a cell coordinate into an index from 0 to m_Side - 1: 3.7 becomes 3, negatives and NaN
    // become 0, and anything past the grid becomes the last cell.
    int Clamp(float cell) const
    {
        if (!(cell > 0.0f)) return 0;  // also NaN
        return cell >= static_cast<float>(m_Side - 1) ? m_Side - 1 : static_cast<int>(cell);
    }

    // Row-major: the row comes from y and the column from x.
    size_t CellOf(const glm::vec2& p) const
    {
        return static_cast<size_t>(Clamp((p.y - m_Origin.y) * m_InvCell)) * m_Side +
               static_cast<size_t>(Clamp((p.x - m_Origin.x) * m_InvCell));
    }

    template <typename Inside>
    uint32_t FirstInCell(size_t cell, const Inside& inside) const
    {
        for (uint32_t k = m_Start[cell]; k < m_Start[cell + 1]; ++k)
            if (inside(m_Cells[k])) return m_Cells[k];
        return kNone;
    }

    // Widens [lo, hi] by the x range of segment pq between y0 and y1.
    static void ExtendInBand(const glm::vec2& p, const glm::vec2& q, float y0, float y1, float& lo, float& hi)
    {
        float t0 = 0.0f, t1 = 1.0f;
        const float dy = q.y - p.y;
        if (dy == 0.0f) {
            if (p.y < y0 || p.y > y1) return;
        } else {
            float ta = (y0 - p.y) / dy, tb = (y1 - p.y) / dy;
            if (ta > tb) std::swap(ta, tb);
            t0 = std::max(t0, ta);
            t1 = std::min(t1, tb);
            if (t0 > t1) return;
        }
        const float x0 = p.x + (q.x - p.x) * t0, x1 = p.x + (q.x - p.x) * t1;
        lo = std::min({lo, x0, x1});
        hi = std::max({hi, x0, x1});
    }

    // A reference: the ring must outlive the grid. In ClipEars the ring is the caller's argument,
    // so it does.
    const std::vector<glm::vec2>& m_Points;
    std::vector<char> m_Alive;
    std::vector<uint32_t> m_Start;  // per cell, its first entry in m_Cells
    std::vector<uint32_t> m_Cells;
    // Indices of non-finite points, which Blocker tests for every triangle.
    std::vector<uint32_t> m_Everywhere;
    glm::vec2 m_Origin{0.0f};
    float m_InvCell = 0.0f;
    int m_Side = 1;
};

// Triangulates the counter-clockwise ring by ear clipping, appending ring
// indices offset by `base`. Each round clips the first ear in ring order;
// the ring is a linked list so a clip costs nothing to unlink, and a corner
// found blocked stays blocked, untested, while its blocker is left and its
// neighbours are the same.
void ClipEars(const std::vector<glm::vec2>& ring, uint32_t base, std::vector<uint32_t>& indices)
{
    const uint32_t n = static_cast<uint32_t>(ring.size());
    // The ring as a doubly linked list over indices, initially in order and wrapping at both ends.
    std::vector<uint32_t> prevOf(n), nextOf(n);
    for (uint32_t i = 0; i < n; ++i) {
        prevOf[i] = (i + n - 1) % n;
        nextOf[i] = (i + 1) % n;
    }
    PointGrid grid(ring);
    // The blocker found for each corner, or kNone if not yet known.
    std::vector<uint32_t> blockedBy(n, PointGrid::kNone);
    const auto emit = [&](uint32_t a, uint32_t b, uint32_t c) {
        indices.insert(indices.end(), {base + a, base + b, base + c});
    };

    uint32_t head = 0;
    uint32_t left = n;
    int ears = 0;
    while (left > 3) {
        // Past the cap the rest stays untriangulated. The band quads still cover the shore.
        if (ears == kMaxLakeEars) return;
        bool clipped = false;
        uint32_t cur = head;
        for (uint32_t i = 0; i < left && !clipped; ++i, cur = nextOf[cur]) {
            const uint32_t prev = prevOf[cur], next = nextOf[cur];
            // Skips reflex and collinear corners. The negated comparison also skips a NaN cross
            // product.
            if (!(Cross(ring[prev], ring[cur], ring[next]) > 1e-9f)) continue;
            // The cached blocker is still alive and the neighbours are unchanged, so the same
            // triangle would be blocked again.
            if (blockedBy[cur] != PointGrid::kNone && grid.Alive(blockedBy[cur])) continue;
            blockedBy[cur] = grid.Blocker(prev, cur, next);
            if (blockedBy[cur] != PointGrid::kNone) continue;
            emit(prev, cur, next);
            nextOf[prev] = next;
            prevOf[next] = prev;
            // Clipping changes the triangles at prev and next, so their cached blockers no longer
            // apply.
            blockedBy[prev] = blockedBy[next] = PointGrid::kNone;
            grid.Remove(cur);
            // Keeps head on a corner that is still in the ring, since each round's scan starts
            // there.
            if (cur == head) head = next;
            --left;
            ++ears;
            clipped = true;
        }
        if (!clipped) {
            // No ear left (a degenerate ring): fan what remains.
            for (uint32_t j = nextOf[head]; nextOf[j] != head; j = nextOf[j]) emit(head, j, nextOf[j]);
            return;
        }
    }
    // The last three corners form the final triangle.
    if (left == 3) emit(head, nextOf[head], nextOf[nextOf[head]]);
}

float FiniteOr(float value, float fallback) { return std::isfinite(value) ? value : fallback; }

glm::vec3 FiniteOr(const glm::vec3& value, const glm::vec3& fallback)
{
    return {FiniteOr(value.x, fallback.x), FiniteOr(value.y, fallback.y), FiniteOr(value.z, fallback.z)};
}

} // namespace

// Every float field first falls back to its default when not finite, then takes the bounds below.
// For example, a waveLength of 0.3 is sent as 1, and a river's waveHeight of 0.5 is sent as 0.15.
WaterParams ClampWaterParams(int kind, const WaterParams& params)
{
    constexpr float kMaxRiverWaveHeight = 0.15f;
    constexpr float kMinWaveLength = 1.0f;
    constexpr float kMinRippleScale = 0.05f;
    constexpr float kMinFoamWidth = 0.05f;
    // Non-finite values first take their defaults: std::max keeps a NaN.
    const WaterParams defaults;
    WaterParams sent;
    sent.shallowColor = FiniteOr(params.shallowColor, defaults.shallowColor);
    sent.deepColor = FiniteOr(params.deepColor, defaults.deepColor);
    for (float WaterParams::*field : {&WaterParams::opacity, &WaterParams::waveHeight, &WaterParams::waveLength,
                                      &WaterParams::waveSpeed, &WaterParams::rippleStrength, &WaterParams::rippleScale,
                                      &WaterParams::flowSpeed, &WaterParams::foam, &WaterParams::foamWidth,
                                      &WaterParams::windAngle})
        sent.*field = FiniteOr(params.*field, defaults.*field);
    if (kind == kWaterRiver) sent.waveHeight = std::min(sent.waveHeight, kMaxRiverWaveHeight);
    sent.waveLength = std::max(sent.waveLength, kMinWaveLength);
    sent.rippleScale = std::max(sent.rippleScale, kMinRippleScale);
    sent.foamWidth = std::max(sent.foamWidth, kMinFoamWidth);
    return sent;
}

WaterMesh MakeLakeMesh(const std::vector<glm::vec3>& outline, float level)
{
    WaterMesh mesh;
    // Fewer than 3 points give an empty mesh; Draw then does nothing.
    if (outline.size() < 3) return mesh;

    const std::vector<glm::vec3> smooth = SmoothPath(outline, true, kLakeSamples);
    std::vector<glm::vec2> points;
    points.reserve(smooth.size());
    for (const glm::vec3& p : smooth) points.push_back(XZ(p));
    // Makes the outline counter-clockwise. The left normal then points inward, and ClipEars'
    // convex test holds.
    if (SignedArea(points) < 0.0f) std::reverse(points.begin(), points.end());
    const size_t n = points.size();

    float perimeter = 0.0f;
    for (size_t i = 0; i < n; ++i) perimeter += glm::length(points[(i + 1) % n] - points[i]);
    // The shore band is 2% of the perimeter, at most 2 units: a perimeter of 50 gives 1, and one
    // of 400 gives 2.
    const float band = std::min(0.02f * perimeter, 2.0f);

    // The inner ring, mitred so the band keeps its width around corners.
    std::vector<glm::vec2> ring(n);
    // A tiny offset keeps normalize off a zero vector when two consecutive points coincide.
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
        // m is the unit left normal of the summed edge directions, which points inward on a
        // counter-clockwise outline. When the edges nearly reverse, the first edge's left normal
        // is used instead.
        const glm::vec2 m = sLength > 1e-4f ? glm::vec2(-s.y, s.x) / sLength : left1;
        const float c = glm::dot(m, left1);
        // c is the cosine between the corner normal and the first edge's normal. The mitre 1/c
        // keeps the band's width; a right angle gives c of about 0.707 and a mitre of about 1.414.
        // Corners sharper than c = 0.35 are capped at 2.5.
        const float miter = c > 0.35f ? std::clamp(1.0f / c, 1.0f, 2.5f) : 2.5f;
        ring[k] = p + m * band * miter;
    }

    mesh.vertices.reserve(2 * n);
    // The first n vertices are the outline, with shore 0. The next n are the inner ring, with
    // shore equal to the band width. A lake has no flow.
    for (const glm::vec2& p : points) mesh.vertices.push_back({glm::vec3(p.x, level, p.y), glm::vec2(0.0f), 0.0f, 0.0f});
    for (const glm::vec2& p : ring) mesh.vertices.push_back({glm::vec3(p.x, level, p.y), glm::vec2(0.0f), band, 0.0f});

    const uint32_t un = static_cast<uint32_t>(n);
    for (uint32_t k = 0; k < un; ++k) {
        const uint32_t b = (k + 1) % un;
        // Two triangles per band quad, between outline edge k to b and the ring's matching edge.
        mesh.indices.insert(mesh.indices.end(), {k, b, un + b, k, un + b, un + k});
    }
    // A ring that folded over itself keeps only the band.
    if (SignedArea(ring) > 0.0f) ClipEars(ring, un, mesh.indices);
    return mesh;
}

WaterMesh MakeRiverMesh(const std::vector<glm::vec3>& path, float width)
{
    WaterMesh mesh;
    if (path.size() < 2) return mesh;

    // An open spline: (n - 1) * 10 + 1 points.
    const std::vector<glm::vec3> points = SmoothPath(path, false, kRiverSamples);
    const size_t count = points.size();
    mesh.vertices.reserve(count * kRiverColumns);
    for (size_t k = 0; k < count; ++k) {
        // The tangent is a central difference between neighbours; at each end the point itself
        // stands in for the missing neighbour.
        const glm::vec3& prev = points[k > 0 ? k - 1 : 0];
        const glm::vec3& next = points[std::min(k + 1, count - 1)];
        const glm::vec2 tangent(next.x - prev.x, next.z - prev.z);
        float length = glm::length(tangent);
        glm::vec2 dir(1.0f, 0.0f);
        // A near-zero tangent keeps the +x direction. The length floor of 0.01 keeps the slope's
        // division finite.
        if (length > 1e-5f) {
            dir = tangent / length;
            length = std::max(length, 0.01f);
        } else {
            length = 0.01f;
        }
        // Water runs faster downhill.
        const float slope = (prev.y - next.y) / length;
        // Flat or uphill water gives 1. Downhill gives 1 + 2 * slope, capped at 3: a slope of 0.25
        // gives 1.5.
        const float rush = slope < 0.0f ? 1.0f : (slope > 1.0f ? 3.0f : 1.0f + 2.0f * slope);

        const glm::vec3& p = points[k];
        for (int i = 0; i < kRiverColumns; ++i) {
            const float h = static_cast<float>(i) / static_cast<float>(kRiverColumns - 1);
            // The offset runs from -width/2 to +width/2 along the left normal (-dir.y, dir.x) in
            // x-z.
            const float offset = width * (h - 0.5f);
            const float fromMiddle = std::fabs(h - 0.5f);
            // Speed is 1.0 * rush mid-stream, falling to 0.55 * rush at the banks.
            const float speed = ((1.0f - 2.0f * fromMiddle) * 0.45f + 0.55f) * rush;
            // Shore is 0 at each bank and width/2 mid-stream. Across is h, from 0 to 1.
            mesh.vertices.push_back({glm::vec3(p.x - dir.y * offset, p.y, p.z + dir.x * offset), dir * speed,
                                     (0.5f - fromMiddle) * width, h});
        }
    }

    const uint32_t columns = kRiverColumns;
    for (uint32_t r = 0; r + 1 < count; ++r) {
        for (uint32_t c = 0; c + 1 < columns; ++c) {
            // Vertex a is row r, column c. The rows are kRiverColumns apart, and each cell gives
            // two triangles.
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
    // Cells are size / 1.5, clamped to 32 to 220. A size of 150 gives 100 cells. A size of 30, or
    // a NaN size (both comparisons false), gives 32.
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
            // The distance to the nearer edge of the square. Shore is sent as 1000 plus this, so
            // every vertex is at least 1000.
            const float edge = std::min(half - std::fabs(lx), half - std::fabs(lz));
            mesh.vertices.push_back(
                {glm::vec3(centre.x + lx, centre.y, centre.z + lz), glm::vec2(0.0f), 1000.0f + edge, 0.0f});
        }
    }
    mesh.indices.reserve(static_cast<size_t>(cells) * cells * 6);
    for (uint32_t r = 0; r + 1 < side; ++r) {
        for (uint32_t c = 0; c + 1 < side; ++c) {
            const uint32_t a = r * side + c;
            // The same cell pattern as the river, with rows side vertices apart.
            mesh.indices.insert(mesh.indices.end(), {a, a + side, a + 1, a + 1, a + side, a + side + 1});
        }
    }
    return mesh;
}

// One vertex array with float attributes 0 to 3, in WaterVertex order: position (3), flow (2),
// shore (1) and across (1). The element buffer is bound while the vertex array is bound, so the
// array records it.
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

// Each Build replaces the whole previous mesh in the same buffers.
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

// Sets indexCount, which Draw uses as its element count. Both buffers are refilled with the vertex
// array bound, so it keeps this element buffer.
void WaterSurface::Upload(const std::vector<WaterVertex>& vertices, const std::vector<uint32_t>& indices)
{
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
    // An empty mesh skips everything, including the shader bind.
    if (indexCount == 0) return;

    shader->Bind();
    Renderer3D::ApplyEnvironment(*shader);
    // Clamped at every draw, so the shader never sees non-finite or out-of-range values.
    const WaterParams sent = ClampWaterParams(kind, params);
    // The wind angle is in degrees and is sent as a unit direction in x-z.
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

    const BlendedDrawing blended;
    glBindVertexArray(vao);
    glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(indexCount), GL_UNSIGNED_INT, nullptr);
    glBindVertexArray(0);
    // Counts this draw in the renderer's statistics.
    Renderer3D::GetStats().drawCalls += 1;
}

} // namespace qel
