// The prefab file (".qelprefab"): one entity record as a reusable template,
// without its id.
#pragma once

#include "world/Entity.h"

#include <string>

namespace qel {

std::string PrefabToJson(const Entity& entity);
// Replaces out whole (its runtime objects are released). On failure out is
// unchanged and *error (when not null) holds the message.
bool PrefabFromJson(const std::string& text, Entity& out, std::string* error);

} // namespace qel
