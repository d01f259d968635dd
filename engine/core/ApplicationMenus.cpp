// The player-facing menus and overlays the frame loop draws over a scene,
// and the home screen. Until they are designed, each draws nothing: the
// states they show (paused, the open overlay) are kept by the frame loop.
#include "core/Application.h"

namespace qel {

void Application::DrawPauseOverlay() {}
void Application::DrawMenuHint() {}
void Application::DrawHowToPlay() {}
void Application::DrawQuitConfirm() {}
void Application::DrawSettings() {}
void Application::DrawFpsCounter() {}
void Application::DrawDeveloperOverlay() {}
void Application::DrawHomeBackground() {}
void Application::DrawHomeMenu() {}

} // namespace qel
