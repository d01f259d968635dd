// Prefab files on disk and the two copy rules every prefab user shares: what
// an existing copy takes over from its prefab, and how a new copy enters a
// level.
#pragma once

#include "world/World.h"

#include <glm/vec3.hpp>

#include <string>
#include <system_error>

namespace qel {

// Writes the entity as a prefab at the full path: position (0, 0, 0), no
// prefab link, missing folders created. The entity is not changed.
bool SavePrefabFile(const Entity& entity, const std::string& path);

// The first free "Prefabs/<B>.qelprefab", then "Prefabs/<B>2.qelprefab",
// "<B>3", ...: B is the object's name kept to ASCII letters, digits, "_"
// and "-", or "Prefab" when nothing is left. Empty, with ec set, when
// whether a candidate exists cannot be told.
std::string NewPrefabPath(const std::string& projectFolder, const std::string& objectName, std::error_code& ec);

// Reads the prefab at the full path into out. A missing file or one that is
// not a regular file gives "Prefab not found: <path>"; a read error gives
// "Could not read <path>: <system text>"; bad text gives
// "Not a valid prefab: ...". On failure out is untouched.
bool LoadPrefabFile(const std::string& path, Entity& out, std::string* error);

// Makes an existing copy look like its prefab again: scale, visibility,
// components, script and overrides from the prefab; id, name, position,
// rotation, player-start flag, link and runtime objects kept. The runtime
// signatures are cleared so the next world update rebuilds (or drops)
// the copy's terrain, grass and water.
void CopyPrefabComponents(const Entity& prefab, Entity& target);

// Appends a copy of entity as a new object: the next id, a unique name, the
// position and the prefab link (empty for a plain object) are written into
// entity, then it is copied in. The result points to the stored copy and is
// valid until the entity list next changes.
Entity* InsertEntityCopy(World& world, Entity& entity, const std::string& prefabPath, const glm::vec3& position);

} // namespace qel
