// The forward 3D renderer: state record, shadow map, scene and draw calls.
#include "render/Renderer3D.h"

#include "render/GlObject.h"
#include "render/Mesh.h"
#include "render/Shader.h"
#include "render/Texture.h"

#include <glm/gtc/matrix_transform.hpp>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

namespace qel {

namespace {

constexpr int kDefaultShadowMapSize = 2048;
// The shadow map stays on unit 5 from BeginScene on. It is apart from the albedo unit (0) and the
// normal-map unit (2), so binding material textures never displaces it.
constexpr int kShadowUnit = 5;
constexpr int kAlbedoUnit = 0;
constexpr int kNormalMapUnit = 2;
// A point light's range is sent as at least this, so a zero or negative range never reaches the
// shader.
constexpr float kMinPointRange = 0.01f;
constexpr float kDegreesToRadians = 0.017453292f;
// Polygon offset of the shadow casters, against shadow acne.
constexpr float kShadowOffsetFactor = 2.0f;
constexpr float kShadowOffsetUnits = 4.0f;
constexpr float kShadowNear = 0.1f;
// The uniform-block binding point of the joint matrices.
constexpr GLuint kJointsBinding = 0;

// Built once, on the first call, and shared by both skinned programs; Shader inserts it after the
// source's #version line.
const std::string& SkinnedDefines()
{
    static const std::string defines = "#define SKINNED\n#define MAX_JOINTS " + std::to_string(kMaxJoints) + "\n";
    return defines;
}

// Indexed by light number. ApplyEnvironment clamps the count to kMaxPointLights, so the index
// never runs past these eight names.
const char* const kPointPosNames[Environment::kMaxPointLights] = {
    "u_PointPosRange[0]", "u_PointPosRange[1]", "u_PointPosRange[2]", "u_PointPosRange[3]",
    "u_PointPosRange[4]", "u_PointPosRange[5]", "u_PointPosRange[6]", "u_PointPosRange[7]"};
const char* const kPointColorNames[Environment::kMaxPointLights] = {
    "u_PointColor[0]", "u_PointColor[1]", "u_PointColor[2]", "u_PointColor[3]",
    "u_PointColor[4]", "u_PointColor[5]", "u_PointColor[6]", "u_PointColor[7]"};

// All renderer state, created by Init and deleted by Shutdown. Members initialise in declaration
// order, so `full` must stay declared before `shadow` and `shadowSkinned`, whose initialisers read
// it.
struct Renderer3DData
{
    explicit Renderer3DData(Renderer3D::Variant v) : full(v == Renderer3D::Variant::Full) {}

    const bool full;
    std::unique_ptr<Shader> lit = Shader::Load("shaders/lit.vert", "shaders/lit.frag");
    std::unique_ptr<Shader> sky = Shader::Load("shaders/sky.vert", "shaders/sky.frag");
    // Null in the plain variant.
    std::unique_ptr<Shader> shadow = full ? Shader::Load("shaders/shadow.vert", "shaders/shadow.frag") : nullptr;
    std::unique_ptr<Shader> litSkinned = Shader::Load("shaders/lit.vert", "shaders/lit.frag", SkinnedDefines());
    std::unique_ptr<Shader> shadowSkinned =
        full ? Shader::Load("shaders/shadow.vert", "shaders/shadow.frag", SkinnedDefines()) : nullptr;
    // One joint buffer serves both skinned programs; BindJoints refills it before every skinned
    // draw.
    GlBuffer jointBuffer = GlBuffer::Create();
    GlFramebuffer shadowFbo;
    GlTexture shadowTexture;
    // Zero means no map exists yet. BeginScene and BeginShadowPass compare this against
    // shadowSizeRequested to decide when to build the map.
    int shadowSize = 0;
    int shadowSizeRequested = kDefaultShadowMapSize;
    bool shadowsEnabled = true;
    // Set only by EndShadowPass and cleared by EndScene and BeginShadowPass. ApplyEnvironment
    // sends it as u_ShadowOn, so a scene without a finished shadow pass never samples a stale map.
    bool shadowReady = false;
    glm::mat4 lightViewProjection{1.0f};
    // Captured by BeginShadowPass before it binds the shadow framebuffer, and restored by
    // EndShadowPass.
    GLint savedFbo = 0;
    GLint savedViewport[4] = {0, 0, 0, 0};
    // DrawSky draws three vertices with no attributes, but a core-profile draw still needs some
    // vertex array bound.
    GlVertexArray emptyVao = GlVertexArray::Create();
    // Per-copy records of the instanced draws, refilled for each draw.
    GlBuffer instanceBuffer = GlBuffer::Create();
    // Reused between draws so their allocations are kept.
    std::vector<MeshInstance> instanceScratch;
    std::vector<glm::mat4> casterScratch;
    Camera camera;
    Environment environment;
    glm::mat4 viewProjection{1.0f};
    Renderer3D::Stats stats;
};

// Null before Init and after Shutdown. Only SetShadowMapSize and SetShadowsEnabled check it; every
// other call dereferences it.
Renderer3DData* s_Data = nullptr;

// A zero or broken direction cannot be normalised: use the default sun.
glm::vec3 SunDirectionOrDefault(const glm::vec3& direction)
{
    // For example, (0,0,0) gives 0, below 1e-12, so the default is returned; (0,-2,0) gives 4 and
    // becomes (0,-1,0). A NaN or infinite component fails isfinite.
    const float lengthSquared = glm::dot(direction, direction);
    if (!std::isfinite(lengthSquared) || lengthSquared < 1e-12f) return Environment{}.sunDirection;
    return direction / std::sqrt(lengthSquared);
}

// Replaces any old map with a size×size depth texture attached to a depth-only framebuffer. The
// caller's framebuffer binding is restored, so a rebuild in the middle of a frame does not
// redirect its drawing.
void CreateShadowMap(int size)
{
    s_Data->shadowFbo.Reset();
    s_Data->shadowTexture.Reset();
    s_Data->shadowSize = size;

    GLint previousFbo = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previousFbo);

