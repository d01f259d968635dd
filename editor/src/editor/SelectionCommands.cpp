// The commands on the selection: delete (a water point before its object),
// duplicate, focus and clear.
#include "editor/SelectionCommands.h"

#include "editor/EditorScene.h"
#include "editor/ViewportPicking.h"

#include <vector>

namespace qel {

namespace {

// The minimum spline points a water body keeps: a lake needs an area.
std::size_t MinWaterPoints(int kind) { return kind == kWaterLake ? 3 : 2; }

} // namespace

// ---- Commands ------------------------------------------------------------------

void SelectionCommands::DeleteSelection()
{
    // The water branch below needs a mutable pointer so it can erase a point, and a null result
    // falls through to deleting the object.
    Entity* selected = ctx.world.EditEntity(ctx.selectedId);
    // A water point counts as selected only when its index lies inside the points vector. An index
    // of -1, or one past the end, falls through to deleting the whole object.
    if (selected != nullptr && selected->water && ctx.editor.panels.water.selectedPoint >= 0 &&
        static_cast<std::size_t>(ctx.editor.panels.water.selectedPoint) < selected->water->points.size()) {
        std::vector<glm::vec3>& points = selected->water->points;
        // The point is erased only if the body keeps its minimum. A lake with 3 points would have
        // 2 left, below 3, so the point stays; its selection is still cleared and the object is
        // not deleted.
        if (points.size() - 1 >= MinWaterPoints(selected->water->kind))
            points.erase(points.begin() + ctx.editor.panels.water.selectedPoint);
        ctx.editor.panels.water.selectedPoint = -1;
        return;
    }
    DeleteSelectedEntity();
}

void SelectionCommands::DeleteSelectedEntity()
{
    // Nothing is removed during Play, or when the selection id is 0, which these commands treat as
    // no selection.
    if (ctx.editor.playMode.playing || ctx.selectedId == 0) return;
    ctx.world.RemoveEntity(ctx.selectedId);
    ctx.selectedId = 0;
}

void SelectionCommands::ClearSelection()
{
    // Esc clears in two steps: first the water point, leaving its object selected, then the object
    // on a second press.
    if (ctx.editor.panels.water.selectedPoint >= 0) ctx.editor.panels.water.selectedPoint = -1;
    else ctx.selectedId = 0;
}

void SelectionCommands::DuplicateSelected()
{
    if (ctx.editor.playMode.playing) return;
    // A zero id from DuplicateEntity leaves the old selection in place; otherwise the copy becomes
    // selected.
    if (const std::uint32_t copy = DuplicateEntity(ctx.world, ctx.selectedId)) ctx.selectedId = copy;
}

void SelectionCommands::FocusSelection()
{
    if (const Entity* selected = ctx.world.FindEntity(ctx.selectedId)) FocusCamera(ctx.editor.camera, *selected);
}

} // namespace qel
