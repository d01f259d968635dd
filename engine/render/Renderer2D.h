// The batched 2D renderer: coloured, textured, rotated quads, discs and
// glows collected into one vertex buffer and drawn with as few indexed draws
// as possible. A static service alive between Init and Shutdown.
#pragma once

#include <glm/glm.hpp>

#include <cstdint>

namespace qel {

class Texture;

enum class QuadShape : int { Rect = 0, Disc = 1, Glow = 2 };

struct QuadVertex
{
    glm::vec3 position;
    glm::vec4 color;
    glm::vec2 uv;
    std::uint8_t slot;   // texture slot of the batch
    std::uint8_t shape;  // a QuadShape
    std::uint8_t padding[2];
};
static_assert(sizeof(QuadVertex) == 40, "QuadVertex is nine packed floats and four bytes");

class Renderer2D
{
public:
    static constexpr int kMaxQuads = 20000;
    static constexpr int kMaxVertices = kMaxQuads * 4;
    static constexpr int kMaxIndices = kMaxQuads * 6;
    static constexpr int kMaxTextureSlots = 16;

    struct Stats
    {
        std::uint32_t drawCalls = 0;
        std::uint32_t quadCount = 0;
    };

    static void Init();
    static void Shutdown();

    static void BeginScene(const glm::mat4& viewProjection);
    static void EndScene();
    static void Flush();
    static void DrawBatch();

    // texture null means the white texture; rotation in radians about position.
    static void SubmitQuad(const glm::vec3& position, const glm::vec2& size, float rotation, const glm::vec4& color,
                           Texture* texture, float tiling, int shape);

    static void DrawQuad(const glm::vec2& position, const glm::vec2& size, const glm::vec4& color);
    static void DrawQuad(const glm::vec3& position, const glm::vec2& size, const glm::vec4& color);
    static void DrawQuad(const glm::vec2& position, const glm::vec2& size, Texture* texture, const glm::vec4& tint,
                         float tiling);
    static void DrawRotatedQuad(const glm::vec2& position, const glm::vec2& size, float rotation,
                                const glm::vec4& color);
    static void DrawRotatedQuad(const glm::vec2& position, const glm::vec2& size, float rotation, Texture* texture,
                                const glm::vec4& tint, float tiling);
    static void DrawCircle(const glm::vec2& center, float radius, const glm::vec4& color);
    static void DrawCircle(const glm::vec2& center, float radius, float rotation, Texture* texture,
                           const glm::vec4& tint);
    static void DrawGlow(const glm::vec2& center, float radius, const glm::vec4& color);
    static void DrawLine(const glm::vec2& from, const glm::vec2& to, float thickness, const glm::vec4& color);

    static Stats& GetStats();
    static void ResetStats();
};

} // namespace qel