    s_Data->shadowTexture = GlTexture::Create();
    glBindTexture(GL_TEXTURE_2D, s_Data->shadowTexture.Get());
    glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, size, size, 0, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // With comparison on, sampling returns the depth test's result instead of the stored depth;
    // with linear filtering, neighbouring results are blended.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);

    s_Data->shadowFbo = GlFramebuffer::Create();
    glBindFramebuffer(GL_FRAMEBUFFER, s_Data->shadowFbo.Get());
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, s_Data->shadowTexture.Get(), 0);
    const GLenum none = GL_NONE;
    // The framebuffer has only a depth attachment, so both colour draw and read buffers are set to
    // none.
    glDrawBuffers(1, &none);
    glReadBuffer(GL_NONE);

    glBindTexture(GL_TEXTURE_2D, 0);
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(previousFbo));
}

// Always leaves unit 0 active, whichever unit was active before.
void BindShadowUnit(GLuint texture)
{
    glActiveTexture(GL_TEXTURE0 + kShadowUnit);
    glBindTexture(GL_TEXTURE_2D, texture);
    glActiveTexture(GL_TEXTURE0);
}

// A null texture binds nothing and leaves the sampler uniform unset. SetMaterial's u_UseTexture
// and u_UseNormalMap flags tell the shader to skip it.
void BindMaterialTexture(Shader& lit, const Texture* texture, int unit, const char* sampler)
{
    if (!texture) return;
    texture->Bind(unit);
    lit.SetInt(sampler, unit);
}

// The plain variant sets only colour, emissive, tiling and albedo; roughness, metallic and the
// normal map go only to the full variant's program.
void SetMaterial(Shader& lit, const Material& material)
{
    lit.SetVec4("u_Color", material.color);
    lit.SetFloat("u_Emissive", material.emissive);
    lit.SetInt("u_UseTexture", material.texture ? 1 : 0);
    lit.SetFloat("u_Tiling", material.tiling);
    BindMaterialTexture(lit, material.texture, kAlbedoUnit, "u_Texture");
    if (s_Data->full) {
        lit.SetFloat("u_Roughness", material.roughness);
        lit.SetFloat("u_Metallic", material.metallic);
        lit.SetInt("u_UseNormalMap", material.normalMap ? 1 : 0);
        lit.SetFloat("u_NormalStrength", material.normalStrength);
        BindMaterialTexture(lit, material.normalMap, kNormalMapUnit, "u_NormalMap");
    }
}

// A mirroring model matrix reverses the winding: without the flip its
// outside would be culled (or, double-sided, lit as a back face).
bool Mirrors(const glm::mat4& model)
{
    // For example, scale(-1,1,1) has determinant -1, so it counts as mirroring; any scale with two
    // negated axes does not.
    return glm::determinant(glm::mat3(model)) < 0.0f;
}

