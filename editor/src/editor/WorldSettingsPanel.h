// The World Settings panel, a tab beside Details: sky and light, camera
// effects, the presets, the level's scripts and Play's game rules. Owns
// whether the panel is open.
#pragma once

#include "editor/EditorContext.h"

namespace qel {

class WorldSettingsPanel
{
public:
    explicit WorldSettingsPanel(const EditorContext& context) : ctx(context) {}

    void DrawWorldSettings();

    bool showWorldSettings = true;

private:
    EditorContext ctx;
};

} // namespace qel
