// The grass field: PCG32 placement, chunking, culling, thinning and drawing.
#include "render/GrassField.h"

#include "core/Log.h"
#include "render/Camera.h"
#include "render/Renderer3D.h"
#include "render/Shader.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <string>

namespace qel {

namespace {

// The multiplier and increment of PCG32's 64-bit linear congruential step; unsigned arithmetic
// wraps modulo 2^64, which the generator relies on.
constexpr uint64_t kPcgMultiplier = 6364136223846793005ULL;
constexpr uint64_t kPcgIncrement = 1442695040888963407ULL;

// A field larger than this many chunks (an 8 km square of 8 m chunks) builds
// nothing: walking its grid alone would stall the program.
constexpr double kMaxGrassChunks = 1.0e6;
// Candidates over the whole field; the editor's largest settings (200 m x
// 200 m at 120 blades per square metre) need 4.8 million.
constexpr double kMaxGrassCandidates = 1.0e7;

// The shared blade: three quads from the root to t = 0.75, then the tip.
constexpr float kBladeVertices[] = {-1, 0, 1, 0, -1, 0.25f, 1, 0.25f, -1, 0.5f, 1, 0.5f, -1, 0.75f, 1, 0.75f, 0, 1};
// Three triangles of two per quad plus the tip triangle: 7 triangles, 21 indices, into the 9
// vertices above.
constexpr uint16_t kBladeIndices[] = {0, 1, 2, 2, 1, 3, 2, 3, 4, 4, 3, 5, 4, 5, 6, 6, 5, 7, 6, 7, 8};

// Hashes a lattice point to [0, 1]: the low 24 bits are divided by 2^24 - 1, so both ends can come
// out; unsigned overflow wraps, giving the same value for the same point and seed.
float LatticeValue(int32_t i, int32_t j, uint32_t seed)
{
    uint32_t h = static_cast<uint32_t>(i) * 374761393u + static_cast<uint32_t>(j) * 668265263u + seed * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    h = h ^ (h >> 16);
    return static_cast<float>(h & 0xFFFFFFu) / 16777215.0f;
}

// floor(v) on the lattice, wrapping in 32 bits as the hash does; far
// coordinates are clamped first so the conversion stays defined.
int32_t LatticeCoordinate(float floored)
{
    // 4e18 lies inside int64's range, so the float-to-int64 conversion is defined; the unsigned
    // cast then keeps the low 32 bits.
    constexpr float kLimit = 4.0e18f;
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<int64_t>(std::clamp(floored, -kLimit, kLimit))));
}

// Quintic smoothstep 6f^5 - 15f^4 + 10f^3: 0 at 0, 1 at 1, 0.5 at 0.5, with flat slope and
// curvature at both ends, so the noise shows no creases at cell edges.
float Fade(float f)
{
    return f * f * f * (f * (6.0f * f - 15.0f) + 10.0f);
}

float Lerp(float a, float b, float t)
{
    return a + (b - a) * t;
}

// Whether the area, density and chunk size can hold any blade at all.
bool UsableArea(const GrassBuildParams& p)
{
    // A finite min with a huge max can still overflow the width to infinity, so width and depth
    // are checked too; the positive tests are false for NaN.
    const float width = p.maxX - p.minX;
    const float depth = p.maxZ - p.minZ;
    return std::isfinite(p.minX) && std::isfinite(p.minZ) && std::isfinite(width) && std::isfinite(depth) &&
           width > 0.0f && depth > 0.0f && std::isfinite(p.density) && p.density > 0.0f &&
           std::isfinite(p.chunkSize) && p.chunkSize > 0.0f;
}

} // namespace

Pcg32::Pcg32(uint32_t seed)
{
    // Step, add the seed, step again: seed 0 and seed 1 give different states, and the first
    // output already depends on the seed.
    Step();
    m_State += seed;
    Step();
}

