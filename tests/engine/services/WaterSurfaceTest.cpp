// Water surface: the lake, river and ocean meshes, the uniform limits, and a
// surface drawn for real.
#include "services/WaterSurface.h"

#include "render/Camera.h"
#include "render/Renderer3D.h"

#include "SceneDrawTest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace qel {
namespace {

size_t Triangles(const WaterMesh& mesh)
{
    // Three indices per triangle.
    return mesh.indices.size() / 3;
}

// Twice the signed area of every triangle, in (x, z).
std::vector<float> TriangleAreas(const WaterMesh& mesh)
{
    std::vector<float> areas;
    for (size_t i = 0; i + 2 < mesh.indices.size(); i += 3) {
        const glm::vec3& a = mesh.vertices[mesh.indices[i]].position;
        const glm::vec3& b = mesh.vertices[mesh.indices[i + 1]].position;
        const glm::vec3& c = mesh.vertices[mesh.indices[i + 2]].position;
        // This is the 2D cross product in (x, z). A positive value is what these tests treat as
        // counter-clockwise.
        areas.push_back((b.x - a.x) * (c.z - a.z) - (b.z - a.z) * (c.x - a.x));
    }
    return areas;
}

// ---- lake ---------------------------------------------------------------------

TEST(WaterLake, ThreePointsGiveBandAndInterior)
{
    const std::vector<glm::vec3> outline = {{0, 0, 0}, {10, 0, 0}, {5, 0, 8}};
    const WaterMesh mesh = MakeLakeMesh(outline, 1.5f);
    // Three closed control points at 8 samples per segment give 24 shore points, and an inset ring
    // adds 24 more. The band has two triangles per shore point (48), and ear clipping the 24-point
    // ring adds 24 − 2 = 22.
    ASSERT_EQ(mesh.vertices.size(), 48u);        // 24 outline points, 24 ring points
    EXPECT_EQ(Triangles(mesh), 48u + 22u);       // band, then the ear-clipped interior
    for (size_t k = 0; k < 24; ++k) {
        // Shore points have shore 0 and ring points lie in (0, 2]. Every shore point sits at the
        // given height of 1.5, and a lake has no flow.
        EXPECT_EQ(mesh.vertices[k].shore, 0.0f);
        EXPECT_GT(mesh.vertices[24 + k].shore, 0.0f);
        EXPECT_LE(mesh.vertices[24 + k].shore, 2.0f);
        EXPECT_EQ(mesh.vertices[k].position.y, 1.5f);
        EXPECT_EQ(mesh.vertices[k].flow, glm::vec2(0.0f));
    }
    // The interior uses ring vertices only.
    for (size_t i = 48 * 3; i < mesh.indices.size(); ++i) EXPECT_GE(mesh.indices[i], 24u);
}

TEST(WaterLake, EitherWindingGivesCounterClockwiseTriangles)
{
    std::vector<glm::vec3> outline;
    for (int i = 0; i < 7; ++i) {
        const float a = 6.2831855f * static_cast<float>(i) / 7.0f;
        // Radii alternate between 12 and 8, which makes a non-convex seven-point star of 56
        // samples.
        const float r = i % 2 == 0 ? 12.0f : 8.0f;
        outline.push_back({r * std::cos(a), 0.0f, r * std::sin(a)});
    }
    // The same outline in the other winding must give the same orientation.
    const std::vector<glm::vec3> reversed(outline.rbegin(), outline.rend());
    for (const auto& points : {outline, reversed}) {
        const WaterMesh mesh = MakeLakeMesh(points, 0.0f);
        ASSERT_EQ(mesh.vertices.size(), 2u * 56u);
        EXPECT_EQ(Triangles(mesh), 2u * 56u + 54u);
        // Every interior triangle turns the same way (positive area).
        const std::vector<float> areas = TriangleAreas(mesh);
        // Interior triangles start after the 112 band triangles.
        for (size_t t = 2 * 56; t < areas.size(); ++t) EXPECT_GT(areas[t], 0.0f) << t;
        // The ring lies inside the shore.
        std::vector<glm::vec3> shore;
        // The first 56 vertices form the shore polygon. Each ring vertex must lie inside it.
        for (size_t k = 0; k < 56; ++k) shore.push_back(mesh.vertices[k].position);
        for (size_t k = 0; k < 56; ++k) {
            const glm::vec3& p = mesh.vertices[56 + k].position;
            EXPECT_TRUE(PointInPolygonXZ(shore, p.x, p.z)) << k;
        }
    }
}

TEST(WaterLake, TooFewPointsGiveAnEmptyMesh)
{
    for (size_t count : {0u, 1u, 2u}) {
        // Zero, one or two points cannot enclose an area.
        const std::vector<glm::vec3> outline(count, glm::vec3(1, 0, 1));
        const WaterMesh mesh = MakeLakeMesh(outline, 0.0f);
        EXPECT_TRUE(mesh.vertices.empty());
        EXPECT_TRUE(mesh.indices.empty());
    }
}

TEST(WaterLake, BandIsTwoPercentOfThePerimeterUpToTwoMetres)
{
    const WaterMesh small = MakeLakeMesh({{0, 0, 0}, {4, 0, 0}, {4, 0, 4}, {0, 0, 4}}, 0.0f);
    const WaterMesh large = MakeLakeMesh({{0, 0, 0}, {400, 0, 0}, {400, 0, 400}, {0, 0, 400}}, 0.0f);
    // The last vertex is a ring vertex, and its shore value equals the band width.
    const float smallBand = small.vertices.back().shore;
    // The small square's perimeter is 16, so 2% is 0.32. The spline bulges past the square, which
    // puts the result between 0.32 and 0.4. The large square's 2% is 32, which is capped at 2.
    EXPECT_GT(smallBand, 0.02f * 16.0f);  // the spline bulges a little past the square
    EXPECT_LT(smallBand, 0.02f * 20.0f);
    EXPECT_EQ(large.vertices.back().shore, 2.0f);
}

TEST(WaterLake, CollapsedOutlineKeepsOnlyTheBand)
{
    // All points on one line: the ring folds over itself.
    const WaterMesh mesh = MakeLakeMesh({{0, 0, 0}, {5, 0, 0}, {10, 0, 0}}, 0.0f);
    // The band is still built, but the ear clipper adds nothing for a ring with no area.
    EXPECT_EQ(mesh.vertices.size(), 48u);
    EXPECT_EQ(Triangles(mesh), 48u);
}

// ---- river ----------------------------------------------------------------------

// Outlines as people draw them: a wobbly round lake, a star with deep bays,
// a U-shaped lake with straight sides, and a wobbly lake of many points.
std::vector<glm::vec3> PolarOutline(int count, float radius, float wobble, int lobes)
{
    std::vector<glm::vec3> points;
    for (int i = 0; i < count; ++i) {
        const float a = 6.2831855f * static_cast<float>(i) / static_cast<float>(count);
        // The 13-lobe cosine term adds a small ripple on top of the main wobble.
        const float r = radius + wobble * std::sin(static_cast<float>(lobes) * a) + 0.5f * std::cos(13.0f * a);
        points.push_back({r * std::cos(a), 0.0f, r * std::sin(a)});
    }
    return points;
}

std::vector<glm::vec3> UOutline()
{
    return {{0, 0, 0}, {10, 0, 0}, {20, 0, 0}, {30, 0, 0}, {30, 0, 10}, {30, 0, 20}, {30, 0, 30},
            {20, 0, 30}, {20, 0, 20}, {20, 0, 10}, {10, 0, 10}, {10, 0, 20}, {10, 0, 30}, {0, 0, 30},
            {0, 0, 20}, {0, 0, 10}};
}

// FNV-1a over the index list.
uint64_t IndexHash(const std::vector<uint32_t>& indices)
{
    // These are the 64-bit FNV offset basis and prime. Each index is mixed in as a whole value.
    uint64_t h = 1469598103934665603ull;
    for (uint32_t i : indices) {
        h ^= i;
        h *= 1099511628211ull;
    }
    return h;
}

TEST(WaterLake, OrdinaryLakesKeepTheirTriangles)
{
    // Recorded from the straightforward clipper that tests every point.
    struct Case
    {
        const char* name;
        std::vector<glm::vec3> outline;
        size_t triangles;
        uint64_t hash;
    };
    // Every count equals 2n + (n − 2) for n = 8 × points. For example, 12 points give n = 96 and
    // 286 triangles. The hash also fixes the exact order of the triangles.
    const Case cases[] = {
        {"round", PolarOutline(12, 20.0f, 1.0f, 3), 286, 12898474215742130445ull},
        {"wobbly", PolarOutline(64, 40.0f, 3.0f, 7), 1534, 9693468271518793733ull},
        {"star", PolarOutline(40, 30.0f, 14.0f, 8), 958, 4400772840575515721ull},
        {"U", UOutline(), 382, 15627814458366829874ull},
        {"large wobbly", PolarOutline(256, 40.0f, 3.0f, 7), 6142, 12706661560853785998ull},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const WaterMesh mesh = MakeLakeMesh(c.outline, 0.0f);
        EXPECT_EQ(Triangles(mesh), c.triangles);
        EXPECT_EQ(IndexHash(mesh.indices), c.hash);
    }
}

TEST(WaterLake, LargeOutlineIsFilledWhole)
{
    // 4,096 control points, 8 ring points each: band plus every ear.
    const WaterMesh mesh = MakeLakeMesh(PolarOutline(4096, 400.0f, 30.0f, 7), 0.0f);
    // n = 32768 ring points, giving 65536 band triangles and 32766 ears.
    const size_t n = mesh.vertices.size() / 2;
    EXPECT_EQ(n, 4096u * 8u);
    EXPECT_EQ(Triangles(mesh), 2 * n + (n - 2));
    // ASSERT stops at the first triangle with negative area instead of reporting thousands.
    for (const float area : TriangleAreas(mesh)) ASSERT_GE(area, 0.0f);
}

TEST(WaterRiver, TwoPointsGiveElevenCrossSections)
{
    const WaterMesh mesh = MakeRiverMesh({{0, 0, 0}, {20, 0, 0}}, 4.0f);
    // Two points give 11 cross sections of 7 vertices each. 10 gaps × 6 quads × 2 gives 120
    // triangles.
    ASSERT_EQ(mesh.vertices.size(), 11u * 7u);
    EXPECT_EQ(Triangles(mesh), 120u);
    // Across the first section: bank to bank, shore distance and speed.
    const float expectedShore[] = {0, 2.0f / 3, 4.0f / 3, 2, 4.0f / 3, 2.0f / 3, 0};
    for (int i = 0; i < 7; ++i) {
        const WaterVertex& v = mesh.vertices[i];
        EXPECT_NEAR(v.across, i / 6.0f, 1e-6f);
        EXPECT_NEAR(v.shore, expectedShore[i], 1e-5f);
        // Across a width of 4, z runs from −2 to +2.
        EXPECT_NEAR(v.position.z, 4.0f * (i / 6.0f - 0.5f), 1e-5f);
        EXPECT_NEAR(v.flow.y, 0.0f, 1e-6f);
    }
    // The banks flow at 0.55 of the middle speed of 1.
    EXPECT_NEAR(mesh.vertices[0].flow.x, 0.55f, 1e-6f);
    EXPECT_NEAR(mesh.vertices[3].flow.x, 1.0f, 1e-6f);
}

TEST(WaterRiver, VerticalPathFlowsAlongXWithItsDrop)
{
    // Every point at one x and z: direction (1, 0), slope over 0.01 m, so a
    // drop rushes at 3 times the speed and a rise keeps the base speed.
    struct Case
    {
        float fromY, toY, midSpeed;
    };
    for (const Case c : {Case{2.0f, 0.0f, 3.0f}, Case{0.0f, 2.0f, 1.0f}}) {
        const WaterMesh mesh = MakeRiverMesh({{3, c.fromY, 3}, {3, c.toY, 3}}, 2.0f);
        ASSERT_EQ(mesh.vertices.size(), 77u);
        for (size_t k = 0; k < 11; ++k) {
            // Vertex 3 is the middle of each 7-vertex section.
            EXPECT_FLOAT_EQ(mesh.vertices[k * 7 + 3].flow.x, c.midSpeed) << k;
            EXPECT_EQ(mesh.vertices[k * 7 + 3].flow.y, 0.0f);
        }
    }
}

TEST(WaterRiver, TooFewPointsGiveAnEmptyMesh)
{
    EXPECT_TRUE(MakeRiverMesh({}, 5.0f).indices.empty());
    EXPECT_TRUE(MakeRiverMesh({{1, 1, 1}}, 5.0f).vertices.empty());
}

// ---- ocean ------------------------------------------------------------------------

TEST(WaterOcean, GridSizes)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case
    {
        float size;
        uint32_t cells;
    };
    // The cell count grows with size, for example 30 → 32 and 300 → 200. It stops at 220 from 600
    // upward, including infinity. NaN falls back to 32.
    const Case cases[] = {{30, 32}, {150, 100}, {300, 200}, {600, 220}, {1e9f, 220}, {inf, 220}, {nan, 32}};
    for (const Case& c : cases) {
        const WaterMesh mesh = MakeOceanMesh(glm::vec3(0.0f), c.size);
        // A grid of c cells per side has (c + 1)² vertices and 2c² triangles.
        EXPECT_EQ(mesh.vertices.size(), (c.cells + 1) * (c.cells + 1)) << c.size;
        EXPECT_EQ(Triangles(mesh), 2u * c.cells * c.cells) << c.size;
    }
}

