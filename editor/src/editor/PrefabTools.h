// The prefab tools: an object saved as a new prefab, copies placed from a
// prefab, and the Details box that applies a copy to its prefab (and every
// other copy in the level), reverts it, or unlinks it.
#pragma once

#include "editor/EditorContext.h"

#include <glm/vec3.hpp>

#include <string>

namespace qel {

struct Entity;

class PrefabTools
{
public:
    explicit PrefabTools(const EditorContext& context) : ctx(context) {}

    // Writes the object to a new file under "Prefabs" and links it.
    void SaveAsPrefab(Entity& entity);
    // A new linked copy standing on point, or null (and a popup) when the
    // prefab cannot be loaded.
    Entity* InstantiatePrefab(const std::string& prefabPath, const glm::vec3& point);
    // Saves the object into its prefab and updates the level's other copies.
    void ApplyPrefab(Entity& entity);
    void RevertToPrefab(Entity& entity);
    void DrawPrefabSection(Entity& entity);

private:
    EditorContext ctx;
};

}  // namespace qel