void Pcg32::Step()
{
    m_State = m_State * kPcgMultiplier + kPcgIncrement;
}

uint32_t Pcg32::Next()
{
    const uint64_t old = m_State;
    Step();
    // The output uses the old state; the top 5 bits pick a rotation, and masking with 31 keeps the
    // left shift defined when rot is 0.
    const uint32_t xorShifted = static_cast<uint32_t>(((old >> 18u) ^ old) >> 27u);
    const uint32_t rot = static_cast<uint32_t>(old >> 59u);
    return (xorShifted >> rot) | (xorShifted << ((32u - rot) & 31u));
}

float Pcg32::NextFloat()
{
    // 24 bits fit a float's mantissa exactly, so the largest result is 1 - 2^-24, never 1.
    return static_cast<float>(Next() >> 8) * (1.0f / 16777216.0f);
}

float GrassHeightNoise(float x, float z, uint32_t seed)
{
    const float px = 0.35f * x;
    const float pz = 0.35f * z;
    const float fx0 = std::floor(px);
    const float fz0 = std::floor(pz);
    const int32_t ix = LatticeCoordinate(fx0);
    const int32_t iz = LatticeCoordinate(fz0);
    const float sx = Fade(px - fx0);
    const float sz = Fade(pz - fz0);
    // Bilinear blend of the four corners with faded weights; at x = 10, px = 3.5, the cell starts
    // at 3 and sx = 0.5.
    const float a = Lerp(LatticeValue(ix, iz, seed), LatticeValue(ix + 1, iz, seed), sx);
    const float b = Lerp(LatticeValue(ix, iz + 1, seed), LatticeValue(ix + 1, iz + 1, seed), sx);
    return Lerp(a, b, sz);
}

