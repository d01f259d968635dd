// Property rows the inspector panels share: a label and one slider, colour
// editor or check box filling the rest of the row.
#pragma once

#include <imgui.h>

#include <glm/vec3.hpp>

namespace qel::editor {

void SliderRow(const char* label, const char* id, float& value, float lo, float hi, const char* format,
               const char* help = nullptr, ImGuiSliderFlags flags = 0);
void ColourRow(const char* label, const char* id, glm::vec3& colour);
void CheckRow(const char* label, const char* id, bool& value, const char* help = nullptr);

} // namespace qel::editor