TEST(WaterOcean, VerticesCoverTheSquareAndNeverFadeAtTheEdge)
{
    const glm::vec3 centre(10, -1, 20);
    const WaterMesh mesh = MakeOceanMesh(centre, 150.0f);
    // Half of 150 is 75, so x runs from 10 − 75 to 10 + 75 and z from 20 − 75 to 20 + 75. Every
    // vertex takes the centre's y of −1.
    EXPECT_EQ(mesh.vertices.front().position, glm::vec3(-65, -1, -55));
    EXPECT_EQ(mesh.vertices.back().position, glm::vec3(85, -1, 95));
    float lowestShore = 1e9f;
    float highestShore = 0.0f;
    for (const WaterVertex& v : mesh.vertices) {
        lowestShore = std::min(lowestShore, v.shore);
        highestShore = std::max(highestShore, v.shore);
    }
    // Shore never drops below 1000, so the edge never fades. The top value of 1075 is 1000 plus
    // the half size of 75.
    EXPECT_EQ(lowestShore, 1000.0f);
    EXPECT_NEAR(highestShore, 1075.0f, 1e-3f);
}

// ---- uniform limits ------------------------------------------------------------------

TEST(WaterParamsSent, ClampsAsDocumented)
{
    WaterParams p;
    p.waveHeight = 0.5f;
    p.waveLength = 0.2f;
    p.rippleScale = 0.01f;
    p.foamWidth = 0.0f;
    // For a river, waveHeight 0.5 is cut to 0.15, while waveLength 0.2, rippleScale 0.01 and
    // foamWidth 0 are raised to 1.0, 0.05 and 0.05. Lakes and oceans keep waveHeight 0.5.
    const WaterParams river = ClampWaterParams(kWaterRiver, p);
    EXPECT_EQ(river.waveHeight, 0.15f);
    EXPECT_EQ(river.waveLength, 1.0f);
    EXPECT_EQ(river.rippleScale, 0.05f);
    EXPECT_EQ(river.foamWidth, 0.05f);
    for (int kind : {kWaterLake, kWaterOcean}) EXPECT_EQ(ClampWaterParams(kind, p).waveHeight, 0.5f);

    // Values inside the limits pass unchanged.
    const WaterParams defaults;
    const WaterParams same = ClampWaterParams(kWaterRiver, defaults);
    EXPECT_EQ(same.waveLength, defaults.waveLength);
    EXPECT_EQ(same.rippleScale, defaults.rippleScale);
    EXPECT_EQ(same.foamWidth, defaults.foamWidth);
    EXPECT_EQ(same.opacity, defaults.opacity);
}

