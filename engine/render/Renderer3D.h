// The forward 3D renderer: lit meshes with one shadowed sun (none in the
// plain variant), point lights, sky and fog. Owns the lit, sky and shadow programs, the sun's shadow map
// and the camera and lighting of the current scene, which the grass, water
// and particle drawers read through GetCamera and ApplyEnvironment; and the
// state they draw see-through surfaces in (BlendedDrawing).
#pragma once

#include "render/Camera.h"

#include <glm/glm.hpp>

#include <cstdint>
#include <vector>

namespace qel {

class Mesh;
struct MeshInstance;
class Shader;
class Texture;

struct PointLight
{
    glm::vec3 position{0.0f, 0.0f, 0.0f};
    float range = 10.0f;  // reaches zero here; sent as at least 0.01
    glm::vec3 color{1.0f, 1.0f, 1.0f};
    float intensity = 1.0f;
};

// The lighting of one scene, copied by Renderer3D::BeginScene.
struct Environment
{
    static constexpr int kMaxPointLights = 8;

    PointLight pointLights[kMaxPointLights];
    int pointLightCount = 0;  // clamped to 0..8 when applied
    // Direction the sunlight travels (towards the ground); a zero vector
    // means the default direction.
    glm::vec3 sunDirection{-0.5680749f, -0.6943139f, -0.4418361f};
    glm::vec3 sunColor{1.0f, 0.93f, 0.8f};
    float sunIntensity = 1.15f;
    glm::vec3 skyColor{0.36f, 0.58f, 0.92f};
    glm::vec3 horizonColor{0.8f, 0.86f, 0.92f};  // also the fog colour
    glm::vec3 groundColor{0.32f, 0.3f, 0.24f};
    float ambient = 0.55f;
    float fogDensity = 0.0075f;  // per metre
    float time = 0.0f;           // seconds, for animated grass and water

    // Sun from an elevation above the horizon and an azimuth, in degrees.
    void SetSunAngles(float elevationDegrees, float azimuthDegrees);
};

// The surface of one DrawMesh; textures are borrowed from their owner.
struct Material
{
    glm::vec4 color{1.0f, 1.0f, 1.0f, 1.0f};
    float emissive = 0.0f;
    const Texture* texture = nullptr;  // albedo, unit 0
    float tiling = 1.0f;
    bool doubleSided = false;
    float roughness = 0.8f;
    float metallic = 0.0f;
    const Texture* normalMap = nullptr;  // tangent space, unit 2
    float normalStrength = 1.0f;
};

class Renderer3D
{
public:
    struct Stats
    {
        std::uint32_t drawCalls = 0;
        std::uint32_t meshes = 0;
        std::uint32_t casters = 0;  // copies drawn into the shadow map
    };

    static constexpr int kMinShadowMapSize = 512;
    static constexpr int kMaxShadowMapSize = 4096;

    // Full: sun shadows and PBR materials (QelEngine). Plain: the showcase's
    // older renderer, no shadow program, map or uniforms, and materials
    // read for colour, emissive and texture only.
    enum class Variant
    {
        Full,
        Plain,
    };

    static void Init(Variant variant = Variant::Full);
    static void Shutdown();

    static void BeginScene(const Camera& camera, const Environment& environment);
    // Sets the lighting, camera and shadow uniforms on the bound program.
    static void ApplyEnvironment(Shader& shader);
    static void DrawSky();
    // Needs the lit program bound by BeginScene or DrawSky.
    static void DrawMesh(const Mesh& mesh, const glm::mat4& model, const Material& material);
    // Copies of one mesh in one material, one per record, in as few draw
    // calls as the winding allows (mirroring matrices go in a second); the
    // picture of a DrawMesh per record's model matrix.
    static void DrawMeshInstances(const Mesh& mesh, const std::vector<MeshInstance>& copies,
                                  const Material& material);
    // A mesh with joints (Mesh::AttachSkin) bent by one matrix per joint
    // (at most kMaxJoints; more are ignored), then placed as DrawMesh does.
    static void DrawSkinnedMesh(const Mesh& mesh, const glm::mat4& model, const Material& material,
                                const std::vector<glm::mat4>& joints);
    static void EndScene();

    // Clamped to 512..4096; applied at the next shadow pass.
    static void SetShadowMapSize(int size);
    static void SetShadowsEnabled(bool enabled);
    // False when shadows are off or the area is not a usable square; then
    // no caster may be drawn and EndShadowPass is not called.
    static bool BeginShadowPass(const glm::vec3& sunDirection, const glm::vec3& center, float radius);
    static void DrawShadowCaster(const Mesh& mesh, const glm::mat4& model);
    // Copies of one caster in one draw call, one per record's model matrix.
    static void DrawShadowCasterInstances(const Mesh& mesh, const std::vector<MeshInstance>& copies);
    static void DrawSkinnedShadowCaster(const Mesh& mesh, const glm::mat4& model, const std::vector<glm::mat4>& joints);
    static void EndShadowPass();

    // The sun's view-projection of the running or last shadow pass: what lies
    // outside its volume leaves no mark in the shadow map.
    static const glm::mat4& GetShadowViewProjection();
    static const Camera& GetCamera();
    static Environment& GetEnvironment();
    static Stats& GetStats();
    static void ResetStats();
};

// While one lives: alpha blending on, depth writes and face culling off,
// the state the see-through surfaces (water, particles) are drawn in after
// the opaque ones; the scene's state comes back at its end.
class BlendedDrawing
{
public:
    BlendedDrawing();
    ~BlendedDrawing();
    BlendedDrawing(const BlendedDrawing&) = delete;
    BlendedDrawing& operator=(const BlendedDrawing&) = delete;
};

} // namespace qel
