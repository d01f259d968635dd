// Pure geometry on the control points of a lake, river or ocean: the kinds
// of water, the even-odd inside test on the ground plane, the Catmull-Rom
// resampling of a path and the distance from a point to a path segment.
// Shared by the water surface mesh and the world's water queries.
#pragma once

#include <glm/vec3.hpp>

#include <vector>

namespace qel {

// Kinds of water body (sent to the water shader as u_Kind).
enum WaterKind : int { kWaterLake = 0, kWaterRiver = 1, kWaterOcean = 2 };

// Whether (x, z) lies inside the polygon's outline on the x-z plane (even-odd
// rule; y is ignored). An empty polygon contains nothing.
bool PointInPolygonXZ(const std::vector<glm::vec3>& polygon, float x, float z);

// Uniform Catmull-Rom spline through the points, `samples` points per
// segment. Open paths get their last point appended: (n - 1) * samples + 1
// points; closed ones n * samples. Fewer than 2 points are returned as is.
std::vector<glm::vec3> SmoothPath(const std::vector<glm::vec3>& points, bool closed, int samples);

// Nearest point of the segment a-b to (x, z) on the x-z plane: its distance
// and the segment parameter t in 0..1 (for interpolating the path height).
struct SegmentDistanceXZ
{
    float distance;
    float t;
};
SegmentDistanceXZ DistanceToSegmentXZ(float x, float z, const glm::vec3& a, const glm::vec3& b);

} // namespace qel
