// Grass field: placement, thinning and culling rules, and the GL field drawn
// for real.
#include "render/GrassField.h"

#include "render/Camera.h"
#include "render/Renderer3D.h"

#include "SceneDrawTest.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace qel {
namespace {

// Builds params for the rectangle minX..maxX by minZ..maxZ at density blades per square metre.
// Every other field keeps its GrassBuildParams default, and the expected counts below assume 8 m
// chunks. Example: Area(0, 0, 4, 4, 10) asks for 16 m² × 10 = 160 blades.
GrassBuildParams Area(float minX, float minZ, float maxX, float maxZ, float density, int32_t seed = 1)
{
    GrassBuildParams p;
    p.minX = minX;
    p.minZ = minZ;
    p.maxX = maxX;
    p.maxZ = maxZ;
    p.density = density;
    p.seed = seed;
    return p;
}

// Takes the params by value and returns the changed copy, so a call can wrap Area(...) inline.
GrassBuildParams WithChunkSize(GrassBuildParams p, float chunkSize)
{
    p.chunkSize = chunkSize;
    return p;
}

// ---- random stream and noise ------------------------------------------------

TEST(GrassRandom, SeedsTheReferenceWay)
{
    // First state (seed + inc) * mult + inc; the output is XSH-RR of that state.
    for (uint32_t seed : {0u, 1u, 1337u, 0xFFFFFFFFu}) {
        // The arithmetic runs in uint64_t, so the multiply and add wrap modulo 2^64 like the
        // generator's 64-bit state.
        const uint64_t state = (uint64_t{seed} + 1442695040888963407ULL) * 6364136223846793005ULL + 1442695040888963407ULL;
        // Folds the state onto itself by an 18-bit shift and keeps 32 bits from bit 27 up.
        const uint32_t xorShifted = static_cast<uint32_t>(((state >> 18u) ^ state) >> 27u);
        // The top five bits choose the rotation, so rot is always 0..31.
        const uint32_t rot = static_cast<uint32_t>(state >> 59u);
        // Rotates right by rot; the & 31u keeps the left shift below 32 when rot is 0, where a
        // 32-bit shift would be undefined.
        const uint32_t expected = (xorShifted >> rot) | (xorShifted << ((32u - rot) & 31u));
        // A fresh generator's first output must equal the hand-computed value for each seed,
        // including 0 and the largest uint32_t.
        Pcg32 rng(seed);
        EXPECT_EQ(rng.Next(), expected) << seed;
    }
}

TEST(GrassRandom, FloatsStayInTheUnitInterval)
{
    Pcg32 rng(7);
    // Ten thousand draws; ASSERT stops at the first bad value instead of reporting thousands.
    for (int i = 0; i < 10000; ++i) {
        const float u = rng.NextFloat();
        ASSERT_GE(u, 0.0f);
        ASSERT_LT(u, 1.0f);
    }
}

TEST(GrassRandom, HeightNoiseIsLatticeExactAndBounded)
{
    // At a lattice corner the noise is the corner's hashed value.
    const uint32_t seed = 5;
    // At corner (0, 0) the x and z terms vanish and only the seed term is left; the hash is
    // spelled out here to mirror the expected formula.
    uint32_t h = 0u * 374761393u + 0u * 668265263u + seed * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    h = h ^ (h >> 16);
    // The low 24 bits over 16777215 (2^24 - 1) map into [0, 1], with 0xFFFFFF giving exactly 1.
    EXPECT_FLOAT_EQ(GrassHeightNoise(0.0f, 0.0f, seed), static_cast<float>(h & 0xFFFFFFu) / 16777215.0f);
    // A 0.37 step along the line z = 0.5x keeps most samples off the lattice and covers negative
    // coordinates too.
    for (float x = -20.0f; x < 20.0f; x += 0.37f) {
        const float n = GrassHeightNoise(x, 0.5f * x, seed);
        ASSERT_GE(n, 0.0f);
        ASSERT_LE(n, 1.0f);
    }
}

// ---- placement ----------------------------------------------------------------

struct CountCase
{
    const char* name;
    GrassBuildParams params;
    // Expected total of instances over all chunks.
    size_t blades;
    // Expected number of chunks that hold at least one blade.
    size_t chunks;
};

TEST(GrassPlacement, BladeAndChunkCounts)
{
    const CountCase cases[] = {
        // Smaller than one chunk: one chunk clipped to the area.
        {"4x4 at 10", Area(0, 0, 4, 4, 10), 160, 1},
        // 3 x 2 chunks, the last row and column clipped: 128+128+64 + 64+64+32.
        {"20x12 at 2", Area(-10, -6, 10, 6, 2), 480, 6},
        // A half-metre strip past the first chunk holds 4 candidates.
        {"8.5x8 at 1", Area(0, 0, 8.5f, 8, 1), 68, 2},
        // Under one candidate per chunk: no chunk at all.
        {"16x16 at 0.01", Area(0, 0, 16, 16, 0.01f), 0, 0},
        // Candidates are taken as area x (density x chunkSize^2) / chunkSize^2
        // in single precision; multiplying by the side twice truncates to 2965.
        {"6.1 m chunk", WithChunkSize(Area(0, 0, 6.1f, 6.1f, 79.7097549f), 6.1f), 2966, 1},
    };
    // With 8 m chunks, 20x12 splits as 8+8+4 by 8+4. That gives 64·2 + 64·2 + 32·2 for the first
    // row and 32·2 + 32·2 + 16·2 for the second, 480 in all.
    for (const CountCase& c : cases) {
        const GrassPlacement placed = PlaceGrass(c.params);
        EXPECT_EQ(placed.instances.size(), c.blades) << c.name;
        EXPECT_EQ(placed.chunks.size(), c.chunks) << c.name;
        size_t sum = 0;
        for (const GrassChunk& chunk : placed.chunks) {
            // Chunks index the instance array in order and without gaps: each chunk starts where
            // the previous ones end.
            EXPECT_EQ(chunk.firstInstance, sum) << c.name;
            sum += chunk.instanceCount;
        }
        // The chunks together cover every instance, so no blade sits outside a chunk.
        EXPECT_EQ(sum, c.blades) << c.name;
    }
}

TEST(GrassPlacement, UnusableAreasPlaceNothing)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // Zero width or depth, reversed x, zero, negative, NaN or infinite density, and NaN or
    // infinite bounds must all yield nothing rather than a partial field.
    const GrassBuildParams cases[] = {
        Area(0, 0, 0, 10, 20),   Area(0, 0, 10, 0, 20),  Area(5, 0, -5, 10, 20), Area(0, 0, 10, 10, 0),
        Area(0, 0, 10, 10, -3),  Area(0, 0, 10, 10, nan), Area(0, 0, 10, 10, inf), Area(nan, 0, 10, 10, 20),
        Area(0, 0, inf, 10, 20), Area(-inf, 0, 10, 10, 20),
    };
    for (const GrassBuildParams& p : cases) {
        const GrassPlacement placed = PlaceGrass(p);
        // Prints minX, maxX and density so a failure names its case.
        EXPECT_TRUE(placed.instances.empty()) << p.minX << " " << p.maxX << " " << p.density;
        EXPECT_TRUE(placed.chunks.empty());
    }
}