// Runs draw with the face culling and winding the material and matrices ask for.
template <typename DrawFn>
void DrawFaces(const Material& material, bool mirrored, DrawFn draw)
{
    // Restores culling on and front face CCW afterwards, which assumes BeginScene's state was in
    // force before the call.
    if (material.doubleSided) glDisable(GL_CULL_FACE);
    if (mirrored) glFrontFace(GL_CW);
    draw();
    if (mirrored) glFrontFace(GL_CCW);
    if (material.doubleSided) glEnable(GL_CULL_FACE);
}

// Copies of the mesh, each with its record from copies (MeshInstance for the
// lit program, glm::mat4 for the shadow one), through the bound program,
// whose u_Instanced switches it to the per-copy records.
template <typename Copy>
void DrawInstances(Shader& program, const Mesh& mesh, const std::vector<Copy>& copies)
{
    // The third DrawInstanced argument is true for MeshInstance records (the lit layout) and false
    // for bare matrices (the shadow layout).
    glBindBuffer(GL_ARRAY_BUFFER, s_Data->instanceBuffer.Get());
    // New storage every time, so the driver never waits for the last draw.
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(copies.size() * sizeof(Copy)), copies.data(),
                 GL_STREAM_DRAW);
    // Reset to 0 after the draw so a later single draw on the same program reads u_Model again.
    program.SetInt("u_Instanced", 1);
    mesh.DrawInstanced(s_Data->instanceBuffer.Get(), static_cast<std::uint32_t>(copies.size()),
                       std::is_same<Copy, MeshInstance>::value);
    program.SetInt("u_Instanced", 0);
    s_Data->stats.drawCalls += 1;
}

// One mesh through the bound lit program (plain or skinned).
void DrawPlaced(Shader& program, const Mesh& mesh, const glm::mat4& model, const Material& material)
{
    // A MeshInstance gives the same model and normal matrices the instanced copies carry, so both
    // paths light a mesh alike.
    const MeshInstance copy(model);
    program.SetMat4("u_Model", copy.model);
    program.SetMat3("u_NormalMatrix", copy.normal);
    SetMaterial(program, material);
    DrawFaces(material, Mirrors(model), [&mesh] { mesh.Draw(); });
    s_Data->stats.drawCalls += 1;
    s_Data->stats.meshes += 1;
}

// Binds the skinned program with the joint matrices in its block; the
// binding is set on every draw, so a program rebuilt by a reload keeps it.
void BindJoints(Shader& program, const std::vector<glm::mat4>& joints)
{
    program.Bind();
    // If the program has no Joints block, for instance after a failed build, no binding is set.
    const GLuint block = glGetUniformBlockIndex(program.Program(), "Joints");
    if (block != GL_INVALID_INDEX) glUniformBlockBinding(program.Program(), block, kJointsBinding);
    // Joints past kMaxJoints are dropped. With fewer joints, the tail of the freshly allocated
    // block is left with unspecified contents.
    const std::size_t count = std::min(joints.size(), kMaxJoints);
    glBindBuffer(GL_UNIFORM_BUFFER, s_Data->jointBuffer.Get());
    // The block's full size always: the shader may index any joint.
    glBufferData(GL_UNIFORM_BUFFER, static_cast<GLsizeiptr>(kMaxJoints * sizeof(glm::mat4)), nullptr, GL_STREAM_DRAW);
    glBufferSubData(GL_UNIFORM_BUFFER, 0, static_cast<GLsizeiptr>(count * sizeof(glm::mat4)), joints.data());
    glBindBufferBase(GL_UNIFORM_BUFFER, kJointsBinding, s_Data->jointBuffer.Get());
}

