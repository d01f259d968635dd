// The Place panel: the catalogue's tiles to click or drag into the
// viewport, and where a new piece goes. Owns whether the panel is open.
#pragma once

#include "editor/EditorContext.h"

#include <glm/vec3.hpp>

namespace qel {

struct Entity;

class PlacePanel
{
public:
    explicit PlacePanel(const EditorContext& context) : ctx(context) {}

    void DrawPlacePanel();
    Entity* SpawnPlaceItem(int kind, const glm::vec3& point);
    // In front of the camera, or under the mouse when `fromMouse`.
    glm::vec3 PlacementPoint(bool fromMouse);

    bool showPlace = true;

private:
    EditorContext ctx;
};

} // namespace qel