TEST(GrassPlacement, EqualSeedsGiveIdenticalBlades)
{
    GrassBuildParams p = Area(-12, -9, 13, 10, 15, 42);
    // A height slope and a density halved west of x = 0 bring both callbacks into the determinism
    // check.
    p.heightAt = [](float x, float z) { return 0.1f * x - 0.05f * z; };
    p.densityAt = [](float x, float) { return x < 0.0f ? 0.5f : 1.0f; };
    const GrassPlacement a = PlaceGrass(p);
    const GrassPlacement b = PlaceGrass(p);
    ASSERT_FALSE(a.instances.empty());
    ASSERT_EQ(a.instances.size(), b.instances.size());
    // Byte-for-byte equality of the instance arrays, not just equal counts.
    EXPECT_EQ(0, std::memcmp(a.instances.data(), b.instances.data(), a.instances.size() * sizeof(GrassInstance)));

    p.seed = 43;
    const GrassPlacement c = PlaceGrass(p);
    // A different seed passes if either the count or any byte differs.
    EXPECT_FALSE(c.instances.size() == a.instances.size() &&
                 std::memcmp(a.instances.data(), c.instances.data(), a.instances.size() * sizeof(GrassInstance)) == 0);
}

TEST(GrassPlacement, BladesFollowTheirRules)
{
    // 24 × 16 m at 12 per m² with 8 m chunks gives 3 × 2 = 6 chunks.
    GrassBuildParams p = Area(0, 0, 24, 16, 12, 9);
    p.heightVariation = 3.0f;  // pushes many heights below the floor
    // A height linear in x lets each root's y be checked exactly against its own x.
    p.heightAt = [](float x, float) { return 2.0f + 0.25f * x; };
    const GrassPlacement placed = PlaceGrass(p);
    ASSERT_EQ(placed.chunks.size(), 6u);
    for (const GrassChunk& chunk : placed.chunks) {
        // Starts below any rank, so the first blade always passes the ordering check.
        float previousRank = -1.0f;
        for (uint32_t i = 0; i < chunk.instanceCount; ++i) {
            const GrassInstance& b = placed.instances[chunk.firstInstance + i];
            EXPECT_GE(b.params.z, previousRank);  // sorted by lod rank
            previousRank = b.params.z;
            // The blade's height scale (params.x) stays clamped at the 0.25 floor, even with
            // heightVariation 3.
            EXPECT_GE(b.params.x, 0.25f);
            // The second parameter stays within 0.75..1.25.
            EXPECT_GE(b.params.y, 0.75f);
            EXPECT_LE(b.params.y, 1.25f);
            // The rotation in posRot.w stays within 0..2π, taken as a float.
            EXPECT_GE(b.posRot.w, 0.0f);
            EXPECT_LE(b.posRot.w, 6.2831855f);
            // posRot.y is heightAt at the root, so posRot.xyz is the root position.
            EXPECT_FLOAT_EQ(b.posRot.y, 2.0f + 0.25f * b.posRot.x);
            // Roots lie inside the box, which reaches 1 m beyond the chunk.
            EXPECT_GE(b.posRot.x, chunk.boundsMin.x + 1.0f);
            EXPECT_LE(b.posRot.x, chunk.boundsMax.x - 1.0f);
            // The box reaches about 0.5 m below and 3 m above every root; the 0.01 slack absorbs
            // float rounding.
            EXPECT_GE(b.posRot.y, chunk.boundsMin.y + 0.49f);
            EXPECT_LE(b.posRot.y, chunk.boundsMax.y - 2.99f);
        }
    }
}

