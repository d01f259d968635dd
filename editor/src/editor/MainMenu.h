// The main menu bar with its Play/Stop button, the keyboard shortcuts and
// the status bar. Owns the shortcuts held back while a field or handle is
// held, and the status bar's notice of refused characters.
#pragma once

#include "editor/EditorContext.h"

#include <vector>

namespace qel {

class MainMenu
{
public:
    explicit MainMenu(const EditorContext& context) : ctx(context) {}

    // A shortcut's key with the modifiers held when it was pressed.
    struct ShortcutPress
    {
        int key;  // GLFW code
        bool ctrl;
        bool shift;
    };

    void HandleShortcuts();
    // One shortcut's effect; false when nothing else may run this frame.
    bool RunShortcut(const ShortcutPress& press);
    void DrawMainMenuBar();
    void DrawStatusBar();

    // Shortcuts pressed while a field or the gizmo is held, run at its release.
    std::vector<ShortcutPress> heldShortcuts;
    // Characters a field refused so far, and whether the status bar tells
    // why while the field that refused them is being edited.
    int refusedCharsSeen = 0;
    bool refusedCharsNotice = false;

private:
    void DrawFileMenu();
    void DrawEditMenu();
    void DrawAddMenu();
    void DrawViewMenu();
    void DrawPlayMenu();
    void DrawHelpMenu();
    void DrawPlayButton();

    EditorContext ctx;
};

} // namespace qel
