// The grid: rows of quads, each split into two triangles, over points laid
// out row by row; every shape writes the same triangles with the same
// per-point values.
#include "GridModels.h"

#include "FbxWriter.h"

#include <array>
#include <charconv>
#include <cmath>
#include <fstream>
#include <string>

namespace qel::test {

namespace {

// Neighbouring points are this far apart along X and Z, so a grid of 3 columns spans 0.3 along X.
constexpr double kSpacing = 0.1;       // between neighbouring points
// ChunkedText hands its text to the file once it holds at least this much (1 MiB) at the end of a
// line, so a chunk can overrun it by at most one line.
constexpr std::size_t kChunkBytes = 1 << 20;
// Used as the to_chars precision in general format, so 0.1 prints as "0.1" and 1/3 as "0.3333333".
constexpr int kObjDigits = 7;          // significant digits of an OBJ number

using Vec = std::array<double, 3>;

// Maps triangle and corner numbers to grid points and works out each point's position, normal and
// UV from a formula, so nothing per point is stored and every writer walks the same numbering.
struct Grid
{
    std::uint64_t triangles = 0;
    std::uint64_t columns = 1;  // quads per row
    std::uint64_t rows = 0;

    explicit Grid(std::uint64_t count) : triangles(count)
    {
        // Columns come near the square root of half the count, which keeps the grid roughly
        // square, and rows round up, so the last row may be part full. For 10 triangles, columns =
        // ceil(sqrt(5)) = 3 and rows = (10 + 5) / 6 = 2, giving 12 points; the second row holds 4
        // of its 6 triangles. Zero triangles give 1 column, 0 rows and 2 points.
        columns = std::max<std::uint64_t>(1, static_cast<std::uint64_t>(std::ceil(std::sqrt(count / 2.0))));
        rows = (count + 2 * columns - 1) / (2 * columns);
    }
    // Points cover whole rows even where the last row is cut short, so a few points at the end may
    // belong to no triangle.
    std::uint64_t Points() const { return (columns + 1) * (rows + 1); }
    std::uint64_t Corners() const { return triangles * 3; }

    // The point at corner k (0 to 2) of triangle t.
    std::uint64_t Point(std::uint64_t t, int k) const
    {
        // Each quad holds two triangles. a is the quad's first point in row order, with columns +
        // 1 points to a row, and b is the point one row further along Z. For 3 columns and t = 5:
        // quad 2, a = 2 and b = 6, and the odd triangle is (2, 7, 3).
        const std::uint64_t quad = t / 2;
        const std::uint64_t a = quad / columns * (columns + 1) + quad % columns;
        const std::uint64_t b = a + columns + 1;
        // Both triangles cut the quad along its a to b + 1 diagonal and share the same winding.
        const std::array<std::uint64_t, 3> corners = t % 2 == 0 ? std::array{a, b, b + 1} : std::array{a, b + 1, a + 1};
        return corners[k];
    }
    // Corners are numbered three to a triangle, so corner 16 is corner 1 of triangle 5.
    std::uint64_t PointOfCorner(std::uint64_t corner) const { return Point(corner / 3, static_cast<int>(corner % 3)); }

    // x counts columns and z counts rows; the height is a wave of at most 0.05, so the grid stays
    // close to the y = 0 plane.
    Vec Position(std::uint64_t p) const
    {
        const double x = static_cast<double>(p % (columns + 1)), z = static_cast<double>(p / (columns + 1));
        return {x * kSpacing, 0.05 * std::sin(x * 0.3) * std::cos(z * 0.2), z * kSpacing};
    }
    // Built from its own sine and cosine terms, a tilt of at most 0.1 in X and Z away from
    // straight up, then divided by its length (at least 1) to make a unit vector.
    Vec Normal(std::uint64_t p) const
    {
        const double x = static_cast<double>(p % (columns + 1)), z = static_cast<double>(p / (columns + 1));
        const Vec n{0.1 * std::sin(x * 0.3), 1.0, 0.1 * std::cos(z * 0.2)};
        const double length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        return {n[0] / length, n[1] / length, n[2] / length};
    }
    // u runs from 0 to 1 across the columns and v from 0 to 1 over the rows. max(rows, 1) keeps a
    // zero-triangle grid from dividing by zero. The third value stays 0, and no writer uses it.
    Vec Uv(std::uint64_t p) const
    {
        return {static_cast<double>(p % (columns + 1)) / static_cast<double>(columns),
                static_cast<double>(p / (columns + 1)) / static_cast<double>(std::max<std::uint64_t>(rows, 1)), 0.0};
    }
};

// Text written in pieces, so a file of any size passes through little memory.
class ChunkedText
{
public:
    explicit ChunkedText(const std::filesystem::path& path) : m_Out(path, std::ios::binary) {}
    // Whatever the last chunk holds reaches the file only here, so the object must be destroyed
    // before the file is read; WriteObj relies on it going out of scope when it returns.
    ~ChunkedText() { m_Out << m_Text; }
    ChunkedText(const ChunkedText&) = delete;
    ChunkedText& operator=(const ChunkedText&) = delete;

