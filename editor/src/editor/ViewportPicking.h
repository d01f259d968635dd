// The viewport's geometry on a level: rays through the image's pixels and
// world points back onto it, the object and the ground a ray hits, where a
// new object goes, and the level side of Duplicate and Focus. Pure functions
// of a World and a Camera, so they run without a GL context.
#pragma once

#include "world/Geometry.h"

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include <cstdint>
#include <optional>

namespace qel {

struct Camera;
struct Entity;
struct World;

// ---- Types -----------------------------------------------------------------

// An origin and a unit direction in world space (metres).
struct Ray
{
    glm::vec3 origin{0.0f};
    glm::vec3 direction{0.0f, 0.0f, -1.0f};
};

// The image of the viewport on the screen, in screen pixels.
struct ViewportRect
{
    glm::vec2 pos{0.0f};
    glm::vec2 size{0.0f};
};

// ---- Public functions ------------------------------------------------------

// The ray from camera through a screen point of the image, with the
// camera's aspect taken from the image; none for an image narrower or
// lower than 2 pixels.
std::optional<Ray> ViewportRay(const Camera& camera, const ViewportRect& image, const glm::vec2& screenPoint);

// The screen point of a world point; none behind or too near the camera.
std::optional<glm::vec2> ProjectToViewport(const Camera& camera, const ViewportRect& image, const glm::vec3& point);

// The first ground point along the ray within 300 m, marching in quarter
// metres; where no terrain is, the ground is the plane y = 0.
std::optional<glm::vec3> RaycastTerrain(const World& world, const Ray& ray);

// The id of the visible object the ray hits nearest, 0 for none. Objects
// without a mesh are met through proxies biased so small helpers win over
// the ground and an object in water or grass wins over the area.
std::uint32_t PickEntity(const World& world, const Ray& ray);

// Where a new object goes for a screen point of the image: the ground under
// it within 80 m, else 8 m in front of the camera but never below ground.
glm::vec3 PlacementPoint(const World& world, const Camera& camera, const ViewportRect& image,
                         const glm::vec2& screenPoint);

// Appends a copy of entity `id` one metre aside with a unique name and the
// next id; never a player start; it gets runtime objects of its own. The
// new id, or 0 when no entity has `id`.
std::uint32_t DuplicateEntity(World& world, std::uint32_t id);

// Moves the camera back along its view so the entity sits in the middle of
// the view at a distance that fits its size.
void FocusCamera(Camera& camera, const Entity& entity);

} // namespace qel