// Orthographic light view of the square of half-size radius around center.
// The projection is shifted to whole shadow-map texels so the shadows stay
// still while the square follows the camera.
glm::mat4 LightViewProjection(const glm::vec3& sunDirection, const glm::vec3& center, float radius, int mapSize)
{
    // The light looks from eye towards center with an orthographic box of half-width radius.
    const glm::vec3 d = SunDirectionOrDefault(sunDirection);
    // The eye sits 2·radius back along the light direction. With near 0.1 and far 4·radius, depths
    // reach 2·radius past the center.
    const glm::vec3 eye = center - d * (2.0f * radius);
    // lookAt degenerates when up is parallel to the view direction, so a near-vertical sun uses +z
    // as up.
    const glm::vec3 up = std::abs(d.y) > 0.99f ? glm::vec3(0.0f, 0.0f, 1.0f) : glm::vec3(0.0f, 1.0f, 0.0f);
    const glm::mat4 view = glm::lookAt(eye, center, up);
    glm::mat4 projection = glm::ortho(-radius, radius, -radius, radius, kShadowNear, 4.0f * radius);

    // The world origin in light clip space; w stays 1 under an orthographic projection. NDC spans
    // 2, so one texel is 2/mapSize.
    const glm::vec4 origin = projection * view * glm::vec4(0.0f, 0.0f, 0.0f, 1.0f);
    const float texel = 2.0f / static_cast<float>(mapSize);
    // Example: with mapSize 2048 a texel is about 0.000977. If origin.x is 0.0012, it rounds to 1
    // texel and the projection shifts x by about −0.000223.
    projection[3][0] += std::round(origin.x / texel) * texel - origin.x;
    projection[3][1] += std::round(origin.y / texel) * texel - origin.y;
    return projection * view;
}

} // namespace

// Builds the vector from the ground towards the sun, then negates it because sunDirection is the
// way the light travels. Elevation 90 gives (0,-1,0), straight down; elevation 0 with azimuth 0
// gives (-1,0,0).
void Environment::SetSunAngles(float elevationDegrees, float azimuthDegrees)
{
    const float elevation = elevationDegrees * kDegreesToRadians;
    const float azimuth = azimuthDegrees * kDegreesToRadians;
    sunDirection = -glm::normalize(glm::vec3(std::cos(elevation) * std::cos(azimuth), std::sin(elevation),
                                             std::cos(elevation) * std::sin(azimuth)));
}

// A second Init is ignored, even one asking for the other variant; Shutdown must come first.
void Renderer3D::Init(Variant variant)
{
    if (s_Data) return;
    s_Data = new Renderer3DData(variant);
}

// Deleting null does nothing, so a repeated Shutdown is harmless.
void Renderer3D::Shutdown()
{
    delete s_Data;
    s_Data = nullptr;
}

// In the full variant the map is created lazily at the requested size and bound to its unit even
// when no shadow pass ran.
void Renderer3D::BeginScene(const Camera& camera, const Environment& environment)
{
    s_Data->camera = camera;
    s_Data->environment = environment;
    s_Data->viewProjection = camera.Projection() * camera.View();
    if (s_Data->full) {
        if (s_Data->shadowSize == 0) CreateShadowMap(s_Data->shadowSizeRequested);
        BindShadowUnit(s_Data->shadowTexture.Get());
    }

    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    glDepthMask(GL_TRUE);
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    glDisable(GL_BLEND);

    // ApplyEnvironment writes to the bound program, so each program is bound before its call. lit
    // goes last so it stays bound for DrawMesh.
    s_Data->litSkinned->Bind();
    ApplyEnvironment(*s_Data->litSkinned);
    s_Data->lit->Bind();
    ApplyEnvironment(*s_Data->lit);
}

// Reads the camera and environment copied by the last BeginScene; the caller must have the shader
// bound.
void Renderer3D::ApplyEnvironment(Shader& shader)
{
    const Environment& env = s_Data->environment;
    shader.SetVec3("u_SunDir", SunDirectionOrDefault(env.sunDirection));
    shader.SetVec3("u_SunColor", env.sunColor * env.sunIntensity);
    shader.SetVec3("u_SkyColor", env.skyColor);
    shader.SetVec3("u_HorizonColor", env.horizonColor);
    shader.SetVec3("u_GroundColor", env.groundColor);
    shader.SetFloat("u_Ambient", env.ambient);
    shader.SetFloat("u_FogDensity", env.fogDensity);
    shader.SetFloat("u_Time", env.time);
    shader.SetVec3("u_CameraPos", s_Data->camera.position);
    shader.SetMat4("u_ViewProjection", s_Data->viewProjection);
    if (s_Data->full) {
        // Read at the time of the call, so a frame has to run its shadow pass before BeginScene
        // for u_ShadowOn to be 1.
        shader.SetInt("u_ShadowOn", s_Data->shadowReady ? 1 : 0);
        shader.SetInt("u_ShadowMap", kShadowUnit);
        shader.SetMat4("u_LightVP", s_Data->lightViewProjection);
        // Before any map exists (size 0), sends 0 instead of dividing by zero.
        shader.SetFloat("u_ShadowTexel",
                        s_Data->shadowSize < 1 ? 0.0f : 1.0f / static_cast<float>(s_Data->shadowSize));
    }

    // For example, a count of 12 sends 8 lights and a count of -1 sends none.
    const int count = std::clamp(env.pointLightCount, 0, Environment::kMaxPointLights);
    shader.SetInt("u_PointCount", count);
    for (int i = 0; i < count; ++i) {
        const PointLight& light = env.pointLights[i];
        shader.SetVec4(kPointPosNames[i], glm::vec4(light.position, std::max(kMinPointRange, light.range)));
        shader.SetVec4(kPointColorNames[i], glm::vec4(light.color * light.intensity, 1.0f));
    }
}

