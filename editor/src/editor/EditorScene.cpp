// The editor's scene.
#include "editor/EditorScene.h"

#include <glad/gl.h>

namespace qel {

void EditorScene::OnEnter() {}

bool EditorScene::OnCloseRequested() { return true; }

void EditorScene::OnUpdate(float) {}

void EditorScene::OnRender()
{
    glClearColor(0.11f, 0.12f, 0.14f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

void EditorScene::OnUI() {}

} // namespace qel