TEST(GrassPlacement, ZeroDensityEverywhereGivesNoChunks)
{
    GrassBuildParams p = Area(0, 0, 30, 30, 20);
    p.densityAt = [](float, float) { return 0.0f; };
    // When densityAt rejects every candidate, no chunk is kept at all, not even an empty one.
    EXPECT_TRUE(PlaceGrass(p).chunks.empty());
}

TEST(GrassPlacement, CandidatesAreCapped)
{
    // 5 km x 5 km at 1 per square metre asks for 25 million candidates.
    GrassBuildParams p = Area(0, 0, 5000, 5000, 1);
    // Counts how often densityAt is called, one call per candidate evaluated; returning 0 keeps
    // the instance list empty while the count is still recorded.
    long long calls = 0;
    p.densityAt = [&calls](float, float) {
        ++calls;
        return 0.0f;
    };
    // Redirects stderr so the warning can be searched.
    testing::internal::CaptureStderr();
    EXPECT_TRUE(PlaceGrass(p).instances.empty());
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("[Qel][warn] Grass density lowered"), std::string::npos) << err;
    // Between 9 and 10 million calls shows the 25 million candidates were cut to fit the cap, not
    // skipped entirely.
    EXPECT_LE(calls, 10000000);
    EXPECT_GT(calls, 9000000);
}

TEST(GrassPlacement, HugeFieldsPlaceNothingWithAWarning)
{
    testing::internal::CaptureStderr();
    // 1e6 × 1e6 m is refused outright, and so is a strip 1e12 m long and 0.5 m deep.
    EXPECT_TRUE(PlaceGrass(Area(-5e5f, -5e5f, 5e5f, 5e5f, 20)).instances.empty());
    EXPECT_TRUE(PlaceGrass(Area(0, 0, 1e12f, 0.5f, 20)).instances.empty());
    const std::string err = testing::internal::GetCapturedStderr();
    // Exactly two matching lines, one per refused call.
    EXPECT_EQ(qel::test::CountLines(err, "[Qel][warn] Grass area too large"), 2) << err;
}

