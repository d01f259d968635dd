// The drawable water of one lake, river or ocean: the CPU mesh builders and
// the blended draw with waves, ripples, foam and fog.
#pragma once

#include "services/WaterPath.h"

#include <glad/gl.h>
#include <glm/glm.hpp>

#include <cstdint>
#include <memory>
#include <vector>

namespace qel {

class Shader;

// One vertex of the water mesh (28 bytes), read by water.vert.
struct WaterVertex
{
    glm::vec3 position{0.0f};
    glm::vec2 flow{0.0f};  // river flow direction times a speed factor
    float shore = 0.0f;    // metres to the shore; oceans 1000 plus the distance to the edge
    float across = 0.0f;   // river: 0 at one bank to 1 at the other
};
static_assert(sizeof(WaterVertex) == 28, "the vertex layout is read by water.vert");

// The look of one water body, in the order of the water component's block.
struct WaterParams
{
    glm::vec3 shallowColor{0.12f, 0.5f, 0.52f};
    glm::vec3 deepColor{0.02f, 0.13f, 0.24f};
    float opacity = 0.82f;
    float waveHeight = 0.0f;
    float waveLength = 14.0f;
    float waveSpeed = 1.0f;
    float rippleStrength = 0.5f;
    float rippleScale = 0.6f;
    float flowSpeed = 1.0f;
    float foam = 0.6f;
    float foamWidth = 1.2f;
    float windAngle = 30.0f;  // degrees
};

// The parameters as the shader receives them: a value that is not finite
// takes its default, then waves on rivers at most
// 0.15 m, wave length at least 1 m, ripple scale and foam width at least 0.05.
WaterParams ClampWaterParams(int kind, const WaterParams& params);

struct WaterMesh
{
    std::vector<WaterVertex> vertices;
    std::vector<uint32_t> indices;
};

// A shore band along the inside of the smoothed outline, the rest filled by
// ear clipping. Fewer than 3 points give an empty mesh.
WaterMesh MakeLakeMesh(const std::vector<glm::vec3>& outline, float level);
// A ribbon of 7 vertices across the smoothed path. Fewer than 2 points give
// an empty mesh.
WaterMesh MakeRiverMesh(const std::vector<glm::vec3>& path, float width);
// A square grid of 32..220 cells a side.
WaterMesh MakeOceanMesh(const glm::vec3& centre, float size);

class WaterSurface
{
public:
    WaterSurface();
    ~WaterSurface();
    WaterSurface(const WaterSurface&) = delete;
    WaterSurface& operator=(const WaterSurface&) = delete;

    void BuildLake(const std::vector<glm::vec3>& outline, float level);
    void BuildRiver(const std::vector<glm::vec3>& path, float width);
    void BuildOcean(const glm::vec3& centre, float size);
    // Inside the 3D renderer's scene, after its BeginScene.
    void Draw(int kind, const WaterParams& params);
    void Upload(const std::vector<WaterVertex>& vertices, const std::vector<uint32_t>& indices);

    std::unique_ptr<Shader> shader;
    GLuint vao = 0;
    GLuint vbo = 0;
    GLuint ibo = 0;
    uint32_t indexCount = 0;  // 0: nothing to draw
};

} // namespace qel