    ChunkedText& operator<<(const char* text)
    {
        m_Text += text;
        return *this;
    }
    // 32 characters hold any 7-digit number in general format, with its sign and exponent.
    ChunkedText& operator<<(double value)
    {
        char text[32];
        m_Text.append(text, std::to_chars(text, text + sizeof text, value, std::chars_format::general, kObjDigits).ptr);
        return *this;
    }
    // Face indices use this overload; a 64-bit value has at most 20 digits, which fits the
    // 24-character buffer.
    ChunkedText& operator<<(std::uint64_t value)
    {
        char text[24];
        m_Text.append(text, std::to_chars(text, text + sizeof text, value).ptr);
        return *this;
    }
    // Text is written out only here, so every chunk ends on a whole line.
    void EndLine()
    {
        m_Text += '\n';
        if (m_Text.size() < kChunkBytes) return;
        m_Out << m_Text;
        m_Text.clear();
    }

private:
    std::ofstream m_Out;
    std::string m_Text;
};

// "v", "vt" and "vn" lines for the n items that point(i) names, then the
// faces, whose corner c uses item index(c) (1-based) for all three.
template <typename PointOf, typename IndexOf>
void WriteObj(const std::filesystem::path& path, const Grid& grid, std::uint64_t n, PointOf point, IndexOf index)
{
    ChunkedText obj(path);
    // Positions, texture coordinates and normals are written in the same order, n lines each, so
    // item i has the same index in all three lists and a face corner can name it as i/i/i.
    for (std::uint64_t i = 0; i < n; ++i) {
        const Vec v = grid.Position(point(i));
        obj << "v " << v[0] << " " << v[1] << " " << v[2];
        obj.EndLine();
    }
    for (std::uint64_t i = 0; i < n; ++i) {
        const Vec uv = grid.Uv(point(i));
        obj << "vt " << uv[0] << " " << uv[1];
        obj.EndLine();
    }
    for (std::uint64_t i = 0; i < n; ++i) {
        const Vec v = grid.Normal(point(i));
        obj << "vn " << v[0] << " " << v[1] << " " << v[2];
        obj.EndLine();
    }
    for (std::uint64_t t = 0; t < grid.triangles; ++t) {
        obj << "f";
        for (std::uint64_t c = t * 3; c < t * 3 + 3; ++c) {
            // index(c) is 0-based and OBJ counts from 1, so corner 0 of a welded grid becomes
            // "1/1/1".
            const std::uint64_t i = index(c) + 1;
            obj << " " << i << "/" << i << "/" << i;
        }
        obj.EndLine();
    }
}

// Writes one mesh that stores positions and UVs once per point and normals once per corner, with
// the same values the OBJ shapes carry. Each Begin here is closed by an End before its next
// sibling starts.
void WriteFbx(const std::filesystem::path& path, const Grid& grid, FbxWriter::Form form)
{
    std::ofstream out(path, std::ios::binary);
    FbxWriter fbx(out, form);
    fbx.Begin("FBXHeaderExtension");
    fbx.Leaf("FBXHeaderVersion", {FbxInt(1003)});
    fbx.Leaf("FBXVersion", {FbxInt(7400)});
    fbx.End();
    // Lengths in metres, as the OBJ shapes have them.
    fbx.Begin("GlobalSettings");
    fbx.Begin("Properties70");
    fbx.Leaf("P", {FbxText("UnitScaleFactor"), FbxText("double"), FbxText("Number"), FbxText(""), FbxDouble(100.0)});
    fbx.End();
    fbx.End();
    fbx.BeginMesh("Grid");
    // Laid out as x, y, z for each point: element i is component i % 3 of point i / 3, so 4 points
    // give 12 doubles.
    fbx.DoubleArray("Vertices", grid.Points() * 3, [&](std::uint64_t i) { return grid.Position(i / 3)[i % 3]; });
    // The last corner of each polygon is stored as its bitwise complement.
    fbx.IntArray("PolygonVertexIndex", grid.Corners(), [&](std::uint64_t c) {
        const auto p = static_cast<std::int32_t>(grid.PointOfCorner(c));
        // A triangle on points 2, 7 and 3 is stored as 2, 7 and ~3 = -4.
        return c % 3 == 2 ? ~p : p;
    });
    fbx.Begin("LayerElementNormal", {FbxInt(0)});
    fbx.Leaf("MappingInformationType", {FbxText("ByPolygonVertex")});
    fbx.Leaf("ReferenceInformationType", {FbxText("Direct")});
    // One normal for every corner, three doubles each, so a point shared by six corners has its
    // normal written six times.
    fbx.DoubleArray("Normals", grid.Corners() * 3,
                    [&](std::uint64_t i) { return grid.Normal(grid.PointOfCorner(i / 3))[i % 3]; });
    fbx.End();
    fbx.Begin("LayerElementUV", {FbxInt(0)});
    fbx.Leaf("MappingInformationType", {FbxText("ByPolygonVertex")});
    fbx.Leaf("ReferenceInformationType", {FbxText("IndexToDirect")});
    // Two doubles per point, element i being u or v of point i / 2. UVIndex then names each
    // corner's point: the same number as in PolygonVertexIndex, without the complement.
    fbx.DoubleArray("UV", grid.Points() * 2, [&](std::uint64_t i) { return grid.Uv(i / 2)[i % 2]; });
    fbx.IntArray("UVIndex", grid.Corners(),
                 [&](std::uint64_t c) { return static_cast<std::int32_t>(grid.PointOfCorner(c)); });
    fbx.End();
    fbx.Begin("Layer", {FbxInt(0)});
    // Layer 0 names both elements by type and by index 0, the same 0 each element was begun with.
    for (const char* element : {"LayerElementNormal", "LayerElementUV"}) {
        fbx.Begin("LayerElement");
        fbx.Leaf("Type", {FbxText(element)});
        fbx.Leaf("TypedIndex", {FbxInt(0)});
        fbx.End();
    }
    fbx.End();
    fbx.FinishMesh("Grid");
}

} // namespace

// Builds one Grid for the count and passes it to the writer for the shape; a value outside the
// four listed shapes writes nothing and creates no file.
void WriteGridModel(const std::filesystem::path& path, GridShape shape, std::uint64_t triangles)
{
    const Grid grid(triangles);
    switch (shape) {
    case GridShape::WeldedObj:
        // Welded: one item for each grid point, with point(i) = i, and each corner names its
        // point. For 10 triangles this gives 12 v lines and 30 face corners.
        WriteObj(
            path, grid, grid.Points(), [](std::uint64_t p) { return p; },
            [&](std::uint64_t c) { return grid.PointOfCorner(c); });
        break;
    case GridShape::PerCornerObj:
        // Per corner: item c is a copy of corner c's point, and each corner names its own item, so
        // 10 triangles write 30 v, vt and vn lines each.
        WriteObj(
            path, grid, grid.Corners(), [&](std::uint64_t c) { return grid.PointOfCorner(c); },
            [](std::uint64_t c) { return c; });
        break;
    case GridShape::BinaryFbx: WriteFbx(path, grid, FbxWriter::Form::Binary); break;
    case GridShape::TextFbx: WriteFbx(path, grid, FbxWriter::Form::Text); break;
    }
}

} // namespace qel::test