// ---- thinning and culling ---------------------------------------------------------

TEST(GrassThinning, KeepFraction)
{
    struct Case
    {
        // Camera distance, lodStart and lodEnd, and the expected keep fraction.
        float d, start, end, keep;
    };
    // Up to lodStart the fraction is exactly 1. From lodEnd on, it holds at 0.12000002f, the float
    // result of 1 - 0.9 + 0.02.
    const Case cases[] = {
        {0, 30, 95, 1.0f},         {30, 30, 95, 1.0f},       {95, 30, 95, 0.12000002f}, {500, 30, 95, 0.12000002f},
        {62.5f, 30, 95, 0.57f},   // t = 0.5: 1 - 0.9 * 0.5 + 0.02
        // An empty or reversed range is a step at lodStart.
        {10, 40, 40, 1.0f},        {40, 40, 40, 0.12000002f}, {41, 40, 40, 0.12000002f}, {39, 50, 20, 1.0f},
        {60, 50, 20, 0.12000002f},
    };
    // FLOAT_EQ allows a few ULPs, so the exact float minimum has to be given.
    for (const Case& c : cases) EXPECT_FLOAT_EQ(KeepFraction(c.d, c.start, c.end), c.keep) << c.d << " " << c.end;
}

// A camera 2 m up at the origin looking along -Z, with a wide far plane.
Camera LookingNorth()
{
    Camera camera;
    camera.position = glm::vec3(0.0f, 2.0f, 0.0f);
    // A 2000 m far plane means distant chunks are dropped by the lod distances, not by the
    // frustum.
    camera.farPlane = 2000.0f;
    camera.aspect = 1.0f;
    return camera;
}

GrassChunk ChunkAt(float x, float z, uint32_t blades)
{
    GrassChunk chunk;
    chunk.boundsMin = glm::vec3(x - 1.0f, -0.5f, z - 1.0f);
    chunk.boundsMax = glm::vec3(x + 9.0f, 3.0f, z + 9.0f);
    chunk.instanceCount = blades;
    return chunk;
}

TEST(GrassThinning, ChunkDrawCounts)
{
    const Camera camera = LookingNorth();
    const Frustum frustum = ExtractFrustum(camera.Projection() * camera.View());
    // Default lod distances.
    const GrassLod lod;
    struct Case
    {
        const char* name;
        GrassChunk chunk;
        uint32_t drawn;
    };
    // The thinned counts match the minimum keep fraction rounded up: 10 × 0.12000002 = 1.2 gives
    // 2, and 25 × 0.12000002 just exceeds 3, giving 4.
    const Case cases[] = {
        {"under the camera", ChunkAt(-4, -4, 25), 25},
        {"near", ChunkAt(-4, -20, 25), 25},
        {"beyond lodEnd, 10 blades", ChunkAt(-4, -109, 10), 2},
        {"beyond lodEnd, 25 blades", ChunkAt(-4, -109, 25), 4},
        {"beyond maxDistance", ChunkAt(-4, -140, 25), 0},
        {"behind the camera", ChunkAt(-4, 30, 25), 0},
    };
    for (const Case& c : cases) EXPECT_EQ(GrassChunkDrawCount(c.chunk, frustum, camera.position, lod), c.drawn) << c.name;
}

// ---- GL ------------------------------------------------------------------------------

class GrassFieldGl : public qel::test::SceneDrawTest
{
protected:
    // Reads the uploaded instance buffer back: totalBlades × sizeof(GrassInstance) bytes from the
    // field's VBO.
    std::vector<uint8_t> InstanceBytes(const GrassField& field)
    {
        std::vector<uint8_t> bytes(field.totalBlades * sizeof(GrassInstance));
        glBindBuffer(GL_ARRAY_BUFFER, field.instanceVbo);
        glGetBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(bytes.size()), bytes.data());
        // Unbinds the buffer so later draws do not inherit the binding.
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        return bytes;
    }
};

