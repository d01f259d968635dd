// Inside test, spline resampling and segment distance for water paths.
#include "services/WaterPath.h"

#include <algorithm>
#include <cmath>

namespace qel {

// Even-odd ray casting: each edge from b (previous point) to a (current point) that crosses the
// line through z at an x to the right of the point flips `inside`. With an empty polygon the loop
// body never runs, so the result is false.
bool PointInPolygonXZ(const std::vector<glm::vec3>& polygon, float x, float z)
{
    // Keeps a horizontal edge from dividing by zero; such edges never count anyway.
    constexpr float kDenominatorBias = 1e-12f;
    bool inside = false;
    const std::size_t n = polygon.size();
    for (std::size_t i = 0, j = n - 1; i < n; j = i++) {
        const glm::vec3& a = polygon[i];
        const glm::vec3& b = polygon[j];
        // The half-open test (a.z > z) != (b.z > z) counts a vertex lying exactly at z for only
        // one of its two edges, and a horizontal edge never passes it. The intersection x is then
        // the edge's x at height z.
        if ((a.z > z) != (b.z > z) && x < (z - a.z) * (b.x - a.x) / (b.z - a.z + kDenominatorBias) + a.x)
            inside = !inside;
    }
    return inside;
}

namespace {

// Uniform Catmull-Rom between p1 and p2, with p0 and p3 shaping the tangents: t = 0 gives p1 and t
// = 1 gives p2.
glm::vec3 CatmullRom(const glm::vec3& p0, const glm::vec3& p1, const glm::vec3& p2, const glm::vec3& p3, float t)
{
    const float t2 = t * t;
    const float t3 = t2 * t;
    return 0.5f * (2.0f * p1 + (p2 - p0) * t + (2.0f * p0 - 5.0f * p1 + 4.0f * p2 - p3) * t2 +
                   (3.0f * p1 - p0 - 3.0f * p2 + p3) * t3);
}

} // namespace

std::vector<glm::vec3> SmoothPath(const std::vector<glm::vec3>& points, bool closed, int samples)
{
    const int n = static_cast<int>(points.size());
    if (n < 2 || samples < 1) return points;

    // Closed paths wrap, so at(-1) is the last point. Open paths clamp, so the end segments use
    // their own endpoint as the missing neighbour.
    auto at = [&](int i) -> const glm::vec3& {
        if (closed) return points[static_cast<std::size_t>(((i % n) + n) % n)];
        return points[static_cast<std::size_t>(std::clamp(i, 0, n - 1))];
    };
    const int segments = closed ? n : n - 1;
    std::vector<glm::vec3> out;
    out.reserve(static_cast<std::size_t>(segments) * static_cast<std::size_t>(samples) + 1);
    for (int i = 0; i < segments; ++i) {
        for (int j = 0; j < samples; ++j) {
            // t runs from 0 to (samples - 1) / samples, so no segment emits its own end point; the
            // next segment starts there. For an open path of 4 points with 8 samples this gives 3
            // * 8 = 24 points, plus the last point appended below, making 25.
            const float t = static_cast<float>(j) / static_cast<float>(samples);
            out.push_back(CatmullRom(at(i - 1), at(i), at(i + 1), at(i + 2), t));
        }
    }
    if (!closed) out.push_back(points.back());
    return out;
}

SegmentDistanceXZ DistanceToSegmentXZ(float x, float z, const glm::vec3& a, const glm::vec3& b)
{
    // A segment shorter than a millimetre is treated as its start point.
    constexpr float kMinLengthSquared = 1e-6f;
    const float abx = b.x - a.x;
    const float abz = b.z - a.z;
    const float apx = x - a.x;
    const float apz = z - a.z;
    // Projects the point onto the line through a and b. Clamping t keeps the nearest point on the
    // segment, so a point beyond b measures to b itself, with t = 1.
    float t = (apx * abx + apz * abz) / std::max(abx * abx + abz * abz, kMinLengthSquared);
    t = std::clamp(t, 0.0f, 1.0f);
    const float dx = a.x + t * abx - x;
    const float dz = a.z + t * abz - z;
    return {std::sqrt(dx * dx + dz * dz), t};
}

} // namespace qel
