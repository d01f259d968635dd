// The exported game's scene.
#include "gameplay/PlayerScene.h"

#include "core/Input.h"

#include <utility>

namespace qel {

PlayerScene::PlayerScene(std::string path, std::string displayName)
    : gamePath(std::move(path)), name(std::move(displayName))
{
}

const char* PlayerScene::GetHowToPlayText() const
{
    return "Click to capture the mouse, then:\nW A S D - walk     Shift - run     Space - jump\n"
           "Touch the glowing gems to collect them.";
}

void PlayerScene::OnEnter() {}

// A restart enters the game again without leaving it first.
void PlayerScene::OnRestart() { OnEnter(); }

void PlayerScene::OnQualityChanged() {}

void PlayerScene::OnUpdate(float)
{
    if (Input::MousePressed(0) && !Input::IsVirtualInputActive()) Input::SetMouseCaptured(true);
}

void PlayerScene::OnRender() {}
void PlayerScene::OnUI() {}

} // namespace qel
