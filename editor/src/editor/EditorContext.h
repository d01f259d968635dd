// What every panel of the editor works on: the level, the selection, the
// undo history and the jobs (import, export, level open), and the editor
// itself for the commands that reach past one panel (an undo check, a level
// file, Play, a popup). The scene makes one and hands it to each panel.
#pragma once

#include <cstdint>

namespace qel {

class EditorExports;
class EditorImports;
class EditorScene;
class LevelOpen;
class UndoHistory;
struct World;

struct EditorContext
{
    EditorScene& editor;
    World& world;
    std::uint32_t& selectedId;
    UndoHistory& history;
    EditorImports& imports;
    EditorExports& exports;
    LevelOpen& levelOpen;
};

} // namespace qel
