// Immediate-mode 3D line drawing (grids, boxes, circles): segments gather
// during a frame and one Flush draws them all. A static service alive
// between Init and Shutdown.
#pragma once

#include <glm/glm.hpp>

#include <cstddef>

namespace qel {

struct LineVertex
{
    glm::vec3 position;
    glm::vec4 color;
};
static_assert(sizeof(LineVertex) == 28, "LineVertex is seven packed floats");

class DebugLines
{
public:
    // Grid lines on each side of the centre; larger grids are cut to this.
    static constexpr int kMaxGridLinesPerSide = 5000;

    static void Init();
    static void Shutdown();

    static void Line(const glm::vec3& from, const glm::vec3& to, const glm::vec4& color);
    static void TransformedBox(const glm::mat4& transform, const glm::vec3& min, const glm::vec3& max,
                               const glm::vec4& color);
    static void Box(const glm::vec3& min, const glm::vec3& max, const glm::vec4& color);
    // Horizontal circle of `segments` chords; nothing for segments <= 0.
    static void Circle(const glm::vec3& center, float radius, const glm::vec4& color, int segments);
    // Square grid on y = 0. Nothing for a spacing <= 0 or a non-finite size;
    // majorEvery <= 0 means no major lines.
    static void Grid(float halfSize, float spacing, const glm::vec4& color, const glm::vec4& majorColor,
                     int majorEvery);

    // Draws and clears the pending lines; afterwards depth test and writes
    // are on and blending is off. Without pending lines no GL call is made.
    static void Flush(const glm::mat4& viewProjection, bool depthTest);

    static std::size_t PendingVertexCount();
    static std::size_t BufferCapacity();
};

} // namespace qel