TEST(WaterParamsSent, NonFiniteValuesTakeTheirDefaults)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // Member pointers let one loop set and check each float field in the same way.
    float WaterParams::*const fields[] = {&WaterParams::opacity,        &WaterParams::waveHeight,
                                          &WaterParams::waveLength,     &WaterParams::waveSpeed,
                                          &WaterParams::rippleStrength, &WaterParams::rippleScale,
                                          &WaterParams::flowSpeed,      &WaterParams::foam,
                                          &WaterParams::foamWidth,      &WaterParams::windAngle};
    const WaterParams defaults;
    for (const float bad : {nan, inf, -inf}) {
        WaterParams p;
        // Only the non-finite components are replaced, so the finite 0.25 in the middle survives.
        p.shallowColor = {bad, 0.25f, bad};
        p.deepColor = glm::vec3(bad);
        for (float WaterParams::*field : fields) p.*field = bad;
        for (int kind : {kWaterLake, kWaterRiver, kWaterOcean}) {
            SCOPED_TRACE(std::to_string(bad) + " kind " + std::to_string(kind));
            const WaterParams sent = ClampWaterParams(kind, p);
            EXPECT_EQ(sent.shallowColor, glm::vec3(defaults.shallowColor.x, 0.25f, defaults.shallowColor.z));
            EXPECT_EQ(sent.deepColor, defaults.deepColor);
            for (float WaterParams::*field : fields) EXPECT_EQ(sent.*field, defaults.*field);
        }
    }
}