// One triangle with no vertex data. Depth writes are off so it never hides later geometry; LEQUAL
// lets it pass where the depth equals the stored value. The previous depth state is then restored
// and lit rebound.
void Renderer3D::DrawSky()
{
    glDepthFunc(GL_LEQUAL);
    glDepthMask(GL_FALSE);
    s_Data->sky->Bind();
    ApplyEnvironment(*s_Data->sky);
    s_Data->sky->SetMat4("u_InvViewProjection", glm::inverse(s_Data->viewProjection));
    glBindVertexArray(s_Data->emptyVao.Get());
    glDrawArrays(GL_TRIANGLES, 0, 3);
    s_Data->stats.drawCalls += 1;
    glDepthMask(GL_TRUE);
    glDepthFunc(GL_LESS);
    s_Data->lit->Bind();
}

void Renderer3D::DrawMesh(const Mesh& mesh, const glm::mat4& model, const Material& material)
{
    DrawPlaced(*s_Data->lit, mesh, model, material);
}

// BindJoints leaves litSkinned bound; lit is rebound afterwards so the following DrawMesh calls
// work.
void Renderer3D::DrawSkinnedMesh(const Mesh& mesh, const glm::mat4& model, const Material& material,
                                 const std::vector<glm::mat4>& joints)
{
    BindJoints(*s_Data->litSkinned, joints);
    DrawPlaced(*s_Data->litSkinned, mesh, model, material);
    s_Data->lit->Bind();
}

void Renderer3D::DrawMeshInstances(const Mesh& mesh, const std::vector<MeshInstance>& copies,
                                   const Material& material)
{
    // A single copy takes the uniform path, and an empty list draws and counts nothing.
    if (copies.size() == 1) {
        DrawMesh(mesh, copies.front().model, material);
        return;
    }
    if (copies.empty()) return;
    Shader& lit = *s_Data->lit;
    SetMaterial(lit, material);
    std::vector<MeshInstance>& group = s_Data->instanceScratch;
    // Non-mirrored copies come first, then mirrored ones, each group in one instanced draw with
    // its own winding: at most two draw calls. The material is set once for both.
    for (const bool mirrored : {false, true}) {
        group.clear();
        for (const MeshInstance& copy : copies)
            if (Mirrors(copy.model) == mirrored) group.push_back(copy);
        if (group.empty()) continue;
        DrawFaces(material, mirrored, [&lit, &mesh, &group] { DrawInstances(lit, mesh, group); });
    }
    // Counts copies, not draw calls.
    s_Data->stats.meshes += static_cast<std::uint32_t>(copies.size());
}

void Renderer3D::EndScene()
{
    glBindVertexArray(0);
    // The next scene gets u_ShadowOn 0 unless a new shadow pass ends before it begins.
    s_Data->shadowReady = false;
}

// The destructor restores BeginScene's state (culling on, depth writes on, blending off), not
// whatever was in force before construction.
BlendedDrawing::BlendedDrawing()
{
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glDepthMask(GL_FALSE);
    glDisable(GL_CULL_FACE);
}

BlendedDrawing::~BlendedDrawing()
{
    glEnable(GL_CULL_FACE);
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
}

void Renderer3D::SetShadowMapSize(int size)
{
    if (!s_Data) return;
    // For example, 100 becomes 512 and 5000 becomes 4096. BeginShadowPass rebuilds the map when
    // this differs from the current size.
    s_Data->shadowSizeRequested = std::clamp(size, kMinShadowMapSize, kMaxShadowMapSize);
}

void Renderer3D::SetShadowsEnabled(bool enabled)
{
    if (!s_Data) return;
    s_Data->shadowsEnabled = enabled;
}

