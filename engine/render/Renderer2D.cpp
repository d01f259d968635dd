// Renderer2D state: the dynamic vertex buffer, the shared index buffer, the
// texture slots of the pending batch and what its fragments need, the array
// texture that holds the slots as layers, and the draw statistics.
#include "render/Renderer2D.h"

#include "render/Shader.h"
#include "render/Texture.h"

#include <glad/gl.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <numeric>
#include <optional>
#include <string>
#include <vector>

namespace qel {

namespace {

// Layers of the slot array are at most this many texels a side: 16 such
// layers take 16 MB. A batch with a larger texture samples slot by slot.
constexpr int kMaxLayerSide = 512;

// How the slot array's own sampler filters and wraps.
struct ArraySampling
{
    bool nearest = false;
    bool repeat = false;

    bool operator==(const ArraySampling& other) const { return nearest == other.nearest && repeat == other.repeat; }
};

struct Renderer2DData
{
    GLuint vao = 0, vbo = 0, ibo = 0;
    // One lookup in the slot array, by [the array's own sampler][shapes]: a
    // software rasteriser runs all of a shader for every fragment, so each
    // batch takes the variant with only what it needs.
    std::unique_ptr<Shader> layeredShaders[2][2];
    std::unique_ptr<Shader> slotsShader;  // one sampler per slot
    GLuint slotArray = 0;
    GLuint copyFbo = 0;
    int slotArraySide = 0;
    ArraySampling arraySampling;  // as the array is set now
    std::uint64_t layerSerials[Renderer2D::kMaxTextureSlots] = {};  // 0: nothing copied yet
    std::unique_ptr<Texture> whiteTexture;
    std::vector<QuadVertex> vertices;
    Texture* textureSlots[Renderer2D::kMaxTextureSlots] = {};
    int textureSlotCount = 1;
    int quadCount = 0;
    bool shapes = false;     // a disc or a glow in the batch
    bool pastEdges = false;  // a uv outside 0..1 (tiling over 1 or negative) in the batch
    glm::mat4 viewProjection{1.0f};
    Renderer2D::Stats stats;
};

Renderer2DData* s_Data = nullptr;

void StartBatch()
{
    s_Data->vertices.clear();
    s_Data->textureSlotCount = 1;
    s_Data->quadCount = 0;
    s_Data->shapes = false;
    s_Data->pastEdges = false;
}

void UploadAndDraw()
{
    glBindBuffer(GL_ARRAY_BUFFER, s_Data->vbo);
    glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(s_Data->vertices.size() * sizeof(QuadVertex)),
                    s_Data->vertices.data());
    Renderer2D::DrawBatch();
}

// Draws what is pending (if anything) and restarts the batch with texture
// in slot 1.
int RestartWithTexture(Texture* texture)
{
    if (s_Data->quadCount > 0) UploadAndDraw();
    StartBatch();
    s_Data->textureSlots[1] = texture;
    s_Data->textureSlotCount = 2;
    return 1;
}

int SlotFor(Texture* texture)
{
    if (texture == nullptr) return 0;
    for (int i = 1; i < s_Data->textureSlotCount; ++i) {
        if (s_Data->textureSlots[i] == texture) return i;
    }
    if (s_Data->textureSlotCount < Renderer2D::kMaxTextureSlots) {
        s_Data->textureSlots[s_Data->textureSlotCount] = texture;
        return s_Data->textureSlotCount++;
    }
    return RestartWithTexture(texture);
}

// The array samples linearly without mipmaps; the shader does nearest
// filtering and wrapping itself, but not linear filtering across a wrap.
bool FitsLayer(const Texture& texture)
{
    const TextureOptions options = texture.Options();
    return texture.Width() <= kMaxLayerSide && texture.Height() <= kMaxLayerSide && !options.mipmaps &&
           (options.nearest || !options.repeat);
}

// The setting of the array's own sampler that samples every slot of the
// filled batch as the slot's texture would, if there is one: a one-texel
// texture samples the same whatever its settings; the others share one
// setting, and repeat only when they fill their layer (the array wraps at
// the layer's edges). No uv may pass the texture's edges: beyond the far
// ones the layer holds only one copy of them.
std::optional<ArraySampling> BatchArraySampling()
{
    if (s_Data->pastEdges) return std::nullopt;
    std::optional<ArraySampling> sampling;
    for (int i = 0; i < s_Data->textureSlotCount; ++i) {
        const Texture& texture = *s_Data->textureSlots[i];
        if (texture.Width() == 1 && texture.Height() == 1) continue;
        const TextureOptions options = texture.Options();
        const ArraySampling own{options.nearest, options.repeat};
        const bool fills = texture.Width() == s_Data->slotArraySide && texture.Height() == s_Data->slotArraySide;
        if ((own.repeat && !fills) || (sampling && !(*sampling == own))) return std::nullopt;
        sampling = own;
    }
    return sampling.value_or(ArraySampling{});
}

// Sets the array's own sampler (bound to unit 0) when it is set otherwise.
void SetArraySampling(const ArraySampling& sampling)
{
    if (s_Data->arraySampling == sampling) return;
    const GLint filter = sampling.nearest ? GL_NEAREST : GL_LINEAR;
    const GLint wrap = sampling.repeat ? GL_REPEAT : GL_CLAMP_TO_EDGE;
    glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_MIN_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_MAG_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_WRAP_S, wrap);
    glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_WRAP_T, wrap);
    s_Data->arraySampling = sampling;
}

