// What every panel and part of the editor works on: the level and the
// selection, and the editor itself, through which a panel reaches the
// parts that own the rest (the level's file and undo, Play, the jobs, the
// popups). The scene makes one and hands it to each panel and part.
#pragma once

#include <cstdint>

namespace qel {

class EditorScene;
struct World;

struct EditorContext
{
    EditorScene& editor;
    World& world;
    std::uint32_t& selectedId;
};

} // namespace qel