bool Renderer3D::BeginShadowPass(const glm::vec3& sunDirection, const glm::vec3& center, float radius)
{
    // Cleared first, so a refused pass leaves shadows off for the scene.
    s_Data->shadowReady = false;
    // A Program() of 0 means the shadow program failed to build.
    if (!s_Data->shadowsEnabled || !s_Data->shadow || s_Data->shadow->Program() == 0) return false;
    // No square to shade: skipping beats building a degenerate projection.
    if (!(radius > 0.0f) || !std::isfinite(radius)) return false;

    // Runs before the viewport is set, so the viewport uses the new size.
    if (s_Data->shadowSizeRequested != s_Data->shadowSize) CreateShadowMap(s_Data->shadowSizeRequested);
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &s_Data->savedFbo);
    glGetIntegerv(GL_VIEWPORT, s_Data->savedViewport);
    // Snapped to texels of the current map, which now has the requested size.
    s_Data->lightViewProjection = LightViewProjection(sunDirection, center, radius, s_Data->shadowSize);

    // The map must not be sampled while it is written.
    BindShadowUnit(0);

    glBindFramebuffer(GL_FRAMEBUFFER, s_Data->shadowFbo.Get());
    glViewport(0, 0, s_Data->shadowSize, s_Data->shadowSize);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    glDepthMask(GL_TRUE);
    glClear(GL_DEPTH_BUFFER_BIT);
    glEnable(GL_POLYGON_OFFSET_FILL);
    glPolygonOffset(kShadowOffsetFactor, kShadowOffsetUnits);
    // Both faces of every caster write depth.
    glDisable(GL_CULL_FACE);

    // Left bound; DrawShadowCaster relies on it.
    s_Data->shadow->Bind();
    return true;
}

void Renderer3D::DrawShadowCaster(const Mesh& mesh, const glm::mat4& model)
{
    // The light view-projection is multiplied in here for each caster, as the instanced path also
    // does.
    s_Data->shadow->SetMat4("u_LightModelVP", s_Data->lightViewProjection * model);
    mesh.Draw();
    s_Data->stats.drawCalls += 1;
    s_Data->stats.casters += 1;
}

void Renderer3D::DrawShadowCasterInstances(const Mesh& mesh, const std::vector<MeshInstance>& copies)
{
    if (copies.size() == 1) {
        DrawShadowCaster(mesh, copies.front().model);
        return;
    }
    if (copies.empty()) return;
    // Multiplied here as for a single caster, so the map is the same.
    std::vector<glm::mat4>& matrices = s_Data->casterScratch;
    matrices.clear();
    for (const MeshInstance& copy : copies) matrices.push_back(s_Data->lightViewProjection * copy.model);
    DrawInstances(*s_Data->shadow, mesh, matrices);
    s_Data->stats.casters += static_cast<std::uint32_t>(copies.size());
}

// BindJoints binds shadowSkinned; the plain shadow program is rebound afterwards for the casters
// that follow.
void Renderer3D::DrawSkinnedShadowCaster(const Mesh& mesh, const glm::mat4& model, const std::vector<glm::mat4>& joints)
{
    Shader& skinned = *s_Data->shadowSkinned;
    BindJoints(skinned, joints);
    skinned.SetMat4("u_LightModelVP", s_Data->lightViewProjection * model);
    mesh.Draw();
    s_Data->stats.drawCalls += 1;
    s_Data->stats.casters += 1;
    s_Data->shadow->Bind();
}

// The shadow unit stays unbound after the pass; BeginScene binds the map again, so it must come
// after EndShadowPass.
void Renderer3D::EndShadowPass()
{
    glDisable(GL_POLYGON_OFFSET_FILL);
    glEnable(GL_CULL_FACE);
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(s_Data->savedFbo));
    glViewport(s_Data->savedViewport[0], s_Data->savedViewport[1], s_Data->savedViewport[2], s_Data->savedViewport[3]);
    s_Data->shadowReady = true;
}

// A reference into the renderer state, valid until Shutdown.
const glm::mat4& Renderer3D::GetShadowViewProjection() { return s_Data->lightViewProjection; }

const Camera& Renderer3D::GetCamera() { return s_Data->camera; }

Environment& Renderer3D::GetEnvironment() { return s_Data->environment; }

Renderer3D::Stats& Renderer3D::GetStats() { return s_Data->stats; }

// Zeroes all three counters.
void Renderer3D::ResetStats() { s_Data->stats = Stats{}; }

} // namespace qel