// Copies the batch's textures into the slot array's layers (only those not
// already there), each with its far edges copied once more beside them so
// that linear filtering there stays on the texture, and returns each slot's
// texels for the shader.
void FillSlotArray(glm::vec4 (&texels)[Renderer2D::kMaxTextureSlots])
{
    int side = 1;
    for (int i = 0; i < s_Data->textureSlotCount; ++i)
        side = std::max({side, s_Data->textureSlots[i]->Width(), s_Data->textureSlots[i]->Height()});
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D_ARRAY, s_Data->slotArray);
    if (side > s_Data->slotArraySide) {
        glTexImage3D(GL_TEXTURE_2D_ARRAY, 0, GL_RGBA8, side, side, Renderer2D::kMaxTextureSlots, 0, GL_RGBA,
                     GL_UNSIGNED_BYTE, nullptr);
        s_Data->slotArraySide = side;
        std::fill(std::begin(s_Data->layerSerials), std::end(s_Data->layerSerials), 0);
    }

    GLint readFbo = 0;
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &readFbo);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, s_Data->copyFbo);
    for (int i = 0; i < s_Data->textureSlotCount; ++i) {
        const Texture& texture = *s_Data->textureSlots[i];
        const TextureOptions options = texture.Options();
        texels[i] = glm::vec4(texture.Width(), texture.Height(), options.nearest ? 1.0f : 0.0f,
                              options.repeat ? 1.0f : 0.0f);
        if (s_Data->layerSerials[i] == texture.Serial()) continue;
        glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture.Id(), 0);
        const int w = texture.Width(), h = texture.Height();
        glCopyTexSubImage3D(GL_TEXTURE_2D_ARRAY, 0, 0, 0, i, 0, 0, w, h);
        const bool right = w < s_Data->slotArraySide, top = h < s_Data->slotArraySide;
        if (right) glCopyTexSubImage3D(GL_TEXTURE_2D_ARRAY, 0, w, 0, i, w - 1, 0, 1, h);
        if (top) glCopyTexSubImage3D(GL_TEXTURE_2D_ARRAY, 0, 0, h, i, 0, h - 1, w, 1);
        if (right && top) glCopyTexSubImage3D(GL_TEXTURE_2D_ARRAY, 0, w, h, i, w - 1, h - 1, 1, 1);
        s_Data->layerSerials[i] = texture.Serial();
    }
    glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(readFbo));
}

} // namespace