// ---- GL -------------------------------------------------------------------------------

using WaterSurfaceGl = qel::test::SceneDrawTest;

TEST_F(WaterSurfaceGl, BuildersUploadAndReplaceTheMesh)
{
    WaterSurface surface;
    EXPECT_EQ(surface.indexCount, 0u);
    surface.BuildOcean(glm::vec3(0.0f), 30.0f);
    // An ocean of size 30 has 32 cells per side, giving 6 × 32 × 32 indices.
    EXPECT_EQ(surface.indexCount, 6u * 32u * 32u);
    surface.BuildRiver({{0, 0, 0}, {20, 0, 0}}, 4.0f);
    EXPECT_EQ(surface.indexCount, 360u);
    GLint bytes = 0;
    glBindBuffer(GL_ARRAY_BUFFER, surface.vbo);
    glGetBufferParameteriv(GL_ARRAY_BUFFER, GL_BUFFER_SIZE, &bytes);
    // The river replaces the ocean, and the vertex buffer shrinks to its 77 vertices.
    EXPECT_EQ(bytes, static_cast<GLint>(77 * sizeof(WaterVertex)));
    // Two points are too few for a lake, so the mesh is emptied and indexCount goes back to 0.
    surface.BuildLake({{0, 0, 0}, {1, 0, 0}}, 0.0f);
    EXPECT_EQ(surface.indexCount, 0u);

    // Nothing to draw: no draw and no statistics.
    surface.Draw(kWaterLake, WaterParams{});
    EXPECT_EQ(Renderer3D::GetStats().drawCalls, 0u);
}

