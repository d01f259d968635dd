// Property rows the inspector panels share.
#include "editor/PropertyRows.h"

#include "editor/EditorWidgets.h"

#include <imgui_internal.h>

#include <algorithm>
#include <cmath>

namespace qel::editor {

namespace {

constexpr float kMinNumberFonts = 2.0f;  // a colour's number field still shows "255"

// A typed value brought into [lo, hi]; a value that is no number becomes lo.
float ClampTyped(float value, float lo, float hi) { return std::isnan(value) ? lo : std::clamp(value, lo, hi); }

} // namespace

void SliderRow(const char* label, const char* id, float& value, float lo, float hi, const char* format,
               const char* help, ImGuiSliderFlags flags)
{
    PropertyLabel(label);
    if (ImGui::SliderFloat(id, &value, lo, hi, format, flags | ImGuiSliderFlags_AlwaysClamp))
        value = ClampTyped(value, lo, hi);
    if (help) HelpMarker(help);
}

void ColourRow(const char* label, const char* id, glm::vec3& colour)
{
    PropertyLabel(label);
    ColourEdit(id, colour);
}

void CheckRow(const char* label, const char* id, bool& value, const char* help)
{
    PropertyLabel(label);
    ImGui::Checkbox(id, &value);
    if (help) HelpMarker(help);
}

bool ColourEdit(const char* id, glm::vec3& colour)
{
    // Too narrow for three legible numbers: the swatch alone, whose picker
    // shows them.
    const ImGuiStyle& style = ImGui::GetStyle();
    const float number = (ImGui::CalcItemWidth() - ImGui::GetFrameHeight() - 3.0f * style.ItemInnerSpacing.x) / 3.0f;
    const ImGuiColorEditFlags flags = number < ImGui::GetFontSize() * kMinNumberFonts ? ImGuiColorEditFlags_NoInputs : 0;
    if (!ImGui::ColorEdit3(id, &colour.x, flags)) return false;
    for (int i = 0; i < 3; ++i) colour[i] = ClampTyped(colour[i], 0.0f, 1.0f);
    return true;
}

} // namespace qel::editor