void Renderer2D::Init()
{
    if (s_Data != nullptr) return;
    s_Data = new Renderer2DData();
    s_Data->vertices.reserve(kMaxVertices);

    glGenVertexArrays(1, &s_Data->vao);
    glBindVertexArray(s_Data->vao);
    glGenBuffers(1, &s_Data->vbo);
    glBindBuffer(GL_ARRAY_BUFFER, s_Data->vbo);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(kMaxVertices * sizeof(QuadVertex)), nullptr, GL_DYNAMIC_DRAW);

    struct Attribute { GLint size; std::size_t offset; };
    const Attribute floats[] = {{3, offsetof(QuadVertex, position)}, {4, offsetof(QuadVertex, color)},
                                {2, offsetof(QuadVertex, uv)}};
    for (GLuint location = 0; location < 3; ++location) {
        glEnableVertexAttribArray(location);
        glVertexAttribPointer(location, floats[location].size, GL_FLOAT, GL_FALSE, sizeof(QuadVertex),
                              reinterpret_cast<const void*>(floats[location].offset));
    }
    glEnableVertexAttribArray(3);
    glVertexAttribIPointer(3, 2, GL_UNSIGNED_BYTE, sizeof(QuadVertex),
                           reinterpret_cast<const void*>(offsetof(QuadVertex, slot)));

    std::vector<std::uint32_t> indices(kMaxIndices);
    for (std::uint32_t q = 0; q < kMaxQuads; ++q) {
        const std::uint32_t v = 4 * q;
        const std::uint32_t quad[6] = {v, v + 1, v + 2, v + 2, v + 3, v};
        std::copy(quad, quad + 6, &indices[6 * q]);
    }
    glGenBuffers(1, &s_Data->ibo);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, s_Data->ibo);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices.size() * sizeof(std::uint32_t)),
                 indices.data(), GL_STATIC_DRAW);
    glBindVertexArray(0);

    const std::uint8_t white[4] = {255, 255, 255, 255};
    s_Data->whiteTexture = std::make_unique<Texture>(1, 1, white, TextureOptions{true, true, false});
    s_Data->textureSlots[0] = s_Data->whiteTexture.get();
    for (int array = 0; array < 2; ++array) {
        for (int shapes = 0; shapes < 2; ++shapes) {
            const std::string defines = std::string(array ? "#define ARRAY_SAMPLER\n" : "") +
                                        (shapes ? "#define SHAPES\n" : "");
            s_Data->layeredShaders[array][shapes] =
                Shader::Load("shaders/renderer2d.vert", "shaders/renderer2d.frag", defines);
        }
    }
    s_Data->slotsShader = Shader::Load("shaders/renderer2d.vert", "shaders/renderer2d_slots.frag");

    glGenTextures(1, &s_Data->slotArray);
    glBindTexture(GL_TEXTURE_2D_ARRAY, s_Data->slotArray);
    glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_MAX_LEVEL, 0);
    glBindTexture(GL_TEXTURE_2D_ARRAY, 0);
    glGenFramebuffers(1, &s_Data->copyFbo);
}

void Renderer2D::Shutdown()
{
    if (s_Data == nullptr) return;
    glDeleteFramebuffers(1, &s_Data->copyFbo);
    glDeleteTextures(1, &s_Data->slotArray);
    glDeleteBuffers(1, &s_Data->ibo);
    glDeleteBuffers(1, &s_Data->vbo);
    glDeleteVertexArrays(1, &s_Data->vao);
    delete s_Data;
    s_Data = nullptr;
}

void Renderer2D::BeginScene(const glm::mat4& viewProjection)
{
    s_Data->viewProjection = viewProjection;
    StartBatch();
}

void Renderer2D::EndScene()
{
    if (s_Data->quadCount > 0) UploadAndDraw();
    StartBatch();
}

void Renderer2D::Flush()
{
    if (s_Data->quadCount > 0) UploadAndDraw();
}

void Renderer2D::DrawBatch()
{
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);

    const bool layered = std::all_of(s_Data->textureSlots, s_Data->textureSlots + s_Data->textureSlotCount,
                                     [](const Texture* t) { return FitsLayer(*t); });
    Shader* shader = s_Data->slotsShader.get();
    glm::vec4 texels[kMaxTextureSlots] = {};
    if (layered) {
        FillSlotArray(texels);
        // Without a setting that fits, the shader filters and wraps itself
        // from the array sampled linearly and clamped.
        const std::optional<ArraySampling> sampling = BatchArraySampling();
        SetArraySampling(sampling.value_or(ArraySampling{}));
        shader = s_Data->layeredShaders[sampling.has_value()][s_Data->shapes].get();
    }
    shader->Bind();
    if (layered) {
        shader->SetInt("u_Slots", 0);
        shader->SetVec4Array("u_SlotTexels", texels, kMaxTextureSlots);
        shader->SetFloat("u_SlotSide", static_cast<float>(s_Data->slotArraySide));
    } else {
        for (int i = 0; i < s_Data->textureSlotCount; ++i) s_Data->textureSlots[i]->Bind(i);
        int units[kMaxTextureSlots];
        std::iota(units, units + kMaxTextureSlots, 0);
        shader->SetIntArray("u_Textures", units, kMaxTextureSlots);
    }
    shader->SetMat4("u_ViewProjection", s_Data->viewProjection);

    glBindVertexArray(s_Data->vao);
    glDrawElements(GL_TRIANGLES, 6 * s_Data->quadCount, GL_UNSIGNED_INT, nullptr);
    ++s_Data->stats.drawCalls;
}