// Counts the GL calls Draw would make first, in place of the real ones.
int g_GlCalls = 0;
// Swaps five glad entry points for counting lambdas while it lives; only those five are counted,
// and any other GL call still reaches the driver.
struct GlCallCounter
{
    GlCallCounter()
    {
        // Captureless lambdas convert to the plain function pointers glad stores.
        glad_glUseProgram = [](GLuint) { ++g_GlCalls; };
        glad_glDisable = [](GLenum) { ++g_GlCalls; };
        glad_glBindVertexArray = [](GLuint) { ++g_GlCalls; };
        glad_glDrawElementsInstanced = [](GLenum, GLsizei, GLenum, const void*, GLsizei) { ++g_GlCalls; };
        // Returns -1, the "no such uniform" location, so any caller treats every uniform as
        // absent.
        glad_glGetUniformLocation = [](GLuint, const GLchar*) -> GLint {
            ++g_GlCalls;
            return -1;
        };
    }
    // Restores the saved pointers, so the real GL is back once the scope that owns the counter
    // ends.
    ~GlCallCounter()
    {
        glad_glUseProgram = m_UseProgram;
        glad_glDisable = m_Disable;
        glad_glBindVertexArray = m_BindVertexArray;
        glad_glDrawElementsInstanced = m_DrawInstanced;
        glad_glGetUniformLocation = m_GetUniformLocation;
    }
    // Member initialisers run before the constructor body, so these capture the real pointers
    // before they are replaced.
    PFNGLUSEPROGRAMPROC m_UseProgram = glad_glUseProgram;
    PFNGLDISABLEPROC m_Disable = glad_glDisable;
    PFNGLBINDVERTEXARRAYPROC m_BindVertexArray = glad_glBindVertexArray;
    PFNGLDRAWELEMENTSINSTANCEDPROC m_DrawInstanced = glad_glDrawElementsInstanced;
    PFNGLGETUNIFORMLOCATIONPROC m_GetUniformLocation = glad_glGetUniformLocation;
};

TEST_F(GrassFieldGl, EmptyFieldMakesNoGlCall)
{
    GrassField field;
    // The blade's index count is fixed from construction, before any Build.
    EXPECT_EQ(field.bladeIndexCount, 21);
    GrassBuildParams p = Area(0, 0, 20, 20, 10);
    p.densityAt = [](float, float) { return 0.0f; };
    // Captures the build log line printed on stdout.
    testing::internal::CaptureStdout();
    field.Build(p);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("[Qel] Grass built: 0 blades in 0 chunks ("), std::string::npos) << out;

    // Resets the counter just before the draw, so only Draw's calls are counted.
    g_GlCalls = 0;
    {
        GlCallCounter counter;
        field.Draw();
    }
    // An empty field returns before binding a program or issuing a draw.
    EXPECT_EQ(g_GlCalls, 0);
    EXPECT_EQ(field.drawnBlades, 0u);
    EXPECT_EQ(field.visibleChunks, 0u);
    EXPECT_EQ(field.drawCalls, 0u);
    EXPECT_EQ(Renderer3D::GetStats().drawCalls, 0u);
}

TEST_F(GrassFieldGl, UnusableSizesBuildNothingAndSaySo)
{
    GrassField field;
    testing::internal::CaptureStdout();
    field.Build(Area(0, 0, -5, 10, 20));
    field.Build(Area(0, 0, 10, 10, std::numeric_limits<float>::infinity()));
    const std::string out = testing::internal::GetCapturedStdout();
    // Each unusable build still prints its zero summary line.
    EXPECT_EQ(qel::test::CountLines(out, "[Qel] Grass built: 0 blades in 0 chunks ("), 2) << out;
    EXPECT_EQ(field.totalBlades, 0u);
    EXPECT_EQ(field.totalChunks, 0u);
}

TEST_F(GrassFieldGl, EqualSeedsUploadIdenticalInstanceBuffers)
{
    GrassField a;
    GrassField b;
    // 20 × 20 m at 8 per m² is 3200 blades. With 8 m chunks, 20 = 8+8+4 on each side gives 3 × 3 =
    // 9 chunks.
    const GrassBuildParams p = Area(-10, -10, 10, 10, 8, 77);
    testing::internal::CaptureStdout();
    a.Build(p);
    b.Build(p);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(qel::test::CountLines(out, "[Qel] Grass built: 3200 blades in 9 chunks ("), 2) << out;
    EXPECT_EQ(a.totalBlades, 3200u);
    EXPECT_EQ(a.bladeCount, 3200u);
    EXPECT_EQ(a.totalChunks, 9u);
    const std::vector<uint8_t> bytesA = InstanceBytes(a);
    EXPECT_EQ(bytesA, InstanceBytes(b));

    // The buffer holds exactly the placement.
    const GrassPlacement placed = PlaceGrass(p);
    ASSERT_EQ(bytesA.size(), placed.instances.size() * sizeof(GrassInstance));
    EXPECT_EQ(0, std::memcmp(bytesA.data(), placed.instances.data(), bytesA.size()));
}

