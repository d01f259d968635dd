// The water path helpers: inside test, spline resampling, segment distance.
#include "services/WaterPath.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using qel::PointInPolygonXZ;
using qel::SmoothPath;

// Only x and z matter, so the uneven y values (5, −3) do not change the square (0,0)–(10,10) in
// the XZ plane.
const std::vector<glm::vec3> kSquare = {{0, 5, 0}, {10, -3, 0}, {10, 0, 10}, {0, 0, 10}};

TEST(PointInPolygonXZ, InsideOutsideTable)
{
    struct Case
    {
        float x, z;
        bool inside;
    };
    // One point well inside and one near a corner, then points just past each of the four sides
    // and one far away.
    const Case cases[] = {{5, 5, true}, {0.1f, 9.9f, true}, {-1, 5, false}, {11, 5, false},
                          {5, -0.5f, false}, {5, 10.5f, false}, {20, 20, false}};
    for (const Case& c : cases) EXPECT_EQ(PointInPolygonXZ(kSquare, c.x, c.z), c.inside) << c.x << ", " << c.z;
}

TEST(PointInPolygonXZ, EmptyPolygonAndFlatEdges)
{
    // An empty polygon contains nothing.
    EXPECT_FALSE(PointInPolygonXZ({}, 0, 0));
    // Every edge has the same z: none counts.
    EXPECT_FALSE(PointInPolygonXZ({{0, 0, 1}, {5, 0, 1}, {9, 0, 1}}, 3, 1));
}

TEST(SmoothPath, PointCounts)
{
    const std::vector<glm::vec3> one = {{1, 2, 3}};
    ASSERT_EQ(SmoothPath(one, false, 8).size(), 1u);
    EXPECT_EQ(SmoothPath(one, true, 8)[0], glm::vec3(1, 2, 3));
    // A closed path gives 8 samples for each of its 4 segments, so 32. An open path gives 3 × 8 +
    // 1 = 25. Two points at 10 per segment give 11.
    EXPECT_EQ(SmoothPath(kSquare, true, 8).size(), 32u);
    EXPECT_EQ(SmoothPath(kSquare, false, 8).size(), 25u);
    EXPECT_EQ(SmoothPath({{0, 0, 0}, {1, 0, 0}}, false, 10).size(), 11u);
}

TEST(SmoothPath, PassesThroughControlPoints)
{
    const std::vector<glm::vec3> open = SmoothPath(kSquare, false, 8);
    // Sample i × 8 falls exactly on control point i, so the spline interpolates rather than
    // approximates.
    for (std::size_t i = 0; i < kSquare.size(); ++i) EXPECT_EQ(open[i * 8], kSquare[i]) << i;
    const std::vector<glm::vec3> closed = SmoothPath(kSquare, true, 4);
    for (std::size_t i = 0; i < kSquare.size(); ++i) EXPECT_EQ(closed[i * 4], kSquare[i]) << i;
}

TEST(SmoothPath, OpenEndsUseThemselvesAsNeighbours)
{
    // A straight, evenly spaced line stays on the line.
    const std::vector<glm::vec3> line = {{0, 0, 0}, {2, 0, 0}, {4, 0, 0}};
    // Each end is used as its own missing neighbour. The evenly spaced line then yields samples on
    // the segment from 0 to 4, ending exactly at the last point.
    const std::vector<glm::vec3> out = SmoothPath(line, false, 4);
    for (const glm::vec3& p : out) {
        EXPECT_FLOAT_EQ(p.z, 0.0f);
        EXPECT_GE(p.x, 0.0f);
        EXPECT_LE(p.x, 4.0f);
    }
    EXPECT_EQ(out.back(), line.back());
}

TEST(DistanceToSegmentXZ, ProjectsAndClamps)
{
    const glm::vec3 a(0, 1, 0), b(10, 3, 0);
    // In XZ the segment runs from (0,0) to (10,0). (4,3) projects to t = 0.4 at distance 3, and y
    // is ignored.
    const qel::SegmentDistanceXZ mid = qel::DistanceToSegmentXZ(4, 3, a, b);
    EXPECT_FLOAT_EQ(mid.distance, 3.0f);
    EXPECT_FLOAT_EQ(mid.t, 0.4f);
    // (−3,4) lies before the start, so t clamps to 0 and the distance is √(9 + 16) = 5.
    const qel::SegmentDistanceXZ before = qel::DistanceToSegmentXZ(-3, 4, a, b);
    EXPECT_FLOAT_EQ(before.distance, 5.0f);
    EXPECT_FLOAT_EQ(before.t, 0.0f);
    // A zero-length segment is its start point.
    EXPECT_FLOAT_EQ(qel::DistanceToSegmentXZ(3, 4, a, a).distance, 5.0f);
}

} // namespace