void Renderer2D::SubmitQuad(const glm::vec3& position, const glm::vec2& size, float rotation, const glm::vec4& color,
                            Texture* texture, float tiling, int shape)
{
    int slot = 0;
    if (s_Data->quadCount >= kMaxQuads) {
        // A full batch draws; the new quad starts the next one.
        if (texture != nullptr) slot = RestartWithTexture(texture);
        else {
            UploadAndDraw();
            StartBatch();
        }
    } else {
        slot = SlotFor(texture);
    }

    static constexpr glm::vec2 kCorners[4] = {{-0.5f, -0.5f}, {0.5f, -0.5f}, {0.5f, 0.5f}, {-0.5f, 0.5f}};
    static constexpr glm::vec2 kUVs[4] = {{0.0f, 0.0f}, {1.0f, 0.0f}, {1.0f, 1.0f}, {0.0f, 1.0f}};
    const float c = std::cos(rotation);
    const float s = std::sin(rotation);
    for (int k = 0; k < 4; ++k) {
        const glm::vec2 p = kCorners[k] * size;
        const glm::vec3 corner(c * p.x - s * p.y + position.x, s * p.x + c * p.y + position.y, position.z);
        s_Data->vertices.push_back(
            {corner, color, kUVs[k] * tiling, static_cast<std::uint8_t>(slot), static_cast<std::uint8_t>(shape), {}});
    }
    s_Data->shapes |= shape != static_cast<int>(QuadShape::Rect);
    s_Data->pastEdges |= tiling > 1.0f || tiling < 0.0f;
    ++s_Data->quadCount;
    ++s_Data->stats.quadCount;
}

void Renderer2D::DrawQuad(const glm::vec2& position, const glm::vec2& size, const glm::vec4& color)
{
    SubmitQuad(glm::vec3(position, 0.0f), size, 0.0f, color, nullptr, 1.0f, static_cast<int>(QuadShape::Rect));
}

void Renderer2D::DrawQuad(const glm::vec3& position, const glm::vec2& size, const glm::vec4& color)
{
    SubmitQuad(position, size, 0.0f, color, nullptr, 1.0f, static_cast<int>(QuadShape::Rect));
}

void Renderer2D::DrawQuad(const glm::vec2& position, const glm::vec2& size, Texture* texture, const glm::vec4& tint,
                          float tiling)
{
    SubmitQuad(glm::vec3(position, 0.0f), size, 0.0f, tint, texture, tiling, static_cast<int>(QuadShape::Rect));
}

void Renderer2D::DrawRotatedQuad(const glm::vec2& position, const glm::vec2& size, float rotation,
                                 const glm::vec4& color)
{
    SubmitQuad(glm::vec3(position, 0.0f), size, rotation, color, nullptr, 1.0f, static_cast<int>(QuadShape::Rect));
}

void Renderer2D::DrawRotatedQuad(const glm::vec2& position, const glm::vec2& size, float rotation, Texture* texture,
                                 const glm::vec4& tint, float tiling)
{
    SubmitQuad(glm::vec3(position, 0.0f), size, rotation, tint, texture, tiling, static_cast<int>(QuadShape::Rect));
}

void Renderer2D::DrawCircle(const glm::vec2& center, float radius, const glm::vec4& color)
{
    SubmitQuad(glm::vec3(center, 0.0f), glm::vec2(2.0f * radius), 0.0f, color, nullptr, 1.0f,
               static_cast<int>(QuadShape::Disc));
}

void Renderer2D::DrawCircle(const glm::vec2& center, float radius, float rotation, Texture* texture,
                            const glm::vec4& tint)
{
    SubmitQuad(glm::vec3(center, 0.0f), glm::vec2(2.0f * radius), rotation, tint, texture, 1.0f,
               static_cast<int>(QuadShape::Disc));
}

void Renderer2D::DrawGlow(const glm::vec2& center, float radius, const glm::vec4& color)
{
    SubmitQuad(glm::vec3(center, 0.0f), glm::vec2(2.0f * radius), 0.0f, color, nullptr, 1.0f,
               static_cast<int>(QuadShape::Glow));
}

void Renderer2D::DrawLine(const glm::vec2& from, const glm::vec2& to, float thickness, const glm::vec4& color)
{
    const glm::vec2 delta = to - from;
    SubmitQuad(glm::vec3(0.5f * (from + to), 0.0f), glm::vec2(glm::length(delta), thickness),
               std::atan2(delta.y, delta.x), color, nullptr, 1.0f, static_cast<int>(QuadShape::Rect));
}

Renderer2D::Stats& Renderer2D::GetStats()
{
    return s_Data->stats;
}

void Renderer2D::ResetStats()
{
    s_Data->stats = Stats();
}

} // namespace qel
