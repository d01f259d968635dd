// Property rows the inspector panels share.
#include "editor/PropertyRows.h"

#include "editor/EditorWidgets.h"

namespace qel::editor {

void SliderRow(const char* label, const char* id, float& value, float lo, float hi, const char* format,
               const char* help, ImGuiSliderFlags flags)
{
    PropertyLabel(label);
    ImGui::SliderFloat(id, &value, lo, hi, format, flags);
    if (help) HelpMarker(help);
}

void ColourRow(const char* label, const char* id, glm::vec3& colour)
{
    PropertyLabel(label);
    ImGui::ColorEdit3(id, &colour.x);
}

void CheckRow(const char* label, const char* id, bool& value, const char* help)
{
    PropertyLabel(label);
    ImGui::Checkbox(id, &value);
    if (help) HelpMarker(help);
}

} // namespace qel::editor
