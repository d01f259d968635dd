// The scene file (".qel"): a whole World as JSON text, also used in memory
// as the snapshot of a level for undo and Play.
#pragma once

#include "world/World.h"

#include <string>

namespace qel {

// The scene text; an unchanged World gives byte-identical text.
std::string SceneToJson(const World& world);
// Writes the scene text, replacing the file only once it is fully written.
bool SaveSceneFile(const World& world, const std::string& path);
// Replaces the World's entities, settings and next id. Entities keep the
// runtime objects of the old entity with the same id. On failure the World
// is untouched and *error (when not null) holds the message.
bool SceneFromJson(World& world, const std::string& text, std::string* error);
bool LoadSceneFile(World& world, const std::string& path, std::string* error);
// The same, for callers that always want the message.
bool LoadSceneFile(World& world, const std::string& path, std::string& error);

} // namespace qel