GrassPlacement PlaceGrass(const GrassBuildParams& params)
{
    GrassPlacement out;
    if (!UsableArea(params)) return out;

    const float cs = params.chunkSize;
    // Counted in doubles so a huge area cannot overflow an int; 20 m at 8 m chunks gives ceil(2.5)
    // = 3, the last chunk cut to 4 m. The max keeps one chunk when the ratio rounds to 0.
    const double chunksX = std::max(1.0, std::ceil(static_cast<double>((params.maxX - params.minX) / cs)));
    const double chunksZ = std::max(1.0, std::ceil(static_cast<double>((params.maxZ - params.minZ) / cs)));
    if (chunksX * chunksZ > kMaxGrassChunks) {
        LogWarn("Grass area too large: {:.0f} chunks (at most {:.0f}); no blades placed", chunksX * chunksZ,
                kMaxGrassChunks);
        return out;
    }
    const int nx = static_cast<int>(chunksX);
    const int nz = static_cast<int>(chunksZ);

    float density = params.density;
    const double candidates = static_cast<double>(params.maxX - params.minX) * (params.maxZ - params.minZ) * density;
    if (candidates > kMaxGrassCandidates) {
        // Scaled so the total lands at the limit: 200 m x 200 m at 300 per square metre is 1.2e7
        // candidates, so density becomes 250.
        density = static_cast<float>(density * (kMaxGrassCandidates / candidates));
        LogWarn("Grass density lowered to {} blades per square metre: {:.0f} candidate blades (at most {:.0f})",
                density, candidates, kMaxGrassCandidates);
    }

    const uint32_t seed = static_cast<uint32_t>(params.seed);
    Pcg32 rng(seed);
    const float chunkArea = cs * cs;
    const float perChunk = density * chunkArea;
    std::vector<GrassInstance> blades;
    for (int iz = 0; iz < nz; ++iz) {
        for (int ix = 0; ix < nx; ++ix) {
            const float x0 = params.minX + static_cast<float>(ix) * cs;
            const float x1 = std::min(params.maxX, x0 + cs);
            const float z0 = params.minZ + static_cast<float>(iz) * cs;
            const float z1 = std::min(params.maxZ, z0 + cs);
            // Chunk area times density, truncated: a full 8 m chunk at 120 per square metre gives
            // 7680, a 4 m x 8 m edge chunk 3840.
            const int count = static_cast<int>((x1 - x0) * (z1 - z0) * perChunk / chunkArea);
            if (count <= 0) continue;

            blades.clear();
            float lowY = 1e9f;
            float highY = -1e9f;
            // Every candidate draws x, z and the keep roll, and kept ones five more, in a fixed
            // order; reordering or adding a draw changes every blade after it.
            for (int c = 0; c < count; ++c) {
                const float x = x0 + rng.NextFloat() * (x1 - x0);
                const float z = z0 + rng.NextFloat() * (z1 - z0);
                const float keep = params.densityAt ? params.densityAt(x, z) : 1.0f;
                // The roll is drawn even without densityAt, so the random sequence does not depend
                // on whether a callback is set.
                if (rng.NextFloat() >= keep) continue;

                const float y = params.heightAt ? params.heightAt(x, z) : 0.0f;
                // Noise shifts the height by up to plus or minus 0.3 and the random term by
                // heightVariation; the floor of 0.25 keeps large variations from making blades
                // vanish or invert.
                float heightScale = (GrassHeightNoise(x, z, seed) - 0.5f) * 0.6f + 1.0f +
                                    (2.0f * rng.NextFloat() - 1.0f) * params.heightVariation;
                heightScale = std::max(heightScale, 0.25f);
                // A full turn in radians.
                const float facing = rng.NextFloat() * 6.2831855f;
                const float widthScale = 0.75f + 0.5f * rng.NextFloat();
                const float rank = rng.NextFloat();
                const float variation = rng.NextFloat();
                blades.push_back({glm::vec4(x, y, z, facing), glm::vec4(heightScale, widthScale, rank, variation)});
                lowY = std::min(lowY, y);
                highY = std::max(highY, y);
            }
            if (blades.empty()) continue;

            // params.z is the lod rank, so any prefix of the chunk is a random sample of its
            // blades.
            std::sort(blades.begin(), blades.end(),
                      [](const GrassInstance& a, const GrassInstance& b) { return a.params.z < b.params.z; });
            GrassChunk chunk;
            // Pads the box around the roots: 1 m sideways, 0.5 m below and 3 m above the lowest
            // and highest root.
            chunk.boundsMin = glm::vec3(x0 - 1.0f, lowY - 0.5f, z0 - 1.0f);
            chunk.boundsMax = glm::vec3(x1 + 1.0f, highY + 3.0f, z1 + 1.0f);
            // The instances already placed, so the chunk's blades start right after them.
            chunk.firstInstance = static_cast<uint32_t>(out.instances.size());
            chunk.instanceCount = static_cast<uint32_t>(blades.size());
            out.chunks.push_back(chunk);
            out.instances.insert(out.instances.end(), blades.begin(), blades.end());
        }
    }
    return out;
}

float KeepFraction(float distance, float lodStart, float lodEnd)
{
    // At t = 0.5: 1 - 0.9 * 0.5 + 0.02 = 0.57.
    constexpr float kFar = 0.12000002f;  // the curve's value at its end, in single precision
    // An empty or reversed range is a step at lodStart.
    if (!(lodEnd > lodStart)) return distance < lodStart ? 1.0f : kFar;
    const float t = (distance - lodStart) / (lodEnd - lodStart);
    if (t < 0.0f) return 1.0f;
    if (t > 1.0f) return kFar;
    // At t = 0 the formula gives 1.02, hence the min.
    return std::min(1.0f, 1.0f - 0.9f * t * t * (3.0f - 2.0f * t) + 0.02f);
}