TEST_F(WaterSurfaceGl, DrawsBlendedWaterAndRestoresState)
{
    WaterSurface surface;
    surface.BuildOcean(glm::vec3(0.0f), 40.0f);

    Camera camera;
    camera.position = glm::vec3(0.0f, 6.0f, 0.0f);
    camera.aspect = 1.0f;
    // Six units up, looking ahead and down at the water.
    camera.LookAt(glm::vec3(0.0f, 0.0f, -10.0f));
    WaterParams params;
    // Full opacity and no foam, so the pixels show only the water colour.
    params.opacity = 1.0f;
    params.foam = 0.0f;
    const qel::test::Image image = RenderScene(128, camera, [&] { surface.Draw(kWaterOcean, params); });
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    EXPECT_EQ(Renderer3D::GetStats().drawCalls, 1u);

    GLboolean depthWrites = GL_FALSE;
    // After Draw, depth writes are on again, blending is off and culling is on.
    glGetBooleanv(GL_DEPTH_WRITEMASK, &depthWrites);
    EXPECT_EQ(depthWrites, GL_TRUE);
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    EXPECT_TRUE(glIsEnabled(GL_CULL_FACE));

    // Lower half: opaque water, bluer than red; the top rows see past the
    // square and keep the transparent clear colour.
    const std::vector<double> water = image.Mean(16, 96, 96, 24);
    EXPECT_GT(water[2], water[0]) << water[0] << " " << water[1] << " " << water[2];
    EXPECT_GT(water[2], 40.0);
    EXPECT_GT(water[3], 250.0);
    // The top 8 rows look past the square and must keep a near-zero alpha.
    const std::vector<double> beyond = image.Mean(16, 0, 96, 8);
    EXPECT_LT(beyond[3], 5.0);
}

} // namespace
} // namespace qel
