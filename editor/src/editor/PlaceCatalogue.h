// The ready-made pieces a level is built from: the catalogue the
// Place panel and the Add menu show, and the one place where each new
// piece's starting values differ from its components' defaults.
#pragma once

#include <glm/vec3.hpp>

#include <string>

namespace qel {

struct Entity;
struct World;

// ---- Types -----------------------------------------------------------------

// The catalogue index 0..18; also the 4-byte payload of a drag from the
// Place panel (kPlacePayload).
using PlaceKind = int;

struct PlaceItem
{
    PlaceKind kind;
    const char* label;
    int icon;  // for DrawKindIcon
    const char* tooltip;
};

inline constexpr int kPlaceItemCount = 19;
extern const PlaceItem kPlaceItems[kPlaceItemCount];

// A run of catalogue rows under one heading of the Place panel.
struct PlaceGroup
{
    const char* name;
    int first;
    int count;
};

inline constexpr int kPlaceGroupCount = 6;
extern const PlaceGroup kPlaceGroups[kPlaceGroupCount];

// ---- Public functions ------------------------------------------------------

// Creates the piece of catalogue row `kind` at the world point `point` with
// its starting values and appends it to the world; kinds outside the
// catalogue make an empty object. The pointer is valid until the world's
// entity list changes next.
Entity* SpawnPlaceItem(World& world, PlaceKind kind, const glm::vec3& point);

// A white, solid model object named after the model file's stem, with the
// model's lowest point standing on `point`. Valid like SpawnPlaceItem's.
Entity* SpawnModelEntity(World& world, const std::string& modelPath, const glm::vec3& point);

} // namespace qel
