// The solid boxes the player meets: which entities are solid, each solid
// entity's box as one look of the player's sees it, the motion between two
// looks, and what a box does to the player's feet: it pushes them out
// sideways, carries them when they stand on it and it moved, and pushes
// them ahead of it when it moved into them. Motion is read from the
// entities themselves, whoever moved them (a script, a tween, a behaviour).
#pragma once

#include "world/Entity.h"

#include <glm/vec3.hpp>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace qel {

struct World;

// The player: a cylinder standing on its feet point.
constexpr float kPlayerRadius = 0.35f;
constexpr float kPlayerHeight = 1.8f;
// Box tops up to this far above the feet are stepped onto.
constexpr float kStepHeight = 0.45f;
// The ground test widens a box top by half the player's radius.
constexpr float kGroundMargin = 0.175f;

// The world box of one solid entity.
using SolidBox = Bounds;

// One solid entity as seen at one look.
struct SolidSighting
{
    std::uint32_t id = 0;
    BoxPose pose;
    SolidBox box;
    // Where the entity stood in the world's list at the look.
    std::size_t position = 0;
};

// A solid seen at both looks whose pose changed: where it was, and
// its index in the new look.
struct SolidMove
{
    std::size_t index = 0;
    BoxPose before;
    SolidBox beforeBox;
};

// Visible, a mesh marked solid, not collected and not a collectible.
bool IsSolid(const Entity& e);

// now := the solid entities of world in World order, each with its
// Entity::WorldBounds; one whose pose is unchanged since previous keeps its
// box from there. moves := the solids of both looks whose pose changed.
void LookAtSolids(const World& world, const std::vector<SolidSighting>& previous, std::vector<SolidSighting>& now,
                  std::vector<SolidMove>& moves);

// Moves (feet.x, feet.z) out of the box's rectangle to kPlayerRadius away,
// unless the feet are at its top or it is above the head.
void PushOutOfBox(glm::vec3& feet, const SolidBox& box);

// Feet carried by the solid they stand on: moved with its position, turned
// with it about its vertical axis when only its yaw changed, raised or
// lowered with its top. turn is that yaw change in degrees.
struct Carry
{
    glm::vec3 feet{0.0f};
    float turn = 0.0f;
};
Carry CarriedFeet(const glm::vec3& feet, const BoxPose& before, const SolidBox& beforeBox, const BoxPose& after,
                  const SolidBox& afterBox);

// What a moving box did to feet it met.
enum class Shove { kNone, kAside, kLifted };

// Feet that a box moving from before to after ran into, or passed through,
// end outside it ahead of its motion: beyond the face it met them with, on
// its top when it rose under them. Feet it was already in are left to
// PushOutOfBox.
Shove ShoveAhead(glm::vec3& feet, const SolidBox& before, const SolidBox& after);

} // namespace qel
