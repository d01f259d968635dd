// "Vudivar Ovodid" placeholder.
#include "MeadowScene.h"

#include "core/AppMenus.h"

#include <imgui.h>

namespace qel::showcase {

const char* MeadowScene::GetName() const { return "Vudivar Ovodid"; }

const char* MeadowScene::GetDescription() const
{
    return "3D. Wander a windy meadow full of swaying grass and catch all 12 glowing fireflies as fast as you can.";
}

std::uint32_t MeadowScene::GetAccentColor() const { return 0x6FCF5A; }

void MeadowScene::OnUI()
{
    const ImGuiViewport* vp = ImGui::GetMainViewport();
    ImGui::SetNextWindowPos(ImVec2(vp->WorkPos.x + vp->WorkSize.x * 0.5f, vp->WorkPos.y + vp->WorkSize.y * 0.5f),
                            ImGuiCond_Always, ImVec2(0.5f, 0.5f));
    const ScopedWindow note("##meadowpending", ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_AlwaysAutoResize |
                                                   ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings);
    if (note) ImGui::TextUnformatted("Vudivar Ovodid is not built yet.");
}

} // namespace qel::showcase