uint32_t GrassChunkDrawCount(const GrassChunk& chunk, const Frustum& frustum, const glm::vec3& cameraPos,
                             const GrassLod& lod)
{
    if (BoxOutsideFrustum(frustum, chunk.boundsMin, chunk.boundsMax)) return 0;
    // Nearest point of the box on the ground plane; a camera above the box has distance 0 and
    // draws all of it.
    const float cx = std::clamp(cameraPos.x, chunk.boundsMin.x, chunk.boundsMax.x);
    const float cz = std::clamp(cameraPos.z, chunk.boundsMin.z, chunk.boundsMax.z);
    const float distance = std::hypot(cameraPos.x - cx, cameraPos.z - cz);
    if (distance > lod.maxDistance) return 0;
    const float share = static_cast<float>(chunk.instanceCount) * KeepFraction(distance, lod.lodStart, lod.lodEnd);
    // Ceil keeps at least one blade per visible chunk (7680 * 0.12 = 921.6 draws 922); the min
    // guards against rounding past the count.
    return std::min(chunk.instanceCount, static_cast<uint32_t>(std::ceil(share)));
}

GrassField::GrassField()
    : shader(Shader::Load("shaders/grass.vert", "shaders/grass.frag"))
{
    // Needs a current GL context, as every GL call in this class does.
    CreateBuffers();
}

GrassField::~GrassField()
{
    // glDelete calls ignore the name 0, so a field whose buffers were never made is still
    // destroyed without error.
    glDeleteBuffers(1, &instanceVbo);
    glDeleteBuffers(1, &bladeIbo);
    glDeleteBuffers(1, &bladeVbo);
    glDeleteVertexArrays(1, &vao);
}

void GrassField::CreateBuffers()
{
    glGenVertexArrays(1, &vao);
    glBindVertexArray(vao);

    glGenBuffers(1, &bladeVbo);
    glBindBuffer(GL_ARRAY_BUFFER, bladeVbo);
    glBufferData(GL_ARRAY_BUFFER, sizeof(kBladeVertices), kBladeVertices, GL_STATIC_DRAW);
    // Attribute 0: the blade vertex as two floats, across then up.
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 2 * sizeof(float), nullptr);
    glEnableVertexAttribArray(0);

    glGenBuffers(1, &bladeIbo);
    // The element buffer binding is recorded in the bound vertex array, so binding the array later
    // brings it back.
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, bladeIbo);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, sizeof(kBladeIndices), kBladeIndices, GL_STATIC_DRAW);
    bladeIndexCount = static_cast<int>(std::size(kBladeIndices));

    // The per-blade pointers are set per chunk at draw time.
    glGenBuffers(1, &instanceVbo);
    glBindBuffer(GL_ARRAY_BUFFER, instanceVbo);
    for (GLuint attribute : {1u, 2u}) {
        glEnableVertexAttribArray(attribute);
        // Divisor 1 advances attributes 1 and 2 once per instance instead of once per vertex.
        glVertexAttribDivisor(attribute, 1);
    }
    glBindVertexArray(0);
}

void GrassField::Build(const GrassBuildParams& params)
{
    const auto start = std::chrono::steady_clock::now();
    GrassPlacement placement = PlaceGrass(params);
    // A build replaces the previous chunks and instance buffer contents outright.
    chunks = std::move(placement.chunks);

    glBindBuffer(GL_ARRAY_BUFFER, instanceVbo);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(placement.instances.size() * sizeof(GrassInstance)),
                 placement.instances.data(), GL_STATIC_DRAW);
    glBindBuffer(GL_ARRAY_BUFFER, 0);

    totalBlades = static_cast<uint32_t>(placement.instances.size());
    totalChunks = static_cast<uint32_t>(chunks.size());
    const auto elapsed = std::chrono::steady_clock::now() - start;
    const double ms = static_cast<double>(std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed).count()) / 1e6;
    LogInfo("Grass built: {} blades in {} chunks ({:.1f} ms)", totalBlades, totalChunks, ms);
}

