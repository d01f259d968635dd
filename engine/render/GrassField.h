// The instanced grass field: deterministic blade placement in square chunks,
// per-frame chunk culling and distance thinning, and the instanced draw.
#pragma once

#include "render/Frustum.h"

#include <glad/gl.h>
#include <glm/glm.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace qel {

class Shader;

// One blade as the instance buffer holds it (32 bytes, two vec4 attributes).
struct GrassInstance
{
    glm::vec4 posRot;  // root x, y, z; facing angle in radians
    glm::vec4 params;  // height scale, width scale, lod rank, variation
};
static_assert(sizeof(GrassInstance) == 32, "the instance layout is read by grass.vert");

// A square group of blades, contiguous in the instance buffer and sorted by
// lod rank, so drawing a prefix thins it evenly.
struct GrassChunk
{
    glm::vec3 boundsMin{0.0f};
    glm::vec3 boundsMax{0.0f};
    uint32_t firstInstance = 0;
    uint32_t instanceCount = 0;
};

struct GrassBuildParams
{
    float minX = 0.0f;
    float minZ = 0.0f;
    float maxX = 0.0f;
    float maxZ = 0.0f;
    float density = 0.0f;          // candidate blades per square metre
    float chunkSize = 8.0f;        // metres
    float heightVariation = 0.45f; // random share of the blade height, plus or minus
    int32_t seed = 0;              // used as an unsigned 32-bit value
    std::function<float(float, float)> heightAt;   // empty: ground at 0
    std::function<float(float, float)> densityAt;  // keep probability; empty: 1
};

// PCG32 (XSH-RR), seeded the reference way with the seed as initial state.
class Pcg32
{
public:
    explicit Pcg32(uint32_t seed);
    uint32_t Next();
    // Uniform in [0, 1) from the top 24 bits.
    float NextFloat();

private:
    void Step();
    uint64_t m_State = 0;
};

// Value noise of cell size 1/0.35 m over the lattice hashed with the seed, 0..1.
float GrassHeightNoise(float x, float z, uint32_t seed);

struct GrassPlacement
{
    std::vector<GrassChunk> chunks;
    std::vector<GrassInstance> instances;
};

// Places the blades of a build. Equal parameters (and callbacks that answer
// alike) give identical blades in an identical order.
GrassPlacement PlaceGrass(const GrassBuildParams& params);

// Share of a chunk's blades drawn at horizontal distance d.
float KeepFraction(float distance, float lodStart, float lodEnd);

struct GrassLod
{
    float lodStart = 30.0f;
    float lodEnd = 95.0f;
    float maxDistance = 120.0f;
};

// How many of a chunk's blades a frame draws: 0 when the chunk lies outside
// the frustum or beyond the maximum distance.
uint32_t GrassChunkDrawCount(const GrassChunk& chunk, const Frustum& frustum, const glm::vec3& cameraPos,
                             const GrassLod& lod);

class GrassField
{
public:
    static constexpr int kMaxInteractors = 4;

    GrassField();
    ~GrassField();
    GrassField(const GrassField&) = delete;
    GrassField& operator=(const GrassField&) = delete;

    void Build(const GrassBuildParams& params);
    void SetInteractors(const std::vector<glm::vec3>& points);
    void Draw();

    // Look settings, read by every Draw.
    float bladeHeight = 0.85f;
    float bladeWidth = 0.055f;
    glm::vec3 baseColor{0.07f, 0.2f, 0.04f};
    glm::vec3 tipColor{0.52f, 0.72f, 0.22f};
    glm::vec3 dryColor{0.78f, 0.7f, 0.35f};
    float dryAmount = 0.25f;
    glm::vec2 windDir{1.0f, 0.35f};
    float windStrength = 0.55f;
    float windSpeed = 1.4f;
    float gustScale = 0.06f;
    float flutter = 0.08f;
    float lodStart = 30.0f;
    float lodEnd = 95.0f;
    float maxDistance = 120.0f;
    float interactRadius = 1.6f;
    float interactStrength = 1.0f;

    std::unique_ptr<Shader> shader;
    GLuint vao = 0;
    GLuint bladeVbo = 0;
    GLuint bladeIbo = 0;
    GLuint instanceVbo = 0;
    int bladeIndexCount = 0;
    std::vector<GrassChunk> chunks;
    glm::vec4 interactors[kMaxInteractors] = {};
    int interactorCount = 0;

    // Statistics: the totals of the last build, the rest of the last draw.
    uint32_t totalBlades = 0;
    uint32_t drawnBlades = 0;
    uint32_t totalChunks = 0;
    uint32_t visibleChunks = 0;
    uint32_t drawCalls = 0;
    // The editor's name for the blade count of the last build.
    const uint32_t& bladeCount = totalBlades;

private:
    void CreateBuffers();
};

} // namespace qel
