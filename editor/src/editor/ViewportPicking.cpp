// Rays through the viewport image, picking, ground hits, placement, and the
// level side of Duplicate and Focus.
#include "editor/ViewportPicking.h"

#include "render/Camera.h"
#include "world/Geometry.h"
#include "world/World.h"

#include <glm/geometric.hpp>
#include <glm/mat4x4.hpp>

#include <algorithm>
#include <cmath>
#include <utility>

namespace qel {

namespace {

// An image this small gives no usable ray.
constexpr float kMinImageSide = 2.0f;
// Points this near the camera's plane (clip w) or behind it are not projected.
constexpr float kMinClipW = 0.1f;

// The camera with the image's aspect, as the viewport draws it.
Camera ImageCamera(const Camera& camera, const ViewportRect& image)
{
    Camera c = camera;
    c.SetViewportSize(image.size.x, image.size.y);
    return c;
}

float GroundHeight(const World& world, float x, float z)
{
    const HeightQuery ground = world.TerrainHeightAt(x, z);
    return ground.found ? ground.height : 0.0f;
}

// Objects with nothing of their own to click are met through a sphere.
bool HasProxySphere(const Entity& e)
{
    return e.light || e.playerStart || (!e.mesh && !e.terrain && !e.grass);
}

// Nearer hit of a ray with a sphere; none when the sphere is missed.
std::optional<float> NearSphereHit(const Ray& ray, const glm::vec3& centre, float radius)
{
    const glm::vec3 oc = ray.origin - centre;
    const float b = glm::dot(ray.direction, oc);
    const float c = glm::dot(oc, oc) - radius * radius;
    const float disc = b * b - c;
    if (disc < 0.0f) return std::nullopt;
    return -b - std::sqrt(disc);
}

// The ray in the mesh's own space against its box; the world distance of the hit.
std::optional<float> MeshHit(const Entity& e, const Ray& ray)
{
    const glm::mat4 model = e.ModelMatrix();
    const glm::mat4 inverse = glm::inverse(model);
    const glm::vec3 localOrigin = glm::vec3(inverse * glm::vec4(ray.origin, 1.0f));
    const glm::vec3 localDirection = glm::vec3(inverse * glm::vec4(ray.direction, 0.0f));
    glm::vec3 min, max;
    e.LocalBounds(min, max);
    const std::optional<float> t = RayHitsBox(localOrigin, localDirection, min, max);
    if (!t) return std::nullopt;
    const glm::vec3 world = glm::vec3(model * glm::vec4(localOrigin + localDirection * *t, 1.0f));
    return glm::length(world - ray.origin);
}

// Marches the ray over a terrain; the first sample under its surface as
// drawn, with the water beds dug in, so what stands in a lake is reached.
std::optional<float> TerrainHit(const World& world, const Entity& e, const Ray& ray, float limit)
{
    constexpr float kStep = 0.4f;
    constexpr float kMaxDistance = 600.0f;
    const float half = e.terrain->size * 0.5f;
    GroundMarch march;
    march.step = kStep;
    march.limit = std::min(kMaxDistance, limit);
    const std::optional<GroundCrossing> c = MarchUnderGround(march, [&](float s) {
        const glm::vec3 p = ray.origin + ray.direction * s;
        const float x = p.x - e.position.x;
        const float z = p.z - e.position.z;
        if (std::fabs(x) > half || std::fabs(z) > half) return false;
        return p.y <= world.CarveWaterBeds(p.x, p.z, e.position.y + e.terrain->HeightAt(x, z));
    });
    if (!c) return std::nullopt;
    return c->under;
}

} // namespace

// ---- Rays ------------------------------------------------------------------

std::optional<Ray> ViewportRay(const Camera& camera, const ViewportRect& image, const glm::vec2& screenPoint)
{
    if (image.size.x < kMinImageSide || image.size.y < kMinImageSide) return std::nullopt;
    const Camera c = ImageCamera(camera, image);
    const glm::mat4 inverse = glm::inverse(c.Projection() * c.View());
    const float x = (screenPoint.x - image.pos.x) / image.size.x * 2.0f - 1.0f;
    const float y = 1.0f - (screenPoint.y - image.pos.y) / image.size.y * 2.0f;
    glm::vec4 nearPoint = inverse * glm::vec4(x, y, -1.0f, 1.0f);
    glm::vec4 farPoint = inverse * glm::vec4(x, y, 1.0f, 1.0f);
    nearPoint /= nearPoint.w;
    farPoint /= farPoint.w;
    return Ray{glm::vec3(nearPoint), glm::normalize(glm::vec3(farPoint - nearPoint))};
}

std::optional<glm::vec2> ProjectToViewport(const Camera& camera, const ViewportRect& image, const glm::vec3& point)
{
    const Camera c = ImageCamera(camera, image);
    const glm::vec4 clip = c.Projection() * c.View() * glm::vec4(point, 1.0f);
    if (!(clip.w > kMinClipW)) return std::nullopt;
    const glm::vec2 ndc = glm::vec2(clip) / clip.w;
    return image.pos + glm::vec2((ndc.x * 0.5f + 0.5f) * image.size.x, (1.0f - (ndc.y * 0.5f + 0.5f)) * image.size.y);
}

std::optional<glm::vec3> RaycastTerrain(const World& world, const Ray& ray)
{
    constexpr float kFirst = 0.5f;
    constexpr float kStep = 0.25f;
    constexpr float kMaxDistance = 300.0f;
    GroundMarch march;
    march.first = kFirst;
    march.step = kStep;
    march.limit = kMaxDistance;
    const auto at = [&](float t) { return ray.origin + ray.direction * t; };
    const std::optional<GroundCrossing> c = MarchUnderGround(march, [&](float t) {
        const glm::vec3 p = at(t);
        return p.y <= GroundHeight(world, p.x, p.z);
    });
    if (!c) return std::nullopt;
    const glm::vec3 p = at(c->under);
    return glm::vec3(p.x, GroundHeight(world, p.x, p.z), p.z);
}

// ---- Picking and placement -------------------------------------------------

std::uint32_t PickEntity(const World& world, const Ray& ray)
{
    constexpr float kProxyRadius = 0.8f;
    constexpr float kProxyBias = 0.5f;   // helpers win over what they stand on
    constexpr float kWaterBias = 1.5f;   // objects in water win over it
    constexpr float kGrassBias = 2.0f;   // objects in grass win over it
    constexpr float kGrassHalfHeight = 0.3f;
    float best = 1e30f;
    std::uint32_t result = 0;
    const auto take = [&](const Entity& e, float distance) {
        result = e.id;
        best = distance;
    };
    for (const Entity& e : world.entities) {
        if (!e.visible) continue;
        if (HasProxySphere(e)) {
            const std::optional<float> t = NearSphereHit(ray, e.position, kProxyRadius);
            if (t && *t > 0.0f && *t < best - kProxyBias) {
                take(e, *t);
                continue;
            }
        }
        if (e.mesh) {
            const std::optional<float> d = MeshHit(e, ray);
            if (d && *d < best) take(e, *d);
        }
        if (e.terrain) {
            const std::optional<float> s = TerrainHit(world, e, ray, best);
            if (s && *s < best) take(e, *s);
        }
        if (e.mesh) continue;
        if (e.water) {
            glm::vec3 min, max;
            e.LocalBounds(min, max);
            const std::optional<float> t = RayHitsBox(ray.origin, ray.direction, min + e.position, max + e.position);
            if (t && *t + kWaterBias < best) take(e, *t + kWaterBias);
        } else if (e.grass) {
            const glm::vec3 half(e.grass->width * 0.5f, kGrassHalfHeight, e.grass->depth * 0.5f);
            const std::optional<float> t = RayHitsBox(ray.origin, ray.direction, e.position - half, e.position + half);
            if (t && *t + kGrassBias < best) take(e, *t + kGrassBias);
        }
    }
    return result;
}

glm::vec3 PlacementPoint(const World& world, const Camera& camera, const ViewportRect& image,
                         const glm::vec2& screenPoint)
{
    constexpr float kMaxGroundDistance = 80.0f;
    constexpr float kFallbackDistance = 8.0f;
    if (const std::optional<Ray> ray = ViewportRay(camera, image, screenPoint)) {
        const std::optional<glm::vec3> hit = RaycastTerrain(world, *ray);
        if (hit && glm::length(*hit - ray->origin) < kMaxGroundDistance) return *hit;
    }
    const glm::vec3 q = camera.position + kFallbackDistance * camera.Forward();
    return {q.x, std::max(GroundHeight(world, q.x, q.z), q.y), q.z};
}

// ---- Selection commands ----------------------------------------------------

std::uint32_t DuplicateEntity(World& world, std::uint32_t id)
{
    const Entity* source = world.FindEntity(id);
    if (!source) return 0;
    Entity copy = *source;
    copy.name = world.UniqueName(source->name);
    copy.playerStart = false;
    copy.position += glm::vec3(1.0f, 0.0f, 1.0f);
    // Shared runtime objects would be rebuilt for one entity under the
    // other's feet, so the copy builds its own, water included.
    copy.terrainMesh.reset();
    copy.grassField.reset();
    copy.waterSurface.reset();
    copy.terrainSignature = 0;
    copy.grassSignature = 0;
    copy.waterSignature = 0;
    return world.AddEntity(std::move(copy))->id;
}

void FocusCamera(Camera& camera, const Entity& entity)
{
    constexpr float kDefaultSize = 2.0f;
    constexpr float kViewDistance = 2.2f;  // in object sizes
    float size = kDefaultSize;
    if (entity.mesh) size = std::max({entity.scale.x, entity.scale.y, entity.scale.z}) * 1.2f + 1.0f;
    if (entity.terrain) size = 0.6f * entity.terrain->size;
    if (entity.grass) size = 0.6f * std::max(entity.grass->width, entity.grass->depth);
    camera.position = entity.position - camera.Forward() * kViewDistance * size;
}

} // namespace qel
