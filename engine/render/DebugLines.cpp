// DebugLines state: the pending vertex list, the growing GPU buffer and the
// line program.
#include "render/DebugLines.h"

#include "render/Shader.h"

#include <glad/gl.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <memory>
#include <vector>

namespace qel {

namespace {

// 2π as a float, for the circle angles.
constexpr float kTwoPi = 6.2831855f;

// The shared state behind the static methods: Line calls append to `vertices`, and Flush uploads
// them, draws them and clears the list.
struct DebugLinesData
{
    GLuint vao = 0, vbo = 0;
    // Counted in vertices, not bytes.
    std::size_t vboCapacity = 0;
    std::vector<LineVertex> vertices;
    std::unique_ptr<Shader> shader;
};

// Null before Init and after Shutdown; every drawing and query method dereferences it, so Init
// must come first.
DebugLinesData* s_Data = nullptr;

} // namespace

void DebugLines::Init()
{
    // A second Init keeps the existing buffer and program.
    if (s_Data != nullptr) return;
    s_Data = new DebugLinesData();
    glGenVertexArrays(1, &s_Data->vao);
    glGenBuffers(1, &s_Data->vbo);
    glBindVertexArray(s_Data->vao);
    glBindBuffer(GL_ARRAY_BUFFER, s_Data->vbo);
    // Interleaved layout: attribute 0 is the 3-float position and attribute 1 the 4-float colour,
    // each with stride sizeof(LineVertex); the VAO records the bound buffer.
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(LineVertex),
                          reinterpret_cast<const void*>(offsetof(LineVertex, position)));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 4, GL_FLOAT, GL_FALSE, sizeof(LineVertex),
                          reinterpret_cast<const void*>(offsetof(LineVertex, color)));
    glBindVertexArray(0);
    s_Data->shader = Shader::Load("shaders/line.vert", "shaders/line.frag");
}

void DebugLines::Shutdown()
{
    if (s_Data == nullptr) return;
    glDeleteBuffers(1, &s_Data->vbo);
    glDeleteVertexArrays(1, &s_Data->vao);
    delete s_Data;
    s_Data = nullptr;
}

void DebugLines::Line(const glm::vec3& from, const glm::vec3& to, const glm::vec4& color)
{
    // Flush draws with GL_LINES, so each segment is a pair of vertices.
    s_Data->vertices.push_back({from, color});
    s_Data->vertices.push_back({to, color});
}

void DebugLines::TransformedBox(const glm::mat4& transform, const glm::vec3& min, const glm::vec3& max,
                                const glm::vec4& color)
{
    glm::vec3 corners[8];
    for (int k = 0; k < 8; ++k) {
        // Bit 0 of k picks x, bit 1 picks y and bit 2 picks z; k = 5 (binary 101) is (max.x,
        // min.y, max.z), transformed afterwards.
        const glm::vec4 local((k & 1) ? max.x : min.x, (k & 2) ? max.y : min.y, (k & 4) ? max.z : min.z, 1.0f);
        corners[k] = glm::vec3(transform * local);
    }
    // Each edge joins two corners that differ in one bit: the first four run along x, the next
    // four along y and the last four along z.
    static constexpr int kEdges[12][2] = {{0, 1}, {2, 3}, {4, 5}, {6, 7}, {0, 2}, {1, 3},
                                          {4, 6}, {5, 7}, {0, 4}, {1, 5}, {2, 6}, {3, 7}};
    for (const auto& edge : kEdges) Line(corners[edge[0]], corners[edge[1]], color);
}

void DebugLines::Box(const glm::vec3& min, const glm::vec3& max, const glm::vec4& color)
{
    TransformedBox(glm::mat4(1.0f), min, max, color);
}

void DebugLines::Circle(const glm::vec3& center, float radius, const glm::vec4& color, int segments)
{
    // A circle in the XZ plane at center.y; point(segments) is at angle 2π, back at point(0),
    // which closes the loop. A segment count of zero or less draws nothing.
    auto point = [&](int k) {
        const float a = static_cast<float>(k) / static_cast<float>(segments) * kTwoPi;
        return glm::vec3(center.x + radius * std::cos(a), center.y, center.z + radius * std::sin(a));
    };
    for (int k = 0; k < segments; ++k) Line(point(k), point(k + 1), color);
}

void DebugLines::Grid(float halfSize, float spacing, const glm::vec4& color, const glm::vec4& majorColor,
                      int majorEvery)
{
    // Rejects zero, negative or NaN spacing and infinite sizes.
    if (!(spacing > 0.0f) || !std::isfinite(spacing) || !std::isfinite(halfSize)) return;
    // Clamp in float first: the division can exceed the int range. A
    // negative count truncates like the division and draws nothing.
    const float lines = std::clamp(halfSize / spacing, -1.0f, static_cast<float>(kMaxGridLinesPerSide));
    // halfSize 10 with spacing 3 gives 3.33, so n = 3: lines at -9, -6 … 9, seven each way, each
    // spanning -halfSize..halfSize.
    const int n = static_cast<int>(lines);
    for (int i = -n; i <= n; ++i) {
        const float d = static_cast<float>(i) * spacing;
        // i % majorEvery is 0 for negative multiples as well, so major lines mirror around the
        // always-major line at 0.
        const bool major = majorEvery > 0 && i % majorEvery == 0;
        const glm::vec4& c = major ? majorColor : color;
        Line({d, 0.0f, -halfSize}, {d, 0.0f, halfSize}, c);
        Line({-halfSize, 0.0f, d}, {halfSize, 0.0f, d}, c);
    }
}

void DebugLines::Flush(const glm::mat4& viewProjection, bool depthTest)
{
    const std::size_t count = s_Data->vertices.size();
    if (count == 0) return;

    glBindBuffer(GL_ARRAY_BUFFER, s_Data->vbo);
    // The buffer grows to twice the needed count and never shrinks: 100 vertices reserve 200, and
    // a later 150 fits without reallocating.
    if (s_Data->vboCapacity < count) {
        s_Data->vboCapacity = 2 * count;
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(s_Data->vboCapacity * sizeof(LineVertex)), nullptr,
                     GL_DYNAMIC_DRAW);
    }
    glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(count * sizeof(LineVertex)),
                    s_Data->vertices.data());

    if (depthTest) glEnable(GL_DEPTH_TEST);
    else glDisable(GL_DEPTH_TEST);
    // The lines write no depth, so they hide neither each other nor what is drawn later; blending
    // takes the vertex alpha.
    glDepthMask(GL_FALSE);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);

    s_Data->shader->Bind();
    s_Data->shader->SetMat4("u_ViewProjection", viewProjection);
    glBindVertexArray(s_Data->vao);
    glDrawArrays(GL_LINES, 0, static_cast<GLsizei>(count));
    glBindVertexArray(0);

    // Restores depth writes and depth testing and disables blending, whatever the state was before
    // the call.
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
    glEnable(GL_DEPTH_TEST);
    // The next frame's lines start from an empty list.
    s_Data->vertices.clear();
}

std::size_t DebugLines::PendingVertexCount()
{
    return s_Data->vertices.size();
}

std::size_t DebugLines::BufferCapacity()
{
    return s_Data->vboCapacity;
}

} // namespace qel