TEST_F(GrassFieldGl, FarCameraDrawsNothing)
{
    GrassField field;
    testing::internal::CaptureStdout();
    field.Build(Area(-20, -20, 20, 20, 4));
    // Discards the captured build log.
    testing::internal::GetCapturedStdout();

    Camera camera = LookingNorth();
    // 5000 m away and looking back at the field, every chunk is beyond the lod distance.
    camera.position = glm::vec3(0.0f, 2.0f, 5000.0f);
    camera.LookAt(glm::vec3(0.0f));
    RenderScene(64, camera, [&] { field.Draw(); });
    EXPECT_EQ(field.drawnBlades, 0u);
    EXPECT_EQ(field.visibleChunks, 0u);
    EXPECT_EQ(field.drawCalls, 0u);

    // From inside the field, some chunks are visible and each costs one draw.
    Renderer3D::ResetStats();
    RenderScene(64, LookingNorth(), [&] { field.Draw(); });
    EXPECT_GT(field.visibleChunks, 0u);
    // From the origin facing -Z, the chunks at z > 0 are behind the camera, so not all chunks can
    // be visible.
    EXPECT_LT(field.visibleChunks, field.totalChunks);
    // One instanced draw per visible chunk.
    EXPECT_EQ(field.drawCalls, field.visibleChunks);
    EXPECT_EQ(Renderer3D::GetStats().drawCalls, field.drawCalls);
    EXPECT_GT(field.drawnBlades, 0u);
}

TEST_F(GrassFieldGl, OnlyFourInteractorsAreKept)
{
    GrassField field;
    // Six points are passed, and only the first kMaxInteractors are stored, each as a vec4 with w
    // = 1.
    field.SetInteractors({{1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {4, 0, 0}, {5, 0, 0}, {6, 0, 0}});
    EXPECT_EQ(field.interactorCount, GrassField::kMaxInteractors);
    EXPECT_EQ(field.interactors[3], glm::vec4(4, 0, 0, 1));

    // Fewer points leave the older entries as they were, unsent.
    field.SetInteractors({{9, 1, 2}});
    EXPECT_EQ(field.interactorCount, 1);
    EXPECT_EQ(field.interactors[0], glm::vec4(9, 1, 2, 1));
    // The second slot still holds the earlier point; interactorCount alone marks which entries are
    // current.
    EXPECT_EQ(field.interactors[1], glm::vec4(2, 0, 0, 1));
}

TEST_F(GrassFieldGl, DrawsGreenBlades)
{
    GrassField field;
    ASSERT_NE(field.shader, nullptr);
    testing::internal::CaptureStdout();
    // 16 × 16 m at 60 per m² gives a dense patch in front of the camera.
    field.Build(Area(-8, -16, 8, 0, 60));
    testing::internal::GetCapturedStdout();
    // No wind keeps the blades still, so the image does not depend on time.
    field.windStrength = 0.0f;
    field.bladeHeight = 1.2f;

    Camera camera = LookingNorth();
    camera.position = glm::vec3(0.0f, 1.5f, 2.0f);
    camera.LookAt(glm::vec3(0.0f, 0.3f, -6.0f));
    const qel::test::Image image = RenderScene(128, camera, [&] { field.Draw(); });
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    const std::vector<double> mean = image.Mean(32, 48, 64, 64);
    // Channels 0, 1 and 2 of the mean are red, green and blue.
    EXPECT_GT(mean[1], 20.0);          // lit grass, not the black clear colour
    EXPECT_GT(mean[1], mean[2] * 1.5); // green over blue
    EXPECT_GT(mean[1], mean[0]);       // green over red
}

} // namespace
} // namespace qel
