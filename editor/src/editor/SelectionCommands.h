// The commands on the selection that the menu, the shortcuts, the Outliner
// and the viewport share: delete, duplicate, focus and clear, each aware of
// a selected water point.
#pragma once

#include "editor/EditorContext.h"

namespace qel {

class SelectionCommands
{
public:
    explicit SelectionCommands(const EditorContext& context) : ctx(context) {}

    // Del: the selected water point, or else the selected object.
    void DeleteSelection();
    // The selected object removed (not while playing); the selection cleared.
    void DeleteSelectedEntity();
    // Esc while editing: the selected water point, or else the object.
    void ClearSelection();
    void DuplicateSelected();
    void FocusSelection();

private:
    EditorContext ctx;
};

} // namespace qel
