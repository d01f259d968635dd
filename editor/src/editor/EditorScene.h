// The editor's scene.
#pragma once

#include "core/Scene.h"

namespace qel {

class EditorScene : public Scene
{
public:
    // Touches no file, GPU object or global: everything is set up when the
    // scene is entered.
    EditorScene() = default;

    const char* GetName() const override { return "Qel Editor"; }
    void OnEnter() override;
    // False while changes are unsaved.
    bool OnCloseRequested() override;
    void OnUpdate(float dt) override;
    void OnRender() override;
    void OnUI() override;
};

} // namespace qel