void GrassField::SetInteractors(const std::vector<glm::vec3>& points)
{
    // Points past kMaxInteractors are dropped.
    interactorCount = static_cast<int>(std::min<size_t>(points.size(), kMaxInteractors));
    for (int i = 0; i < interactorCount; ++i) interactors[i] = glm::vec4(points[i], 1.0f);
}

void GrassField::Draw()
{
    // Reset before the early return, so an empty field reports zero for the frame.
    drawnBlades = 0;
    visibleChunks = 0;
    drawCalls = 0;
    if (chunks.empty()) return;

    const Camera& camera = Renderer3D::GetCamera();
    const Frustum frustum = ExtractFrustum(camera.Projection() * camera.View());

    shader->Bind();
    Renderer3D::ApplyEnvironment(*shader);
    shader->SetFloat("u_BladeHeight", bladeHeight);
    shader->SetFloat("u_BladeWidth", bladeWidth);
    shader->SetVec3("u_BaseColor", baseColor);
    shader->SetVec3("u_TipColor", tipColor);
    shader->SetVec3("u_DryColor", dryColor);
    shader->SetFloat("u_DryAmount", dryAmount);
    const float windLength = glm::length(windDir);
    // A zero-length wind direction falls back to +x instead of dividing by zero.
    shader->SetVec2("u_WindDir", windLength > 1e-4f ? windDir / windLength : glm::vec2(1.0f, 0.0f));
    shader->SetFloat("u_WindStrength", windStrength);
    shader->SetFloat("u_WindSpeed", windSpeed);
    shader->SetFloat("u_GustScale", gustScale);
    shader->SetFloat("u_Flutter", flutter);
    shader->SetFloat("u_LodStart", lodStart);
    shader->SetFloat("u_LodEnd", lodEnd);
    shader->SetFloat("u_MaxDistance", maxDistance);
    shader->SetFloat("u_InteractRadius", interactRadius);
    shader->SetFloat("u_InteractStrength", interactStrength);
    shader->SetInt("u_InteractorCount", interactorCount);
    for (int i = 0; i < interactorCount; ++i)
        shader->SetVec4(("u_Interactors[" + std::to_string(i) + "]").c_str(), interactors[i]);

    // The blade is a flat strip seen from both sides, so both faces must draw; culling is turned
    // back on afterwards whatever it was before.
    glDisable(GL_CULL_FACE);
    glBindVertexArray(vao);
    // glVertexAttribPointer reads the buffer bound to GL_ARRAY_BUFFER, so the instance buffer must
    // be bound before the per-chunk pointers.
    glBindBuffer(GL_ARRAY_BUFFER, instanceVbo);
    const GrassLod lod{lodStart, lodEnd, maxDistance};
    for (const GrassChunk& chunk : chunks) {
        const uint32_t n = GrassChunkDrawCount(chunk, frustum, camera.position, lod);
        if (n == 0) continue;
        const size_t offset = static_cast<size_t>(chunk.firstInstance) * sizeof(GrassInstance);
        // Pointing attributes 1 and 2 at the chunk's first instance makes instance 0 of this draw
        // that blade; the second vec4 starts 16 bytes later.
        glVertexAttribPointer(1, 4, GL_FLOAT, GL_FALSE, sizeof(GrassInstance), reinterpret_cast<const void*>(offset));
        glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, sizeof(GrassInstance),
                              reinterpret_cast<const void*>(offset + sizeof(glm::vec4)));
        // Drawing the first n of the rank-sorted blades thins the chunk evenly.
        glDrawElementsInstanced(GL_TRIANGLES, bladeIndexCount, GL_UNSIGNED_SHORT, nullptr, static_cast<GLsizei>(n));
        drawnBlades += n;
        visibleChunks += 1;
        drawCalls += 1;
    }
    Renderer3D::GetStats().drawCalls += drawCalls;
    glBindVertexArray(0);
    glEnable(GL_CULL_FACE);
}

} // namespace qel
