// The Outliner panel: the level's objects as a filtered list with their
// visibility, icon and kind, and each row's context menu. Owns whether the
// panel is open and its search text.
#pragma once

#include "editor/EditorContext.h"

#include <cstdint>

namespace qel {

struct Entity;

class OutlinerPanel
{
public:
    explicit OutlinerPanel(const EditorContext& context) : ctx(context) {}

    void DrawOutliner();

    bool showOutliner = true;
    char outlinerFilter[64] = "";

private:
    // What a row's context menu asked for: run after the list, which is
    // walked unchanged.
    struct RowCommands
    {
        std::uint32_t duplicateId = 0;
        std::uint32_t deleteId = 0;
    };

    void DrawRows(RowCommands& commands);
    void DrawRow(const Entity& e, float minKind, RowCommands& commands);
    void DrawRowContextMenu(const Entity& e, RowCommands& commands);
    // The icon, the name and the kind's name, drawn on the row, not items.
    void DrawRowLabels(const Entity& e, float rowTop, float minKind) const;
    void RunRowCommands(const RowCommands& commands);

    EditorContext ctx;
};

} // namespace qel
